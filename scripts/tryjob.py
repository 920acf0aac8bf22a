"""What the try-*.py scripts share: their arguments (the console program and
a folder to keep the runs in), a run of the console program in a job's
folder with its output appended to console.txt there, a run of one input
text with its output caught, what a run said, and the end of a table."""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time


def arguments(prefix):
    """The console program's absolute path, the folder for the runs (made,
    a new temporary one unless --keep names one) and whether it is kept."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--tolvapp", required=True)
    ap.add_argument("--keep", help="folder to keep the runs in")
    a = ap.parse_args()
    top = a.keep or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(top, exist_ok=True)
    return os.path.abspath(a.tolvapp), top, bool(a.keep)


def run(tolvapp, args, folder, interrupt_at=None):
    """Runs the console program in folder, its output appended to
    console.txt: the exit code. With interrupt_at, Ctrl-C once job.sta has
    that many step rows (waiting five minutes at most)."""
    with open(os.path.join(folder, "console.txt"), "ab") as log:
        p = subprocess.Popen([tolvapp] + args, cwd=folder, stdout=log, stderr=subprocess.STDOUT)
        if interrupt_at is not None:
            sta = os.path.join(folder, "job.sta")
            bound = time.time() + 300
            while p.poll() is None and time.time() < bound:
                try:
                    rows = [l for l in open(sta) if re.match(r"\s*\d+\s", l)]
                except OSError:
                    rows = []
                if len(rows) >= interrupt_at:
                    p.send_signal(signal.SIGINT)
                    break
                time.sleep(0.005)
        return p.wait()


def run_text(program, folder, base, text, timeout):
    """Writes text to base.xmp in folder (made) and runs the console program
    on it there: its exit status ("timeout" past timeout seconds) and its
    output."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, base + ".xmp"), "w") as f:
        f.write(text)
    try:
        done = subprocess.run([program, base + ".xmp"], cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout)
        return done.returncode, done.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return "timeout", ""


def said(out, words=("Warning", "Error", "ERROR"), width=110):
    """The lines of a run's output holding one of words, numbers shown as #,
    each once."""
    return sorted({re.sub(r"[-+]?\d[\d.]*(e[-+]?\d+)?", "#", l.strip())[:width] for l in out.splitlines()
                   if any(w in l for w in words)})


def finish(rows, json_path, keep, work):
    """Writes the rows to json_path (if given) and removes the runs' folder
    unless it is kept."""
    if json_path:
        with open(json_path, "w") as f:
            json.dump(rows, f, indent=1)
    if not keep:
        shutil.rmtree(work, ignore_errors=True)
