#!/usr/bin/env python3
"""Bad-input sweep of the console solver (run by hand, not by CI).

Makes mutated copies of the examples and the test-database cases (one
attribute value changed, an element repeated or removed, a keyword swapped
for another of its list), runs each with `tolvapp FILE -nsteps 30` in the
sanitizer build under a time limit and a memory cap, and counts what must
never happen:

  sanitizer  an AddressSanitizer / UndefinedBehaviorSanitizer report
  hang       the run does not end, not even in the release build (below)
  error0     exit status 0 although the run printed an error
  nan        exit status 0 with a NaN or infinity in the console or the listing
  crash      ended by a signal (other than the time limit or the memory cap)

A run still going at the time limit, or past the memory cap, may be a long
but legitimate run (a mutant that asks for a huge grid or mesh, or shrinks
the time step so that each of its 30 status reports spans many steps). It
is run again in the release build (--confirm-build, default build/) with a
long limit (--confirm-timeout, 900 s) under the same memory cap (as an
address-space limit). When it ends there it is "long" ("long: ends in N s
in the release build"), and that run is judged in turn for an error with
exit 0, a NaN listing and a crash. A run that does not end there either but
whose last status reports still carry its time on towards the end time is
"long" as well, and so is one whose status time stood still there (a report
spans more steps than the limit allows) but goes on when it is run once more
with a report every 100 steps of its first time step (a mutant that shrinks
the time step a hundred thousand times asks for hours of steps); its note
says how far its status reports had come and, at their pace, how long it
would still take. Only a run that does not end there and whose time stands
still is a hang. The memory cap (--memory-mb, 4096) keeps the sweep from
taking the machine's memory: the console solver refuses a model that does
not fit in the address space it is given.

Build the sanitizer build and the release build first:

    BUILD_DIR=build-asan CMAKE_ARGS=-DORVANTIDE_SANITIZE=ON bash scripts/test.sh
    cmake --build build -j 3

then, from the repository root:

    python3 scripts/mutant-sweep.py --build build-asan --count 3000 --jobs 3

Each finding is kept in the work folder (default /tmp/orvantide-sweep) with
its input and output; the summary line reads "N runs: ..." with the counts.
"""

import argparse
import concurrent.futures
import os
import random
import resource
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
# Status reports a run makes before it stops ("-nsteps").
REPORTS = 30
# AddressSanitizer's own line when a run passes the sweep's memory cap: the
# cap is the sweep's, not a fault of the program.
# A status report's time, and the input's end time: how far a run that did
# not end had come.
TIME = re.compile(r"^step=.*\bT=\s*([-+0-9.eE]+)", re.MULTILINE)
END_TIME = re.compile(r"<EndTime\b[^>]*\bvalue=\"([^\"]*)\"")
RSS_CAP = re.compile(r"^.*ERROR: AddressSanitizer: hard rss limit exhausted.*$", re.MULTILINE)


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


def execute(program, job, work, env, timeout, memory_mb, address_limit):
    """Runs the console solver on job: (exit status or None at the time
    limit, stdout, stderr, seconds). With address_limit the run's address
    space is capped at memory_mb (the release build; a sanitizer build
    reserves far more address space than it uses and is capped by its own
    hard_rss_limit_mb instead)."""
    def cap():
        limit = memory_mb * 1048576
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    started = time.monotonic()
    try:
        done = subprocess.run([program, job, "-nsteps", str(REPORTS)], cwd=work, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout,
                              preexec_fn=cap if address_limit and memory_mb > 0 else None)
        code, out, err = done.returncode, done.stdout.decode("utf-8", "replace"), \
            done.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired as e:
        code = None
        out = (e.stdout or b"").decode("utf-8", "replace")
        err = (e.stderr or b"").decode("utf-8", "replace")
    return code, out, err, time.monotonic() - started


def progress(text, out, seconds):
    """How far a run that did not end had come: (stepping, note). It is still
    stepping when its last two status reports show the time going on towards
    the input's end time; the note gives its last status time against the end
    time and, at that pace, the seconds to the end."""
    try:
        times = [float(t) for t in TIME.findall(out)]
        end = float(END_TIME.search(text).group(1))
        t = times[-1]
    except (IndexError, AttributeError, ValueError):
        return False, "no status time to judge its pace by"
    if not (t > 0.0 and end > t and len(times) >= 2 and t > times[-2]):
        return False, "status time T=%g of EndTime %g" % (t, end)
    return True, "still stepping: T=%g of EndTime %g, about %.0f s more at its pace" % \
        (t, end, (end - t) / t * seconds)


