#!/usr/bin/env zsh
# Types command lines into an interactive bash or zsh on a pseudo-terminal,
# presses Tab, and compares what the shell then shows (the command line and
# the candidates it lists) with what a user should see:
#   pty_completion_test.zsh <bash|zsh> <cases file> <program> <completion dir> [<program> <completion dir>]...
# The cases file holds calls of `expect` (below); it may make files in $cwd,
# the shell's working directory, to give the fallback to file names something.
emulate -R zsh
setopt extendedglob
zmodload zsh/zpty zsh/datetime || exit 1

shell=$1 cases=$2
shift 2
sources=()
while (( $# >= 2 )); do
  path=(${1:A:h} $path)
  case $shell in
    bash) sources+=("source ${(q)2:A}/bash/${1:t}") ;;
    zsh) sources+=("fpath=(${(q)2:A}/zsh \$fpath)") ;;
  esac
  shift 2
done
work=$(mktemp -d) || exit 1
cwd=$work/cwd  # the shell's working directory, empty but for what the cases make
mkdir $cwd

# The shell prints LINE<the command line> on Ctrl-T; lists are one candidate
# (or one zsh row) per line, wide enough for every description.
case $shell in
  bash)
    command=(bash --norc --noprofile -i)
    cat >$work/.setup <<'SETUP'
bind 'set bell-style none'; bind 'set show-all-if-ambiguous on'; bind 'set completion-display-width 0'
bind 'set page-completions off'; bind 'set completion-query-items 0'
bind -x '"\C-t": printf "LINE<%s>\n" "$READLINE_LINE"'
SETUP
    ;;
  zsh)
    command=(zsh -f -i)
    cat >$work/.setup <<'SETUP'
unsetopt listambiguous; setopt autolist nobeep
autoload -Uz compinit; compinit -u -D
print-line() { print -r -- $'\nLINE<'$BUFFER'>' }
zle -N print-line; bindkey '^T' print-line
SETUP
    ;;
  *) echo "unknown shell $shell"; exit 1 ;;
esac
{
  # No history file: the shell would write it into $work as it ends.
  print -r -- "stty cols 200 rows 60; PS1='PROMPT> '; unset HISTFILE; cd ${(q)cwd}"
  print -rl -- $sources
  cat $work/.setup
} >$work/.init
rm $work/.setup

zpty completing env -i HOME=$work PATH=${(j.:.)path} TERM=dumb $command || { rm -rf $work; exit 1; }
# Set only now: the process zpty forks would inherit it.
trap 'zpty -d completing; rm -rf $work' EXIT
zpty -w completing "source ${(q)work}/.init"

output=
# Reads what the shell writes until a LINE<...> line arrives, into $output;
# fails after $1 seconds (default 10).
readLine() {
  local chunk deadline=$((EPOCHREALTIME + ${1:-10}))
  output=
  while (( EPOCHREALTIME < deadline )); do
    if zpty -r -t completing chunk; then
      output+=$chunk
      [[ $output == *LINE\<*\>$'\r\n'* ]] && return 0
    else
      sleep 0.05
    fi
  done
  return 1
}

# Keys typed before the line editor starts may be dropped: ask for the line
# until the editor answers, then let a late second answer pass unread.
for attempt in {1..10}; do
  zpty -n -w completing $'\C-t'
  readLine 2 && break
done
[[ $output == *LINE\<\>* ]] || { echo "the shell never answered: ${(q)output}"; exit 1; }
sleep 0.5
while zpty -r -t completing output; do :; done

failures=0
# expect <typed> <line after Tab> [<listed>...]: the candidates as listed,
# one list line each, blanks squeezed.
expect() {
  local typed=$1 want=$2
  local -a wantList=("${@[3,-1]}") lines gotList
  zpty -n -w completing "$typed"$'\t\C-t\C-u'
  if ! readLine; then
    echo "FAIL: $typed: no answer: ${(q)output}"
    (( failures++ ))
    return
  fi
  lines=("${(@f)${output//$'\r'/}}")
  local got=${${(M)lines:#LINE<*}[-1]}
  got=${${got#LINE<}%>}
  # The first line echoes the typing; the prompt is redrawn after a list.
  local line
  for line in "${(@)lines[2,-1]}"; do
    [[ -z ${line// /} || $line == PROMPT\>* || $line == LINE\<* ]] && continue
    gotList+=("${${line## #}%% #}")
  done
  gotList=("${(@)gotList//  ##/ }")
  if [[ $got != "$want" || ${(j:\n:)gotList} != ${(j:\n:)wantList} ]]; then
    echo "FAIL: $shell: ${(q)typed}"
    echo "  got:  ${(q)got}, listing ${(qq)gotList}"
    echo "  want: ${(q)want}, listing ${(qq)wantList}"
    (( failures++ ))
  fi
}

source $cases

if (( failures )); then
  echo "$shell completion: $failures case(s) failed"
  exit 1
fi
echo "$shell completion: all cases passed"
