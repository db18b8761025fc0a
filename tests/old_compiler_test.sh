#!/usr/bin/env bash
# Configures cliframe with clang 14, which cannot build it, in a scratch
# directory: the configure step must fail with the one message naming the
# minimum.
#   old_compiler_test.sh <repository root> <scratch directory>
set -uo pipefail
root=$1
scratch=$2
if ! command -v clang++-14 >/dev/null; then
  echo "clang++-14 is not installed; nothing to refuse"
  exit 77
fi
rm -rf "$scratch"
if out=$(CXX=clang++-14 cmake -S "$root" -B "$scratch" -Wno-dev 2>&1); then
  printf 'FAIL: clang 14 was accepted\n%s\n' "$out"
  exit 1
fi
want='cliframe needs clang 15 or newer, or GCC 12 or newer'
# CMake wraps the message; joined again it reads as written.
joined=$(tr -s ' \n' ' ' <<<"$out")
if ! grep -qF -- "$want" <<<"$joined" || ! grep -qF -- 'configure with CXX=clang++-19 or CXX=g++' <<<"$joined"; then
  printf 'FAIL: clang 14 was refused without the message\n%s\n' "$out"
  exit 1
fi
echo "clang 14 refused: $want"
