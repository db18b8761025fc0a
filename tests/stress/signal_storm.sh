#!/usr/bin/env bash
# Random SIGINT and SIGTERM at random moments over many runs of
# `basic sleep`, plain, with the profiling endpoints and with a CPU profile,
# with and without a second signal:
#   signal_storm.sh <basic>
# One signal must end a run with status 0 and only "Sleeping..." lines on
# standard output; a second one may instead end it by that signal. Any
# other status (an abort, a crash) or a run that hangs is a failure.
source "$(dirname "$0")/lib.sh"
basic=$1
runs=$(scaled 300)
signals=(INT TERM)

for ((run = 0; run < runs; run++)); do
  args=(sleep --duration 20ms)
  case $((run % 3)) in
    1) args+=(--profiler-http --profiler-endpoint 127.0.0.1:0) ;;
    2) args+=(--profiler-cpu "$work/cpu.prof") ;;
  esac
  "$basic" "${args[@]}" >"$work/out" 2>"$work/err" &
  pid=$!
  sleep "0.$((RANDOM % 300 + 20))"
  first=${signals[RANDOM % 2]}
  kill -"$first" "$pid"
  second=
  if ((run % 2 == 1)); then
    sleep "0.0$((RANDOM % 50))"
    second=${signals[RANDOM % 2]}
    kill -"$second" "$pid" 2>/dev/null
  fi
  if ! timeout 10 tail --pid="$pid" -f /dev/null; then
    fail "run $run (${args[*]}, $first $second): still running after 10 s"
    kill -9 "$pid"
  fi
  status=0
  wait "$pid" || status=$?
  allowed=" 0 "
  [ -n "$second" ] && allowed=" 0 $((128 + $(kill -l "$second"))) "
  [[ $allowed == *" $status "* ]] || fail "run $run (${args[*]}, $first $second): status $status; $(tail -c 300 "$work/err")"
  [ -z "$(grep -v '^Sleeping\.\.\.$' "$work/out")" ] || fail "run $run: stray output: $(head -c 200 "$work/out")"
done
echo "signal storm: $runs runs"
finish signal_storm
