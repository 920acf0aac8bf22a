"""What the try-*.py scripts share: their arguments (the console program and
a folder to keep the runs in) and a run of the console program in a job's
folder with its output appended to console.txt there."""

import argparse
import os
import re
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
