#!/usr/bin/env python3
# Files large enough to be cut into chunks parse the same on any number of threads: the same
# columns, byte for byte, and the same first error with its file and line. Each file is parsed
# with WEXL_THREADS=1, 2, 3 and unset; the columns are written with 1: and compared.
# Usage: records_threads.py path/to/w
import os
import random
import subprocess
import sys
import tempfile

W = os.path.abspath(sys.argv[1])
failed = 0
rng = random.Random(7)
ROWS = 120000  # about 3 MB of records: a dozen chunks


def word():
    return "".join(rng.choice("abcdefghij") for _ in range(rng.randint(1, 9)))


def plain_lines():
    return ["%d,%.3f,%s" % (rng.randint(-10**6, 10**6), rng.uniform(-1000, 1000), word()) for _ in range(ROWS)]


def quoted_lines():
    # Most records hold a quoted field with a line end, a delimiter or doubled quotes, so that
    # some chunk edges fall inside one.
    out = []
    for i in range(ROWS // 2):
        kind = i % 4
        text = word()
        if kind == 0:
            text = '"%s\n%s"' % (text, word())
        elif kind == 1:
            text = '"%s, ""%s"""' % (text, word())
        elif kind == 2:
            text = '"%s\r\n\n%s"' % (text, word())
        out.append('%d,"%d",%s' % (i, i * 3, text))
    return out


def run(script, threads):
    env = dict(os.environ)
    env.pop("WEXL_THREADS", None)
    if threads:
        env["WEXL_THREADS"] = str(threads)
    p = subprocess.run([W, "-b"], input=script.encode(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       env=env, timeout=120)
    return p.stdout.decode(errors="replace")


def check(name, text, spec, source=None, expect=None, probe=""):
    """Parses `text` (written as name) with the given left argument on every thread count;
    probe is a line run after the parse, whose output expect may look for."""
    global failed
    with open(name, "wb") as f:
        f.write(text.encode())
    source = source or "`" + name
    results = {}
    for threads in (1, 2, 3, None):
        out = "out_%s" % (threads or "default")
        if os.path.exists(out + ".l"):
            os.remove(out + ".l")
        script = "\\e 0\nr:%s 0: %s\n\"%s\" 1: r\n#'r\n%s\n" % (spec, source, out, probe)
        shown = run(script, threads)
        data = open(out + ".l", "rb").read() if os.path.exists(out + ".l") else None
        results[threads] = (shown, data)
    first = results[1]
    for threads, got in results.items():
        if got != first:
            print("FAIL %s: WEXL_THREADS=%s differs from one thread:\n%s\n---\n%s" % (name, threads, first[0], got[0]))
            failed = 1
    if expect is not None and expect not in first[0]:
        print("FAIL %s: expected %r in:\n%s" % (name, expect, first[0]))
        failed = 1
    if expect is None and first[1] is None:
        print("FAIL %s: no columns:\n%s" % (name, first[0]))
        failed = 1


def line_of(lines, index, sep="\n"):
    return sep.join(lines[:index]).count("\n") + 2 if index else 1


os.chdir(os.environ.get("KEEP") or tempfile.mkdtemp(prefix="w-records-"))

plain = plain_lines()
check("plain.csv", "\n".join(plain) + "\n", '("IFC";",")')
check("plain_symbols.csv", "\n".join(plain), '("I S";",")')
# CR LF, empty lines, short and gapped records, no final line end
mixed = list(plain)
for i in range(0, ROWS, 97):
    mixed[i] = ["", "5", ",,x", "7,,"][i % 4]
check("crlf.csv", "\r\n".join(mixed), '("IFS";",")')
# A CR as the very last byte ends the last line, quoted or not
check("final_cr.csv", "\r\n".join(mixed) + "\r", '("IFC";",")', probe="`0:,$*|r 2",
      expect="w> %s\n" % mixed[-1].split(",")[2])
check("header.csv", "a,b,c\n" + "\n".join(plain) + "\n", '("IFC";,",")')
# Strings of every block size: two string columns, some fields hundreds of bytes long and a few
# too long for the small blocks
sized = list(plain)
for i in range(3, ROWS, 211):
    sized[i] += "," + "q" * rng.choice([50, 120, 300, 1000, 5000, 40000 if i % 7 == 0 else 9])
check("sized.csv", "\n".join(sized) + "\n", '("IFCC";",")', probe="`0:,$+/#:'r 3",
      expect="w> %d" % sum(len(line.split(",")[3]) for line in sized if line.count(",") == 3))

quoted = quoted_lines()
# The CR of a CR LF inside quotes stays in the text, on any number of threads.
check("quoted.csv", "\n".join(quoted) + "\n", '("IIC";",")', probe="`0:,$+/13=_ic,/r 2",
      expect="w> %d\n" % sum("\r" in line for line in quoted))
check("quoted_header.csv", "n,m,t\r\n" + "\r\n".join(quoted), '("ISS";,",")')
check("quoted_final_cr.csv", "\r\n".join(quoted) + "\r", '("IIC";",")', probe="`0:,$*|r 2",
      expect="w> %s\n" % quoted[-1].split(",", 2)[2].strip('"'))
# A quote inside an unquoted field opens nothing: chunk edges found by counting quotes are wrong
stray = list(plain)
for i in range(5, ROWS, 1000):
    stray[i] = '%d,1.5,ab"c' % i
check("stray.csv", "\n".join(stray) + "\n", '("IFC";",")')

# The first error in file order wins, whichever chunk finds it first.
early, late = ROWS // 10, ROWS * 9 // 10
bad = list(plain)
bad[early] = "12x,1.0,a"
bad[late] = "1,2.0,a,b"
check("early_late.csv", "\n".join(bad) + "\n", '("IFC";",")',
      expect="early_late.csv:%d: field 1 is not an integer" % (early + 1))
bad = list(plain)
bad[early] = "1,2.0,a,b"
bad[late] = "1,x,a"
check("early_fields.csv", "\n".join(bad) + "\n", '("IFC";",")',
      expect="early_fields.csv:%d: 4 fields, 3 expected" % (early + 1))
bad = list(plain)
bad[-1] = "1,2.5z,a"
check("last.csv", "\n".join(bad), '("IFC";",")', expect="last.csv:%d: field 2 is not a number" % ROWS)
# In a quoted file the records are found before any field converts: a quote left open in the
# last record is reported before an early field that is not a number.
bad = list(quoted)
bad[len(bad) // 10] = '1,"x2",a'
bad[-1] = '1,2,"open'
check("late_quote.csv", "\n".join(bad) + "\n", '("IIC";",")',
      expect="late_quote.csv:%d: quote not closed" % line_of(bad, len(bad) - 1))
bad = list(quoted)
bad[len(bad) // 10] = '1,"2"x,a'
bad[len(bad) * 9 // 10] = '1,"2"y,a'
check("after_quote.csv", "\n".join(bad) + "\n", '("IIC";",")',
      expect="after_quote.csv:%d: text after a closing quote" % line_of(bad, len(bad) // 10))

# Fixed width: records of exactly the width, CR LF ends, short lines skipped; a byte range
fixed = []
for i in range(ROWS):
    fixed.append("%6d%8.2f%5s" % (rng.randint(-99999, 99999), rng.uniform(-999, 999), word()[:5]))
    if i % 50 == 0:
        fixed.append("short")
text = "\r\n".join(fixed) + "\r\n"
check("fixed.txt", text, '("IFC";6 8 5)')
check("fixed_symbols.txt", text, '("I S";6 8 5)')
check("fixed_range.txt", text, '("IFS";6 8 5)', source="(`fixed_range.txt;1000.5;%d)" % (len(text) // 2))
wide = "".join("%6d%s\n" % (i, chr(97 + i % 26) * 40000) for i in range(40))
check("fixed_wide.txt", wide, '("IC";6 40000)')
fixed[ROWS // 3] = "%6s%8s%5s" % ("1x", "1.00", "abcde")
check("fixed_bad.txt", "\n".join(fixed) + "\n", '("IFC";6 8 5)', expect="domain error")

sys.exit(failed)
