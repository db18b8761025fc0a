#!/usr/bin/env bash
# Drives completions/basic.bash through bash's completion machinery:
#   completion_test.sh <completion script> <directory holding basic>
set -u
script=$1
export PATH="$2:$PATH"
failures=0

# shellcheck source=/dev/null
source "$script"

spec=$(complete -p basic) || { echo "no completion registered for basic"; exit 1; }
function=$(sed -n 's/.*-F \([^ ]*\).*/\1/p' <<<"$spec")
[ -n "$function" ] || { echo "no completion function in: $spec"; exit 1; }

# expect "<words...>" -- <candidates...>: the last word is the one completed.
expect() {
  local words=() want=()
  while [ "$1" != "--" ]; do words+=("$1"); shift; done
  shift
  want=("$@")
  COMP_WORDS=(basic "${words[@]}")
  COMP_CWORD=${#words[@]}
  COMP_LINE="basic ${words[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" basic "${words[-1]}" "${COMP_WORDS[COMP_CWORD-1]}"
  if [ "${COMPREPLY[*]}" != "${want[*]}" ]; then
    echo "FAIL: basic ${words[*]}: got [${COMPREPLY[*]}], want [${want[*]}]"
    failures=$((failures + 1))
  fi
}

expect "" -- sleep version
expect ve -- version
expect zz --
expect - -- --help -h
expect --he -- --help
expect version -- version
expect version --h -- --help

if [ "$failures" -ne 0 ]; then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "bash completion: all cases passed"
