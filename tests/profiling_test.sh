#!/usr/bin/env bash
# The profiling endpoints of a running program, over loopback, read by the
# clients people use (curl, go tool pprof, Chromium):
#   profiling_test.sh <profiled program> <speedscope's release directory>
set -u
program=$1
speedscope=$2
work=$(mktemp -d)
export PPROF_TMPDIR=$work/pprof
mkdir -p "$PPROF_TMPDIR"
failures=0
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# expect <what> <got> <want>
expect() { [ "$2" == "$3" ] || fail "$1: got [$2], want [$3]"; }
# contains <what> <text> <part>
contains() { [[ "$2" == *"$3"* ]] || fail "$1: [$3] not in [${2:0:600}]"; }

source "$(dirname "$0")/listening_port.sh"

# start <name> <args...>: runs the program in the background, its output
# in $work/<name>.out and .err; waits until it is ready. Its server, told
# to listen on port 0 (the kernel picks a free one, so no other process can
# take it first), is then at $port and $base.
port=
base=
start() {
  local name=$1
  shift
  "$program" serve "$@" >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  pids+=($pid)
  eval "${name}_pid=$pid"
  for _ in $(seq 100); do
    if grep -q ready "$work/$name.out" 2>/dev/null; then
      port=$(listeningPort "$pid") || fail "$name listens on no port"
      base=http://127.0.0.1:$port/debug/pprof
      return
    fi
    sleep 0.05
  done
  fail "$name did not start: $(cat "$work/$name.err")"
}

start main --profiler-http --profiler-endpoint 127.0.0.1:0 --spin --log-level debug --log-format json

# The index, the redirect and the answers for unknown paths.
index=$(curl -s -D "$work/h" "$base/")
expect "index status" "$(head -1 "$work/h" | tr -d '\r')" "HTTP/1.1 200 OK"
contains "index type" "$(cat "$work/h")" "Content-Type: text/html; charset=utf-8"
contains "index rows" "$index" '<a href="allocs?debug=1">allocs</a>'
contains "index dump link" "$index" '<a href="goroutine?debug=2">full goroutine stack dump</a>'
expect "redirect" "$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "$base")" "301 $base/"
body=$(curl -s -D "$work/h" "$base/nosuch")
expect "unknown profile" "$body" "Unknown profile"
contains "unknown profile header" "$(cat "$work/h")" "X-Go-Pprof: 1"
contains "unknown profile status" "$(cat "$work/h")" "HTTP/1.1 404 Not Found"
expect "unknown path" "$(curl -s -w '%{http_code}' "http://127.0.0.1:$port/nosuch")" $'404 page not found\n404'
contains "heap text" "$(curl -s "$base/heap?debug=1")" "heap profile"

# The index as headless Chromium renders it: its table and links in the
# page's DOM, and a screenshot of the size of the one the README shows.
chromium_run() {
  timeout 60 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/chromium" "$@" 2>>"$work/chromium.err"
}
dom=$(chromium_run --dump-dom "$base/")
contains "chromium index rows" "$dom" '<td align="right">'
contains "chromium index links" "$dom" '<a href="heap?debug=1">heap</a>'
contains "chromium dump link" "$dom" '<a href="goroutine?debug=2">full goroutine stack dump</a>'
shown=$(dirname "$0")/../docs/pprof-index.png
grep -qF '](docs/pprof-index.png)' "$(dirname "$0")/../README.md" || fail "the README shows no docs/pprof-index.png"
chromium_run --window-size=800,480 --screenshot="$work/index.png" "$base/" >/dev/null
pngSize() { head -c 24 "$1" | tail -c 8 | od -An -tx1 | tr -d ' \n'; }
expect "chromium screenshot size" "$(pngSize "$work/index.png")" "$(pngSize "$shown")"

# The command line, with its NUL bytes.
curl -s "$base/cmdline" >"$work/cmdline"
printf '%s\0' "$program" serve --profiler-http --profiler-endpoint 127.0.0.1:0 --spin --log-level debug \
  --log-format json | head -c -1 >"$work/cmdline.want"
cmp -s "$work/cmdline" "$work/cmdline.want" || fail "cmdline: $(od -c "$work/cmdline" | head -3)"

# Symbol lookup of a real function, by GET and by POST.
address=$(printf '0x%x' "$(awk '{print $2}' "$work/main.out")")
contains "symbol GET" "$(curl -s "$base/symbol?$address+0")" "num_symbols: 1
$address spinWork"
contains "symbol POST" "$(curl -s --data-binary "$address" "$base/symbol")" "$address spinWork"