STEP_DT = re.compile(r"^step=\s*0\s.*\bDT=\s*([-+0-9.eE]+)", re.MULTILINE)
PRINT_TIME = re.compile(r"(<Console\b[^>]*\bprint_time=\")([^\"]*)(\")")
PROBE_STEPS = 100


def probe(release, before, job, work, env, args, seconds):
    """For a run whose status time stood still to the long limit (a report
    spans more steps than the limit allows): runs it once more with a status
    report every PROBE_STEPS steps of its first time step, ending after its
    REPORTS reports as every run here does. (stepping, note, exit status,
    stdout, stderr): stepping when those reports carry the time on; the note
    gives the pace and the seconds the whole run would take at it."""
    dts = STEP_DT.findall(before)
    try:
        dt = float(dts[0])
    except (IndexError, ValueError):
        return False, "no first time step to probe its pace by", None, "", ""
    source = open(job).read()
    if not (dt > 0.0) or not PRINT_TIME.search(source):
        return False, "no first time step or status interval to probe its pace by", None, "", ""
    folder = os.path.join(work, "probe")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(work):
        full = os.path.join(work, name)
        if os.path.isfile(full) and not name.endswith((".sta", ".out", ".dat", ".h5part", ".txt")):
            shutil.copy(full, folder)
    probed = os.path.join(folder, os.path.basename(job))
    with open(probed, "w") as f:
        f.write(PRINT_TIME.sub(lambda m: m.group(1) + repr(PROBE_STEPS * dt) + m.group(3), source, count=1))
    code, out, err, took = execute(release, probed, folder, env, args.confirm_timeout, args.memory_mb, True)
    times = [float(t) for t in TIME.findall(out)]
    end_match = END_TIME.search(source)
    if code is None or len(times) < 2 or not (times[-1] > times[0]) or not end_match:
        return False, "time stands still also with a report every %d steps" % PROBE_STEPS, code, out, err
    end = float(end_match.group(1))
    whole = end / (times[-1] - times[0]) * took
    return True, ("time stood still for %.0f s (first time step %g); with a report every %d steps it went on to "
                  "T=%g in %.0f s: about %.0f s for its EndTime %g at that pace" %
                  (seconds, dt, PROBE_STEPS, times[-1], took, whole, end)), code, out, err


def listing_of(job):
    sta = os.path.splitext(job)[0] + ".sta"
    if os.path.exists(sta):
        with open(sta, errors="replace") as f:
            return f.read()
    return ""


def judge(code, out, err, listing):
    """What an ended run shows: a crash, an error with exit 0, a NaN listing."""
    found = []
    if code is not None and code < 0:
        found.append("crash")
    elif code == 0 and (ERROR.search(KEPT_ERRORS.sub("", out)) or ERROR.search(KEPT_ERRORS.sub("", err))):
        found.append("error0")
    if code == 0 and (NAN.search(out) or NAN.search(listing)):
        found.append("nan")
    return found


