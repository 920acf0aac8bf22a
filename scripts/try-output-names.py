#!/usr/bin/env python3
"""What stands at each name the programs write, and where their standard
streams go: one row per case, with the exit status, what was left at the
name, whether a file elsewhere was written or created, the bytes a FIFO's
reader got and the last error line. A status of 128 or more (a signal) or
a run still going after a minute ("hang") is a fault, as is a file written
outside the job's folder through a temporary's name.

Every row runs as the caller and, when the caller is root, again as the
user "nobody" (in a folder of its own); not as root, those rows are
skipped with the reason.

    scripts/try-output-names.py build/bin [--streams]   (--streams: the stream rows only)
"""
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

BIN = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
STREAMS_ONLY = "--streams" in sys.argv[2:]
SOURCE = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
LIMIT = 60

BLOCK = """<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="job"/></Header>
  <Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/></Material>
  <Component name="c"><Body name="block" type="Block" material="steel">
    <Geometry dp="0.001" x0="0.0005" y0="0" z0="0" lx="0.004" ly="0.004" lz="0.004"/>
    <InitialVelocity vx="-100" vy="0" vz="0"/></Body></Component>
  <Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
    <XMin value="0" boundary="1"/><XMax value="0.008" boundary="0"/>
    <YMin value="-0.002" boundary="0"/><YMax value="0.006" boundary="0"/>
    <ZMin value="-0.002" boundary="0"/><ZMax value="0.006" boundary="0"/></Cell></Grid>
  <Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.6"/><EndTime value="2.0e-6"/></Solution>
  <Output><Console print_time="1e-6"/>
    <PostProcessing time_interval="2.5e-7" tecplot="1" cellresult="1" %s var="pres|velocity_0"/>
    <Restart time_interval="5e-7"/>
  </Output>
</Orvantide>
"""
GAS = open(os.path.join(SOURCE, "examples/gas-blast/gas_blast.xmp")).read().replace(
    'dx="0.01" dy="0.01" dz="0.01"', 'dx="0.05" dy="0.05" dz="0.05"').replace(
    '<EndTime value="0.05"/>', '<EndTime value="0.02"/>')
CUBE = os.path.join(SOURCE, "tests/converter/fixtures/cube.k")
CASE = os.path.join(BIN, "..", "data", "TestDatabase", "Level-1", "free_flight")

VTU = 'h5part="0" vtk_data="1"'
H5 = 'h5part="1" vtk_data="0"'

# (program, name, model switches)
NAMES = [
    ("tolvapp", "job.out", VTU), ("tolvapp", "job.sta", VTU), ("tolvapp", "job_curv.dat", VTU),
    ("tolvapp", "job_anim.dat", VTU), ("tolvapp", "job_cellres.dat", VTU), ("tolvapp", "job.h5part", H5),
    ("tolvapp", "job_vtu/job_0.vtu", VTU), ("tolvapp", "job_vtu/job_0.vtu.part", VTU),
    ("tolvapp", "job_0.xq", VTU), ("tolvapp", "job_0.xq.part", VTU),
    ("gas", "result.plt", ""), ("Meshpour", "Particles.txt", ""), ("Benchrun", "out/Benchrun.log", ""),
]
KINDS = ["file", "link", "link-dev", "dangling", "fifo", "fifo-read", "fifo-quits", "folder"]


class Reader:
    """Reads a FIFO from the start, all of it or `limit` bytes."""

    def __init__(self, path, limit=None):
        self.got = 0
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.limit = limit
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        until = time.time() + LIMIT + 5
        while time.time() < until and (self.limit is None or self.got < self.limit):
            try:
                data = os.read(self.fd, 4096 if self.limit is None else self.limit - self.got)
            except BlockingIOError:
                time.sleep(0.005)
                continue
            if data:
                self.got += len(data)
            elif self.got:
                break
            else:
                time.sleep(0.005)
        os.close(self.fd)

    def done(self):
        self.thread.join(1)
        return self.got


def demote(user):
    if user is None:
        return None

    def drop():
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
    return drop


def chown_tree(path, user):
    if user is None:
        return
    for root, dirs, files in os.walk(path):
        for n in dirs + files + [""]:
            os.lchown(os.path.join(root, n) if n else root, user.pw_uid, user.pw_gid)


