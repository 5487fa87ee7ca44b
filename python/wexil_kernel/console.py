"""The w process behind a notebook: its console, fed cell text on standard input, and a client
connection to the same process for values. The console does what it does at a terminal
(gathers lines, shows errors with their caret, suspends); this module splits cells into the
units the console would gather, wraps each so that its value is kept, and reads the console's
output back up to a marker line."""

import contextlib
import os
import re
import select
import signal
import subprocess

import wexil

# The completeness automaton of the console: states by character class (newline, space,
# backslash, slash, double quote, other). A cell is split where the text is complete.
_DFA = [
    [0, 2, 3, 4, 5, 1],
    [0, 2, 1, 1, 5, 1],
    [0, 2, 1, 4, 5, 1],
    [0, 3, 3, 3, 3, 3],
    [0, 4, 4, 4, 4, 4],
    [5, 5, 6, 5, 1, 5],
    [5, 5, 5, 5, 5, 5],
]
_CLASS = {"\n": 0, " ": 1, "\\": 2, "/": 3, '"': 4}
_CLOSER = {"(": ")", "[": "]", "{": "}"}


def units(text):
    """The cell's lines grouped as the console gathers them: (unit text, complete) pairs, where
    complete is False for a trailing unit left open and the string "unmatched" for one with a
    closing bracket that does not match."""
    out = []
    lines = []
    state, stack = 0, []
    for line in text.split("\n"):
        lines.append(line)
        status = True
        for ch in line + "\n":
            if state <= 3:
                if ch in _CLOSER:
                    stack.append(_CLOSER[ch])
                elif ch in ")]}":
                    if not stack or stack[-1] != ch:
                        status = "unmatched"
                        break
                    stack.pop()
            state = _DFA[state][_CLASS.get(ch, 5)]
        if status == "unmatched" or (state < 5 and not stack):
            out.append(("\n".join(lines), status))
            lines, state, stack = [], 0, []
    if lines and any(l.strip() for l in lines):
        out.append(("\n".join(lines), False))
    return [(u, s) for u, s in out if u.strip()]


