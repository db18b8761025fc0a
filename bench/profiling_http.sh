#!/usr/bin/env bash
# The profiling server under load and under attack, on loopback:
#   bench/profiling_http.sh <profiled program> [seconds per wrk run]
# Prints the idle resident memory with and without the server, requests per
# second on /debug/pprof/cmdline with wrk at 1 and 16 connections, and the
# resident memory before and after rounds of 10,000 bad requests (the
# server must answer a good request after each round), then how long a
# 30 s CPU profile of a busy program takes to be answered, its functions
# named in the process.
set -euo pipefail
program=$1
seconds=${2:-5}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

rss() { awk '/^VmRSS/ {print $2 " kB"}' "/proc/$1/status"; }
threads() { awk '/^Threads/ {print $2}' "/proc/$1/status"; }
source "$(dirname "$0")/../tests/listening_port.sh"
# start <args...>: runs the program in the background; sets pid.
start() {
  "$program" serve "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do grep -q ready "$work/out" 2>/dev/null && return; sleep 0.05; done
  echo "the program did not start: $(cat "$work/err")" >&2
  exit 1
}

start
sleep 0.5
echo "idle, no server:           $(rss "$pid")"
kill "$pid"

start --profiler-http --profiler-endpoint 127.0.0.1:0
port=$(listeningPort "$pid")
sleep 0.5
echo "idle, with the server:     $(rss "$pid")"
url=http://127.0.0.1:$port/debug/pprof/cmdline
for load in "1 1" "4 16"; do
  set -- $load
  rate=$(wrk -t "$1" -c "$2" -d "${seconds}s" "$url" | awk '/Requests\/sec/ {print $2}')
  echo "wrk, $2 connection(s):      $rate requests/s"
done
sleep 1
echo "after wrk:                 $(rss "$pid"), $(threads "$pid") threads"

# The bad requests, in turn: each is sent on its own connection.
big=$(head -c 1100000 /dev/zero | tr '\0' a)
bad=(
  $'GARBAGE\r\n\r\n'
  $'GET / HTTP/1.1\r\nNo colon\r\n\r\n'
  "GET /debug/pprof/cmdline HTTP/1.1"$'\r\nX-Big: '"$big"$'\r\n\r\n'
  $'POST /debug/pprof/symbol HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n'
  $'POST /debug/pprof/symbol HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n'
  $'BREW /debug/pprof/heap?debug=x&gc=y HTTP/1.1\r\nConnection: close\r\n\r\n'
  $'GET /debug/pprof/heap?seconds=x&gc=-1&debug=1e3 HTTP/1.1\r\nConnection: close\r\n\r\n'
  $'GET /debug/pprof/%zz HTTP/1.1\r\n\r\n'
)
# Sent without waiting for an answer, then the client vanishes.
vanish=(
  ''
  'GET /debug/pp'
  $'POST /debug/pprof/symbol HTTP/1.1\r\nContent-Length: 100000\r\n\r\n0x1+0x2'
)
round() {
  local i req line
  for ((i = 0; i < 10000; i++)); do
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    if ((i % 11 < ${#bad[@]})); then
      req=${bad[i % 11]}
      printf '%s' "$req" >&3 2>/dev/null || true
      IFS= read -r -t 5 line <&3 || true
    else
      printf '%s' "${vanish[i % 11 - ${#bad[@]}]}" >&3 2>/dev/null || true
    fi
    exec 3<&-
  done
}
good() { curl -s -o /dev/null -w '%{http_code}' "$url"; }
echo "before bad requests:       $(rss "$pid")"
for r in 1 2 3; do
  start_s=$SECONDS
  round
  sleep 1
  echo "after round $r (10,000):    $(rss "$pid"), $(threads "$pid") threads, a good request gets $(good), $((SECONDS - start_s)) s"
  # A thread per connection: the threadcreate profile counts them all but
  # keeps one record per creating stack, so its size stays put.
  echo "  threadcreate:            $(curl -s "http://127.0.0.1:$port/debug/pprof/threadcreate?debug=1" | head -1), $(curl -s "http://127.0.0.1:$port/debug/pprof/threadcreate" | wc -c) bytes at debug=0"
done

# CPU profiles that end at once: what the profiler keeps between profiles.
for r in 1 2; do
  for ((i = 0; i < 500; i++)); do curl -s -o /dev/null "http://127.0.0.1:$port/debug/pprof/profile?seconds=-1"; done
  echo "after 500 CPU profiles:    $(rss "$pid")"
done

# CPU profiles that take samples: the sampler's buffer and tables must not
# stay behind in the arenas of the connection threads that ran them.
line=""
for ((i = 0; i < 6; i++)); do
  curl -s -o /dev/null "http://127.0.0.1:$port/debug/pprof/profile?seconds=1"
  line="$line $(rss "$pid"),"
done
echo "after each 1 s CPU profile:${line%,}"

# A symbol request of a million addresses that lie in no function: each is
# one lookup, never a new reading of the process's mappings.
{ yes 1+ || true; } | head -n 1000000 | tr -d '\n' > "$work/misses"
start_ms=$(date +%s%3N)
curl -s -o /dev/null --data-binary @"$work/misses" "http://127.0.0.1:$port/debug/pprof/symbol"
echo "symbol, 1,000,000 misses:  $(($(date +%s%3N) - start_ms)) ms"

# A 30 s CPU profile of a busy program, named and encoded in the process
# once the period is over: the answer follows within a second.
kill "$pid"
start --profiler-http --profiler-endpoint 127.0.0.1:0 --spin
port=$(listeningPort "$pid")
start_ms=$(date +%s%3N)
curl -s -o "$work/cpu.pb.gz" "http://127.0.0.1:$port/debug/pprof/profile?seconds=30"
echo "30 s CPU profile, busy:    answered after $(($(date +%s%3N) - start_ms)) ms, $(wc -c <"$work/cpu.pb.gz") bytes"
