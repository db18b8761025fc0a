#!/usr/bin/env bash
# Thread dumps, traces and CPU profiles, asked for at once and over and
# over, while the logger writes from 8 threads and a processor spins:
#   profiling_while_logging.sh <profiled program>
# Every answer is 200 (or 500 for a CPU profile or trace that another
# request holds), and the program stops with status 0 on SIGINT.
source "$(dirname "$0")/lib.sh"
profiled=$1

startServing busy "$profiled" serve --log-threads 8 --spin
base=http://127.0.0.1:$busy_port/debug/pprof
rounds=$(scaled 20)
for ((round = 0; round < rounds; round++)); do
  asked=()
  for path in "goroutine?debug=2" "goroutine" "trace?seconds=0.3" "profile?seconds=1" "threadcreate?debug=1" \
    "mutex?debug=1"; do
    (
      code=$(curl -s -m 30 -o /dev/null -w '%{http_code}' "$base/$path")
      case $code in
        200) ;;
        500) [[ $path == trace* || $path == profile* ]] || echo "round $round: $path: 500" ;;
        *) echo "round $round: $path: status $code" ;;
      esac
    ) >>"$work/answers" &
    asked+=($!)
  done
  wait "${asked[@]}"
done
[ -s "$work/answers" ] && fail "$(cat "$work/answers")"
echo "profiling while logging: $rounds rounds of 6 requests"
alive "$busy_pid" || fail "the program died: $(tail -c 600 "$work/busy.err")"
stopsCleanly busy
finish profiling_while_logging
