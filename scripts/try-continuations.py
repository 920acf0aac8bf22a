#!/usr/bin/env python3
"""Continued runs from every way a state is made, one row each.

For each way a restart database is made (the restart interval, the last
step, Ctrl-C early and late, a stop at the grid's boundary, step 0, a
continuation's own database) and each way of going on (plain, -rmp with the
restart interval unchanged, changed, switched off), in a folder of its own:
which databases the continuation writes, whether any earlier file changed
(md5), then whether running the first job again left every file of the
continuation as it was.

Then the matrix: each scheme (MUSL, USF, USL, GIMP) with one body, two
bodies in one field and two bodies under contact types 0, 1 and 2; each
kind of state (interval, step 0, last step, Ctrl-C, boundary stop) continued
plain and with -rmp (a later end, another restart interval, grid files
switched on). Every row of the continuation's listing and every frame it
writes (particles and grid) must equal the uninterrupted run's of the same
step bit for bit, and every frame's total mass and momentum x the listing's
row of its step (4 digits; the grid's momentum where no face holds x); it
writes no frame and no state at its first step.

    scripts/try-continuations.py --tolvapp build/bin/tolvapp [--keep DIR]
"""

import hashlib
import os
import re
import shutil
import struct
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
    bad += matrix(tolvapp, top)
    return 1 if bad else 0


MATRIX_MODEL = """<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="job"/></Header>
  <Material name="steel">
    <ReferenceDensity value="7850"/>
    <StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/>
  </Material>
  <Material name="al">
    <ReferenceDensity value="2700"/>
    <StrengthModel type="IsoElastic" Young="7.0e10" Poisson="0.33"/>
  </Material>
  <Component name="projectile">
    <Body name="block" type="Block" material="steel">
      <Geometry dp="0.0005" x0="{x0}" y0="0" z0="0" lx="0.003" ly="0.003" lz="0.003"/>
      <InitialVelocity vx="{vx}" vy="20" vz="-10"/>
    </Body>
  </Component>
{second}  <Grid gimp="{gimp}" mass_cutoff="1.0e-12">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="0" boundary="1"/>      <XMax value="0.03" boundary="0"/>
      <YMin value="-0.002" boundary="0"/> <YMax value="0.006" boundary="0"/>
      <ZMin value="-0.003" boundary="0"/> <ZMax value="0.005" boundary="0"/>
    </Cell>
  </Grid>
{contact}  <Solution algorithm="{scheme}" Integration="expl"{stop}>
    <TimeStep factor="0.6"/>
    <EndTime value="{end}"/>
  </Solution>
  <Output>
    <Console print_time="0"/>
    <PostProcessing time_interval="2e-6" vtk_data="1" OutGridData="{grid}" h5part="0" var="Mass|velocity_0|pres"/>
{restart}  </Output>
</Orvantide>
"""

SECOND = """  <Component name="target">
    <Body name="plate" type="Block" material="al">
      <Geometry dp="0.0005" x0="{x0}" y0="0.0005" z0="0" lx="0.002" ly="0.003" lz="0.003"/>
      <InitialVelocity vx="0" vy="0" vz="0"/>
    </Body>
  </Component>
"""


def matrix_model(scheme, bodies, end="20e-6", interval="5e-6", grid=False, boundary=False, stop=None):
    """The matrix's input: scheme "GIMP" is MUSL on the GIMP grid; bodies
    "one", "field" (two bodies, one field) or "contact 0".."contact 2"."""
    second = "" if bodies == "one" else SECOND.format(x0="0.0095" if boundary else "0.0045")
    contact = ""
    if bodies.startswith("contact"):
        contact = '  <Contact enable="1" contact_type="%s"/>\n' % bodies.split()[1]
    restart = '    <Restart time_interval="%s"/>\n' % interval if interval else ""
    return MATRIX_MODEL.format(
        x0="0.02" if boundary else "0.0005", vx="2000" if boundary else "300", second=second,
        gimp="1" if scheme == "GIMP" else "0", contact=contact,
        scheme="MUSL" if scheme == "GIMP" else scheme, end=end, grid="2" if grid else "0",
        stop=' near_boundary_stop="1"' if (boundary if stop is None else stop) else "", restart=restart)


