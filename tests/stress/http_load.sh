#!/usr/bin/env bash
# The profiling endpoints under load while `basic sleep` runs:
#   http_load.sh <basic>
# - wrk on the endpoints: the "Sleeping..." cadence slips by at most 10%;
# - 2,000 idle connections, then a slowloris client that sends its header
#   a byte at a time: new requests are still answered meanwhile;
# and afterwards the program still stops with status 0 on SIGINT.
source "$(dirname "$0")/lib.sh"
basic=$1
seconds=$(scaled 10)

startServing load "$basic" sleep --duration 100ms
base=http://127.0.0.1:$load_port/debug/pprof

# The cadence: a line every 100 ms, counted over the load's duration.
before=$(sleepingLines load)
loads=()
for path in cmdline "goroutine?debug=1" symbol; do
  wrk -t 2 -c 16 -d "${seconds}s" "$base/$path" >"$work/wrk.${path%%\?*}.txt" 2>&1 &
  loads+=($!)
done
wait "${loads[@]}"
lines=$(($(sleepingLines load) - before))
want=$((seconds * 10 * 9 / 10))
echo "cadence under wrk: $lines lines in ${seconds} s (at least $want)"
[ "$lines" -ge "$want" ] || fail "cadence slipped: $lines lines in $seconds s"
grep -h 'Requests/sec' "$work"/wrk.*.txt | sed 's/^/  wrk /'
grep -q 'Socket errors\|Non-2xx' "$work"/wrk.*.txt && fail "wrk saw errors: $(grep -h 'errors\|Non-2xx' "$work"/wrk.*.txt)"
answers "$load_port" || fail "no answer after the load"

# Idle connections, opened and left silent.
idle=$(scaled 2000)
fds=()
for ((i = 0; i < idle; i++)); do
  exec {fd}<>"/dev/tcp/127.0.0.1/$load_port" || { fail "connection $i refused"; break; }
  fds+=("$fd")
done
answers "$load_port" || fail "no answer beside $idle idle connections"

# Slowloris: a header that never ends, a byte every 50 ms.
(
  exec 3<>"/dev/tcp/127.0.0.1/$load_port"
  printf 'GET /debug/pprof/cmdline HTTP/1.1\r\nHost: x\r\n' >&3
  for _ in $(seq "$((seconds * 20))"); do printf 'X' >&3 || exit; sleep 0.05; done
) &
slow=$!
sleep 1
answers "$load_port" || fail "no answer beside a slowloris client"
kill "$slow" 2>/dev/null
for fd in "${fds[@]}"; do exec {fd}>&-; done
answers "$load_port" || fail "no answer once the idle connections closed"
alive "$load_pid" || fail "the program died under load: $(tail -c 600 "$work/load.err")"
stopsCleanly load
finish http_load
