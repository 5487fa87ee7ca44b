#!/usr/bin/env python3
# Lambdas of integer work (locals, assignments, loops, branches, returns, calls) give the same
# value whether the call runs the full way or as integer code: each generated lambda is called
# three times with the same arguments; the first call makes its frame and runs the full way,
# the later ones run its integer code. The three values must agree, and nothing may fail. Loops
# of integer work over an integer vector, at the top and in a function, give the same variables
# as loop code and the plan's way.
# Usage: integer_code.py path/to/w
import random
import subprocess
import sys

W = sys.argv[1]
OPS = ["+", "-", "*", "<", ">", "=", "!"]


class Body:
    def __init__(self, rng):
        self.rng = rng
        self.defined = []  # locals assigned by a statement of the body itself

    def expr(self, depth):
        r = self.rng.random()
        if depth <= 0 or r < 0.3:
            if self.rng.random() < 0.4:
                return self.rng.choice(["x", "y"] + self.defined)
            return str(self.rng.randint(-5, 9))
        if r < 0.85:
            return f"{self.expr(depth - 1)}{self.rng.choice(OPS)}{self.expr(depth - 1)}"
        if r < 0.95:
            return f":[{self.expr(depth - 1)};{self.expr(depth - 1)};{self.expr(depth - 1)}]"
        return f"g[{self.expr(depth - 1)}]"

    def target(self):
        # The loop counter is changed by its loop alone, so every loop ends.
        return self.rng.choice([v for v in self.defined if v != "n"] + ["x"])

    def statement(self, depth, top):
        r = self.rng.random()
        if r < 0.35 or (top and not self.defined):
            v = self.rng.choice(["a", "b", "c"]) if top else self.target()
            s = f"{v}:{self.expr(2)}"
            if top and v not in self.defined:
                self.defined.append(v)
            return s
        if r < 0.55:
            return f"{self.target()}{self.rng.choice('+-*')}:{self.expr(2)}"
        if r < 0.7 and depth > 0:
            body = ";".join(self.statement(depth - 1, False) for _ in range(self.rng.randint(1, 3)))
            return f"do[{self.rng.randint(0, 4)};{body}]"
        if r < 0.8 and depth > 0:
            body = ";".join(self.statement(depth - 1, False) for _ in range(self.rng.randint(1, 2)))
            return f"if[{self.expr(1)};{body}]"
        if r < 0.9 and depth > 0:
            return f":[{self.expr(1)};{self.statement(depth - 1, False)};{self.statement(depth - 1, False)}]"
        if r < 0.95:
            return f"if[{self.expr(1)};:{self.expr(1)}]"
        if top and depth > 0:
            if "n" not in self.defined:
                self.defined.append("n")
            body = ";".join(self.statement(depth - 1, False) for _ in range(self.rng.randint(1, 3)))
            return f"n:0; while[n<{self.rng.randint(0, 5)}; {body}; n+:1]"
        return self.expr(2)

    def text(self):
        statements = [self.statement(2, True) for _ in range(self.rng.randint(1, 5))]
        statements.append(self.expr(2))
        return "{[x;y] " + "; ".join(statements) + "}"


failed = 0
for seed in range(60):
    rng = random.Random(seed)
    lines = ["g:{x+1}"]
    for i in range(40):
        args = f"[{rng.randint(-3, 6)};{rng.randint(-3, 6)}]"
        lines.append(f"f{i}:{Body(rng).text()}")
        lines.append(f"(f{i}{args}; f{i}{args}; f{i}{args})")
    run = subprocess.run([W, "-b"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         timeout=60)
    values = [line.replace("w> ", "") for line in run.stdout.splitlines() if line.replace("w> ", "")]
    calls = [line for line in lines if line.startswith("(")]
    if len(values) != len(calls):
        print(f"seed {seed}: {len(values)} values for {len(calls)} calls:\n{run.stdout}{run.stderr}")
        failed += 1
        continue
    for call, value in zip(calls, values):
        parts = value.split()
        if len(parts) != 3 or len(set(parts)) != 1:
            definition = lines[lines.index(call) - 1]
            print(f"seed {seed}: {definition}\n  {call} gave {value}")
            failed += 1


# Loops at the top of a line run as loop code unless a vector they write is shared, when the
# plan runs them: each loop runs both ways, and the variables must come out the same.
def loop_text(rng):
    def expr(depth):
        r = rng.random()
        if depth <= 0 or r < 0.35:
            return rng.choice(["a", "b", "c", "n", str(rng.randint(-3, 9))])
        if r < 0.8:
            return f"{expr(depth - 1)}{rng.choice(OPS)}{expr(depth - 1)}"
        return f"v[{expr(depth - 1)}!5]"

    def statement(depth):
        r = rng.random()
        if r < 0.3:
            return f"{rng.choice('abc')}:{expr(2)}"
        if r < 0.5:
            return f"{rng.choice('abc')}{rng.choice('+-*')}:{expr(2)}"
        if r < 0.75:
            return f"v[{expr(1)}!5]:{expr(2)}"
        if r < 0.9 and depth > 0:
            return f"if[{expr(1)}; {statement(depth - 1)}]"
        return f":[{expr(1)}; {statement(depth - 1)}; {statement(depth - 1)}]"

    body = "; ".join(statement(2) for _ in range(rng.randint(1, 4)))
    if rng.random() < 0.5:
        return f"n:0; do[{rng.randint(0, 6)}; {body}; n+:1]"
    return f"n:0; while[n<{rng.randint(0, 7)}; {body}; n+:1]"


def in_function(start, loop, shared):
    # The same loop in a function, its variables locals; the error shown gives the body's text,
    # where the shared variant's carets after the assignment put in stand further right.
    text = f"f:{{[x] {start}; {shared}{loop}; (a; b; c; n; v)}}\nf 3\nf 3\n"
    out = subprocess.run([W, "-b"], input=text, capture_output=True, text=True, timeout=60).stdout
    lines = []
    for line in out.split("\n"):
        if shared and line.strip() == "^" and len(line) - 1 > len(start) + 6:
            line = line[len(shared):]
        lines.append(line.replace(shared, "") if shared else line)
    return "\n".join(lines)


loops_failed = 0
for seed in range(100):
    rng = random.Random(1000 + seed)
    start = f"a:{rng.randint(-3, 5)}; b:{rng.randint(-3, 5)}; c:{rng.randint(-3, 5)}; v:5#{rng.randint(0, 3)}"
    loop = loop_text(rng)
    outputs = []
    for shared in ("", "held:v"):
        text = "\n".join([start, shared, loop, "(a; b; c; n; v)"]) + "\n"
        run = subprocess.run([W, "-b"], input=text, capture_output=True, text=True, timeout=60)
        outputs.append(run.stdout)
    if outputs[0] == outputs[1]:
        outputs = [in_function(start, loop, ""), in_function(start, loop, "held:v; ")]
    if outputs[0] != outputs[1]:
        print(f"loop {seed}: {start}\n  {loop}\n  loop code gave {outputs[0]!r}\n  the plan gave {outputs[1]!r}")
        loops_failed += 1
print(f"{60 - failed} of 60 programs agree, {100 - loops_failed} of 100 loops agree")
sys.exit(1 if failed or loops_failed else 0)
