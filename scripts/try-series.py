#!/usr/bin/env python3
"""Frames of every VTK series after each run, and what each state name reads.

Part 1: for bodies named plainly and with numbers and underscores, a job with
restart databases run in one folder as a user would: first run, rerun with
fewer steps, continuation, continuation of it, the same continuation again
with -rmp (earlier end, deactivated body, another output interval, a file
per body) and without, the first job again with another interval. After
each run, one row: the series named after the run with their frame counts,
the frames in them an earlier run left ("stale"), the files of other runs
removed or changed.

Part 2: state files named j_5.xq, j_05.xq, j_005.xq, j.xq, sub/j_5.xq,
j_5_7.xq (copies of one state, beside a j_5.xq whose logs are another
run's): the exit, the files the run wrote or changed, the error.

    scripts/try-series.py --tolvapp build/bin/tolvapp [--keep DIR]
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

from tryjob import arguments, run

MODEL = """<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="job"/></Header>
  <Material name="steel">
    <ReferenceDensity value="7850"/>
    <StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/>
  </Material>
  <Component name="c1">
    <Body name="{a}" type="Block" material="steel">
      <Geometry dp="0.001" x0="0.001" y0="0" z0="0" lx="0.004" ly="0.004" lz="0.004"/>
      <InitialVelocity vx="{vx}" vy="0" vz="0"/>
{control}    </Body>
  </Component>
  <Component name="c2">
    <Body name="{b}" type="Block" material="steel">
      <Geometry dp="0.001" x0="0.0055" y0="0" z0="0" lx="0.004" ly="0.004" lz="0.004"/>
    </Body>
  </Component>
  <Grid gimp="0" mass_cutoff="1.0e-12">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="-0.002" boundary="0"/> <XMax value="0.02" boundary="0"/>
      <YMin value="-0.002" boundary="0"/> <YMax value="0.006" boundary="0"/>
      <ZMin value="-0.002" boundary="0"/> <ZMax value="0.006" boundary="0"/>
    </Cell>
  </Grid>
  <Contact enable="1" contact_type="0"/>
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.6"/>
    <EndTime value="{end}"/>
  </Solution>
  <Output>
    <Console print_time="0"/>
    <PostProcessing time_interval="{out}" vtk_data="{vtk}" OutGridData="1" tecplot="1" var="pres|velocity_0"/>
    <Restart time_interval="2e-6"/>
  </Output>
</Orvantide>
"""


def model(a, b, end="8e-6", out="1e-6", vtk="2", vx="200", deactivate=False):
    control = '      <BodyContrl Deactive="1"/>\n' if deactivate else ""
    return MODEL.format(a=a, b=b, end=end, out=out, vtk=vtk, vx=vx, control=control)


def files(folder):
    out = {}
    for root, _, names in os.walk(folder):
        for f in names:
            p = os.path.join(root, f)
            rel = os.path.relpath(p, folder)
            if os.path.islink(p):
                out[rel] = ("link", os.readlink(p), 0)
                continue
            with open(p, "rb") as h:
                out[rel] = (hashlib.md5(h.read()).hexdigest(), "", os.stat(p).st_mtime_ns)
    return out


def series_of(name, run):
    """The series of a .vtu name in job_vtu/ for the run: "" (all bodies),
    "cell", a body part; None when it is another run's."""
    # "<name>_<state>" writes to "<name>_vtu/"; the first job to "job_vtu/".
    prefix = (run if run == "job" else run.rsplit("_", 1)[0]) + "_vtu/" + run
    m = re.fullmatch(re.escape(prefix) + r"_(.*)_(\d+)\.vtu|" + re.escape(prefix) + r"_(\d+)\.vtu", name)
    if not m:
        return None
    if m.group(3) is not None:
        return ""
    part = m.group(1)
    if re.match(r"\d+(_|$)", part):
        return None
    return part


def own_file(name, run):
    """True for the run's own logs, curves, animation and databases."""
    if "/" in name:
        return False
    if name == run + ".xq":
        return False
    if name.startswith(run + "."):
        return True
    if not name.startswith(run + "_"):
        return False
    rest = name[len(run) + 1:]
    if re.fullmatch(r"\d+\.xq", rest):
        return True
    return not rest[:1].isdigit()


