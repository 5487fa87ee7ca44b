"""The Jupyter kernel: cells run at a w console, values shown richly (tables as HTML, plots
through matplotlib), completion and inspection from the workspace's names."""

import base64
import io
import os
import re
import signal

import numpy as np
import pandas as pd
from ipykernel.kernelbase import Kernel

import wexil

from .console import Console, Ended, units

# Vectors longer than this are shown by their first SHOWN_ITEMS items and their count.
LONG_VECTOR = 1000
SHOWN_ITEMS = 100
# A value whose wire form is larger is not fetched whole for showing.
FETCH_BYTES = 16 << 20
TEXT_LINES = 200
TABLE_ROWS = 20

_PATH = re.compile(r"\.?[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)*\Z")
_PLOT = re.compile(r"^%plot\b", re.M)


def _truncate(text):
    lines = text.split("\n")
    if len(lines) > TEXT_LINES:
        return "\n".join(lines[:TEXT_LINES]) + "\n... (%d lines)" % len(lines)
    return text


def _open_string(text):
    """Where the string the text ends inside opens, or None."""
    opening, i = None, 0
    while i < len(text):
        if opening is not None and text[i] == "\\":
            i += 2
            continue
        if text[i] == '"':
            opening = i if opening is None else None
        i += 1
    return opening


def _dimensions(frame, rows):
    return "%d rows \u00d7 %d columns" % (rows, len(frame.columns))


def _table(conn):
    """When .wk.r is a table (a dictionary of equal-length vectors): a frame of it, or of its
    first and last rows when it is long, and its number of rows; else None."""
    names = conn("!.wk.r")
    if not isinstance(names, np.ndarray) or not len(names):
        return None
    kinds, counts = conn("({4:x}'.wk.r[!.wk.r];{#x}'.wk.r[!.wk.r])")
    if any(k > 0 for k in kinds) or len(set(counts.tolist())) != 1:
        return None
    rows = int(counts[0])
    if rows <= TABLE_ROWS:
        return wexil.as_frame(conn.get(".wk.r")), rows
    # One row more at each end than is shown, so that the HTML marks the rows left out.
    half = TABLE_ROWS // 2 + 1
    head, tail = conn("({%d#x}'.wk.r[!.wk.r];{-%d#x}'.wk.r[!.wk.r])" % (half, half))
    columns = [str(n) for n in names]
    first = pd.DataFrame(dict(zip(columns, head)))
    last = pd.DataFrame(dict(zip(columns, tail)), index=range(rows - half, rows))
    return pd.concat([first, last]), rows