def w_string(text):
    """text as a string literal of the language, on one line."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\r", "\\r") \
        .replace("\t", "\\t") + '"'


_ASSIGNMENT = re.compile(r"\s*\.?[A-Za-z][A-Za-z0-9_.]*\s*(\[[^\n]*\])?\s*:(?!:)")


def shows_value(unit):
    """Whether the console shows the value of this unit: not for an assignment on its own."""
    return not _ASSIGNMENT.match(unit) or _top_level_semicolon(unit)


def _top_level_semicolon(unit):
    depth, state = 0, 0
    for ch in unit:
        if state <= 3:
            if ch in "([{":
                depth += 1
            elif ch in ")]}":
                depth -= 1
            elif ch == ";" and depth == 0:
                return True
        state = _DFA[state][_CLASS.get(ch, 5)]
    return False


_ERROR_LINE = re.compile(r"^(.+) error$", re.M)
_STRAY_MARKER = re.compile(r"<<wexil-kernel-\d+:\d+>>\n")


class Ended(Exception):
    """The w process has ended."""


class Console:
    """One w process: its console on pipes and a client connection to it."""

    def __init__(self, w=None):
        self.w = w or os.environ.get("WEXIL_W") or "w"
        self.count = 0
        # A session of its own: an interrupt of the notebook reaches w only through us, once.
        self.child = subprocess.Popen([self.w, "-b", "-i", "0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, start_new_session=True, bufsize=0)
        self.pending = b""
        self.resend = False
        line, _ = self._read_until(re.compile(rb"\n"))
        try:
            port = int(line)
        except ValueError:
            self.close()
            raise Ended("w did not start listening: " + line.decode("utf-8", "replace"))
        self.conn = wexil.connect("127.0.0.1", port)
        self.conn(".wk.p:();.wk.d:0;plot:{.wk.p,:,x;};0")
        # Whoever connects can run code as this user: once the kernel's own connection is
        # made, nobody else may.
        self.run_line("\\i 0")

    # ---- the pipes ----

    def _read_until(self, pattern):
        """Output up to the end of the first match of pattern (bytes regex); the match. Raises
        Ended when w ends first."""
        fd = self.child.stdout.fileno()
        while True:
            found = pattern.search(self.pending)
            if found:
                break
            try:
                ready, _, _ = select.select([fd], [], [], 0.5)
            except InterruptedError:
                continue
            if not ready:
                if self.child.poll() is not None:
                    raise Ended("w ended with status %d" % self.child.returncode)
                if self.resend:
                    # An interrupt that came while the console was reading drops the line
                    # being read, which may have been the marker's.
                    self.resend = False
                    self._write(self._marker_line(self.count))
                continue
            data = os.read(fd, 1 << 16)
            if not data:
                self.child.wait()
                raise Ended("w ended with status %d" % self.child.returncode)
            self.pending += data
        out, self.pending = self.pending[:found.end()], self.pending[found.end():]
        return out, found

    def _write(self, text):
        try:
            self.child.stdin.write(text.encode("utf-8"))
        except (BrokenPipeError, OSError):
            raise Ended("w is no longer reading its input")

    @staticmethod
    def _marker_line(count):
        # It also tells whether the line before it succeeded (.wk.d, set by that line), and
        # clears that for the next. The trailing ";" keeps the console from showing a value.
        return '`0:"<<wexil-kernel-%d:",($.wk.d),">>\\n";.wk.d:0;\n' % count

    def run_line(self, line):
        """Types one line at the console; returns what it printed for it, prompts removed, and
        whether the line set .wk.d (its sign of success)."""
        self.count += 1
        self._write(line + "\n" + self._marker_line(self.count))
        pattern = re.compile(rb"<<wexil-kernel-%d:(\d+)>>\n" % self.count)
        while True:
            try:
                out, found = self._read_until(pattern)
                break
            except KeyboardInterrupt:
                self.interrupt()
        text = out[:found.start()].decode("utf-8", "replace")
        text = _STRAY_MARKER.sub("", text)  # of lines an interrupt cut short, sent again
        while text.startswith("w> "):
            text = text[3:]
        if text.endswith("w> "):
            text = text[:-3]
        return text, found.group(1) == b"1"

    def interrupt(self):
        """Stops what w is evaluating with "break"; the workspace stays."""
        if self.child.poll() is None:
            self.resend = True
            os.kill(self.child.pid, signal.SIGINT)

    # ---- units ----

    def run_unit(self, unit, status=True):
        """Runs one unit as the console would; returns (printed text, error text or None,
        whether its value is kept in .wk.r for showing). status is the unit's from units()."""
        if unit.lstrip().startswith("\\"):
            return self.run_line(unit.strip())[0], None, False
        if status == "unmatched":
            # Typed as it stands, for the console's own report of the bracket.
            out, _ = self.run_line(unit)
            return "", out, False
        out, ok = self.run_line(".wk.d:1+0*#.wk.r:.%s" % w_string(unit))
        if ok:
            return out, None, shows_value(unit)
        # Leave the suspension, if the error left one: what the console echoes then is dropped.
        self.run_line("\\")
        matches = list(_ERROR_LINE.finditer(out))
        if not matches:
            return out, out or "error", False
        at = matches[-1].start()
        return out[:at], out[at:], False

    @contextlib.contextmanager
    def values(self):
        """The client connection, with the request handler .w.g (the workspace's own name g)
        set aside while the kernel asks for values, so that its requests mean what they say."""
        self.run_line(".wk.h:_n;.wk.h:.w.g;.w.g:_n;")
        try:
            yield self.conn
        finally:
            self.run_line(":[_n~.wk.h;0;.w.g:.wk.h];")

    def close(self):
        try:
            if getattr(self, "conn", None):
                self.conn.close()
        finally:
            if self.child.poll() is None:
                try:
                    self.child.stdin.close()
                except OSError:
                    pass
                self.child.terminate()
                try:
                    self.child.wait(5)
                except subprocess.TimeoutExpired:
                    self.child.kill()
                    self.child.wait()
