"""The byte form of values, both ways: a 16-byte header (type, count or value) and a data area,
little-endian, with lists and dictionaries holding their items' encodings back to back.

Numeric vectors map to numpy arrays as whole blocks: decoding is one frombuffer over the
received bytes, encoding hands the array's own buffer to the socket.
"""

import struct

import numpy as np

T_LIST, T_INT, T_FLOAT, T_CHAR, T_SYM, T_DICT, T_NIL = 0, 1, 2, 3, 4, 5, 6
MONADIC_VERB, DYADIC_VERB = 7, 8

HEADER = 16
# Vectors at least this large go to the socket as their own buffer rather than being copied
# into the message being assembled.
DIRECT_BYTES = 1 << 16

INT_NULL = -(1 << 63)

# A header: the type, then the count or an integer atom's value.
_pack_header = struct.Struct("<qq").pack
_pack_float = struct.Struct("<qd").pack


class ProtocolError(Exception):
    """A message from the peer that cannot be read: malformed, truncated or cut off."""


class Char(bytes):
    """A character atom: one byte. A plain bytes value is always a character vector."""

    __slots__ = ()

    def __new__(cls, value):
        b = bytes([value]) if isinstance(value, int) else bytes(value)
        if len(b) != 1:
            raise ValueError("a character atom is one byte, not %d" % len(b))
        return super().__new__(cls, b)

    def __repr__(self):
        return "Char(%r)" % bytes(self)


class Verb:
    """A primitive verb as a value; only the assignment verb ever crosses the wire. `row` is its
    place in the peer's primitive table, so it is only meaningful to that build."""

    __slots__ = ("code", "row")

    def __init__(self, code, row):
        self.code = code
        self.row = row

    def __eq__(self, other):
        return isinstance(other, Verb) and (self.code, self.row) == (other.code, other.row)

    def __hash__(self):
        return hash((self.code, self.row))

    def __repr__(self):
        return "Verb(:)" if self.code == DYADIC_VERB else "Verb(%d)" % self.row


# ---- Encoding ----


class _Writer:
    """Collects a message as a list of buffers: small pieces packed together, large vectors
    kept as views of their arrays."""

    def __init__(self):
        self.parts = []
        self.pending = bytearray()
        self.size = 0

    def put(self, data):
        self.pending += data
        self.size += len(data)

    def put_block(self, view):
        n = view.nbytes
        if n < DIRECT_BYTES:
            self.pending += view
        else:
            if self.pending:
                self.parts.append(self.pending)
                self.pending = bytearray()
            self.parts.append(view)
        self.size += n

    def finish(self):
        if self.pending:
            self.parts.append(self.pending)
        return self.parts


def _symbol_bytes(s):
    b = s.encode("utf-8", "surrogateescape")
    if b"\0" in b:
        raise ValueError("a symbol cannot hold a NUL byte: %r" % s)
    return b + b"\0"


def _put_symbol(w, s):
    name = _symbol_bytes(s)
    if len(name) <= 8:
        w.put(struct.pack("<q", T_SYM) + name.ljust(8, b"\0"))
    else:
        w.put(struct.pack("<q", T_SYM) + name)


def _put_int(w, v):
    if not -(1 << 63) <= v < (1 << 63):
        raise OverflowError("%d does not fit in a 64-bit integer" % v)
    w.put(_pack_header(T_INT, v))


def _put_array(w, a, depth):
    if a.ndim == 0:
        _put(w, a[()], depth)
        return
    if a.ndim > 1:
        w.put(_pack_header(T_LIST, a.shape[0]))
        for row in a:
            _put_array(w, row, depth + 1)
        return
    kind = a.dtype.kind
    if kind in "iub":
        if kind == "u" and a.dtype.itemsize == 8 and a.size and a.max() >= (1 << 63):
            raise OverflowError("unsigned values beyond the 64-bit integer range")
        v = np.ascontiguousarray(a, dtype="<i8")
        w.put(_pack_header(-T_INT, len(v)))
        w.put_block(memoryview(v).cast("B"))
    elif kind == "f":
        v = np.ascontiguousarray(a, dtype="<f8")
        w.put(_pack_header(-T_FLOAT, len(v)))
        w.put_block(memoryview(v).cast("B"))
    elif kind == "U" or (kind == "O" and all(isinstance(s, str) for s in a)):
        names = b"".join(_symbol_bytes(str(s)) for s in a)
        w.put(_pack_header(-T_SYM, len(a)))
        w.put(names)
    elif kind == "S" and a.dtype.itemsize == 1:
        _put_chars(w, a.tobytes())
    elif kind == "O":
        w.put(_pack_header(T_LIST, len(a)))
        for item in a:
            _put(w, item, depth + 1)
    else:
        raise TypeError("no wire form for numpy arrays of %s" % a.dtype)


