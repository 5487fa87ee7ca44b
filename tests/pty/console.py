#!/usr/bin/env python3
"""Runs w under a pseudo-terminal, as a person at a terminal would: the interrupt key during a
loop and at the prompt, the prompt at suspension depth, history, name completion, serving
connections while waiting.
Usage: console.py path/to/w EDITOR, EDITOR being the build's line editor (libedit, readline or
plain); exits 0 when every check passed."""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = float(os.environ.get("WCASE_TIMEOUT", "10"))


class Session:
    def __init__(self, w, home, args=("-b",)):
        env = {k: v for k, v in os.environ.items() if k not in ("WHOME", "WSTD")}
        env["HOME"] = home
        env["TERM"] = "xterm"
        env["LANG"] = "C.UTF-8"
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execve(w, [w, *args], env)
            finally:
                os._exit(127)
        self.seen = b""

    def expect(self, pattern, what):
        """Reads until pattern (a regular expression over the bytes) appears after what was
        matched before; fails the test with the output so far when it does not."""
        regex = re.compile(pattern)
        deadline = time.time() + TIMEOUT
        while True:
            m = regex.search(self.seen)
            if m:
                self.seen = self.seen[m.end():]
                return m
            left = deadline - time.time()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                fail(what, f"timed out waiting for {pattern!r}; output: {self.seen!r}")
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                fail(what, f"output ended before {pattern!r}; output: {self.seen!r}")
            self.seen += chunk

    def key(self, byte):
        """A control key. The editor may show its prompt a moment before it sets the terminal
        to read keys one by one; a key typed in that moment is taken by the line discipline."""
        time.sleep(0.1)
        os.write(self.fd, byte)

    def send(self, text):
        os.write(self.fd, text.encode() if isinstance(text, str) else text)

    def finish(self):
        """Waits for the process to end and returns its exit status."""
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            try:
                while select.select([self.fd], [], [], 0.05)[0]:
                    chunk = os.read(self.fd, 4096)
                    if not chunk:
                        break
                    self.seen += chunk
            except OSError:
                pass
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)  # minus the signal that ended it
        try:
            state = open(f"/proc/{self.pid}/stat").read().split()[2]
        except OSError:
            state = "?"
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        fail("exit", f"the interpreter did not end (state {state}); output: {self.seen!r}")

    def expect_exit(self, code):
        """Fails the test, with the output since the last match, unless the process ends with code."""
        status = self.finish()
        if status != code:
            fail("exit", f"status {status}, not {code}; output: {self.seen!r}")


failures = []


def fail(what, detail):
    raise AssertionError(f"{what}: {detail}")


def check(name, body):
    try:
        body()
        print(f"ok   {name}")
    except AssertionError as e:
        failures.append(name)
        print(f"FAIL {name}\n     {e}")


PROMPT = rb"w> "


def interrupt_loop(w, home):
    s = Session(w, home)
    s.expect(PROMPT, "first prompt")
    s.send("a:42\n")
    s.expect(PROMPT, "after the assignment")
    s.send("while[1;b:1]\n")
    time.sleep(0.3)
    s.key(b"\x03")
    s.expect(rb"break error", "the loop stops with break")
    s.expect(rb"w\[1\]> ", "the suspension shows its depth")
    s.send("a\n")
    s.expect(rb"42\r?\n", "the value defined before the loop survives")
    s.expect(rb"w\[1\]> ", "prompt after the value")
    s.key(b"\x03")  # a second interrupt straight after, at the prompt
    s.expect(rb"w\[1\]> ", "the key at the prompt prompts again at the same depth")
    s.send("a+1\n")
    s.expect(rb"43\r?\n", "the suspension still works")
    s.send("\\\n")
    s.expect(PROMPT, "a lone backslash returns to the top")
    s.send("\\\\\n")
    status = s.finish()
    if status != 0:
        fail("exit", f"status {status}")


def interrupt_sleep(w, home):
    s = Session(w, home)
    s.expect(PROMPT, "first prompt")
    s.send("sleep 100000000\n")
    time.sleep(0.3)
    s.key(b"\x03")
    s.expect(rb"break error", "the key ends a sleep with break")
    s.expect(rb"w\[1\]> ", "suspended after it")
    s.send("\\\\\n")
    status = s.finish()
    if status != 0:
        fail("exit", f"status {status}")