def run_one(args, index, source, what, text):
    """Runs one input: (findings, exit status, seconds, note)."""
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
    asan = env.get("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0")
    if args.memory_mb > 0 and "hard_rss_limit_mb" not in asan:
        asan += ":hard_rss_limit_mb=%d" % args.memory_mb
    env["ASAN_OPTIONS"] = asan
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    program = os.path.join(ROOT, args.build, "bin", "tolvapp")
    code, out, err, seconds = execute(program, job, work, env, args.timeout, args.memory_mb, False)
    found = []
    if SANITIZER.search(RSS_CAP.sub("", err)) or SANITIZER.search(RSS_CAP.sub("", out)):
        found.append("sanitizer")
    note = ""
    confirm = ""
    past = "the %g s limit" % args.timeout if code is None else \
        "the %d MB cap" % args.memory_mb if RSS_CAP.search(err) or RSS_CAP.search(out) else ""
    if past:
        # Long or hung: the release build with a long limit tells.
        release = os.path.join(ROOT, args.confirm_build, "bin", "tolvapp")
        ccode, cout, cerr, cseconds = execute(release, job, work, env, args.confirm_timeout, args.memory_mb, True)
        stepping, how_far = progress(text, cout, cseconds) if ccode is None else (False, "")
        if ccode is None and not stepping:
            stepping, how_far, pcode, pout, perr = probe(release, cout, job, work, env, args, cseconds)
            if stepping:
                found += judge(pcode, pout, perr, "")
        if ccode is None and stepping:
            # Its status reports go on at a steady pace: it asks for more
            # steps than the limit allows, it is not stuck.
            found.append("long")
            note = "long: past %s; still stepping after %g s in the release build (%s)" % \
                (past, args.confirm_timeout, how_far)
        elif ccode is None:
            found.append("hang")
            note = "hang: past %s; does not end in %g s in the release build (%s)" % \
                (past, args.confirm_timeout, how_far)
        else:
            found.append("long")
            found += judge(ccode, cout, cerr, listing_of(job))
            note = "long: ends in %.0f s in the release build (exit %s); past %s in %s" % \
                (cseconds, ccode, past, args.build)
        confirm = "--- release build: exit %s in %.0f s\n--- stdout\n%s\n--- stderr\n%s\n" % \
            (ccode, cseconds, cout[-20000:], cerr[-20000:])
    else:
        found += judge(code, out, err, listing_of(job))
    if found:
        with open(os.path.join(work, "finding.txt"), "w") as f:
            f.write("%s\n%s\n%s\nexit %s\n%s\n--- stdout\n%s\n--- stderr\n%s\n%s" %
                    (" ".join(found), source, what, code, note, out[-20000:], err[-20000:], confirm))
    else:
        shutil.rmtree(work, ignore_errors=True)
    return found, code, seconds, note


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-asan", help="build folder holding bin/tolvapp")
    parser.add_argument("--confirm-build", default="build",
                        help="release build folder that runs again a run past the limit")
    parser.add_argument("--count", type=int, default=3000, help="number of mutants")
    parser.add_argument("--jobs", type=int, default=3, help="runs at once")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds a run may take")
    parser.add_argument("--confirm-timeout", type=float, default=900.0,
                        help="seconds the release build's run of a run past the limit may take")
    parser.add_argument("--memory-mb", type=int, default=4096, help="memory a run may take, MB (0: no cap)")
    parser.add_argument("--seed", type=int, default=40)
    parser.add_argument("--work", default="/tmp/orvantide-sweep", help="folder of the runs and findings")
    args = parser.parse_args()

    for build in (args.build, args.confirm_build):
        if not os.access(os.path.join(ROOT, build, "bin", "tolvapp"), os.X_OK):
            sys.exit("no %s" % os.path.join(ROOT, build, "bin", "tolvapp"))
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

    counts = {"sanitizer": 0, "hang": 0, "long": 0, "error0": 0, "nan": 0, "crash": 0}
    exits = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        # The inputs as they are.
        baseline = {f: pool.submit(run_one, args, 90000 + i, f, "as it is", open(f).read())
                    for i, f in enumerate(files)}
        for f, future in baseline.items():
            found, code, seconds, note = future.result()
            if found:
                print("the input %s itself: %s" % (f, note or " ".join(found)), flush=True)
        futures = {pool.submit(run_one, args, *m): m for m in mutants}
        for n, future in enumerate(concurrent.futures.as_completed(futures), 1):
            found, code, seconds, note = future.result()
            index, source, what, _ = futures[future]
            for f in found:
                counts[f] += 1
            if found:
                print("m%05d %s: %s, %s%s" % (index, " ".join(found), os.path.relpath(source, ROOT), what,
                                              "; " + note if note else ""), flush=True)
            exits[code] = exits.get(code, 0) + 1
            if n % 100 == 0:
                print("%d/%d %s" % (n, len(mutants), counts), flush=True)
    print("exit codes: %s" % {str(k): v for k, v in sorted(exits.items(), key=lambda kv: str(kv[0]))})
    print("%d runs: %d sanitizer reports, %d hangs, %d error but exit 0, %d NaN listings, %d crashes "
          "(%d long: past the limit in %s, ending or still stepping in the release build)" %
          (len(mutants), counts["sanitizer"], counts["hang"], counts["error0"], counts["nan"], counts["crash"],
           counts["long"], args.build))
    print("findings kept in %s" % args.work)
    return 0 if not any(v for k, v in counts.items() if k != "long") else 1


if __name__ == "__main__":
    sys.exit(main())
