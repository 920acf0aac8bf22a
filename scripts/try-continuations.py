#!/usr/bin/env python3
"""Continued runs from every way a state is made, one row each.

For each way a restart database is made (the restart interval, the last
step, Ctrl-C early and late, a stop at the grid's boundary, step 0, a
continuation's own database) and each way of going on (plain, -rmp with the
restart interval unchanged, changed, switched off), in a folder of its own:
which databases the continuation writes, whether any earlier file changed
(md5), then whether running the first job again left every file of the
continuation as it was.

    scripts/try-continuations.py --tolvapp build/bin/tolvapp [--keep DIR]
"""

import hashlib
import os
import re
import shutil
import sys

from tryjob import arguments, run

MODEL = """<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="job"/></Header>
  <Material name="steel">
    <ReferenceDensity value="7850"/>
    <StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/>
  </Material>
  <Component name="projectile">
    <Body name="block" type="Block" material="steel">
      <Geometry dp="0.001" x0="{x0}" y0="0" z0="0" lx="0.006" ly="0.006" lz="0.006"/>
      <InitialVelocity vx="{vx}" vy="0" vz="0"/>
    </Body>
  </Component>
  <Grid gimp="0" mass_cutoff="1.0e-12">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="0" boundary="1"/>      <XMax value="0.03" boundary="0"/>
      <YMin value="-0.002" boundary="0"/> <YMax value="0.008" boundary="0"/>
      <ZMin value="-0.002" boundary="0"/> <ZMax value="0.008" boundary="0"/>
    </Cell>
  </Grid>
  <Solution algorithm="MUSL" Integration="expl"{stop}>
    <TimeStep factor="0.6"/>
    <EndTime value="{end}"/>
  </Solution>
  <Output>
    <Console print_time="1e-7"/>
    <PostProcessing time_interval="2e-6" tecplot="1" vtk_data="1" h5part="1" var="pres|velocity_0"/>
{restart}  </Output>
</Orvantide>
"""


def model(end="20e-6", interval="5e-6", vx="-100", x0="0.0005", stop=False):
    restart = '    <Restart time_interval="%s"/>\n' % interval if interval else ""
    return MODEL.format(end=end, restart=restart, vx=vx, x0=x0,
                        stop=' near_boundary_stop="1"' if stop else "")


def md5s(folder):
    out = {}
    for root, _, files in os.walk(folder):
        for f in files:
            p = os.path.join(root, f)
            with open(p, "rb") as h:
                out[os.path.relpath(p, folder)] = hashlib.md5(h.read()).hexdigest()
    return out


def databases(files):
    return sorted(f for f in files if f.endswith(".xq"))


def main():
    tolvapp, top, _ = arguments("try-continuations-")

    def first_run(name, text, args=(), interrupt_at=None):
        folder = os.path.join(top, name, "first")
        shutil.rmtree(os.path.join(top, name), ignore_errors=True)
        os.makedirs(folder)
        open(os.path.join(folder, "job.xmp"), "w").write(text)
        code = run(tolvapp, ["job"] + list(args), folder, interrupt_at)
        return folder, code

    def steps(files, prefix):
        out = []
        for f in files:
            m = re.fullmatch(re.escape(prefix) + r"_(\d+)\.xq", f)
            if m:
                out.append(int(m.group(1)))
        return sorted(out)

    # The states, each in its first run's folder: (way, folder, state file,
    # exit, the first run's model settings).
    states = []
    folder, code = first_run("interval", model())
    db = steps(md5s(folder), "job")
    states.append(("interval", folder, "job_%d.xq" % db[len(db) // 2], code, {}))
    states.append(("step 0", folder, "job_0.xq", code, {}))
    states.append(("last step", folder, "job_%d.xq" % db[-1], code, {}))
    for way, at in (("Ctrl-C early", 4), ("Ctrl-C late", 150)):
        folder, code = first_run(way.replace(" ", "-"), model(), interrupt_at=at)
        db = steps(md5s(folder), "job")
        states.append((way, folder, "job_%d.xq" % db[-1], code, {}))
    boundary = {"vx": "2000", "x0": "0.02", "stop": True}
    folder, code = first_run("boundary", model(**boundary))
    db = steps(md5s(folder), "job")
    states.append(("boundary stop", folder, "job_%d.xq" % db[-1], code, boundary))
    # A continuation's own database: the interval state continued once.
    src = states[0][1]
    folder = os.path.join(top, "own", "first")
    shutil.rmtree(os.path.join(top, "own"), ignore_errors=True)
    shutil.copytree(src, folder)
    stem = states[0][2][:-3]
    before = md5s(folder)
    run(tolvapp, [states[0][2]], folder)
    own = steps([f for f in md5s(folder) if f not in before], stem)
    states.append(("continuation's database", folder, "%s_%d.xq" % (stem, own[0]), 0, {}))

    def modes(settings):
        return [("plain", None), ("-rmp unchanged", model(end="30e-6", **settings)),
                ("-rmp changed", model(end="30e-6", interval="3e-6", **settings)),
                ("-rmp off", model(end="30e-6", interval=None, **settings))]
    print("%-24s %-15s %4s %4s  %-46s %-8s %s" % ("state", "continued", "1st", "exit", "databases written",
                                                  "earlier", "after the first job again"))
    bad = 0
    for way, first, state, first_code, settings in states:
        for mode, rmp in modes(settings):
            folder = os.path.join(top, "rows", re.sub(r"\W+", "-", way + "-" + mode))
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(first, folder)
            args = [state]
            if rmp:
                open(os.path.join(folder, "mod.xmp"), "w").write(rmp)
                args += ["-rmp", "mod.xmp"]
            before = md5s(folder)
            code = run(tolvapp, args, folder)
            after = md5s(folder)
            written = [f for f in databases(after) if f not in before]
            changed = [f for f in before if f != "console.txt" and after.get(f) != before[f]]
            theirs = {f: h for f, h in after.items() if f not in before}
            run(tolvapp, ["job", "-nsteps", "3"], folder)
            again = md5s(folder)
            lost = [f for f in theirs if again.get(f) != theirs[f] and f != "console.txt"]
            stem = state[:-3]
            named = all(re.fullmatch(re.escape(stem) + r"_\d+\.xq", f) for f in written)
            row_bad = code != 0 or changed or lost or not named
            bad += bool(row_bad)
            shown = " ".join(written) if len(" ".join(written)) <= 46 else \
                "%s .. %s (%d)" % (written[0], written[-1], len(written))
            print("%-24s %-15s %4d %4d  %-46s %-8s %s" % (
                way, mode, first_code, code, shown or "none",
                "same" if not changed else "CHANGED " + ",".join(changed[:3]),
                "all kept" if not lost else "LOST %d: %s" % (len(lost), ",".join(sorted(lost)[:3]))))
    print("rows out:", bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
