#!/usr/bin/env bash
# Clients that hold the endpoint's places without making progress, each
# attack against its own `basic sleep`, while a legitimate client connects
# every half second:
#   slow_clients.sh <basic>
# - at `ulimit -n 64` (16 places), 16 clients that each sent one byte;
# - at `ulimit -n 256` (64 places), 70 clients that pipeline thread dumps
#   and never read (the shape of 1,030 against the 1,024 places of a
#   larger limit, on a machine the size of CI's);
# - at `ulimit -n 64`, 16 clients that announce 10 MiB bodies and send
#   none, or half a header;
# - at `ulimit -n 64`, wrk with 40 connections.
# Every legitimate request must get 200 within 15 s, without retrying; the
# one-byte and stalled attackers' connections must be ended within the
# bounds (a place waited for, 15 s, then a header or body bound, 10 s, and
# the moment a refusal lingers); wrk must see no socket error; and the
# program stops with status 0 on SIGINT.
source "$(dirname "$0")/lib.sh"
basic=$1
here=$(dirname "$0")
seconds=$(scaled 40)
[ "$seconds" -lt 25 ] && seconds=25 # an attack outlasts the bounds it is held to
heldLimit=27                         # 15 s waiting + 10 s bound + 2 s of slack

# legitimate <name> <port> <seconds>: a client every half second for that
# long, each one request without retrying; fails unless each got 200
# within 15 s.
legitimate() {
  local name=$1 port=$2 until=$((SECONDS + $3)) n=0 clients=()
  : >"$work/$name.legit"
  while [ $SECONDS -lt $until ]; do
    curl -s -m 20 -o /dev/null -w '%{http_code} %{time_total}\n' "http://127.0.0.1:$port/debug/pprof/cmdline" \
      >>"$work/$name.legit" &
    clients+=($!)
    n=$((n + 1))
    sleep 0.5
  done
  wait "${clients[@]}"
  local bad slowest
  bad=$(awk '$1 != 200 || $2 >= 15' "$work/$name.legit" | wc -l)
  slowest=$(sort -k2 -n "$work/$name.legit" | tail -1 | cut -d' ' -f2)
  echo "$name: $n legitimate requests, $bad not answered 200 within 15 s, the slowest ${slowest} s"
  [ "$bad" -eq 0 ] || fail "$name: $bad legitimate requests not answered 200 within 15 s: $(awk '$1 != 200 || $2 >= 15' "$work/$name.legit" | head -5 | tr '\n' ';')"
}

# attacked <name> <mode> <count> [held]: runs the attack beside a
# legitimate client and checks how long the attackers held on, unless held
# is "unbounded".
attacked() {
  local name=$1 mode=$2 count=$3 bounded=${4:-bounded} port
  eval "port=\$${name}_port"
  python3 "$here/slow_attack.py" "$mode" "$port" "$seconds" "$count" >"$work/$name.attack" &
  local attack=$!
  sleep 1
  legitimate "$name" "$port" $((seconds - 2))
  wait "$attack"
  cat "$work/$name.attack"
  local longest
  longest=$(sed -n 's/.*the longest held \([0-9.]*\) s.*/\1/p' "$work/$name.attack")
  [ "$bounded" = unbounded ] && return
  awk -v l="$longest" -v m="$heldLimit" 'BEGIN { exit !(l != "" && l < m) }' ||
    fail "$name: an attacking connection was held ${longest:-?} s (limit $heldLimit s)"
}

# Each program with its own descriptor limit: the places are a quarter of it.
limited() {
  local limit=$1 name=$2
  shift 2
  (ulimit -n "$limit" && exec "$@") &
  awaitListening "$name" $!
}
serving() { limited "$1" "$2" "$basic" sleep --duration 100ms --profiler-http --profiler-endpoint 127.0.0.1:0 >/dev/null 2>"$work/$2.err"; }

serving 64 onebyte
attacked onebyte onebyte 16
stopsCleanly onebyte

# While clients wait, each answer is a pipeliner's last; what holds its
# connection until then is the handler (thread dumps wait for one another),
# which no bound of the server's cuts short: only the legitimate client's
# answers are held to a bound here. (The write bound itself is the unit
# tests'.)
serving 256 pipeline
attacked pipeline pipeline 70 unbounded
stopsCleanly pipeline

serving 64 stall
attacked stall stall 16
stopsCleanly stall

# Requests in flight are never dropped to make room: wrk's connections
# outnumber the places, and those beyond the queue are told to come back.
serving 64 crowd
wrk -t 2 -c 40 -d "$(scaled 10)s" "http://127.0.0.1:$crowd_port/debug/pprof/cmdline" >"$work/wrk.txt" 2>&1
grep -E 'Requests/sec|Socket errors|Non-2xx' "$work/wrk.txt" | sed 's/^/crowd: wrk /'
grep -q 'Socket errors' "$work/wrk.txt" && fail "crowd: wrk saw socket errors: $(grep 'Socket errors' "$work/wrk.txt")"
answers "$crowd_port" || fail "crowd: no answer after wrk"
stopsCleanly crowd

finish slow_clients