def _put_chars(w, b):
    w.put(_pack_header(-T_CHAR, len(b)))
    w.put_block(memoryview(b).cast("B"))
    w.put(b"\0")


def _put_dict(w, items, depth):
    items = list(items)
    w.put(_pack_header(T_DICT, len(items)))
    for key, value in items:
        if not isinstance(key, str):
            raise TypeError("dictionary keys must be str (symbols), not %s" % type(key).__name__)
        w.put(_pack_header(T_LIST, 3))
        _put_symbol(w, key)
        _put(w, value, depth + 1)
        w.put(_pack_header(T_NIL, 0))


def _frame_items(frame):
    for name in frame.columns:
        column = frame[name]
        values = column.to_numpy()
        if values.dtype.kind == "O" and not all(isinstance(s, str) for s in values):
            values = list(values)
        yield str(name), values


def _put(w, x, depth=0):
    if depth > 10000:
        raise ValueError("value nested too deeply to send")
    if x is None:
        w.put(_pack_header(T_NIL, 0))
    elif isinstance(x, (bool, np.bool_)):
        _put_int(w, int(x))
    elif isinstance(x, (int, np.integer)):
        _put_int(w, int(x))
    elif isinstance(x, (float, np.floating)):
        w.put(_pack_float(T_FLOAT, float(x)))
    elif isinstance(x, Char):
        w.put(struct.pack("<qB7x", T_CHAR, x[0]))
    elif isinstance(x, (bytes, bytearray, memoryview)):
        _put_chars(w, bytes(x) if isinstance(x, memoryview) else x)
    elif isinstance(x, str):
        _put_symbol(w, x)
    elif isinstance(x, np.ndarray):
        _put_array(w, x, depth)
    elif isinstance(x, (list, tuple)):
        w.put(_pack_header(T_LIST, len(x)))
        for item in x:
            _put(w, item, depth + 1)
    elif isinstance(x, dict):
        _put_dict(w, x.items(), depth)
    elif isinstance(x, Verb):
        w.put(_pack_header(x.code, x.row))
    elif _is_frame(x):
        _put_dict(w, _frame_items(x), depth)
    elif _is_series(x):
        _put_array(w, x.to_numpy(), depth)
    else:
        raise TypeError("no wire form for %s" % type(x).__name__)


def _is_frame(x):
    return type(x).__name__ == "DataFrame" and hasattr(x, "columns")


def _is_series(x):
    return type(x).__name__ == "Series" and hasattr(x, "to_numpy")


def encode(x):
    """The wire form of x as a list of buffers (joined, they are the bytes) and its size."""
    w = _Writer()
    _put(w, x)
    return w.finish(), w.size


def message(x, kind):
    """A whole message of the given kind: the 16-byte header, then x's encoding."""
    parts, size = encode(x)
    header = bytearray(16)
    header[0] = 1
    header[7] = kind
    header[8:16] = struct.pack("<q", size)
    if parts and isinstance(parts[0], bytearray) and len(parts[0]) < DIRECT_BYTES:
        parts[0][0:0] = header
    else:
        parts.insert(0, header)
    return parts, size + 16


# ---- Decoding ----


def _bad(what, offset):
    raise ProtocolError("malformed message: %s at byte %d of its body" % (what, offset))


class _Open:
    __slots__ = ("items", "count", "is_dict", "at")

    def __init__(self, count, is_dict, at):
        self.items = []
        self.count = count
        self.is_dict = is_dict
        self.at = at


