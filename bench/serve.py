#!/usr/bin/env python3
"""A listening w under peers that do not read: the round trip of a well-behaved client while 10
peers never read and 10 read slowly their answers of 10 million items, and the time a reading
peer takes to receive such an answer alone. Checks every answer before it reports a time.
Usage: bench/serve.py [path/to/w]   (default build/w)"""
import os
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

W = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "w")


def request(text):
    body = struct.pack("<qq", -3, len(text)) + text.encode() + b"\0"
    return struct.pack("<B6xBq", 1, 1, len(body)) + body


def exactly(s, n):
    buffer = bytearray(n)
    view = memoryview(buffer)
    got = 0
    while got < n:
        k = s.recv_into(view[got:])
        if not k:
            raise EOFError
        got += k
    return buffer


def answer(s):
    _, kind, n = struct.unpack("<B6xBq", exactly(s, 16))
    body = exactly(s, n)
    assert kind == 2 and struct.unpack_from("<qqqq", body, 0) == (0, 2, 1, 0)
    return body[32:]


def connect(port):
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def start():
    p = subprocess.Popen([W, "-b", "-i", "0"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    return p, int(p.stdout.readline())


def big_answer_ok(body):
    t, n = struct.unpack_from("<qq", body, 0)
    return t == -1 and n == 10000000 and struct.unpack_from("<q", body, len(body) - 8)[0] == 9999999


def alone():
    p, port = start()
    s = connect(port)
    times = []
    for _ in range(5):
        begin = time.monotonic()
        s.sendall(request("!10000000"))
        assert big_answer_ok(answer(s))
        times.append(time.monotonic() - begin)
    s.close()
    p.send_signal(2)
    p.wait()
    return min(times)


def attached():
    p, port = start()
    idle = [connect(port) for _ in range(10)]
    for s in idle:
        s.sendall(request("!10000000"))
    stop = threading.Event()
    slow = [connect(port) for _ in range(10)]

    def read_slowly(s):
        s.sendall(request("!10000000"))
        while not stop.wait(0.1):
            if not s.recv(256 * 1024):
                break

    readers = [threading.Thread(target=read_slowly, args=(s,)) for s in slow]
    for r in readers:
        r.start()
    time.sleep(2)  # every answer made and waiting
    c = connect(port)
    trips = []
    for i in range(2000):
        begin = time.monotonic()
        c.sendall(request("1+2"))
        body = answer(c)
        trips.append(time.monotonic() - begin)
        assert struct.unpack_from("<qq", body, 0) == (1, 3)
    stop.set()
    for r in readers:
        r.join()
    p.send_signal(2)
    p.wait()
    trips.sort()
    return statistics.median(trips), trips[int(len(trips) * 0.99)], trips[-1]


median, p99, worst = attached()
print("round trip with 10 idle and 10 slow peers: median %.3f ms, 99%% %.3f ms, max %.3f ms"
      % (median * 1e3, p99 * 1e3, worst * 1e3))
print("an answer of 10 million items to a reading peer: %.1f ms" % (alone() * 1e3))
