#!/usr/bin/env python3
"""Runs one pytest file of the Python client or kernel against a build of w. Exits 77 (reported
as skipped) when the Python packages it needs are not installed.

    run.py W-BINARY TEST-FILE MODULE...
"""
import importlib
import os
import sys

SKIP = 77


def main():
    if len(sys.argv) < 3:
        print("usage: run.py W-BINARY TEST-FILE [MODULE...]", file=sys.stderr)
        return 2
    w, test, modules = sys.argv[1], sys.argv[2], sys.argv[3:]
    # Nothing is written into the source tree.
    sys.dont_write_bytecode = True
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    missing = []
    for name in ["pytest"] + modules:
        try:
            importlib.import_module(name)
        except ImportError:
            missing.append(name)
    if missing:
        print("skipped: Python modules missing: " + " ".join(missing))
        return SKIP
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.join(here, "..", "..", "python")
    sys.path.insert(0, source)
    os.environ["PYTHONPATH"] = source + os.pathsep + os.environ.get("PYTHONPATH", "")
    os.environ["WEXIL_W"] = os.path.abspath(w)
    import pytest

    return pytest.main(["-q", "-p", "no:cacheprovider", test])


if __name__ == "__main__":
    sys.exit(main())