def keyboard_end(w, home):
    """Ctrl-D ends one keyboard read with nil; the next read waits for a line again."""
    s = Session(w, home)
    s.expect(PROMPT, "first prompt")
    s.send("a:0:`\n")
    s.key(b"\x04")
    s.expect(PROMPT, "the read ends")
    s.send("4:a\n")
    s.expect(rb"6\r?\n", "the end of the keys is nil")
    s.expect(PROMPT, "prompt after it")
    s.send("b:0:`\n")
    time.sleep(0.2)
    s.send("\n")
    s.expect(PROMPT, "an empty line is read")
    s.send("4:b\n")
    s.expect(rb"-3\r?\n", "an empty line is an empty string")
    s.send("\\\\\n")
    s.finish()


def interrupt_adverb_and_function(w, home):
    s = Session(w, home)
    s.expect(PROMPT, "first prompt")
    s.send("f:{{x+1}/[x;0]}\n")
    s.expect(PROMPT, "after the definition")
    s.send("f 100000000000\n")
    time.sleep(0.3)
    s.key(b"\x03")
    s.expect(rb"break error", "an adverb loop inside a function stops with break")
    s.expect(rb"w\[1\]> ", "suspended in the function")
    s.send("x\n")
    s.expect(rb"100000000000\r?\n", "the function's argument can be read")
    s.send("\\\n")
    s.expect(PROMPT, "back at the top")
    s.send("1+2\n")
    s.expect(rb"3\r?\n", "the interpreter still works")
    s.expect(PROMPT, "prompt before the end of input")
    s.key(b"\x04")
    status = s.finish()
    if status != 0:
        fail("exit", f"status {status}")


# Loops whose body is running when the key comes: each must notice it inside the body, not only
# on entry.
LOOPS = (
    ("do", "do[100000000000; b:1]"),
    ("while", "i:0; while[1; i+:1]"),
    ("each", "{{b:x}'!1000+x}'!10000000"),
    ("over", "{x+1}/[100000000000;0]"),
    ("each right", "{{b:y}/:[x;!1000]}'!10000000"),
    ("a function's loop", "{do[x; b:1]} 100000000000"),
)


def interrupt_loop_bodies(w, home):
    s = Session(w, home)
    s.expect(PROMPT, "first prompt")
    for name, text in LOOPS:
        s.send(text + "\n")
        time.sleep(0.4)
        s.key(b"\x03")
        s.expect(rb"break error", f"{name}: the running loop stops with break")
        s.expect(rb"w\[1\]> ", f"{name}: suspended")
        s.send("\\\n")
        s.expect(PROMPT, f"{name}: back at the top")
    s.send("1+2\n")
    s.expect(rb"3\r?\n", "the interpreter still works")
    s.expect(PROMPT, "prompt before the end of input")
    s.key(b"\x04")
    s.expect_exit(0)


def interrupt_at_prompt(w, home):
    s = Session(w, home)
    s.expect(PROMPT, "first prompt")
    s.send("(1;\n")
    s.expect(PROMPT, "continuation prompt")
    s.send("2")
    time.sleep(0.1)
    s.key(b"\x03")
    s.expect(PROMPT, "the key abandons the gathered lines and prompts again")
    s.key(b"\x03")
    s.expect(PROMPT, "a second key at once prompts again")
    s.send("7\n")
    s.expect(rb"[\r\n]7\r?\n", "a new line starts afresh")
    s.send("q:5\n")
    s.expect(PROMPT, "after q")
    s.send("\\\\\n")
    s.expect_exit(0)
    history = os.path.join(home, ".w_history")
    if editor and not (os.path.exists(history) and "q:5" in open(history, errors="replace").read()):
        fail("history", f"{history} does not hold the lines typed")
    if editor and os.path.exists(history) and "\\\\" in open(history, errors="replace").read():
        fail("history", "the line that quit is kept")


def history_on_exit(w, home):
    """Every way of ending the session keeps the history: _exit, the exit after an error in
    error mode 2, and a hang-up of the terminal."""
    endings = (("_exit 3", 3), ("\\e 2\n:[1.5;2;3]", 1), ("hangup", -signal.SIGHUP))
    for number, (ending, status) in enumerate(endings):
        s = Session(w, home)
        s.expect(PROMPT, "first prompt")
        s.send(f"ending{number}:1\n")
        s.expect(PROMPT, "after the assignment")
        if ending == "hangup":
            os.kill(s.pid, signal.SIGHUP)
        else:
            for line in ending.split("\n"):
                s.send(line + "\n")
                time.sleep(0.1)
        got = s.finish()
        if got != status:
            fail(ending, f"status {got}, expected {status}")
        history = open(os.path.join(home, ".w_history"), errors="replace").read()
        if f"ending{number}:1" not in history:
            fail(ending, "the history was not written")


