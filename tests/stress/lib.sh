# Sourced by the stress scripts: starting the programs under test on
# loopback, reading what they say, and counting failures.
#   STRESS_SCALE (default 1) multiplies every count; 0.2 is the quick run.
set -u
work=$(mktemp -d)
failures=0
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../listening_port.sh"

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# scaled <count>: the count times STRESS_SCALE, at least 1.
scaled() { awk -v n="$1" -v s="${STRESS_SCALE:-1}" 'BEGIN { v = int(n * s); print (v < 1 ? 1 : v) }'; }

# finish <script name>: the verdict line and the exit status.
finish() {
  if [ "$failures" -eq 0 ]; then echo "PASS: $1"; exit 0; fi
  echo "FAILED: $1 ($failures failures)"
  exit 1
}

# startServing <name> <program and args...>: runs the program with the
# profiling endpoints on a port of the kernel's choosing, its output in
# $work/<name>.out and the first MiB of its log in $work/<name>.err (a busy
# logger writes gigabytes), and sets <name>_pid and <name>_port once it
# listens.
startServing() {
  local name=$1
  shift
  "$@" --profiler-http --profiler-endpoint 127.0.0.1:0 --log-level debug --log-format json \
    >"$work/$name.out" 2> >(head -c 1048576 >"$work/$name.err"; cat >/dev/null) &
  awaitListening "$name" $! "$work/$name.err"
}

# awaitListening <name> <pid> [log]: keeps pid among the processes to end,
# sets <name>_pid, waits up to 10 s for it to listen and sets <name>_port;
# a failure quotes the start of log.
awaitListening() {
  local name=$1 pid=$2 log=${3:-}
  pids+=("$pid")
  eval "${name}_pid=$pid"
  local port=
  for _ in $(seq 200); do
    port=$(listeningPort "$pid")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || fail "$name: not listening after 10 s${log:+: $(head -c 400 "$log")}"
  eval "${name}_port=$port"
}

# alive <pid>: whether the process still runs (and is no zombie).
alive() { [ -e "/proc/$1" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }

# answers <port>: whether the endpoints answer a plain request within 5 s.
answers() { [ "$(curl -s -m 5 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$1/debug/pprof/cmdline")" = 200 ]; }

# stopsCleanly <name>: SIGINT ends the program with status 0 within 10 s.
stopsCleanly() {
  local pid
  eval "pid=\$${1}_pid"
  kill -INT "$pid" 2>/dev/null
  local status=0
  timeout 10 tail --pid="$pid" -f /dev/null || { fail "$1: still running 10 s after SIGINT"; kill -9 "$pid"; }
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$1: exit status $status after SIGINT; stderr: $(tail -c 600 "$work/$1.err")"
}

# sleepingLines <name>: how many "Sleeping..." lines the program wrote.
sleepingLines() { grep -c '^Sleeping\.\.\.$' "$work/$1.out"; }
