#!/usr/bin/env bash
# Installs the build into a private prefix, builds tests/consumer against it
# and runs the result:
#   consumer_test.sh <build dir> <consumer source> <C++ compiler> [<sanitizers the build uses>]
set -euo pipefail
build=$1
source=$2
prefix="$build/consumer/prefix"
work="$build/consumer/build"
rm -rf "$build/consumer"

cmake --install "$build" --prefix "$prefix" >/dev/null
flags=()
if [ -n "${4:-}" ]; then
  # A sanitized cliframe needs the sanitizer runtime in the program too.
  flags=(-DCMAKE_CXX_FLAGS="-fsanitize=$4" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$4")
fi
# zsh's directory moved as a packager for Debian would.
cmake -S "$source" -B "$work" -Wno-dev -DCMAKE_CXX_COMPILER="$3" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCLIFRAME_ZSH_COMPLETION_DIR=share/zsh/vendor-completions "${flags[@]}" >/dev/null
cmake --build "$work" -j 2 >/dev/null

check() {
  local want=$1
  shift
  local got
  got=$("$@" 2>&1; echo "status $?")
  if [ "$got" != "$want" ]; then
    printf 'FAIL: %s\n got:  %q\n want: %q\n' "$*" "$got" "$want"
    exit 1
  fi
}
check $'hello world\nstatus 0' "$work/greeter" greet
check $'hello you\nhello you\nstatus 0' "$work/greeter" greet --name you --times 2
check $'hello env\nstatus 0' env GREET_NAME=env "$work/greeter" greet
check $'nothing to do\nstatus 1' "$work/greeter" greet --times 0
check $'greeter version 1.0 build test\nstatus 0' "$work/greeter" version

# Its completion scripts, made by cliframe_add_completions() from the
# installed templates, land where the shells look.
installed="$build/consumer/installed"
cmake --install "$work" --prefix "$installed" >/dev/null
share="$installed/share"
check $'complete -o default -F _greeter_complete greeter\nstatus 0' \
  bash -c "source '$share/bash-completion/completions/greeter' && complete -p greeter"
check $'#compdef greeter\nstatus 0' head -n 1 "$share/zsh/vendor-completions/_greeter"
check $'greet\nstatus 0' env PATH="$installed/bin:$PATH" \
  fish --no-config -c "source '$share/fish/vendor_completions.d/greeter.fish'; complete -C 'greeter gr'"
echo "consumer: built against the installed package, ran, and installed its completions"
