#!/usr/bin/env python3
"""Clients that hold places of a server without making progress, on loopback:

    slow_attack.py MODE PORT SECONDS COUNT

keeps COUNT attacking connections open for SECONDS (or until SIGTERM),
opening a new one each time the server ends one; prints a line once all
COUNT are open, and at the end how many the server ended and the longest
any was held before it did:

    onebyte   each sends "G" and nothing more
    pipeline  each sends 1,000 thread-dump requests (as many as its socket
              takes) and never reads: more answers than the sockets hold
    stall     each sends a header that announces a 10 MiB body (every
              second one with "Expect: 100-continue") and no body, or
              (one in three) half of a header

A connection counts as ended when the server closes or resets it."""
import resource
import select
import signal
import socket
import sys
import time

mode, port, seconds, count = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
# A thousand connections need more descriptors than a shell's usual soft limit.
_, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
stopped = False


def stop(*_):
    global stopped
    stopped = True


signal.signal(signal.SIGTERM, stop)


def attack(i):
    s = socket.socket()
    s.setblocking(False)
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    writable = select.poll()  # not select(), which takes no descriptor above 1,023
    writable.register(s, select.POLLOUT)
    writable.poll(5000)
    try:
        if mode == "onebyte":
            s.send(b"G")
        elif mode == "pipeline":
            s.send(b"GET /debug/pprof/goroutine?debug=2 HTTP/1.1\r\nHost: x\r\n\r\n" * 1000)
        elif i % 3 == 2:
            s.send(b"POST /debug/pprof/symbol HTTP/1.1\r\nHost: x\r\nContent-")
        else:
            expect = b"Expect: 100-continue\r\n" if i % 2 else b""
            s.send(b"POST /debug/pprof/symbol HTTP/1.1\r\nHost: x\r\nContent-Length: 10485760\r\n" + expect + b"\r\n")
    except OSError:
        pass
    return s


poller = select.poll()
open_ = {}
ended, longest = 0, 0.0
end = time.monotonic() + seconds
for i in range(count):
    s = attack(i)
    open_[s.fileno()] = (s, time.monotonic(), i)
    # Only the end of the connection: what the server sends stays unread.
    poller.register(s, select.POLLRDHUP | select.POLLHUP | select.POLLERR)
print(f"{mode}: {count} attacking connections open", flush=True)
while time.monotonic() < end and not stopped:
    for fd, _ in poller.poll(100):
        s, since, i = open_.pop(fd)
        poller.unregister(fd)
        held = time.monotonic() - since
        longest = max(longest, held)
        ended += 1
        s.close()
        n = attack(i)
        open_[n.fileno()] = (n, time.monotonic(), i)
        poller.register(n, select.POLLRDHUP | select.POLLHUP | select.POLLERR)
still = max((time.monotonic() - since for _, since, _ in open_.values()), default=0)
print(f"{mode}: {ended} attacking connections ended by the server, the longest held {longest:.1f} s; "
      f"{len(open_)} open at the end, the oldest {still:.1f} s old")
