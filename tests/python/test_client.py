"""The Python client against a real w: values both ways, errors, and servers that misbehave."""
import math
import os
import socket
import struct
import threading
import time

import numpy as np
import pandas as pd
import pytest

import wexil
from wexil import Char


def same(a, b):
    """Equal in type and value, NaN equal to NaN, arrays by dtype and items."""
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        return (isinstance(a, np.ndarray) and isinstance(b, np.ndarray) and a.dtype == b.dtype and
                a.shape == b.shape and
                (np.array_equal(a, b, equal_nan=True) if a.dtype.kind == "f" else np.array_equal(a, b)))
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    return a == b


# Each value as the language writes it and as Python holds it.
VALUES = [
    ("42", 42),
    ("-7", -7),
    ("0N", wexil.INT_NULL),
    ("2.5", 2.5),
    ("0n", math.nan),
    ("-0i", -math.inf),
    ("`abc", "abc"),
    ("`abcdefghijkl", "abcdefghijkl"),
    ("`", ""),
    ("_n", None),
    ("1 2 3", np.array([1, 2, 3], dtype=np.int64)),
    ("1 0N 3", np.array([1, wexil.INT_NULL, 3], dtype=np.int64)),
    ("!0", np.array([], dtype=np.int64)),
    ("1.5 0n 2", np.array([1.5, math.nan, 2.0])),
    ("0#0.0", np.array([], dtype=np.float64)),
    ('"hello"', b"hello"),
    ('""', b""),
    ('"a\\nb"', b"a\nb"),
    ("`a`bb`abcdefghij", np.array(["a", "bb", "abcdefghij"], dtype=object)),
    ('(1;2.5;"x";`y;"text";_n)', [1, 2.5, Char(b"x"), "y", b"text", None]),
    ("(1 2;(3;`z);())", [np.array([1, 2], dtype=np.int64), [3, "z"], []]),
    (".((`a;1 2);(`b;`x`y))", {"a": np.array([1, 2], dtype=np.int64), "b": np.array(["x", "y"], dtype=object)}),
    (".((`d;.((`e;1);(`f;\"s\")));(`g;()))", {"d": {"e": 1, "f": Char(b"s")}, "g": []}),
]


@pytest.mark.parametrize("text,value", VALUES, ids=[t for t, _ in VALUES])
def test_values_both_ways(conn, text, value):
    got = conn(text)
    assert same(got, value), (got, value)
    conn.set("v", value)
    assert conn("v~" + text) == 1
    assert same(conn.get("v"), value)


def test_numpy_inputs_of_other_types_become_vectors(conn):
    cases = [
        (np.array([1, 2], dtype=np.int32), "1 2"),
        (np.array([True, False]), "1 0"),
        (np.array([1.5, 2], dtype=np.float32), "1.5 2.0"),
        (np.array(["a", "b"]), "`a`b"),
        (np.int64(5), "5"),
        (np.float64(0.5), "0.5"),
        (np.arange(6).reshape(2, 3), "(0 1 2;3 4 5)"),
        ((1, "a"), "(1;`a)"),
        (Char(0), "_ci 0"),
    ]
    for value, text in cases:
        conn.set("v", value)
        assert conn("v~" + text) == 1, (value, text)


def test_vectors_come_as_views_of_one_buffer(conn):
    v = conn("!100000")
    assert v.dtype == np.int64 and v[-1] == 99999
    # One frombuffer over the received message, not an array built item by item.
    assert v.base is not None


def test_a_long_vector_crosses_intact(conn):
    x = np.random.default_rng(1).standard_normal(2_000_000)
    conn.set("big", x)
    assert conn("#big") == len(x)
    assert conn("big[1999999]") == x[-1]
    assert np.array_equal(conn.get("big"), x)
    assert np.array_equal(conn("big*2"), x * 2)


def test_tables_as_frames(conn):
    conn("t:.((`n;1 2 3);(`x;1.5 2.5 0n);(`s;`a`b`c))")
    frame = conn.get("t", frame=True)
    assert list(frame.columns) == ["n", "x", "s"]
    assert frame["n"].tolist() == [1, 2, 3] and frame["s"].tolist() == ["a", "b", "c"]
    assert math.isnan(frame["x"][2])
    back = pd.DataFrame({"k": [10, 20], "p": [0.5, 1.5], "name": ["u", "v"]})
    conn.set("u", back)
    assert conn('u~.((`k;10 20);(`p;0.5 1.5);(`name;`u`v))') == 1
    assert conn.get("u", frame=True).equals(back)
    for text in ["1 2", ".((`a;1 2);(`b;1 2 3))", ".((`a;1);(`b;2))"]:
        with pytest.raises(ValueError, match="not a table"):
            conn(text, frame=True)


def test_remote_errors_raise_with_their_word(conn):
    for text, word in [("1+`a", "type"), ("undefined_name", "value"), ("1 2+1 2 3", "length"), ("{x+1}", "syntax")]:
        with pytest.raises(wexil.Error) as caught:
            conn(text)
        assert caught.value.word == word, text
    assert conn("1+1") == 2  # still usable afterwards


def test_values_without_a_wire_form_are_refused_before_sending(conn):
    for value, error in [({1: 2}, TypeError), (object(), TypeError), (1 << 70, OverflowError), ("a\0b", ValueError)]:
        with pytest.raises(error):
            conn.set("v", value)
    for name in ["1x", "a b", "a;b", ""]:
        with pytest.raises(ValueError, match="not a name"):
            conn.get(name)
    assert conn("2+2") == 4


def test_set_is_seen_by_later_text_and_send_is_asynchronous(conn):
    conn.set("a.b", 7)
    assert conn("a.b*6") == 42
    conn.send("c:99")
    assert conn("c") == 99


