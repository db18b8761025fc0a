#!/usr/bin/env bash
# Configures scratch projects that call cliframe_add_completions():
#   add_completions_test.sh <cliframe source dir> <scratch dir>
set -u
source_dir=$1
scratch=$2
failures=0
rm -rf "$scratch"

# configure <name> <body>: a project of its own whose CMakeLists.txt is body;
# prints CMake's output and returns its status.
configure() {
  mkdir -p "$scratch/$1"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(p NONE)\ninclude(%s/cmake/CliframeCompletions.cmake)\n%s\n' \
    "$source_dir" "$2" >"$scratch/$1/CMakeLists.txt"
  cmake -Wno-dev -S "$scratch/$1" -B "$scratch/$1/build" 2>&1
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# NAME wins over the target's output name, which wins over the target's name.
configure named 'add_executable(tool IMPORTED)
set_target_properties(tool PROPERTIES OUTPUT_NAME tool-out)
cliframe_add_completions(tool)
add_executable(other IMPORTED)
cliframe_add_completions(other NAME my-tool)' >/dev/null || fail "named: configure failed"
dir="$scratch/named/build/completions"
for file in bash/tool-out zsh/_tool-out fish/tool-out.fish bash/my-tool zsh/_my-tool fish/my-tool.fish; do
  [ -f "$dir/$file" ] || fail "named: no $file"
done
grep -sqx 'complete -o default -F _my_tool_complete my-tool' "$dir/bash/my-tool" || fail "named: bash registers no my-tool"
grep -sqx "complete -c my-tool -f -a '(__my_tool_complete)'" "$dir/fish/my-tool.fish" || fail "named: fish registers no my-tool"
grep -sq '@CLIFRAME' "$dir"/*/*my-tool* && fail "named: a placeholder is left"

# expect_refused <case> <message part> <body>
expect_refused() {
  local out
  if out=$(configure "$1" "$3"); then
    fail "$1: configured"
  elif [[ $(tr -s '[:space:]' ' ' <<<"$out") != *"$2"* ]]; then
    fail "$1: no \"$2\" in: $out"
  fi
}
expect_refused blank "holds characters a shell would read" 'add_executable(tool IMPORTED)
cliframe_add_completions(tool NAME "my tool")'
expect_refused library "tool is no executable" 'add_library(tool INTERFACE)
cliframe_add_completions(tool)'
expect_refused missing "no target named tool" 'cliframe_add_completions(tool)'

rm -rf "$scratch"
if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "cliframe_add_completions: all cases passed"