def _plot_png(item):
    """A line chart of a numeric vector, or of (x; y), as PNG bytes."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    def numeric(v):
        return isinstance(v, np.ndarray) and v.dtype.kind in "if" and v.ndim == 1

    if numeric(item):
        xs, ys = None, item
    elif isinstance(item, list) and len(item) == 2 and all(numeric(v) for v in item) and len(item[0]) == len(item[1]):
        xs, ys = item
    else:
        raise ValueError("plot needs a numeric vector, or (x; y) of two equal-length numeric vectors")
    def points(v):
        # Integer nulls are gaps in the line, as NaN is.
        return np.where(v == wexil.INT_NULL, np.nan, v) if v.dtype.kind == "i" else v

    figure, axes = plt.subplots(figsize=(6, 3.5))
    if xs is None:
        axes.plot(points(ys))
    else:
        axes.plot(points(xs), points(ys))
    axes.grid(True, alpha=0.3)
    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=80, bbox_inches="tight")
    plt.close(figure)
    return buffer.getvalue()


class WexilKernel(Kernel):
    implementation = "wexil_kernel"
    implementation_version = "0.1.0"
    language = "wexil"
    language_version = "1"
    language_info = {
        "name": "wexil",
        "mimetype": "text/x-wexil",
        "file_extension": ".w",
        "pygments_lexer": "text",
    }
    banner = "w, the Wexil interpreter, in Jupyter"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.console = None
        self._reserved = None

    # ---- the w process ----

    def _ensure(self):
        if self.console is None or self.console.child.poll() is not None:
            if self.console is not None:
                self.console.close()
            self.console = Console()
        return self.console

    def do_shutdown(self, restart):
        if self.console is not None:
            self.console.close()
            self.console = None
        return {"status": "ok", "restart": restart}

    # ---- output ----

    def _stream(self, text, name="stdout"):
        if text:
            self.send_response(self.iopub_socket, "stream", {"name": name, "text": text})

    def _error(self, ename, text):
        lines = text.rstrip("\n").split("\n")
        self.send_response(self.iopub_socket, "error", {"ename": ename, "evalue": text.strip(), "traceback": lines})
        return {"status": "error", "execution_count": self.execution_count, "ename": ename,
                "evalue": text.strip(), "traceback": lines}

    @staticmethod
    def _value_data(console, conn, rich):
        """The display of the value kept in .wk.r: the console's text (long vectors by their
        first items, large tables by their first and last rows), and HTML for a table when
        rich."""
        kind, count = conn("(4:.wk.r;#.wk.r)")
        if kind < 0 and count > LONG_VECTOR:
            head = conn("5:%d#.wk.r" % SHOWN_ITEMS).decode("utf-8", "replace")
            return {"text/plain": "%s ... (%d items)" % (head, count)}
        try:
            size = conn("#_bd .wk.r")
        except wexil.Error:
            size = 0  # a function: it has no wire form, and is short to print
        table = _table(conn) if kind == 5 else None
        if table is not None and size > FETCH_BYTES:
            frame, rows = table
            text = frame.to_string(max_rows=TABLE_ROWS, show_dimensions=False) + "\n" + _dimensions(frame, rows)
        else:
            text, _ = console.run_line(".wk.r")
        data = {"text/plain": _truncate(text.rstrip("\n"))}
        if rich and table is not None:
            frame, rows = table
            data["text/html"] = frame.to_html(max_rows=TABLE_ROWS, show_dimensions=False) + \
                "<p>%s</p>" % _dimensions(frame, rows)
        return data

    def _plots(self, conn):
        if conn("#.wk.p") == 0:
            return
        items = conn(".wk.p")
        conn(".wk.p:();0")
        for item in items:
            try:
                png = _plot_png(item)
            except ValueError as e:
                self._stream("plot: %s\n" % e, "stderr")
                continue
            self.send_response(self.iopub_socket, "display_data",
                               {"data": {"image/png": base64.b64encode(png).decode("ascii"),
                                         "text/plain": "<plot>"}, "metadata": {}})

    # ---- execution ----

    def do_execute(self, code, silent, store_history=True, user_expressions=None, allow_stdin=False):
        try:
            console = self._ensure()
        except (Ended, OSError) as e:
            return self._error("w", "w could not be started: %s" % e)
        code = _PLOT.sub("plot", code)
        previous = None
        try:
            previous = signal.signal(signal.SIGINT, lambda *_: console.interrupt())
        except ValueError:
            pass  # not the main thread: a KeyboardInterrupt reaches the read instead
        try:
            return self._run(console, code, silent)
        except Ended as e:
            self.console = None
            return self._error("w", "%s; a new w is started for the next cell\n" % e)
        except wexil.Error as e:
            # A value the kernel asked for could not be had (an interrupt while it was asked).
            return self._error(e.word, "%s error\n" % e.word)
        except (wexil.ProtocolError, ConnectionError) as e:
            console.close()
            self.console = None
            return self._error("w", "lost the connection to w (%s); a new w is started for the next cell\n" % e)
        finally:
            if previous is not None:
                signal.signal(signal.SIGINT, previous)

    def _run(self, console, code, silent):
        pieces = units(code)
        reply = {"status": "ok", "execution_count": self.execution_count, "payload": [], "user_expressions": {}}
        for i, (unit, status) in enumerate(pieces):
            if status is False:
                reply = self._error("incomplete", "incomplete error\n%s\n(an open bracket or string at the end of the cell)"
                                    % unit)
                break
            out, error, shows = console.run_unit(unit, status)
            if not silent:
                self._stream(out)
            if error is not None:
                first = error.split("\n", 1)[0]
                reply = self._error(first[:-len(" error")] if first.endswith(" error") else "error", error)
                break
            if shows and not silent:
                last = i == len(pieces) - 1
                with console.values() as conn:
                    if conn("_n~.wk.r") == 1:
                        continue
                    data = self._value_data(console, conn, rich=last)
                if last:
                    self.send_response(self.iopub_socket, "execute_result",
                                       {"execution_count": self.execution_count, "data": data, "metadata": {}})
                else:
                    self._stream(data["text/plain"] + "\n")
        with console.values() as conn:
            self._plots(conn)
        return reply

    # ---- completion and inspection ----

    def _names(self, console, word):
        """The console's completion list for word: names of the workspace, a path's entries,
        the reserved names."""
        if word.startswith("_"):
            if self._reserved is None:
                help_text, _ = console.run_line("\\h reserved")
                self._reserved = sorted(set(re.findall(r"(?<![A-Za-z0-9])_[a-zA-Z]+", help_text)))
            return [n for n in self._reserved if n.startswith(word)]
        dot = word.rfind(".")
        if dot < 0:
            where, lead, prefix = ".w", "", word
        else:
            path = word[:dot]
            where = path if path.startswith(".") else ".w." + path
            lead, prefix = word[:dot + 1], word[dot + 1:]
        if not _PATH.match(where):
            return []
        try:
            with console.values() as conn:
                names = conn("!" + where)
        except wexil.Error:
            return []
        if not hasattr(names, "__iter__") or isinstance(names, (str, bytes)):
            return []
        return sorted(lead + str(n) for n in names if str(n).startswith(prefix) and str(n))

    @staticmethod
    def _files(word):
        """File names of w's working directory (the kernel's) that start with word."""
        folder, _, prefix = word.rpartition("/")
        lead = folder + "/" if "/" in word else ""
        try:
            entries = os.listdir(folder + "/" if lead else ".")
        except OSError:
            return []
        out = []
        for name in entries:
            if name.startswith(prefix) and (prefix or not name.startswith(".")):
                out.append(lead + name + ("/" if os.path.isdir(lead + name) else ""))
        return sorted(out)

    def do_complete(self, code, cursor_pos):
        before = code[:cursor_pos]
        opening = _open_string(before)
        if opening is not None:
            # Inside a string the word is a file name, as at the console.
            word = before[opening + 1:]
            matches = self._files(word) if word else []
            return {"status": "ok", "matches": matches, "cursor_start": opening + 1, "cursor_end": cursor_pos,
                    "metadata": {}}
        found = re.search(r"[A-Za-z0-9_.]*\Z", before)
        word = found.group(0)
        matches = []
        if word and not word[0].isdigit():
            try:
                matches = self._names(self._ensure(), word)
            except (Ended, wexil.ProtocolError, ConnectionError, OSError):
                self.console = None
        return {"status": "ok", "matches": matches, "cursor_start": cursor_pos - len(word),
                "cursor_end": cursor_pos, "metadata": {}}

    def do_inspect(self, code, cursor_pos, detail_level=0, omit_sections=()):
        """The help entry of the name or primitive at the cursor, else the value of the name."""
        start = cursor_pos
        while start > 0 and re.match(r"[A-Za-z0-9_.]", code[start - 1]):
            start -= 1
        end = cursor_pos
        while end < len(code) and re.match(r"[A-Za-z0-9_.]", code[end]):
            end += 1
        # The word at the cursor, else a verb or adverb of one character or two (/: \: ':)
        # before it or under it.
        c = cursor_pos
        candidates = [code[start:end]] if start < end else []
        candidates += [code[max(0, c - 2):c], code[max(0, c - 1):c + 1], code[max(0, c - 1):c], code[c:c + 1]]
        candidates = [w for w in candidates if w.strip() and not any(ch in w for ch in "\n\"\\ ")]
        reply = {"status": "ok", "found": False, "data": {}, "metadata": {}}
        text = ""
        try:
            console = self._ensure()
            for word in candidates:
                text, _ = console.run_line("\\h " + word)
                if not text.startswith("no help topic"):
                    break
                text = ""
            word = code[start:end]
            if not text and _PATH.match(word):
                try:
                    with console.values() as conn:
                        text = "%s: %s" % (word, conn("5:" + word).decode("utf-8", "replace"))
                except wexil.Error:
                    text = ""
        except (Ended, wexil.ProtocolError, ConnectionError, OSError):
            self.console = None
            return reply
        if text.strip():
            reply.update(found=True, data={"text/plain": _truncate(text)})
        return reply
