#!/usr/bin/env python3
"""Moves a 10-million-item vector between Python and w in each direction, and between a w client
and w, and compares the time with writing the same bytes to a loopback socket read by another
process. Checks the values before it reports; prints the best of several runs.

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


# The same vector moved by a w client, timed inside it: its best set and get in milliseconds,
# once it has checked what arrived both ways.
W_CLIENT = """h:3:(`localhost;%d)
v:0.5*!%d
h 4:(`x;();(:);v)
sayln[h 4:"x~0.5*!%d"]
sayln[&/{[i]t:_T;h 4:(`x;();(:);v);86400000*_T-t}'!%d]
sayln[&/{[i]t:_T;g::h 4:"x";86400000*_T-t}'!%d]
sayln[g~v]
"""


def w_client(w, port, runs):
    script = W_CLIENT % (port, N, N, runs, runs)
    out = subprocess.run([w, "-b"], input=script.encode(), capture_output=True, check=True).stdout
    lines = out.decode().replace("w> ", "").split()[-4:]  # what the lines before them show aside
    assert lines[0] == "1" and lines[3] == "1", out
    return float(lines[1]) / 1e3, float(lines[2]) / 1e3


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
        w_send, w_receive = w_client(w, port, runs)
    server.stdin.close()
    server.terminate()
    server.wait()
    floor = socket_baseline(x.tobytes(), runs)
    mb = x.nbytes / 1e6
    print("%-28s %9s %9s %7s" % ("10M floats (%.0f MB)" % mb, "ms", "MB/s", "ratio"))
    print("%-28s %9.1f %9.0f %7s" % ("socket, one direction", floor * 1e3, mb / floor, "1.00"))
    print("%-28s %9.1f %9.0f %7.2f" % ("set (Python to w)", send * 1e3, mb / send, send / floor))
    print("%-28s %9.1f %9.0f %7.2f" % ("get (w to Python)", receive * 1e3, mb / receive, receive / floor))
    print("%-28s %9.1f %9.0f %7.2f" % ("set from a w client", w_send * 1e3, mb / w_send, w_send / floor))
    print("%-28s %9.1f %9.0f %7.2f" % ("get into a w client", w_receive * 1e3, mb / w_receive, w_receive / floor))
    print("%-28s %9.3f" % ("a small request", small * 1e3))


if __name__ == "__main__":
    main()
