#!/usr/bin/env python3
"""Meshpour on node cards that leave zero coordinates blank, as writers do:
every header form (standard, "-", "+", "%", I10=Y, LONG=Y; 16 and 20
columns), random boxes with corners on the axes, any coordinates left blank
where they are 0, constraint codes 0-7 (or none), E, f and g numbers, right-
or left-aligned. Each deck's list is compared with that of its twin in free
format with every number written: "read" (the same list), "refused" (exit
120 naming a line) or "wrong" (exit 0 with another list, or a refusal that
names no line).

    scripts/try-meshpour-blanks.py build/bin/Meshpour [DECKS] [--seed N]
"""
import os
import random
import subprocess
import sys
import tempfile

MESHPOUR = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/bin/Meshpour")
DECKS = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else 400
SEED = int(sys.argv[sys.argv.index("--seed") + 1]) if "--seed" in sys.argv else 129

# (name, line above *NODE, mark after the keywords, id width, number width, code width)
HEADERS = [
    ("standard", "", "", 8, 16, 8), ("- under LONG=Y", "*KEYWORD LONG=Y\n", " -", 8, 16, 8),
    ("% 16", "", " %", 10, 16, 8), ("% 20", "", " %", 10, 20, 8),
    ("I10=Y 16", "*KEYWORD I10=Y\n", "", 10, 16, 8), ("I10=Y 20", "*KEYWORD I10=Y\n", "", 10, 20, 8),
    ("+", "", " +", 20, 20, 20), ("LONG=Y", "*KEYWORD LONG=Y\n", "", 20, 20, 20),
]
CORNERS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]


def convert(folder, text):
    path = os.path.join(folder, "mesh.k")
    open(path, "w").write(text)
    out = os.path.join(folder, "Particles.txt")
    if os.path.exists(out):
        os.remove(out)
    p = subprocess.run([MESHPOUR, "mesh.k"], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    listing = open(out).read() if p.returncode == 0 else None
    return p.returncode, listing, p.stderr.decode(errors="replace")


def number(rnd, value, width, left):
    kind = rnd.choice("Efg")
    digits = rnd.randint(1, 8 if kind != "g" else 12)
    text = ("%." + str(digits) + kind) % value
    if len(text) > width - 1:
        text = "%.3f" % value
    return text.ljust(width) if left else text.rjust(width)


def main():
    rnd = random.Random(SEED)
    counts = {h[0]: [0, 0, 0] for h in HEADERS}
    with tempfile.TemporaryDirectory(prefix="try-blanks-") as folder:
        for d in range(DECKS):
            name, before, mark, idw, numw, codew = HEADERS[d % len(HEADERS)]
            size = [round(rnd.uniform(0.1, 50.0), rnd.randint(0, 4)) or 1.0 for _ in range(3)]
            left = rnd.random() < 0.5
            blank = [rnd.random() < 0.7 for _ in range(3)]
            fixed = before + "*NODE" + mark + "\n"
            twin = before + "*NODE" + mark + "\n"
            for k, corner in enumerate(CORNERS):
                fixed += str(k + 1).rjust(idw)
                twin += str(k + 1)
                for a in range(3):
                    value = corner[a] * size[a]
                    text = number(rnd, value, numw, left)
                    fixed += " " * numw if value == 0 and blank[a] else text
                    twin += "," + text.strip()
                code = rnd.randint(-1, 7)
                if code >= 0:
                    c = str(code).ljust(codew) if left else str(code).rjust(codew)
                    fixed += c + c
                    twin += ",%d,%d" % (code, code)
                fixed += "\n"
                twin += "\n"
            solid = "*ELEMENT_SOLID" + mark + "\n" + "".join(str(v).rjust(idw) for v in (1, 1, 1, 2, 3, 4, 5, 6, 7, 8))
            solid += "\n*END\n"
            rt, reference, err = convert(folder, twin + solid)
            if rt != 0:
                print("twin refused:", err, twin)
                return 1
            rc, listing, err = convert(folder, fixed + solid)
            if rc == 0 and listing == reference:
                counts[name][0] += 1
            elif rc == 120 and "Line " in err:
                counts[name][1] += 1
            else:
                counts[name][2] += 1
                if sum(c[2] for c in counts.values()) <= 3:
                    print("read wrong (exit %d):\n%s" % (rc, fixed))
    print("%-16s %6s %8s %6s" % ("header", "read", "refused", "wrong"))
    for name, (read, refused, wrong) in counts.items():
        print("%-16s %6d %8d %6d" % (name, read, refused, wrong))
    total = [sum(c[i] for c in counts.values()) for i in range(3)]
    print("%-16s %6d %8d %6d" % ("all", *total))
    return 1 if total[2] else 0


if __name__ == "__main__":
    sys.exit(main())
