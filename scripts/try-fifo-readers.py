#!/usr/bin/env python3
"""A FIFO at each log and result name the console program writes, read by
`cat` (which ends at its first end of file), run after run: how many runs
ended with status 0 and the reader holding the whole file ("whole"), how
many the reader got only part of ("cut"), how many were refused, and how
many were still going after the time limit ("hang").

    scripts/try-fifo-readers.py build/bin [RUNS] [--limit SECONDS]
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

BIN = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else "build/bin")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else 100
LIMIT = float(sys.argv[sys.argv.index("--limit") + 1]) if "--limit" in sys.argv else 20.0
SOURCE = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))

# The models of the output-name rows: the 64-particle block (frames, curve
# and cell files, a state every 0.5 us) and the coarse gas blast.
_spec = importlib.util.spec_from_file_location("try_output_names", os.path.join(SOURCE, "scripts/try-output-names.py"))
_names = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_names)
BLOCK = _names.BLOCK % _names.VTU
GAS = _names.GAS
NAMES = [("job.out", BLOCK), ("job.sta", BLOCK), ("job_curv.dat", BLOCK), ("job_anim.dat", BLOCK), ("job_cellres.dat", BLOCK),
         ("result.plt", GAS)]


def run(folder):
    try:
        p = subprocess.run([os.path.join(BIN, "tolvapp"), "job"], cwd=folder, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=LIMIT)
        return p.returncode, p.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return "hang", ""


def waiting(pid):
    """Waits (at most a second) until the reader is in its open, waiting for
    a writer: a run started before would find no reader, rightly."""
    until = time.time() + 1
    while time.time() < until:
        try:
            if open("/proc/%d/wchan" % pid).read().strip() == "wait_for_partner":
                return
        except OSError:
            return
        time.sleep(0.001)


def same(name, got, whole):
    """Whether the reader got the file whole: the run log in its number of
    lines (it holds the run's times), a zone header without its row count
    (filled in only where the file can be written again at its start, which
    a FIFO cannot), every other line as written."""
    a, b = got.split(b"\n"), whole.split(b"\n")
    if name == "job.out":
        return len(a) == len(b)
    return len(a) == len(b) and all(x == y or x.startswith(b"ZONE ") for x, y in zip(a, b))


def main():
    print("%-14s %6s %6s %6s %6s %6s" % ("name", "runs", "whole", "cut", "refused", "hang"))
    bad = 0
    for name, model in NAMES:
        work = tempfile.mkdtemp(prefix="try-fifo-")
        open(os.path.join(work, "job.xmp"), "w").write(model)
        status, text = run(work)
        if status != 0:
            print(name, "reference run failed:", status, text[-300:])
            return 1
        whole = open(os.path.join(work, name), "rb").read()
        counts = {"whole": 0, "cut": 0, "refused": 0, "hang": 0}
        for _ in range(RUNS):
            path = os.path.join(work, name)
            os.remove(path)
            os.mkfifo(path)
            sink = os.path.join(work, "sink")
            with open(sink, "wb") as out:
                cat = subprocess.Popen(["cat", path], stdout=out)
                waiting(cat.pid)
                status, text = run(work)
                if cat.poll() is None:
                    # Still waiting for a writer: let it go.
                    try:
                        os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
                    except OSError:
                        pass
                try:
                    cat.wait(5)
                except subprocess.TimeoutExpired:
                    cat.kill()
                    cat.wait()
            got = open(sink, "rb").read()
            if status == "hang":
                counts["hang"] += 1
            elif status != 0:
                counts["refused"] += 1
            else:
                counts["whole" if same(name, got, whole) else "cut"] += 1
        bad += RUNS - counts["whole"]
        print("%-14s %6d %6d %6d %6d %6d" % (name, RUNS, counts["whole"], counts["cut"], counts["refused"],
                                          counts["hang"]))
        shutil.rmtree(work, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
