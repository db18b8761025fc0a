#!/usr/bin/env bash
# The reproductions of faults that once killed or froze the program, each
# in a loop against a running `basic sleep`:
#   fault_loops.sh <basic>
# After each the program must keep its cadence, answer, and stop with
# status 0 on SIGINT.
source "$(dirname "$0")/lib.sh"
basic=$1
rssLimitKiB=${STRESS_RSS_LIMIT_KIB:-524288}

# cadenceHeld <name> <lines before> <milliseconds>: at least 90% of the
# lines a 100 ms interval gives came in that time. (Whole seconds would
# round 2.1 s of work up to 3 and ask for lines that never were due.)
cadenceHeld() {
  local lines=$(($(sleepingLines "$1") - $2)) want=$(($3 * 9 / 1000))
  [ "$lines" -ge "$want" ] || fail "$1: $lines lines in $3 ms, want at least $want"
}

# The clock in milliseconds.
milliseconds() { date +%s%3N; }

# survived <name>: alive, answering, and stopped cleanly.
survived() {
  local pid port
  eval "pid=\$${1}_pid port=\$${1}_port"
  alive "$pid" || fail "$1 died: $(tail -c 600 "$work/$1.err")"
  answers "$port" || fail "$1 does not answer"
  stopsCleanly "$1"
}

# Thread dumps and traces from 32 clients at once while connections come
# and go: each dump reads every thread's /proc entries as threads end.
startServing dumps "$basic" sleep --duration 100ms
start=$(milliseconds) before=$(sleepingLines dumps)
for i in $(seq "$(scaled 2000)"); do
  case $((i % 4)) in
    0) echo "http://127.0.0.1:$dumps_port/debug/pprof/goroutine" ;;
    1) echo "http://127.0.0.1:$dumps_port/debug/pprof/goroutine?debug=1" ;;
    2) echo "http://127.0.0.1:$dumps_port/debug/pprof/goroutine?debug=2" ;;
    3) echo "http://127.0.0.1:$dumps_port/debug/pprof/trace?seconds=0.05" ;;
  esac
done | xargs -P 32 -n 1 curl -s -m 20 -o /dev/null
cadenceHeld dumps "$before" $(($(milliseconds) - start))
survived dumps

# CPU profiles back to back while keep-alive clients look symbols up: the
# lookups walk the loader's list as the profiling signal lands.
startServing symbols "$basic" sleep --duration 100ms
clients=()
words=$(for i in $(seq 200); do printf '0x%x+' $((0x1000 + i * 64)); done)
for client in 1 2 3 4; do
  (
    urls=()
    for _ in $(seq 50); do urls+=("http://127.0.0.1:$symbols_port/debug/pprof/symbol"); done
    end=$((SECONDS + $(scaled 10)))
    while [ $SECONDS -lt $end ]; do curl -s -m 20 --data-binary "$words" "${urls[@]}" >/dev/null || exit 1; done
  ) &
  clients+=($!)
done
start=$(milliseconds) before=$(sleepingLines symbols)
for _ in $(seq "$(scaled 10)"); do
  code=$(curl -s -m 20 -o "$work/cpu.pb" -w '%{http_code}' "http://127.0.0.1:$symbols_port/debug/pprof/profile?seconds=1")
  [ "$code" = 200 ] || fail "CPU profile beside symbol lookups: status $code"
done
for client in "${clients[@]}"; do wait "$client" || fail "a symbol client failed"; done
cadenceHeld symbols "$before" $(($(milliseconds) - start))
survived symbols

# Closed standard descriptors: nothing of the program's lands on them.
for closed in 0 1 2; do
  args=(sleep --duration 50ms --profiler-http --profiler-endpoint 127.0.0.1:0)
  case $closed in
    0) "$basic" "${args[@]}" <&- >"$work/closed.out" 2>"$work/closed.err" & ;;
    1) "$basic" "${args[@]}" >&- 2>"$work/closed.err" & ;;
    2) "$basic" "${args[@]}" >"$work/closed.out" 2>&- & ;;
  esac
  pid=$!
  sleep 0.5
  alive "$pid" || fail "descriptor $closed closed: died"
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "descriptor $closed closed: status $status"
done
"$basic" sleep --duration 20ms --profiler-cpu "$work/closed.prof" >&- 2>/dev/null &
pid=$!
sleep 0.5
kill -INT "$pid"
wait "$pid" || fail "closed standard output with a CPU profile: status $?"
grep -q Sleeping "$work/closed.prof" && fail "the Sleeping lines went into the CPU profile"

# Smuggling: a body the server does not decode must not become a request.
startServing smuggle "$basic" sleep --duration 100ms
for coding in 'chunked, gzip' 'xchunked' 'gzip' 'chunked\r\nContent-Length: 5'; do
  for _ in $(seq "$(scaled 20)"); do
    exec 3<>"/dev/tcp/127.0.0.1/$smuggle_port"
    printf "POST /debug/pprof/symbol HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: $coding\r\n\r\n0\r\n\r\nGET /debug/pprof/cmdline HTTP/1.1\r\nHost: x\r\n\r\n" >&3
    answer=$(timeout 5 cat <&3)
    exec 3>&-
    [ "$(grep -c '^HTTP/1' <<<"$answer")" = 1 ] || fail "'$coding': $(grep -c '^HTTP/1' <<<"$answer") answers"
    [[ $answer == "HTTP/1.1 400 "* ]] || fail "'$coding': answered [${answer:0:60}]"
  done
done
survived smuggle

# Memory: 400 clients each sending a 10 MiB body at once, and one 10 MiB
# symbol request; the peak resident set stays under the limit.
startServing memory "$basic" sleep --duration 100ms
head -c $((10 << 20)) /dev/zero | tr '\0' '1' >"$work/big"
clients=()
for _ in $(seq "$(scaled 400)"); do
  curl -s -m 60 -o /dev/null -H "Expect:" -X POST -T "$work/big" "http://127.0.0.1:$memory_port/debug/pprof/symbol" &
  clients+=($!)
done
wait "${clients[@]}"
yes 0x401000 | head -c $((10 << 20)) | tr '\n' '+' >"$work/words"
curl -s -m 60 -o "$work/answer" --data-binary @"$work/words" "http://127.0.0.1:$memory_port/debug/pprof/symbol" ||
  fail "the 10 MiB symbol request was not answered within 60 s"
peak=$(awk '/VmHWM/ { print $2 }' "/proc/$memory_pid/status")
echo "memory: peak resident set $peak KiB after $(scaled 400) bodies of 10 MiB and a 10 MiB symbol request"
[ "$peak" -lt "$rssLimitKiB" ] || fail "peak resident set $peak KiB, limit $rssLimitKiB KiB"
survived memory

# A client that never reads holds neither the tracer nor the CPU profiler
# past the period it asked for.
startServing reader "$basic" sleep --duration 1ms
for what in "trace?seconds=2" "profile?seconds=2"; do
  exec 3<>"/dev/tcp/127.0.0.1/$reader_port"
  printf 'GET /debug/pprof/%s HTTP/1.1\r\nHost: x\r\n\r\n' "$what" >&3
  sleep 3
  code=$(curl -s -m 20 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$reader_port/debug/pprof/${what%%=*}=1")
  [ "$code" = 200 ] || fail "$what with a client that never reads: the next one got $code"
  exec 3>&-
done
survived reader

finish fault_loops
