# Asks fish for the completions of command lines with `complete -C`, what
# its pager offers, and compares them with what a user should see:
#   fish --no-config fish_completion_test.fish <program> <completion dir> [<program> <completion dir>]...
while test (count $argv) -ge 2
    set -p PATH (path dirname -- (path resolve -- $argv[1]))
    source (path resolve -- $argv[2])/fish/(path basename -- $argv[1]).fish; or exit 1
    set -e argv[1..2]
end
set -l work (mktemp -d); or exit 1
mkdir $work/subdir
cd $work

set -g failures 0
# expect <typed> [<candidate>...]: each candidate with its description after a tab.
function expect
    set -l got (complete -C $argv[1])
    if test "$(string join \n -- $got)" != "$(string join \n -- $argv[2..-1])"
        echo "FAIL: fish: '$argv[1]'"
        echo "  got:  "(string join ' ' -- (string escape -- $got))
        echo "  want: "(string join ' ' -- (string escape -- $argv[2..-1]))
        set failures (math $failures + 1)
    end
end

expect 'basic ' sleep\t'sleeps forever' version\t'print version'
expect 'basic sl' sleep
expect 'basic ve' version
expect 'basic zz'
expect 'basic -' -h\t'Show this help message' --help\t'Show this help message'
expect 'basic version --h' --help

expect 'logdemo ' run\t'does nothing with the log options' version\t'print version'
expect 'logdemo run --log-fo' \
    --log-force-format\t'ignore if it is running on a terminal or not' \
    --log-format\t'log format, defaults to text on a terminal and json otherwise'
expect 'logdemo run --log-level ' debug error info warning
expect 'logdemo run --log-level w' warning
expect 'logdemo run --log-format=' --log-format=json --log-format=text
expect 'logdemo run --log-format=j' --log-format=json
expect 'logdemo run --log-format=json --log-l' --log-level
# No candidates: file names.
expect 'logdemo run --log-fields sub' subdir/

cd /
rm -rf $work
if test $failures -ne 0
    echo "fish completion: $failures case(s) failed"
    exit 1
end
echo "fish completion: all cases passed"
