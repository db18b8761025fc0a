# Sourced by the loopback scripts: listeningPort <pid> prints the port of a
# TCP socket that process pid listens on, read from /proc, so that a server
# started on port 0 tells where the kernel put it; prints nothing when pid
# listens on none.
listeningPort() {
  local inodes hex
  inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n' | tr '\n' ' ')
  hex=$(awk -v inodes="$inodes" '
    BEGIN { n = split(inodes, list, " "); for (i = 1; i <= n; i++) mine[list[i]] = 1 }
    $4 == "0A" && ($10 in mine) { split($2, address, ":"); print address[2]; exit }
  ' "/proc/$1/net/tcp" "/proc/$1/net/tcp6" 2>/dev/null)
  [ -n "$hex" ] && echo $((16#$hex))
}
