#!/usr/bin/env python3
"""Moves a 10-million-item vector between Python and w in each direction and compares the time
with writing the same bytes to a loopback socket read by another process. Checks the values
before it reports; prints the best of several runs.

    PYTHONPATH=python /usr/bin/python3 bench/python/wire.py [build/w] [runs]
"""
import os
import socket
import subprocess
import sys
import time

import numpy as np

import wexil

N = 10_000_000


def best(runs, f):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def socket_baseline(data, runs):
    """Bytes written to a socket that a child process reads and drops, and read back from a
    child that writes them: the floor for a message of that size either way."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    child = subprocess.Popen([sys.executable, "-c", """
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
n = int(sys.argv[2])
buf = bytearray(n)
view = memoryview(buf)
while True:
    got = 0
    while got < n:
        k = s.recv_into(view[got:])
        if not k: sys.exit(0)
        got += k
    s.sendall(buf)
""", str(port), str(len(data))])
    peer, _ = listener.accept()
    back = bytearray(len(data))
    view = memoryview(back)

    def round_trip():
        peer.sendall(data)
        got = 0
        while got < len(data):
            got += peer.recv_into(view[got:])

    t = best(runs, round_trip)
    peer.close()
    child.wait()
    listener.close()
    return t / 2  # one direction


def main():
    w = sys.argv[1] if len(sys.argv) > 1 else "build/w"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    server = subprocess.Popen([w, "-b", "-i", "0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = int(server.stdout.readline())
    x = np.random.default_rng(7).standard_normal(N)
    with wexil.connect("localhost", port) as conn:
        conn.set("x", x)
        got = conn.get("x")
        assert np.array_equal(got, x) and conn("#x") == N and conn("x[%d]" % (N - 1)) == x[-1]
        send = best(runs, lambda: conn.set("x", x))
        receive = best(runs, lambda: conn.get("x"))
        small = best(runs, lambda: conn("1+1"))
    server.stdin.close()
    server.terminate()
    server.wait()
    floor = socket_baseline(x.tobytes(), runs)
    mb = x.nbytes / 1e6
    print("%-28s %9s %9s %7s" % ("10M floats (%.0f MB)" % mb, "ms", "MB/s", "ratio"))
    print("%-28s %9.1f %9.0f %7s" % ("socket, one direction", floor * 1e3, mb / floor, "1.00"))
    print("%-28s %9.1f %9.0f %7.2f" % ("set (Python to w)", send * 1e3, mb / send, send / floor))
    print("%-28s %9.1f %9.0f %7.2f" % ("get (w to Python)", receive * 1e3, mb / receive, receive / floor))
    print("%-28s %9.3f" % ("a small request", small * 1e3))


if __name__ == "__main__":
    main()
