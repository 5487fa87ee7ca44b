"""A client for w, the Wexil interpreter: evaluate text on a listening w (`w -i port`) and move
values between it and Python.

    import wexil
    with wexil.connect("localhost", 5000) as w:
        w("+/!10")                 # 45
        w.set("x", numpy.arange(5))
        w.get("x")                 # array([0, 1, 2, 3, 4])

Integers, floats and symbols map to int, float and str; character vectors to bytes (a
character atom to wexil.Char); numeric vectors to numpy arrays; general lists to lists;
dictionaries to dicts; nil to None. A dictionary of equal-length vectors becomes a pandas
DataFrame with frame=True, and a DataFrame is sent as such a dictionary.
"""

from .client import Connection, Error, as_frame, connect
from .wire import INT_NULL, Char, ProtocolError, Verb, decode, encode, message

__all__ = ["Connection", "Error", "ProtocolError", "Char", "Verb", "INT_NULL", "connect", "as_frame", "encode",
           "decode", "message"]
