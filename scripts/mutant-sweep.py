#!/usr/bin/env python3
"""Bad-input sweep of the console solver (run by hand, not by CI).

Makes mutated copies of the examples and the test-database cases (one
attribute value changed, an element repeated or removed, a keyword swapped
for another of its list), runs each with `tolvapp FILE -nsteps 30` under a
time limit and counts what must never happen:

  sanitizer  an AddressSanitizer / UndefinedBehaviorSanitizer report
  hang       the run did not end within the time limit
  error0     exit status 0 although the run printed an error
  nan        exit status 0 with a NaN or infinity in the console or the listing
  crash      ended by a signal (other than the time limit)

Each unmutated input is run first: a mutant of an input that itself takes
more than half the limit (a slow example on a loaded machine) is counted as
"slow", not as a hang. "-nsteps 30" ends a run after 30 status reports, and
a mutant that shrinks the time step (a lighter or stiffer material) makes
each report span many steps: a run still stepping at the limit whose reports
span more than ten steps each (counted, or the report interval over the
time step reported) is counted as "long", not as a hang.

Build the sanitizer build first:

    BUILD_DIR=build-asan CMAKE_ARGS=-DORVANTIDE_SANITIZE=ON bash scripts/test.sh

then, from the repository root:

    python3 scripts/mutant-sweep.py --build build-asan --count 3000 --jobs 4

Each finding is kept in the work folder (default /tmp/orvantide-sweep) with
its input and output; the summary line reads "N runs: ..." with the counts.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Values an attribute is given: texts, overflowing integers, signs, extremes.
BAD_VALUES = ["abc", "", " ", "1,5", "1X", "0x10", "nan", "inf", "-inf", "1e30", "-1e30", "1e308", "-1e308",
              "1e-300", "2147483648", "-2147483649", "99999999999999999999", "-1", "0", "2", "3", "5", "99",
              "0.5", "1e10", "true"]

MATERIALS = ["IsoElastic", "HighExpBurn", "Null", "CauchyElastic", "MooneyRivlin", "Rigid", "Viscoelastic",
             "ShellIsoElastic", "ElaPlastic", "IsoHarden", "ShellIsoHarden", "JohnsonCook", "SimJohnsonCook",
             "Elastic_1D", "LinHarElaPlastic_1D", "SimJohnsonCook_1D", "JohnsonCook_1D", "Elastic_2D", "Gurson",
             "HolmquistJohnsonCook", "JH2", "RHT", "TCK", "TCK_HJC", "TCK_RHT", "DruckerPrager", "DFFoam"]
BODIES = ["Block", "Cylinder", "Ogive", "Point", "Sphere", "PointForBar", "LineForBar", "NettyForBar",
          "PointForMembrane", "RectangluarForMembrane", "CylinderForMembrane", "BlockForFEM", "PointForFEM",
          "CylinderForFEM", "PointForShell", "Bool", "PLink", "CylinderForShellParticle",
          "RectangluarForShellParticle", "Tri"]

SANITIZER = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|UndefinedBehaviorSanitizer")
ERROR = re.compile(r"error", re.IGNORECASE)
# Error lines after which a run goes on by design: the equation of state's
# negative squared sound speed fails the point only.
KEPT_ERRORS = re.compile(r"^ \*\*\* ERROR \*\*\* square root of negative number .*$", re.MULTILINE)
# A value quoted back from the input ("Solution algorithm '-inf' is none of
# USF, MUSL, USL") is the mutant's own text, not a computed number.
NAN = re.compile(r"(?<![A-Za-z'])[-+]?(nan|inf)(?![A-Za-z'])", re.IGNORECASE)
# A status report's step number.
STEP = re.compile(r"^step=\s*(\d+)", re.MULTILINE)
# Status reports a run makes before it stops ("-nsteps").
REPORTS = 30
# The time step of a status report and the input's report interval.
DT = re.compile(r"^step=.*\bDT=\s*([-+0-9.eE]+)", re.MULTILINE)
PRINT_TIME = re.compile(r"<Console\b[^>]*\bprint_time=\"([^\"]*)\"")


def steps_per_report(text, out):
    """Steps a status report of the run spans: those counted so far, or the
    report interval over the last time step when no second report came."""
    steps = [int(n) for n in STEP.findall(out)]
    counted = steps[-1] / REPORTS if steps else 0.0
    try:
        dt = float(DT.findall(out)[-1])
        interval = float(PRINT_TIME.search(text).group(1))
        ahead = interval / dt if dt > 0 else 0.0
    except (IndexError, AttributeError, ValueError, OverflowError):
        ahead = 0.0
    return max(counted, ahead)


def sources():
    found = []
    for base in ("examples", os.path.join("data", "TestDatabase")):
        for folder, _, files in os.walk(os.path.join(ROOT, base)):
            for name in sorted(files):
                if name.endswith(".xmp"):
                    found.append(os.path.join(folder, name))
    return sorted(found)


def numeric(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def mutate(path, rng):
    """One mutant of the input at path: (description, text)."""
    tree = ET.parse(path)
    elements = [e for e in tree.getroot().iter()]
    kind = rng.random()
    if kind < 0.70:
        candidates = [(e, a) for e in elements for a in e.attrib if a not in ("name", "file", "var")]
        e, a = rng.choice(candidates)
        old = e.attrib[a]
        roll = rng.random()
        if a == "type" and e.tag == "StrengthModel":
            new = rng.choice(MATERIALS)
        elif a == "type" and e.tag == "Body":
            new = rng.choice(BODIES)
        elif roll < 0.6 or not numeric(old):
            new = rng.choice(BAD_VALUES)
        else:
            new = repr(float(old) * rng.choice([1e10, -1.0, 1e-10, 1e300, 0.0]))
        e.attrib[a] = new
        what = "%s %s '%s' -> '%s'" % (e.tag, a, old, new)
    elif kind < 0.85:
        parents = [p for p in elements if len(p)]
        p = rng.choice(parents)
        c = rng.choice(list(p))
        p.insert(list(p).index(c), ET.fromstring(ET.tostring(c)))
        what = "repeat %s in %s" % (c.tag, p.tag)
    else:
        parents = [p for p in elements if len(p)]
        p = rng.choice(parents)
        c = rng.choice(list(p))
        p.remove(c)
        what = "remove %s from %s" % (c.tag, p.tag)
    return what, ET.tostring(tree.getroot(), encoding="unicode")


def run_one(args, index, source, what, text):
    work = os.path.join(args.work, "m%05d" % index)
    os.makedirs(work, exist_ok=True)
    # Files beside the input (point and mesh files) come along.
    folder = os.path.dirname(source)
    for name in os.listdir(folder):
        full = os.path.join(folder, name)
        if os.path.isfile(full) and not name.endswith((".xmp", ".sta", ".xml")):
            shutil.copy(full, work)
    job = os.path.join(work, os.path.basename(source))
    with open(job, "w") as f:
        f.write(text)
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    program = os.path.join(ROOT, args.build, "bin", "tolvapp")
    started = time.monotonic()
    try:
        done = subprocess.run([program, job, "-nsteps", str(REPORTS)], cwd=work, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=args.timeout)
        code, out, err = done.returncode, done.stdout.decode("utf-8", "replace"), \
            done.stderr.decode("utf-8", "replace")
        hang = False
    except subprocess.TimeoutExpired as e:
        code, hang = None, True
        out = (e.stdout or b"").decode("utf-8", "replace")
        err = (e.stderr or b"").decode("utf-8", "replace")
    listing = ""
    sta = os.path.splitext(job)[0] + ".sta"
    if os.path.exists(sta):
        with open(sta, errors="replace") as f:
            listing = f.read()
    seconds = time.monotonic() - started
    found = []
    if SANITIZER.search(err) or SANITIZER.search(out):
        found.append("sanitizer")
    if hang:
        found.append("long" if steps_per_report(text, out) > 10 else "hang")
    elif code is not None and code < 0:
        found.append("crash")
    elif code == 0 and (ERROR.search(KEPT_ERRORS.sub("", out)) or ERROR.search(KEPT_ERRORS.sub("", err))):
        found.append("error0")
    if code == 0 and (NAN.search(out) or NAN.search(listing)):
        found.append("nan")
    if found:
        with open(os.path.join(work, "finding.txt"), "w") as f:
            f.write("%s\n%s\n%s\nexit %s\n--- stdout\n%s\n--- stderr\n%s\n" %
                    (" ".join(found), source, what, code, out[-20000:], err[-20000:]))
    else:
        shutil.rmtree(work, ignore_errors=True)
    return found, code, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-asan", help="build folder holding bin/tolvapp")
    parser.add_argument("--count", type=int, default=3000, help="number of mutants")
    parser.add_argument("--jobs", type=int, default=4, help="runs at once")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds a run may take")
    parser.add_argument("--seed", type=int, default=40)
    parser.add_argument("--work", default="/tmp/orvantide-sweep", help="folder of the runs and findings")
    args = parser.parse_args()

    files = sources()
    if not files:
        sys.exit("no inputs found")
    rng = random.Random(args.seed)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    mutants = []
    for i in range(args.count):
        source = files[i % len(files)]
        what, text = mutate(source, rng)
        mutants.append((i, source, what, text))

    counts = {"sanitizer": 0, "hang": 0, "slow": 0, "long": 0, "error0": 0, "nan": 0, "crash": 0}
    exits = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        # The inputs as they are: which of them end within the limit.
        slow = set()
        baseline = {f: pool.submit(run_one, args, 90000 + i, f, "as it is", open(f).read())
                    for i, f in enumerate(files)}
        for f, future in baseline.items():
            found, code, seconds = future.result()
            if "hang" in found or "long" in found or seconds > args.timeout / 2:
                slow.add(f)
            found = [k for k in found if k not in ("hang", "long")]
            if found:
                print("the input %s itself: %s" % (f, " ".join(found)), flush=True)
        print("inputs that take more than half of %g s as they are: %s" % (args.timeout, sorted(slow)), flush=True)
        futures = {pool.submit(run_one, args, *m): m[1] for m in mutants}
        for n, future in enumerate(concurrent.futures.as_completed(futures), 1):
            found, code, seconds = future.result()
            for f in found:
                counts["slow" if f in ("hang", "long") and futures[future] in slow else f] += 1
            exits[code] = exits.get(code, 0) + 1
            if n % 100 == 0:
                print("%d/%d %s" % (n, len(mutants), counts), flush=True)
    print("exit codes: %s" % {str(k): v for k, v in sorted(exits.items(), key=lambda kv: str(kv[0]))})
    print("%d runs: %d sanitizer reports, %d hangs, %d error but exit 0, %d NaN listings, %d crashes "
          "(%d slow: mutants of inputs that are slow as they are; %d long: more than %d steps per report, "
          "still stepping at the limit)" %
          (len(mutants), counts["sanitizer"], counts["hang"], counts["error0"], counts["nan"], counts["crash"],
           counts["slow"], counts["long"], 10))
    print("findings kept in %s" % args.work)
    return 0 if not any(v for k, v in counts.items() if k not in ("slow", "long")) else 1


if __name__ == "__main__":
    sys.exit(main())
