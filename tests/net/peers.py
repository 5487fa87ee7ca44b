#!/usr/bin/env python3
"""Peers that must not stop or stall a listening interpreter whose input has ended: a flood of
connections beyond its descriptors, peers that never read or read slowly, a peer that lets too
much pile up, a peer that ends its side before reading its answers, and a server that exits
while answers wait.
Usage: peers.py path/to/w"""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

W = sys.argv[1]
failed = 0


def check(name, ok, detail=""):
    global failed
    if ok:
        print("ok   " + name)
    else:
        failed = 1
        print("FAIL " + name + (": " + detail if detail else ""))


# ---- the wire: a 16-byte header (byte 0 the byte order, byte 7 the kind, then the body size)
# before a value whose own header is its type and its count or value.

def request(text, kind=1):
    body = struct.pack("<qq", -3, len(text)) + text.encode() + b"\0"
    return struct.pack("<B6xBq", 1, kind, len(body)) + body


def receive_exactly(s, n):
    parts, got = [], 0
    while got < n:
        part = s.recv(min(n - got, 1 << 20))
        if not part:
            raise EOFError("closed after %d of %d bytes" % (got, n))
        parts.append(part)
        got += len(part)
    return b"".join(parts)


def answer(s):
    """The value of a response (0; value): an integer atom, or (type, count, data) of a vector."""
    a, kind, n = struct.unpack("<B6xBq", receive_exactly(s, 16))
    body = receive_exactly(s, n)
    t, count = struct.unpack_from("<qq", body, 0)
    assert kind == 2 and t == 0 and count == 2, (kind, t, count)
    status = struct.unpack_from("<qq", body, 16)
    assert status == (1, 0), status
    t, value = struct.unpack_from("<qq", body, 32)
    return value if t == 1 else (t, value, body[48:])


def ask(s, text):
    s.sendall(request(text))
    return answer(s)


def connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


class Server:
    """w -b -i 0 with its input at its end, optionally under a descriptor limit."""

    def __init__(self, descriptors=None, lines=""):
        self.err = tempfile.TemporaryFile()
        limit = "ulimit -n %d; " % descriptors if descriptors else ""
        self.process = subprocess.Popen(["sh", "-c", limit + 'exec "$0" -b -i 0', W], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.err)
        self.process.stdin.write(lines.encode())
        self.process.stdin.close()
        self.port = int(self.process.stdout.readline())

    def alive(self):
        return self.process.poll() is None

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def stop(self):
        if self.alive():
            self.process.send_signal(2)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def out_of_descriptors():
    server = Server(descriptors=64)
    peers = [connect(server.port) for _ in range(80)]
    check("out of descriptors: a peer accepted first is served", ask(peers[0], "1+2") == 3)
    time.sleep(1.2)  # accepting is tried again meanwhile
    # Those waiting beyond the limit are accepted once others leave.
    for s in peers[:40]:
        s.close()
    check("out of descriptors: a peer that waited is served", ask(peers[-1], "2+3") == 5)
    told = server.stderr().count("conn: accept: Too many open files")
    check("out of descriptors: said once", told == 1, server.stderr())
    # Running out again and every peer leaving while accepting waits ends nothing.
    peers += [connect(server.port) for _ in range(30)]
    for s in peers:
        s.close()
    time.sleep(0.3)
    check("out of descriptors: all gone, the server serves on", server.alive())
    if server.alive():
        s = connect(server.port)
        check("out of descriptors: a new peer is served", ask(s, "3+4") == 7)
        s.close()
    server.stop()


def round_trip(port, repeats=20):
    s = connect(port)
    worst = 0
    for i in range(repeats):
        start = time.monotonic()
        ok = ask(s, "1+2") == 3
        worst = max(worst, time.monotonic() - start)
        if not ok:
            return None
    s.close()
    return worst


def readers_that_do_not_read():
    server = Server()
    big = "!10000000"
    idle = [connect(server.port) for _ in range(3)]
    for s in idle:
        s.sendall(request(big))
    slow = connect(server.port)
    slow.sendall(request(big))
    slow.recv(1 << 16)
    time.sleep(0.3)  # the answers are made and wait
    worst = round_trip(server.port)
    # Before, every round trip waited for the peers that do not read to be given up.
    check("peers that do not read: another client is answered at once",
          worst is not None and worst < 1.0, "worst round trip %s s" % worst)
    slow.recv(1 << 16)
    worst = round_trip(server.port)
    check("a peer that reads slowly: another client is answered at once",
          worst is not None and worst < 1.0, "worst round trip %s s" % worst)
    # One of them starts reading: its answer comes whole.
    t, count, data = answer(idle[0])
    check("a peer that reads late gets the whole answer",
          (t, count, len(data)) == (-1, 10000000, 80000000) and
          struct.unpack_from("<q", data, len(data) - 8)[0] == 9999999)
    for s in idle + [slow]:
        s.close()
    check("peers that do not read: the server serves on", server.alive() and round_trip(server.port, 1) is not None)
    server.stop()


def too_much_waiting():
    server = Server()
    greedy = connect(server.port)
    for _ in range(3):
        greedy.sendall(request('100000000#"a"'))
    deadline = time.monotonic() + 20
    while "not reading" not in server.stderr() and time.monotonic() < deadline:
        time.sleep(0.05)
    said = [line for line in server.stderr().splitlines() if "not reading" in line]
    check("too much waiting: the connection is closed with a message",
          len(said) == 1 and said[0].startswith("conn: 127.0.0.1 port ") and
          said[0].endswith("bytes waiting, more than 268435456 allowed"), server.stderr())
    check("too much waiting: others are served", round_trip(server.port, 3) is not None)
    greedy.close()
    server.stop()


def ended_before_reading():
    server = Server()
    s = connect(server.port)
    s.sendall(request("!1000000") + request("1+2"))
    s.shutdown(socket.SHUT_WR)
    time.sleep(0.3)  # the server sees the end while the first answer still waits
    first = answer(s)
    check("a peer that ended its side still gets its answers in order",
          first[:2] == (-1, 1000000) and answer(s) == 3 and s.recv(1) == b"")
    s.close()
    server.stop()


def exit_while_answers_wait():
    server = Server()
    s = connect(server.port)
    s.sendall(request("!1000000") + request("_exit 0", kind=0))
    time.sleep(0.3)  # the server is exiting meanwhile
    first = answer(s)
    check("what waits for a peer goes before the server exits",
          first[:2] == (-1, 1000000) and len(first[2]) == 8000000 and s.recv(1) == b"" and
          server.process.wait(10) == 0)
    s.close()


def sent_by_the_timer():
    # The timer's callback sends a message larger than the socket takes at once; the serving
    # wait is not asking for room on that socket then.
    server = Server(lines='todo:()\nbig:20000000#"x"\n.w.ts:{(*todo) 3: big; todo::1_ todo}\n\\t 50\n')
    s = connect(server.port)
    s.sendall(request("todo,:.who", kind=0))
    a, kind, n = struct.unpack("<B6xBq", receive_exactly(s, 16))
    start = time.monotonic()
    body = receive_exactly(s, n)
    took = time.monotonic() - start
    check("a message sent by the timer goes at once", kind == 0 and len(body) == 20000017 and took < 0.5,
          "%d bytes of kind %d in %.2f s" % (len(body), kind, took))
    s.close()
    server.stop()


out_of_descriptors()
readers_that_do_not_read()
too_much_waiting()
ended_before_reading()
exit_while_answers_wait()
sent_by_the_timer()
sys.exit(failed)
