# Bash completion for basic. Source it, or install it as
# /usr/share/bash-completion/completions/basic.
#
# The program completes its own command line: with CLIFRAME_COMPLETION set it
# prints the candidates for the last word, one per line, and runs nothing.
_basic() {
  local IFS=$'\n'
  local candidates
  candidates=$(CLIFRAME_COMPLETION=1 "${COMP_WORDS[0]}" "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null) || return 0
  COMPREPLY=($candidates)
}
complete -o default -F _basic basic