def bytes_typed(w, home):
    s = Session(w, home)
    s.expect(PROMPT, "first prompt")
    s.send(b'#"caf\xc3\xa9"\n')
    s.expect(rb"[\r\n]5\r?\n", "the two bytes of a character typed reach the line")
    s.expect(PROMPT, "prompt before the end of input")
    s.key(b"\x04")
    s.expect_exit(0)


def serving_while_idle(w, home):
    """While the console waits for a line, another interpreter's requests are answered."""
    s = Session(w, home, ("-b", "-i", "0"))
    port = s.expect(rb"(\d+)\r?\n", "the listening port").group(1).decode()
    s.expect(PROMPT, "first prompt")
    s.send("served:0\n")
    s.expect(PROMPT, "after the assignment")
    peer = subprocess.run([w, "-b"], input=f'h:3:(`localhost;{port})\nh 4:"served:41+1"\n'.encode(),
                          capture_output=True, timeout=TIMEOUT)
    if b"42" not in peer.stdout:
        fail("peer", f"no answer: {peer.stdout!r} {peer.stderr!r}")
    s.send("served\n")
    s.expect(rb"42\r?\n", "the value the peer set is here")
    s.expect(PROMPT, "prompt before the end of input")
    s.key(b"\x04")
    s.expect_exit(0)


def completion(w, home):
    s = Session(w, home)
    s.expect(PROMPT, "first prompt")
    s.send("verylongname:3\n")
    s.expect(PROMPT, "after the definition")
    s.send("veryl\t+1\n")
    s.expect(rb"4\r?\n", "a global name completes")
    s.send("_ss\t")
    time.sleep(0.2)
    s.key(b"\x03")
    s.expect(PROMPT, "key after completing a reserved name")
    s.send("\t\n")
    s.expect(PROMPT, "Tab on an empty line is harmless")
    s.send("\"abc\t\"\n")
    s.expect(rb"abc", "Tab inside a string is harmless")
    s.send("777+1\n")
    s.expect(rb"778\r?\n", "a line to search for")
    s.expect(PROMPT, "prompt after it")
    s.key(b"\x12777")
    time.sleep(0.2)
    s.send("\r")  # the Enter key
    s.expect(rb"778\r?\n", "Ctrl-R finds the line in the history")
    s.expect(PROMPT, "prompt after the search")
    s.send(".w.su\t 1 2\n")
    s.expect(rb"[\r\n]3\r?\n", "a dotted path completes (.w.sum)")
    s.expect(PROMPT, "prompt before the end of input")
    s.key(b"\x04")
    s.expect_exit(0)


def plain_escapes(w, home):
    s = Session(w, home)
    s.expect(PROMPT, "first prompt")
    s.send("1+2\x1b[A\x1b[D\n")
    s.expect(rb"line editing needs libedit \(libedit-dev\); rebuild to get it", "the plain reader says why")
    s.expect(rb"3\r?\n", "the arrow keys' bytes are dropped from the line")
    s.send("10\x1bOA+1\n")
    s.expect(rb"11\r?\n", "so are the bytes of a function key")
    s.send("4+5\x1b[B\n")
    s.expect(rb"9\r?\n", "and later lines are read as typed")
    s.expect(PROMPT, "prompt before the end of input")
    if b"line editing needs" in s.seen:
        fail("message", "said more than once")
    s.key(b"\x04")
    s.expect_exit(0)


w = sys.argv[1]
editor = len(sys.argv) > 2 and sys.argv[2] != "plain"
with tempfile.TemporaryDirectory() as home:
    check("an interrupted loop keeps the workspace", lambda: interrupt_loop(w, home))
    check("an interrupted adverb inside a function", lambda: interrupt_adverb_and_function(w, home))
    check("the key stops every kind of loop while its body runs", lambda: interrupt_loop_bodies(w, home))
    check("an interrupted sleep", lambda: interrupt_sleep(w, home))
    check("Ctrl-D ends one keyboard read", lambda: keyboard_end(w, home))
    check("the key at the prompt abandons the input", lambda: interrupt_at_prompt(w, home))
    check("characters beyond ASCII are typed as they are", lambda: bytes_typed(w, home))
    check("connections are served while the console waits", lambda: serving_while_idle(w, home))
    if editor:
        check("Tab completes names", lambda: completion(w, home))
        check("the history is written however the session ends", lambda: history_on_exit(w, home))
    else:
        check("the plain reader drops escape sequences", lambda: plain_escapes(w, home))
print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
