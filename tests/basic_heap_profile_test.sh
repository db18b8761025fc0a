#!/usr/bin/env bash
# The heap profile of `basic sleep`, which links cliframe::heap, read by
# curl and go tool pprof:
#   basic_heap_profile_test.sh <basic>
set -u
basic=$1
work=$(mktemp -d)
export PPROF_TMPDIR=$work/pprof
mkdir -p "$PPROF_TMPDIR"
failures=0
pid=
# A signal only cancels the command, which then waits out its hour's
# pause: the server is ended hard.
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# contains <what> <text> <part>
contains() { [[ "$2" == *"$3"* ]] || fail "$1: [$3] not in [${2:0:1500}]"; }

source "$(dirname "$0")/listening_port.sh"

# start <environment...>: basic sleep with its profiling server on a port
# the kernel picks, at $base once it listens.
base=
start() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  env "$@" "$basic" sleep --duration 1h --profiler-http --profiler-endpoint 127.0.0.1:0 >/dev/null 2>"$work/err" &
  pid=$!
  for _ in $(seq 200); do
    port=$(listeningPort "$pid") && { base=http://127.0.0.1:$port/debug/pprof; return; }
    sleep 0.05
  done
  fail "basic did not listen: $(cat "$work/err")"
}

# top <profile> <sample index>: go tool pprof's table of the profile alone.
top() {
  curl -s -o "$work/p.pb" "$base/$1"
  go tool pprof -top -nodefraction=0 -sample_index="$2" "$work/p.pb" 2>&1
}

# At the default rate: the profiles are the sampler's (one sample in 512
# KiB on average, so the few hundred kilobytes basic sleep allocates are
# often not sampled at all), and go tool pprof reads them.
start
contains "default rate: the sampler's profile" "$(curl -s "$base/heap?debug=1")" "sampled by cliframe::heap every 524288 bytes"
curl -s -o "$work/heap.pb" "$base/heap"
go tool pprof -raw "$work/heap.pb" >"$work/raw" 2>&1 || fail "go tool pprof cannot read the heap profile: $(head -c 600 "$work/raw")"
contains "default rate: the period" "$(cat "$work/raw")" "Period: 524288"

# Every allocation sampled: what start-up allocated and keeps.
start CLIFRAME_HEAP_SAMPLE_RATE=1
contains "rate 1: start-up's allocations" "$(top heap inuse_objects)" "cliframe::cli::New"
contains "rate 1: allocs counts them too" "$(top allocs alloc_objects)" "cliframe::cli::New"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