def _finish_dict(entries, at):
    d = {}
    for e in entries:
        if not (isinstance(e, list) and len(e) == 3 and isinstance(e[0], str)):
            _bad("a dictionary entry that is not (name; value; attributes)", at)
        d[e[0]] = e[1]
    return d


def _finder(buffer):
    """buffer.find for the NUL that ends a name, also over buffers without a find of their
    own (a numpy array), by looking in windows that double."""
    if hasattr(buffer, "find"):
        return buffer.find
    view = memoryview(buffer).cast("B")

    def find(_, start, end):
        width = 64
        while start < end:
            stop = min(end, start + width)
            at = bytes(view[start:stop]).find(b"\0")
            if at >= 0:
                return start + at
            start, width = stop, width * 2
        return -1

    return find


def decode(buffer, offset=0, end=None, byteorder="<"):
    """Reads one value from buffer[offset:end]; returns (value, offset after it). Numeric vectors
    are views of buffer (read-only when buffer is bytes)."""
    end = len(buffer) if end is None else end
    q = struct.Struct(byteorder + "q")
    unpack2 = struct.Struct(byteorder + "qq").unpack_from
    unpack_float = struct.Struct(byteorder + "d").unpack_from
    int_type = np.dtype(byteorder + "i8")
    float_type = np.dtype(byteorder + "f8")
    find = _finder(buffer)
    stack = []
    p = offset
    while True:
        if end - p < HEADER:
            _bad("a header cut short", p - offset)
        t, n = unpack2(buffer, p)
        if t == T_INT:
            value, p = n, p + HEADER
        elif t == T_FLOAT:
            value, p = unpack_float(buffer, p + 8)[0], p + HEADER
        elif t == T_CHAR:
            value, p = Char(int(buffer[p + 8])), p + HEADER
        elif t == T_SYM:
            nul = find(b"\0", p + 8, end)
            if nul < 0:
                _bad("a symbol without its NUL", p - offset)
            value = bytes(buffer[p + 8:nul]).decode("utf-8", "surrogateescape")
            p = max(p + HEADER, nul + 1)
        elif t == T_NIL:
            value, p = None, p + HEADER
        elif t in (MONADIC_VERB, DYADIC_VERB):
            value, p = Verb(t, n), p + HEADER
        elif t in (-T_INT, -T_FLOAT):
            if n < 0 or n > (end - p - HEADER) // 8:
                _bad("a vector longer than the message", p - offset)
            value = np.frombuffer(buffer, int_type if t == -T_INT else float_type, n, p + HEADER)
            if byteorder != "<":
                value = value.astype(value.dtype.newbyteorder("<"))
            p += HEADER + 8 * n
        elif t == -T_CHAR:
            if n < 0 or n > end - p - HEADER - 1:
                _bad("a string longer than the message", p - offset)
            value = bytes(buffer[p + HEADER:p + HEADER + n])
            p += HEADER + n + 1
        elif t == -T_SYM:
            if n < 0 or n > end - p - HEADER:
                _bad("a symbol vector longer than the message", p - offset)
            names = []
            s = p + HEADER
            for _ in range(n):
                nul = find(b"\0", s, end)
                if nul < 0:
                    _bad("a symbol vector cut short", p - offset)
                names.append(bytes(buffer[s:nul]).decode("utf-8", "surrogateescape"))
                s = nul + 1
            value = np.array(names, dtype=object)
            p = s
        elif t in (T_LIST, T_DICT):
            if n < 0 or n > (end - p - HEADER) // HEADER:
                _bad("a list longer than the message", p - offset)
            at = p - offset
            p += HEADER
            if n > 0:
                stack.append(_Open(n, t == T_DICT, at))
                continue
            value = {} if t == T_DICT else []
        else:
            _bad("an unknown type %d" % t, p - offset)
        # Place the value, closing every container it completes.
        while stack:
            top = stack[-1]
            top.items.append(value)
            if len(top.items) < top.count:
                break
            stack.pop()
            value = _finish_dict(top.items, top.at) if top.is_dict else top.items
        else:
            return value, p
