# Sourced by the loopback scripts: freePort prints a loopback port that
# nobody listens on.
freePort() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}
