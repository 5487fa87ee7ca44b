"""A connection to a listening w: requests, their answers, and the messages a server may send
in between."""

import re
import socket
import struct

import numpy as np

from . import wire

ASYNC, REQUEST, RESPONSE = 0, 1, 2

# A body announced larger than this is taken for garbage rather than allocated.
MAX_BODY = 1 << 40

_NAME = re.compile(r"\.?[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)*\Z")


class Error(Exception):
    """An error raised by the server while evaluating; `word` is its error text ("type",
    "value", "break" ...)."""

    def __init__(self, word):
        super().__init__(word)
        self.word = word


def as_frame(value):
    """A dictionary of equal-length vectors as a pandas DataFrame."""
    import pandas as pd

    if not isinstance(value, dict) or not value:
        raise ValueError("not a table: a table is a dictionary of equal-length vectors")
    lengths = set()
    for column in value.values():
        if not hasattr(column, "__len__") or isinstance(column, (str, bytes, dict)):
            raise ValueError("not a table: every value must be a vector")
        lengths.add(len(column))
    if len(lengths) != 1:
        raise ValueError("not a table: the columns differ in length")
    return pd.DataFrame({name: column for name, column in value.items()})


def _check_name(name):
    if not isinstance(name, str) or not _NAME.match(name):
        raise ValueError("not a name: %r" % (name,))


class Connection:
    """One TCP connection to a w server. Calling it evaluates text there."""

    def __init__(self, sock, timeout=None, stall=30.0):
        self._sock = sock
        self.timeout = timeout
        self.stall = stall
        self._assign = None
        self.on_message = None  # called with the value of every asynchronous message received

    # ---- the language's side ----

    def __call__(self, text, frame=False):
        """Evaluates text on the server and returns its value."""
        if isinstance(text, str):
            text = text.encode("utf-8")
        if not isinstance(text, (bytes, bytearray)):
            raise TypeError("the text to evaluate must be str or bytes, not %s" % type(text).__name__)
        value = self.request(bytes(text))
        return as_frame(value) if frame else value

    def get(self, name, frame=False):
        """The value of a global name."""
        _check_name(name)
        return self(name, frame=frame)

    def set(self, name, value):
        """Assigns value to a global name, waiting until the server has done it."""
        _check_name(name)
        if self._assign is None:
            # The assignment verb travels as its row in the server's primitive table, which
            # only the server knows.
            self._assign = self.request(b"(:)")
            if not isinstance(self._assign, wire.Verb):
                raise wire.ProtocolError("the server did not give back its assignment verb")
        self.request([name, [], self._assign, value])

    def send(self, value):
        """Sends value as an asynchronous message: text is run, nothing is answered."""
        if isinstance(value, str):
            value = value.encode("utf-8")
        self._send(value, ASYNC)

    def request(self, value):
        """Sends value as a synchronous request and returns the answer; text is evaluated, a
        list (f; args) applies f."""
        self._send(value, REQUEST)
        while True:
            kind, body = self._receive()
            if kind == RESPONSE:
                return self._answer(body)
            if kind == ASYNC and self.on_message:
                self.on_message(body)
            elif kind == REQUEST:
                # Nothing here evaluates the language; the server must not wait on us.
                self._send([1, b"nyi"], RESPONSE)

    # ---- the connection ----

    def close(self):
        if self._sock is not None:
            try:
                self._sock.close()
            finally:
                self._sock = None

    @property
    def closed(self):
        return self._sock is None

    def fileno(self):
        return -1 if self._sock is None else self._sock.fileno()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    # ---- messages ----

    def _live(self):
        if self._sock is None:
            raise ConnectionError("the connection is closed")
        return self._sock

    def _send(self, value, kind):
        parts, _ = wire.message(value, kind)  # encoded before anything is sent
        sock = self._live()
        try:
            for part in parts:
                sock.sendall(part)
        except BaseException:
            # A message cut off leaves the stream unframed.
            self.close()
            raise

    def _read(self, view, what, started):
        """Fills view from the socket. Once a message has begun (started), a server that goes
        quiet for `stall` seconds has broken it off."""
        sock = self._sock
        got = 0
        while got < len(view):
            if started or got:
                sock.settimeout(self.stall if self.timeout is None else min(self.timeout, self.stall))
            try:
                n = sock.recv_into(view[got:])
            except socket.timeout:
                self.close()
                if started or got:
                    raise wire.ProtocolError("the server stopped sending in the middle of a message's %s" % what)
                raise TimeoutError("no answer from the server within %g seconds" % self.timeout)
            finally:
                if self._sock is not None:
                    sock.settimeout(self.timeout)
            if n == 0:
                self.close()
                if what == "header" and got == 0:
                    raise ConnectionError("the server closed the connection")
                raise wire.ProtocolError("the server closed the connection in the middle of a message's %s" % what)
            got += n

    def _receive(self):
        self._live()
        try:
            header = bytearray(16)
            self._read(memoryview(header), "header", False)
            order = "<" if header[0] == 1 else ">"
            kind = header[7]
            (size,) = struct.unpack_from(order + "q", header, 8)
            if size < wire.HEADER or size > MAX_BODY:
                raise wire.ProtocolError("malformed message: a body size of %d bytes" % size)
            # Left uninitialised: zeroing a large body first would cost as much as receiving it.
            body = np.empty(size, dtype=np.uint8)
            self._read(memoryview(body), "body", True)
            value, used = wire.decode(body, 0, size, order)
            return kind, value
        except BaseException:
            self.close()
            raise

    def _answer(self, value):
        if not (isinstance(value, list) and len(value) == 2 and isinstance(value[0], int)):
            self.close()
            raise wire.ProtocolError("malformed response: not (status; value)")
        status, result = value
        if status == 0:
            return result
        if isinstance(result, (bytes, wire.Char)):
            raise Error(bytes(result).decode("utf-8", "replace"))
        self.close()
        raise wire.ProtocolError("malformed response: an error without its text")


def connect(host="localhost", port=None, timeout=None, stall=30.0):
    """Opens a connection to a w listening at host:port (w -i port). timeout, in seconds, bounds
    every wait for the server; None waits as long as an evaluation takes. A message that stops
    for stall seconds once it has begun is an error either way."""
    if port is None:
        raise ValueError("connect needs a port")
    sock = socket.create_connection((host, int(port)), timeout=timeout)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return Connection(sock, timeout, stall)
