# Sourced by the loopback scripts: endpointPort <log file> prints the port
# named by the JSON record "starting http pprof endpoint" in the file (the
# port bound, so that a server told to listen on port 0 tells where the
# system put it); prints nothing and fails when there is no such record.
endpointPort() {
  local address
  address=$(jq -Rr 'fromjson? | select(.msg == "starting http pprof endpoint") | .address' "$1" 2>/dev/null | head -1)
  [ -n "$address" ] && echo "${address##*:}"
}