def test_close_and_context_manager(server):
    with wexil.connect("localhost", server) as c:
        assert c("1") == 1
    assert c.closed
    with pytest.raises(ConnectionError):
        c("1")


def test_big_endian_bodies_decode_to_the_same_values():
    body = struct.pack(">qq", 0, 3) + struct.pack(">qq", 1, -5) + struct.pack(">qd", 2, 0.25) \
        + struct.pack(">qq", -1, 2) + struct.pack(">qq", 7, 8)
    value, used = wexil.decode(body, byteorder=">")
    assert used == len(body)
    assert value[:2] == [-5, 0.25] and value[2].tolist() == [7, 8] and value[2].dtype == np.dtype("<i8")


# ---- servers that misbehave ----

def fake_server(reply, linger=0):
    """A server that reads one request and answers with the given bytes, then closes (after
    linger seconds)."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)

    def serve():
        peer, _ = listener.accept()
        header = peer.recv(16)
        size = struct.unpack("<q", header[8:16])[0]
        while size > 0:
            size -= len(peer.recv(size))
        peer.sendall(reply)
        time.sleep(linger)
        peer.close()
        listener.close()

    threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1]


def response(body, kind=2, size=None):
    return bytes([1, 0, 0, 0, 0, 0, 0, kind]) + struct.pack("<q", len(body) if size is None else size) + body


def wire(value):
    parts, _ = wexil.encode(value)
    return b"".join(bytes(p) for p in parts)


GOOD = wire([0, 5])
BROKEN = [
    ("closed at once", b"", ConnectionError, "closed the connection"),
    ("half a header", response(GOOD)[:9], wexil.ProtocolError, "middle of a message's header"),
    ("body cut short", response(GOOD)[:30], wexil.ProtocolError, "middle of a message's body"),
    ("size below a header", response(b"", size=3), wexil.ProtocolError, "body size of 3"),
    ("size absurd", response(b"", size=1 << 60), wexil.ProtocolError, "body size"),
    ("unknown type", response(struct.pack("<qq", 99, 0)), wexil.ProtocolError, "unknown type 99"),
    ("vector past the end", response(struct.pack("<qq", -1, 1000) + b"\0" * 8), wexil.ProtocolError, "longer than"),
    ("list count past the end", response(struct.pack("<qq", 0, 5) + wire(1)), wexil.ProtocolError, "longer than"),
    ("names missing", response(struct.pack("<qq", -4, 3) + b"a\0b\0"), wexil.ProtocolError, "cut short"),
    ("symbol without NUL", response(struct.pack("<qq", 4, 0x6161616161616161)), wexil.ProtocolError, "NUL"),
    ("answer not a pair", response(wire(5)), wexil.ProtocolError, "not \\(status; value\\)"),
    ("error without text", response(wire([1, 5])), wexil.ProtocolError, "without its text"),
    ("bad dictionary", response(wire([0, None])[:16] + struct.pack("<qq", 5, 1) + wire([1, 2])),
     wexil.ProtocolError, "dictionary entry"),
]


@pytest.mark.parametrize("reply,error,message", [b[1:] for b in BROKEN], ids=[b[0] for b in BROKEN])
def test_a_misbehaving_server_is_a_clear_error(reply, error, message):
    c = wexil.connect("127.0.0.1", fake_server(reply), timeout=10)
    with pytest.raises(error, match=message):
        c("1")
    assert c.closed


def test_a_fake_server_with_a_good_answer_works():
    assert wexil.connect("127.0.0.1", fake_server(response(GOOD)), timeout=10)("1") == 5


def test_a_server_that_stops_in_the_middle_of_a_message_is_an_error_not_a_hang():
    for reply, part in [(response(GOOD)[:9], "header"), (response(GOOD)[:20], "body")]:
        c = wexil.connect("127.0.0.1", fake_server(reply, linger=5), stall=0.3)
        start = time.monotonic()
        with pytest.raises(wexil.ProtocolError, match="stopped sending in the middle of a message's " + part):
            c("1")
        assert time.monotonic() - start < 3 and c.closed


def test_a_timeout_bounds_the_wait_for_an_answer(server):
    with wexil.connect("localhost", server, timeout=0.05) as c:
        with pytest.raises(TimeoutError):
            c("i:0;while[i<100000000;i+:1];i")
        assert c.closed


def test_installs_with_pip_from_the_tree(tmp_path):
    import importlib.util
    import shutil
    import subprocess
    import sys

    if importlib.util.find_spec("pip") is None or importlib.util.find_spec("setuptools") is None:
        pytest.skip("pip or setuptools missing")
    source = tmp_path / "source"  # a copy, so that the build leaves nothing in the tree
    shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "..", "python"), source,
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--no-build-isolation", "--no-deps",
                    "--no-index", "--target", str(target), str(source)], check=True, capture_output=True)
    probe = "import wexil, wexil_kernel.console, os; print(os.path.dirname(wexil.__file__))"
    where = subprocess.run([sys.executable, "-c", probe], check=True, capture_output=True, text=True,
                           env=dict(os.environ, PYTHONPATH=str(target))).stdout.strip()
    assert where == str(target / "wexil")
    assert (target / "wexil_kernel" / "kernel" / "kernel.json").exists()


def test_messages_the_server_sends_while_a_request_waits(conn):
    seen = []
    conn.on_message = seen.append
    # An asynchronous message back to us before the answer: handed over, then the answer.
    assert conn('.who 3: "for the client";7') == 7
    assert seen == [b"for the client"]
    # A request back to us: nothing here evaluates the language, so it is refused at once.
    with pytest.raises(wexil.Error) as caught:
        conn('.who 4: "1+1"')
    assert caught.value.word == "nyi"
    assert conn("1+1") == 2