def vtu_arrays(path):
    """The float64 arrays of a .vtu file written with raw appended data, by
    name (components in a row)."""
    data = open(path, "rb").read()
    head, _, raw = data.partition(b'<AppendedData encoding="raw">')
    raw = raw[raw.index(b"_") + 1:]
    out = {}
    for m in re.finditer(rb'<DataArray type="Float64" Name="([^"]+)"[^>]*offset="(\d+)"', head):
        at = int(m.group(2))
        size = struct.unpack_from("<I", raw, at)[0]
        out[m.group(1).decode()] = struct.unpack_from("<%dd" % (size // 8), raw, at + 4)
    return out


def listing_rows(path):
    """The rows of a step listing by step (the header left out): the row's
    text and its numbers."""
    rows = {}
    for line in open(path):
        parts = line.split()
        if parts and parts[0].isdigit():
            rows[int(parts[0])] = (line, [float(x) for x in parts[1:]])
    return rows


def frame_against_row(path, row, grid):
    """Whether a frame's total mass and momentum x are the listing row's (4
    digits): the row holds time, energies (3), mass, momentum x y z. The
    grid's nodes on the held x-low face hold no momentum along x: its
    momentum is left out."""
    a = vtu_arrays(path)
    mass = row[4]
    total = sum(a["Mass"])
    if abs(total - mass) > 6e-4 * abs(mass):
        return "mass %.5g against %.5g" % (total, mass)
    if grid:
        return ""
    v = a["velocity"][0::3]
    px = sum(m * u for m, u in zip(a["Mass"], v))
    if abs(px - row[5]) > 6e-4 * abs(row[5]) + 1e-9:
        return "momentum x %.5g against %.5g" % (px, row[5])
    return ""


def matrix(tolvapp, top):
    def job(folder, text, args=(), interrupt_at=None):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        open(os.path.join(folder, "job.xmp"), "w").write(text)
        return run(tolvapp, ["job"] + list(args), folder, interrupt_at)

    def xq_steps(folder, stem="job"):
        return sorted(int(m.group(1)) for f in os.listdir(folder)
                      for m in [re.fullmatch(re.escape(stem) + r"_(\d+)\.xq", f)] if m)

    print()
    print("%-5s %-10s %-14s %-12s %4s  %s" % ("", "bodies", "state", "continued", "exit", "against the uninterrupted run"))
    bad = 0
    for scheme in ("MUSL", "USF", "USL", "GIMP"):
        for bodies in ("one", "field", "contact 0", "contact 1", "contact 2"):
            base = os.path.join(top, "matrix", scheme, bodies.replace(" ", ""))
            refs = {}
            for boundary in (False, True):
                for name, grid, end in (("20", False, "20e-6"), ("30", False, "30e-6"), ("grid", True, "30e-6")):
                    folder = os.path.join(base, "ref-%s-%s" % ("b" if boundary else "a", name))
                    code = job(folder, matrix_model(scheme, bodies, end=end, grid=grid, boundary=boundary, stop=False))
                    refs[(boundary, name)] = (folder, code)
            states = []
            first = os.path.join(base, "first")
            job(first, matrix_model(scheme, bodies))
            db = xq_steps(first)
            if db:
                states += [("interval", first, db[len(db) // 2], False), ("step 0", first, 0, False),
                           ("last step", first, db[-1], False)]
            ctrlc = os.path.join(base, "ctrlc")
            job(ctrlc, matrix_model(scheme, bodies), interrupt_at=30)
            db = xq_steps(ctrlc)
            states.append(("Ctrl-C", ctrlc, db[-1] if db else None, False))
            bstop = os.path.join(base, "boundary")
            job(bstop, matrix_model(scheme, bodies, boundary=True))
            db = xq_steps(bstop)
            states.append(("boundary stop", bstop, db[-1] if db else None, True))
            for way, folder, step, boundary in states:
                modes = (("plain", None, "20"),
                         ("-rmp later", matrix_model(scheme, bodies, end="30e-6", boundary=boundary), "30"),
                         ("-rmp interval", matrix_model(scheme, bodies, end="30e-6", interval="3e-6",
                                                        boundary=boundary), "30"),
                         ("-rmp grid", matrix_model(scheme, bodies, end="30e-6", grid=True, boundary=boundary),
                          "grid"))
                for mode, rmp, ref in modes:
                    if step is None:
                        print("%-5s %-10s %-14s %-12s %4s  %s" % (scheme, bodies, way, mode, "-", "NO STATE"))
                        bad += 1
                        continue
                    row = os.path.join(base, "rows", re.sub(r"\W+", "-", way + "-" + mode))
                    shutil.rmtree(row, ignore_errors=True)
                    shutil.copytree(folder, row)
                    args = ["job_%d.xq" % step]
                    if rmp:
                        open(os.path.join(row, "mod.xmp"), "w").write(rmp)
                        args += ["-rmp", "mod.xmp"]
                    before = set(os.listdir(row)) | set("job_vtu/" + f for f in os.listdir(os.path.join(row, "job_vtu")))
                    code = run(tolvapp, args, row)
                    reference, ref_code = refs[(boundary, ref)]
                    findings = []
                    notes = []
                    stem = "job_%d" % step
                    rows = listing_rows(os.path.join(row, stem + ".sta"))
                    ref_rows = listing_rows(os.path.join(reference, "job.sta"))
                    # An uninterrupted run that its energy watch stopped: the
                    # continuation's watch takes its start at its first
                    # report, and it may go on; what lies past the stop is
                    # not compared.
                    ref_last = max(ref_rows) if ref_rows else -1
                    past = ref_code != 0 and rows and max(rows) > ref_last
                    if past:
                        notes.append("the uninterrupted run stopped at %d (exit %d), this went on" % (ref_last, ref_code))
                    elif code != ref_code and not boundary:
                        # (A boundary state's run stops at the boundary; the
                        # run it is compared with has no such stop.)
                        findings.append("exit %d, the uninterrupted run's %d" % (code, ref_code))
                    if not rows:
                        findings.append("no row")
                    for k, (line, _) in sorted(rows.items()):
                        if k > ref_last and past:
                            break
                        if k not in ref_rows or ref_rows[k][0] != line:
                            findings.append("row %d differs" % k)
                            break
                    if not open(os.path.join(row, stem + ".sta")).readline().startswith("Step"):
                        findings.append("no header row")
                    if os.path.exists(os.path.join(row, "%s_%d.xq" % (stem, step))):
                        findings.append("state of its first step written again")
                    frames = 0
                    for f in sorted(os.listdir(os.path.join(row, "job_vtu"))):
                        m = re.fullmatch(re.escape(stem) + r"_(cell_)?(\d+)\.vtu", f)
                        if not m or "job_vtu/" + f in before:
                            continue
                        frames += 1
                        at = int(m.group(2))
                        if past and at > ref_last:
                            continue
                        if at == step:
                            findings.append("frame %s at its first step" % f)
                        theirs = os.path.join(reference, "job_vtu", "job_%s%d.vtu" % (m.group(1) or "", at))
                        if not os.path.exists(theirs) or open(theirs, "rb").read() != \
                                open(os.path.join(row, "job_vtu", f), "rb").read():
                            findings.append("frame %s differs" % f)
                        elif at in rows:
                            why = frame_against_row(os.path.join(row, "job_vtu", f), rows[at][1], bool(m.group(1)))
                            if why:
                                findings.append("%s: %s" % (f, why))
                    bad += bool(findings)
                    print("%-5s %-10s %-14s %-12s %4d  %s" % (
                        scheme, bodies, way, mode, code,
                        "; ".join(findings[:3]) if findings else
                        "same: %d rows, %d frames%s" % (len(rows), frames, "; " + notes[0] if notes else "")))
    print("matrix rows out:", bad)
    return bad


if __name__ == "__main__":
    sys.exit(main())