def run(args, cwd, user, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
    try:
        p = subprocess.run(args, cwd=cwd, stdout=stdout, stderr=stderr, timeout=LIMIT, preexec_fn=demote(user))
        return p.returncode if p.returncode >= 0 else 128 - p.returncode, \
            (p.stdout or b"").decode(errors="replace") + (p.stderr or b"").decode(errors="replace")
    except subprocess.TimeoutExpired:
        return "hang", ""


def last_error(text):
    """The last line naming a fault (the cause before "Error in initializing")."""
    lines = [l.strip() for l in text.splitlines()
             if re.search(r"\*\*\* \w|Error|Can't|Can not|Cannot", l) and "initializing Tolva" not in l]
    return (lines[-1] if lines else "-")[:110]


def prepare(program, switches, folder):
    if program == "tolvapp":
        open(os.path.join(folder, "job.xmp"), "w").write(BLOCK % switches)
        os.makedirs(os.path.join(folder, "job_vtu"))
        return [os.path.join(BIN, "tolvapp"), "job"]
    if program == "gas":
        open(os.path.join(folder, "job.xmp"), "w").write(GAS)
        return [os.path.join(BIN, "tolvapp"), "job"]
    if program == "Meshpour":
        shutil.copy(CUBE, folder)
        return [os.path.join(BIN, "Meshpour"), "cube.k"]
    db = os.path.join(folder, "db", "Level-1", "free_flight")
    shutil.copytree(CASE, db)
    os.makedirs(os.path.join(folder, "out"))
    return [os.path.join(BIN, "Benchrun"), "-I", os.path.join(folder, "db"), "-O", os.path.join(folder, "out"),
            "-N", "1"]


def what_is(path):
    if os.path.islink(path):
        return "link"
    if not os.path.lexists(path):
        return "none"
    import stat
    mode = os.lstat(path).st_mode
    return "fifo" if stat.S_ISFIFO(mode) else "folder" if stat.S_ISDIR(mode) else "file"


def name_rows(user, label):
    bad = 0
    for program, name, switches in NAMES:
        for kind in KINDS:
            work = tempfile.mkdtemp(prefix="try-names-")
            os.chmod(work, 0o755)
            folder = os.path.join(work, "job")
            elsewhere = os.path.join(work, "elsewhere")
            os.makedirs(folder)
            os.makedirs(elsewhere)
            args = prepare(program, switches, folder)
            path = os.path.join(folder, name)
            kept = os.path.join(elsewhere, "kept")
            open(kept, "w").write("kept\n")
            target = os.path.join(elsewhere, "created")
            if kind == "file":
                open(path, "w").write("old\n")
            elif kind == "link":
                os.symlink(kept, path)
            elif kind == "link-dev":
                os.symlink("/dev/null", path)
            elif kind == "dangling":
                os.symlink(target, path)
            elif kind.startswith("fifo"):
                os.mkfifo(path)
            else:
                os.makedirs(path)
            chown_tree(work, user)
            reader = None
            if kind == "fifo-read":
                reader = Reader(path)
            elif kind == "fifo-quits":
                reader = Reader(path, 100)
            status, text = run(args, folder, user)
            got = reader.done() if reader else "-"
            outside = "written" if open(kept, "rb").read() != b"kept\n" else \
                "created" if os.path.lexists(target) else "-"
            temporary = name.endswith(".part")
            if status == "hang" or (isinstance(status, int) and status >= 128) or \
                    (temporary and outside != "-"):
                bad += 1
            print("%-6s %-9s %-24s %-10s %5s  %-6s %-8s %6s  %s" % (
                label, program, name, kind, status, what_is(path), outside, got, last_error(text)))
            shutil.rmtree(work, ignore_errors=True)
    return bad


def stream_rows(user, label):
    bad = 0
    for program in ("tolvapp", "Meshpour", "Benchrun"):
        for stream in ("out closed", "err closed", "out full", "out pipe gone", "out pipe 100 B"):
            work = tempfile.mkdtemp(prefix="try-streams-")
            os.chmod(work, 0o755)
            folder = os.path.join(work, "job")
            os.makedirs(folder)
            args = prepare(program, VTU, folder)
            chown_tree(work, user)
            err = open(os.path.join(work, "err"), "wb")
            reader = None
            kw = {"stderr": err}
            if stream == "out closed":
                kw["stdout"] = subprocess.DEVNULL
                args = ["sh", "-c", 'exec "$@" >&-', "sh"] + args
            elif stream == "err closed":
                kw["stdout"] = subprocess.DEVNULL
                args = ["sh", "-c", 'exec "$@" 2>&-', "sh"] + args
            elif stream == "out full":
                kw["stdout"] = open("/dev/full", "wb")
            else:
                r, w = os.pipe()
                kw["stdout"] = w
                if stream == "out pipe gone":
                    os.close(r)
                else:
                    reader = threading.Thread(target=lambda fd: (os.read(fd, 100), os.close(fd)), args=(r,))
                    reader.start()
            status, _ = run(args, folder, user, **kw)
            if isinstance(kw.get("stdout"), int) and kw["stdout"] > 2:
                try:
                    os.close(kw["stdout"])
                except OSError:
                    pass
            if reader:
                reader.join(5)
            err.close()
            text = open(os.path.join(work, "err"), errors="replace").read()
            if program == "tolvapp":
                log = open(os.path.join(folder, "job.out"), errors="replace").read() if \
                    os.path.exists(os.path.join(folder, "job.out")) else ""
                sta = os.path.join(folder, "job.sta")
                whole = "Solution time" in log and os.path.exists(sta) and open(sta).read().count("\n") > 3 and \
                    len([n for n in os.listdir(folder) if n.endswith(".xq")]) == 5
            elif program == "Meshpour":
                log = ""
                p = os.path.join(folder, "Particles.txt")
                whole = os.path.exists(p) and open(p).read().endswith("\n")
            else:
                p = os.path.join(folder, "out", "Benchrun.log")
                log = open(p, errors="replace").read() if os.path.exists(p) else ""
                whole = "Passed" in log or "Failed" in log
            if status == "hang" or (isinstance(status, int) and status >= 128):
                bad += 1
            print("%-6s %-9s %-15s %5s  %-5s  %-55s %s" % (
                label, program, stream, status, "whole" if whole else "cut", last_error(log)[:55], last_error(text)))
            shutil.rmtree(work, ignore_errors=True)
    return bad


def main():
    users = [(None, "caller")]
    if os.geteuid() == 0:
        users.append((pwd.getpwnam("nobody"), "nobody"))
    else:
        print("rows as 'nobody' skipped: not root (no privileges to drop)")
    bad = 0
    print("%-6s %-9s %-24s %-10s %5s  %-6s %-8s %6s  %s" % (
        "user", "program", "name", "stands", "exit", "after", "outside", "reader", "last error line"))
    for user, label in users:
        if not STREAMS_ONLY:
            bad += name_rows(user, label)
    print()
    print("%-6s %-9s %-15s %5s  %-5s  %-55s %s" % ("user", "program", "stream", "exit", "files", "log's last error",
                                                   "standard error's last error"))
    for user, label in users:
        bad += stream_rows(user, label)
    print("rows out:", bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
