#!/usr/bin/env bash
# Builds the program of tests/consumer against cliframe the two ways another
# project can take it, and runs the result each time:
#   consumer_test.sh install <build dir> <tests dir> <C++ compiler> [<sanitizers the build uses>]
#     installs the build into a private prefix and uses find_package;
#   consumer_test.sh subdirectory <build dir> <tests dir> <C++ compiler> [<sanitizers>]
#     pulls cliframe's sources in with add_subdirectory.
# Neither consumer sets a C++ standard; the check below sees that the one
# cliframe's targets require reaches the consumer's compilation, and that
# cliframe's warning options do not.
set -euo pipefail
how=$1
build=$2
tests=$3
compiler=$4
sanitize=${5:-}
root="$build/consumer-$how"
work="$root/build"
rm -rf "$root"

flags=()
if [ -n "$sanitize" ]; then
  # A sanitized cliframe needs the sanitizer runtime in the program too.
  flags=(-DCMAKE_CXX_FLAGS="-fsanitize=$sanitize" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitize")
fi
case "$how" in
  install)
    prefix="$root/prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    # A library install: the example program and its scripts stay out.
    for left_out in bin/basic share/bash-completion/completions/basic share/zsh/site-functions/_basic \
      share/fish/vendor_completions.d/basic.fish; do
      if [ -e "$prefix/$left_out" ]; then
        echo "FAIL: the install put $left_out under the prefix"
        exit 1
      fi
    done
    # zsh's completion directory moved as a packager for Debian would.
    cmake -S "$tests/consumer" -B "$work" -Wno-dev -DCMAKE_CXX_COMPILER="$compiler" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCLIFRAME_ZSH_COMPLETION_DIR=share/zsh/vendor-completions \
      "${flags[@]}" >/dev/null
    ;;
  subdirectory)
    cmake -S "$tests/consumer_subdirectory" -B "$work" -Wno-dev -DCMAKE_CXX_COMPILER="$compiler" \
      -DCLIFRAME_SOURCE="$tests/.." -DCLIFRAME_SANITIZE="$sanitize" "${flags[@]}" >/dev/null
    ;;
  *)
    echo "unknown way $how" >&2
    exit 2
    ;;
esac
cmake --build "$work" -j 2 --target greeter >/dev/null

# The consumer's own compile command: C++20 from cliframe's targets, none of
# cliframe's warning options.
command=$(jq -r '.[] | select(.file | endswith("consumer/main.cpp")) | .command' "$work/compile_commands.json")
if ! grep -Eq -- '-std=(c|gnu)\+\+(20|2a)' <<<"$command"; then
  printf 'FAIL: the consumer is not compiled as C++20:\n %s\n' "$command"
  exit 1
fi
if grep -Eq -- '-Wextra|-Werror' <<<"$command"; then
  printf "FAIL: cliframe's warning options reached the consumer:\n %s\n" "$command"
  exit 1
fi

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
if [ "$how" = install ]; then
  # Its completion scripts, made by cliframe_add_completions() from the
  # installed templates, land where the shells look.
  installed="$root/installed"
  cmake --install "$work" --prefix "$installed" >/dev/null
  share="$installed/share"
  check $'complete -o default -F _greeter_complete greeter\nstatus 0' \
    bash -c "source '$share/bash-completion/completions/greeter' && complete -p greeter"
  check $'#compdef greeter\nstatus 0' head -n 1 "$share/zsh/vendor-completions/_greeter"
  check $'greet\nstatus 0' env PATH="$installed/bin:$PATH" \
    fish --no-config -c "source '$share/fish/vendor_completions.d/greeter.fish'; complete -C 'greeter gr'"
else
  # The scripts in the build tree, from the templates of cliframe's sources.
  check $'greet\nstatus 0' env PATH="$work:$PATH" \
    fish --no-config -c "source '$work/completions/fish/greeter.fish'; complete -C 'greeter gr'"
fi
echo "consumer ($how): built and ran"
