#!/usr/bin/env bash
# Naming functions stays on this machine: a program asked for profiles
# while DEBUGINFOD_URLS points at a loopback server never connects to it
# and never loads the debuginfod client (nor curl's or a TLS library); it
# holds no descriptor of the files it named from; and the stubs of its
# procedure linkage table come out named as objdump names them. The
# program runs without its debug information, as a release build does:
# that is when a lookup would go looking for it.
#   local_symbols_test.sh <basic>
set -u
work=$(mktemp -d)
program=$work/basic
objcopy --strip-debug "$1" "$program" || { echo "FAIL: cannot strip $1"; exit 1; }
failures=0
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
source "$(dirname "$0")/listening_port.sh"

# A stand-in debuginfod server that writes down every connection it takes.
python3 -c '
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(16)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    c.settimeout(1)
    try: data = c.recv(4096)
    except OSError: data = b""
    with open(sys.argv[1], "ab") as log: log.write(b"connection: " + data + b"\n")
    c.close()
' "$work/server.log" >"$work/server.port" &
disown
pids+=($!)
for _ in $(seq 100); do [ -s "$work/server.port" ] && break; sleep 0.05; done
serverPort=$(cat "$work/server.port")
[ -n "$serverPort" ] || { echo "FAIL: the stand-in server did not start"; exit 1; }

DEBUGINFOD_URLS=http://127.0.0.1:$serverPort DEBUGINFOD_TIMEOUT=2 \
  "$program" sleep --duration 1h --profiler-http --profiler-endpoint 127.0.0.1:0 >/dev/null 2>"$work/basic.err" &
disown
pid=$!
pids+=($pid)
port=
for _ in $(seq 100); do
  port=$(listeningPort "$pid") && break
  sleep 0.05
done
[ -n "$port" ] || { echo "FAIL: basic did not start: $(cat "$work/basic.err")"; exit 1; }
base=http://127.0.0.1:$port/debug/pprof

for path in goroutine "goroutine?debug=2" threadcreate "profile?seconds=1" goroutine; do
  code=$(curl -s -o "$work/answer" -w '%{http_code}' "$base/$path")
  [ "$code" = 200 ] && [ -s "$work/answer" ] || fail "$path: status $code"
done

# The PLT stubs by address: objdump's labels, moved to where the program
# is loaded, asked of the symbol endpoint in one request.
loadBase=$(awk -v file="$(readlink -f "$program")" '$6 == file && $3 == "00000000" { split($1, r, "-"); print r[1]; exit }' \
  "/proc/$pid/maps")
objdump -dC --no-show-raw-insn "$program" | sed -n 's/^\([0-9a-f]*\) <\(.*@plt\)>:$/\1 \2/p' >"$work/stubs"
[ "$(wc -l <"$work/stubs")" -gt 10 ] || fail "objdump shows no PLT stubs in $program"
while read -r offset name; do
  printf '0x%x %s\n' $((16#$loadBase + 16#$offset + 4)) "$name"
done <"$work/stubs" >"$work/stubs.want"
query=$(awk '{print $1}' "$work/stubs.want" | paste -sd+)
curl -s --data-binary "$query" "$base/symbol" | tail -n +2 >"$work/stubs.got"
diff "$work/stubs.want" "$work/stubs.got" >"$work/stubs.diff" || fail "PLT stubs named otherwise: $(head -5 "$work/stubs.diff")"

[ -s "$work/server.log" ] && fail "the debuginfod stand-in was asked: $(head -c 300 "$work/server.log")"
loaded=$(grep -E 'libdebuginfod|libcurl|libcrypto|libssl' "/proc/$pid/maps" | awk '{print $6}' | sort -u)
[ -z "$loaded" ] && grep -q 'libdw' "/proc/$pid/maps" || fail "libdw not loaded, or a network library beside it: [$loaded]"
held=$(find "/proc/$pid/fd" -lname "$(readlink -f "$program")" 2>/dev/null)
[ -z "$held" ] || fail "a descriptor of the program's own file is held after the profiles"

kill -9 "$pid"

# The program's debug information in a file of its own is found where the
# local conventions put it, and gives the profiles their source files: a
# ".debug" file beside the program, and the file its .gnu_debuglink names
# in the .debug folder beside it.
sourcesIn() { # sourcesIn <program>: whether a goroutine profile names sleep.cpp
  "$1" sleep --duration 1h --profiler-http --profiler-endpoint 127.0.0.1:0 >/dev/null 2>&1 &
  disown
  local p=$! port=
  pids+=($p)
  for _ in $(seq 100); do
    port=$(listeningPort "$p") && break
    sleep 0.05
  done
  curl -s "http://127.0.0.1:$port/debug/pprof/goroutine" | gzip -dc | grep -qa 'examples/signals/sleep.cpp'
  local found=$?
  kill -9 "$p"
  return $found
}
# (A program built without debug information has none to move.)
if readelf -S "$1" | grep -q '\.debug_info'; then
  sourcesIn "$program" && fail "the stripped program's profile names its source files"
  objcopy --only-keep-debug "$1" "$work/basic.debug"
  sourcesIn "$program" || fail "basic.debug beside the program is not read"
  mkdir -p "$work/linked/.debug"
  mv "$work/basic.debug" "$work/linked/.debug/basic.dbg"
  objcopy --add-gnu-debuglink="$work/linked/.debug/basic.dbg" "$program" "$work/linked/basic"
  sourcesIn "$work/linked/basic" || fail "the file .gnu_debuglink names in .debug/ is not read"
fi

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