# refusesSecond <endpoint> <refusal> <file>: while a first request for the
# endpoint records for two seconds into file, a second one gets 500 and the
# refusal; the first then ends with 200 and a body.
refusesSecond() {
  curl -s -o "$3" -w '%{http_code}' "$base/$1?seconds=2" >"$work/first.code" &
  local first=$!
  sleep 0.5
  expect "second $1" "$(curl -s -w '%{http_code}' "$base/$1?seconds=1")" "$2"$'\n500'
  wait $first
  expect "first $1" "$(cat "$work/first.code")" 200
  [ -s "$3" ] || fail "first $1 is empty"
}
refusesSecond profile 'Could not enable CPU profiling: cpu profiling already in use' "$work/first.prof"
refusesSecond trace 'Could not enable tracing: tracing is already enabled' "$work/first.trace"
jq -e '.traceEvents | length > 0' "$work/first.trace" >/dev/null || fail "the trace is no Trace Event Format document"
jq -e '[.traceEvents[] | select(.cat == "http" and .args.path == "/debug/pprof/trace")] | length > 0' "$work/first.trace" \
  >/dev/null || fail "the refused trace request is not in the trace"

# speedscope, in headless Chromium, imports the trace: its page lists each
# track with its weight (an empty import stops it at an alert instead, and
# the page never comes), the samples track of every thread among them. The
# page and the trace come from a local server, as speedscope fetches what
# it shows.
site=$work/speedscope
if [ ! -f "$speedscope/index.html" ]; then
  fail "speedscope is not in $speedscope: run scripts/setup"
else
  mkdir -p "$site" && cp -r "$speedscope"/. "$site" && cp "$work/first.trace" "$site/trace.json"
  (cd "$site" && exec python3 -m http.server 0 --bind 127.0.0.1 >/dev/null 2>&1) &
  pids+=($!)
  for _ in $(seq 100); do
    sitePort=$(listeningPort $!) && break
    sleep 0.05
  done
  texts=$(chromium_run --virtual-time-budget=10000 --dump-dom "http://127.0.0.1:$sitePort/index.html#profileURL=trace.json" |
    sed 's/></>\n</g' | grep -o '>[^<]*<' | tr -d '<>')
  mainWeight=$(grep -A1 -E '^profiled samples \(pid [0-9]+\), profiled \(tid [0-9]+\)$' <<<"$texts" | tail -1)
  [[ "$mainWeight" =~ ^[1-9][0-9.]*(ms|s)$ ]] || fail "speedscope: the main thread's samples weigh [$mainWeight] in [${texts:0:600}]"
  expect "speedscope samples tracks" "$(grep -cE '^profiled samples \(pid [0-9]+\), .* \(tid [0-9]+\)$' <<<"$texts")" \
    "$(jq '(.traceEvents[0].pid) as $p | [.traceEvents[] | select(.ph == "M" and .name == "thread_name" and .pid != $p) | .tid] | unique | length' "$work/first.trace")"
fi

# A client that leaves early frees the profiler at once: within the moment
# the stop takes (it writes the profile), far from the 30 s asked for. The
# bound is generous, since a sanitizer build on a loaded machine writes
# slowly.
# retry <url>: the first status other than 500 within five seconds.
retry() {
  local code
  for _ in $(seq 50); do
    code=$(curl -s -o /dev/null -w '%{http_code}' "$1")
    [ "$code" != 500 ] && break
    sleep 0.1
  done
  echo "$code"
}
curl -s -o /dev/null --max-time 1 "$base/profile?seconds=30"
expect "profile after a client left" "$(retry "$base/profile?seconds=-1")" 200
curl -s -o /dev/null --max-time 1 "$base/trace?seconds=30"
expect "trace after a client left" "$(retry "$base/trace?seconds=0.2")" 200

# go tool pprof reads a CPU profile of the busy program with the profile
# alone: its sample types, its period and the functions named inside.
raw=$(go tool pprof -symbolize=none -raw -seconds=2 "$base/profile" 2>"$work/pprof.err") ||
  fail "go tool pprof CPU profile: $(cat "$work/pprof.err")"
contains "go tool pprof CPU sample types" "$raw" $'Samples:\nsamples/count cpu/nanoseconds'
contains "go tool pprof CPU period" "$raw" $'PeriodType: cpu nanoseconds\nPeriod: 10000000'
contains "go tool pprof CPU functions" "$raw" "spinWork"

# Its web view draws the flame graph of that live profile (the tool itself,
# not `go tool`, runs in the background, so that it is the one ended). The
# README shows a screenshot of this page, of this size.
"$(go tool -n pprof)" -http=127.0.0.1:0 -no_browser "$PPROF_TMPDIR"/pprof.*.samples.cpu.001.pb.gz >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  webPort=$(listeningPort $!) && break
  sleep 0.05
done
flame=$(chromium_run --virtual-time-budget=5000 --dump-dom "http://127.0.0.1:$webPort/ui/flamegraph")
# An optimising build may name a specialised copy of the function, as
# "spinWork(int) [clone .constprop.0]": the function is what counts.
grep -qE 'spinWork\(int\)( \[clone [^]"]*\])*" class="frame"' <<<"$flame" ||
  fail "go tool pprof flame graph: no frame of spinWork(int) in [${flame:0:600}]"
