#!/usr/bin/env bash
# Compiles at_compile_time.cpp once without a mistake, which must succeed,
# then once per mistake, which must fail with the message that says how to
# mend it.
#   compile_test.sh <C++ compiler> <repository root>
set -uo pipefail
compiler=$1
root=$2
source="$root/tests/consumer_mistakes/at_compile_time.cpp"
compile() {
  "$compiler" -std=c++20 -fsyntax-only -I"$root" "$@" "$source" 2>&1
}

if ! out=$(compile); then
  printf 'FAIL: the command without a mistake does not compile:\n%s\n' "$out"
  exit 1
fi
status=0
expect() {
  local mistake=$1 message=$2 out
  if out=$(compile -D"$mistake"); then
    printf 'FAIL: %s compiled\n' "$mistake"
    status=1
  elif ! grep -qF -- "$message" <<<"$out"; then
    printf 'FAIL: %s failed without the message\n  %s\ngot:\n%s\n' "$mistake" "$message" "$out"
    status=1
  fi
}
expect MISTAKE_NO_DECLARATION \
  'a command record needs a declaration of its own, or it is read as its base: add `static Declaration declaration()` to it'
expect MISTAKE_EXECUTE_SIGNATURE \
  "this Execute does not override cli::Executor's and would never run: declare it \`Error Execute(const std::vector<std::string>& args) override\`"
expect MISTAKE_NO_CONTEXT_COMMANDER \
  'ExecuteContext would never run: derive the command from cli::ContextCommander too'
expect MISTAKE_MEMBER_GROUP \
  'Embed<B> needs B to be a public base class of the declared record: derive the record from B (struct myCommand : cli::PlainCommand, B) rather than holding a B member'
expect MISTAKE_OPTIONAL_FIELD \
  'a declared field cannot be a std::optional, which nothing fills: declare the value itself (int64_t Count = 0;)'
expect MISTAKE_CLASS_FIELD \
  "a declared field of a class type is read through that type's declaration, and this type has none: give it a \`static Declaration declaration()\`"
[ $status -eq 0 ] && echo "every mistake was refused by the compiler"
exit $status