def part1(tolvapp, top, a, b):
    folder = os.path.join(top, "series-" + re.sub(r"\W+", "-", a + "-" + b))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    open(os.path.join(folder, "job.xmp"), "w").write(model(a, b))
    print("\nbodies %r, %r" % (a, b))
    print("%-34s %-9s %4s  %-44s %-6s %s" % ("run", "as", "exit", "series of the run: frames", "stale",
                                             "other runs' files"))
    # A state in the middle and the first continuation's first database, found
    # as the runs go.
    steps = []
    plan = [("first run", ["job"], "job", None),
            ("rerun, fewer steps", ["job", "-nsteps", "30"], "job", None),
            ("continuation", ["{s}.xq"], "{s}", None),
            ("continuation of it", ["{c}.xq"], "{c}", None),
            ("again -rmp: end 5e-6, body off", ["{s}.xq", "-rmp", "mod1.xmp"], "{s}",
             model(a, b, end="5e-6", vtk="1", deactivate=True)),
            ("again -rmp: interval 3e-6", ["{s}.xq", "-rmp", "mod2.xmp"], "{s}", model(a, b, out="3e-6", vtk="1")),
            ("again -rmp: per body", ["{s}.xq", "-rmp", "mod3.xmp"], "{s}", model(a, b, vtk="2")),
            ("again, plain", ["{s}.xq"], "{s}", None),
            ("first job again, interval 2e-6", ["job"], "job", "main")]
    bad = 0
    names = {}
    for k, (label, args, name, rmp) in enumerate(plan):
        if rmp == "main":
            open(os.path.join(folder, "job.xmp"), "w").write(model(a, b, out="2e-6", vx="150"))
        elif rmp:
            open(os.path.join(folder, "mod%d.xmp" % (k - 3)), "w").write(rmp)
        args = [x.format(**names) for x in args]
        name = name.format(**names)
        before = files(folder)
        time.sleep(0.01)
        start = time.time_ns()
        code = run(tolvapp, args, folder)
        after = files(folder)
        if not names:
            db = sorted(int(m.group(1)) for f in after for m in [re.fullmatch(r"job_(\d+)\.xq", f)] if m)
            names["s"] = "job_%d" % db[len(db) // 2]
        elif "c" not in names and name == names["s"]:
            db = sorted(int(m.group(1)) for f in after
                        for m in [re.fullmatch(re.escape(names["s"]) + r"_(\d+)\.xq", f)] if m)
            names["c"] = "%s_%d" % (names["s"], db[0]) if db else names["s"] + "_0"
        # Every frame named after the run must be its own; every other file
        # (but the run's own logs and databases) as it was.
        counts, stale, touched = {}, 0, []
        for f, (h, _, t) in after.items():
            s = series_of(f, name) if f.endswith(".vtu") else None
            if s is not None and h != "link":
                counts[s] = counts.get(s, 0) + 1
                stale += t < start
        for f, v in before.items():
            if f == "console.txt" or f.startswith("mod") or own_file(f, name):
                continue
            if f.endswith(".vtu") and series_of(f, name) is not None and v[0] != "link":
                continue
            if f not in after:
                touched.append("removed " + f)
            elif after[f][:2] != v[:2]:
                touched.append("changed " + f)
        written = counts
        shown = ", ".join("%s:%d" % (s or "all", counts[s]) for s in sorted(written))
        row_bad = code != 0 or stale or touched
        bad += bool(row_bad)
        print("%-34s %-9s %4d  %-44s %-6d %s" % (label, name, code, shown[:44], stale,
                                                 "all kept" if not touched else "; ".join(touched[:3])))
    return bad


def part2(tolvapp, top):
    folder = os.path.join(top, "names")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "sub"))
    open(os.path.join(folder, "job.xmp"), "w").write(model("A", "B", end="4e-6"))
    run(tolvapp, ["job", "-nsteps", "5"], folder)
    state = sorted(f for f in os.listdir(folder) if re.fullmatch(r"job_\d+\.xq", f))[0]
    for f in ("j_5.out", "j_5.sta"):
        open(os.path.join(folder, f), "w").write("another run's\n")
    print("\n%-14s %4s  %-52s %s" % ("state", "exit", "files written or changed", "message"))
    bad = 0
    for name in ("j_5.xq", "j_05.xq", "j_005.xq", "j.xq", "sub/j_5.xq", "j_5_7.xq"):
        path = os.path.join(folder, name)
        shutil.copy(os.path.join(folder, state), path)
        before = files(folder)
        out = subprocess.run([tolvapp, name, "-nsteps", "2"], cwd=folder, capture_output=True, text=True)
        after = files(folder)
        new = sorted(f for f in after if f not in before or after[f][:2] != before[f][:2])
        new = [f for f in new if not f.startswith(os.path.splitext(name)[0] + "_vtu/")]
        msg = ""
        for line in (out.stdout + out.stderr).splitlines():
            if "error" in line.lower():
                msg = line.strip()
                break
        print("%-14s %4d  %-52s %s" % (name, out.returncode, " ".join(new)[:52], msg[:150]))
        os.remove(path)
    return bad


def main():
    tolvapp, top, keep = arguments("try-series-")
    bad = 0
    for bodies in (("projectile", "target"), ("1_projectile", "2_target"), ("7", "x_2")):
        bad += part1(tolvapp, top, *bodies)
    part2(tolvapp, top)
    print("\nrows out:", bad)
    if not keep:
        shutil.rmtree(top, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