shownFlame=$(dirname "$0")/../docs/pprof-flamegraph.png
grep -qF '](docs/pprof-flamegraph.png)' "$(dirname "$0")/../README.md" || fail "the README shows no docs/pprof-flamegraph.png"
chromium_run --window-size=1200,700 --screenshot="$work/flame.png" "http://127.0.0.1:$webPort/ui/flamegraph" >/dev/null
expect "flame graph screenshot size" "$(pngSize "$work/flame.png")" "$(pngSize "$shownFlame")"

# go tool pprof reads each named profile with nothing but the profile: no
# binary, no symbol requests. pprofRaw <profile>: its -raw listing.
pprofRaw() {
  go tool pprof -symbolize=none -raw "$base/$1" 2>"$work/pprof.err" || fail "go tool pprof $1: $(cat "$work/pprof.err")"
}
heapTypes="alloc_objects/count alloc_space/bytes inuse_objects/count inuse_space/bytes"
contentionTypes="contentions/count delay/nanoseconds"
while IFS='|' read -r name types function; do
  raw=$(pprofRaw "$name")
  raw=${raw//\[dflt\]/}  # the mark of the type shown first
  contains "go tool pprof $name sample types" "$raw" $'Samples:\n'"$types"
  [ "$function" = - ] || contains "go tool pprof $name functions" "$raw" "$function"
done <<EOF2
allocs|$heapTypes|-
block|$contentionTypes|-
goroutine|goroutine/count|serveCommand::Execute
heap|$heapTypes|-
mutex|$contentionTypes|-
threadcreate|threadcreate/count|ProfilerOptions::Init
EOF2
contains "goroutine labels" "$(pprofRaw goroutine)" "name:[pprof-http]"
contains "heap shows in use first" "$(pprofRaw heap)" "inuse_space/bytes[dflt]"
contains "allocs shows allocated first" "$(pprofRaw allocs)" "alloc_space/bytes[dflt]"

# raw <file>: sends the bytes of file on a new connection; prints the
# first line of the answer.
raw() {
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  cat "$1" >&3 2>/dev/null
  timeout 5 head -1 <&3 | tr -d '\r'
  exec 3<&-
}
# Bad requests do not disturb the server.
printf 'GARBAGE\r\n\r\n' >"$work/bad"
expect "malformed request" "$(raw "$work/bad")" "HTTP/1.1 400 Bad Request"
{ printf 'GET /debug/pprof/cmdline HTTP/1.1\r\nX-Big: '; head -c 1100000 /dev/zero | tr '\0' a; printf '\r\n\r\n'; } >"$work/bad"
expect "oversized header" "$(raw "$work/bad")" "HTTP/1.1 431 Request Header Fields Too Large"
printf 'POST /debug/pprof/symbol HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n' >"$work/bad"
expect "huge body" "$(raw "$work/bad")" "HTTP/1.1 413 Payload Too Large"
expect "unknown method" "$(curl -s -o /dev/null -w '%{http_code}' -X BREW "$base/cmdline")" 200
expect "after bad requests" "$(curl -s -o /dev/null -w '%{http_code}' "$base/")" 200

# A port in use: Init fails after its debug record, and no CPU profile starts.
start_failed() {
  "$program" serve --profiler-http --profiler-endpoint "127.0.0.1:$port" --profiler-cpu "$work/never.prof" \
    --log-level debug --log-format json >"$work/taken.out" 2>"$work/taken.err"
}
start_failed
expect "port in use status" $? 1
contains "port in use record" "$(head -1 "$work/taken.err")" '"msg":"starting http pprof endpoint"'
expect "port in use error" "$(tail -1 "$work/taken.err")" "listen tcp 127.0.0.1:$port: bind: address already in use"
[ -e "$work/never.prof" ] && fail "a CPU profile file was created"

kill -TERM "$main_pid"
wait "$main_pid"
expect "main exit" $? 0

# A CPU profile of the whole run: the endpoint answers 500 meanwhile, and
# go tool pprof reads the file once the run has ended.
start whole --profiler-http --profiler-endpoint 127.0.0.1:0 --profiler-cpu "$work/cpu.prof" --spin --fail
expect "profile during a whole-run profile" "$(curl -s -w '%{http_code}' "$base/profile?seconds=1")" \
  $'Could not enable CPU profiling: cpu profiling already in use\n500'
sleep 1
kill -TERM "$whole_pid"
wait "$whole_pid"
expect "failed run exit" $? 1
expect "failed run error" "$(cat "$work/whole.err")" "failed as asked"
text=$(go tool pprof -symbolize=none -top "$work/cpu.prof" 2>"$work/pprof.err")
contains "go tool pprof CPU file" "$text" "spinWork"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all profiling endpoint checks passed"
