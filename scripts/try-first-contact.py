#!/usr/bin/env python3
"""First contacts of particle bodies: a table of small impacts run by the
console solver, one row a case: exit status, the energy's peak over its
start (and the step), its end, and what the run said (warnings, errors).

A projectile (block, sphere, cylinder or ogive, about 2 mm) strikes a block
(6 x 6 x 3 mm; 4 x 4 x 2 mm with 10 points a cell edge) whose struck face
lies on a node plane of cells of 1 mm, after a gap (0, 0.1 mm, one or three
cells), at 0.1, 1 or 3 km/s, in one component or with contact type 1, under
MUSL (or another scheme), with a step factor or none given (the solver's
default), of elastic steel, Johnson-Cook 4340 steel, tungsten alloy or
aluminium, with 1, 2, 4 or 10 points a cell edge. The shape "face" is a
4 mm block striking the grid's fixed low face (on a node plane) alone.

    python3 scripts/try-first-contact.py --tolvapp build/bin/tolvapp -j 3
        [--shape block,sphere] [--gap 0,0.1,1,3] [--speed 100,1000,3000]
        [--factor none,0.3,0.6,0.9] [--material el,jc,w,al] [--contact one,1]
        [--points 1,2,4,10] [--scheme MUSL] [--json FILE] [--keep DIR]

Every list option takes comma-separated values; the table is their product.
A summary gives per value of each option the count of runs stopped (status
not 0), warned and above 1.05 at their peak, and the worst peak.
"""

import argparse
import concurrent.futures
import itertools
import os
import re
import sys
import tempfile

import tryjob

MATERIALS = {
    "el": ("7850", '<StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.29"/>'),
    "jc": ("7830", '<StrengthModel type="JohnsonCook" Young="2.0e11" Poisson="0.29" Yield0="7.92e8" B="5.10e8" '
                   'n="0.26" C="0.014" m="1.03" epso="1.0" melt="1793" roomt="294" SpecHeat="477"/>'
                   '<EquationOfState type="Gruneisen" C0="4578" S1="1.33" gamma0="1.67" E0="0"/>'),
    "w": ("17000", '<StrengthModel type="JohnsonCook" Young="3.6e11" Poisson="0.29" Yield0="1.506e9" B="1.77e8" '
                   'n="0.12" C="0.016" m="1.0" epso="1.0" melt="1723" roomt="294" SpecHeat="134"/>'
                   '<EquationOfState type="Gruneisen" C0="4029" S1="1.237" gamma0="1.67" E0="0"/>'),
    "al": ("2700", '<StrengthModel type="JohnsonCook" Young="6.9e10" Poisson="0.33" Yield0="3.24e8" B="1.14e8" '
                   'n="0.42" C="0.002" m="1.34" epso="1.0" melt="925" roomt="294" SpecHeat="885"/>'
                   '<EquationOfState type="Gruneisen" C0="5240" S1="1.4" gamma0="1.97" E0="0"/>'),
}
# The projectile's material for a target material (tungsten strikes 4340).
PROJECTILE = {"el": "el", "jc": "jc", "w": "w", "al": "al"}
TARGET = {"el": "el", "jc": "jc", "w": "jc", "al": "al"}
CELL = 1.0e-3


def num(x):
    return repr(float(x))


def projectile(shape, gap, dp, v, mat):
    """The projectile's body: its nose gap above the target's top face z = 0,
    moving down (the ogive, whose nose points up, lies below a target above
    it and moves up)."""
    g = gap
    if shape == "face":
        geo = ('type="Block"', 'dp="%s" x0="0.001" y0="0.001" z0="%s" lx="0.004" ly="0.004" lz="0.004"' %
               (num(dp), num(g)))
    elif shape == "block":
        geo = ('type="Block"', 'dp="%s" x0="0.002" y0="0.002" z0="%s" lx="0.002" ly="0.002" lz="0.002"' %
               (num(dp), num(g)))
    elif shape == "sphere":
        geo = ('type="Sphere"', 'dp="%s" discretization="0" x0="0.003" y0="0.003" z0="%s" Outer_Radius="0.001" '
               'Inner_Radius="0" angle="360"' % (num(dp), num(g + 0.001)))
    elif shape == "cylinder":
        geo = ('type="Cylinder"', 'x0="0.003" y0="0.003" z0="%s" Bottom_Inner_Radius="0" Top_Inner_Radius="0" '
               'Bottom_Outer_Radius="0.001" Top_Outer_Radius="0.001" height="0.002" angle="360" dp_bottom="%s" '
               'dp_top="%s" discretization="0"' % (num(g), num(dp), num(dp)))
    else:
        # Base radius 1 mm, ogive radius 3 mm: length sqrt(2 * 3 * 1 - 1) mm.
        length = (2 * 3.0e-3 * 1.0e-3 - 1.0e-6) ** 0.5
        geo = ('type="Ogive"', 'x0="0.003" y0="0.003" z0="%s" End_Radius="0.001" Ogive_Radius="0.003" angle="360" '
               'dp_bottom="%s" dp_top="%s" discretization="0"' % (num(-g - length), num(dp), num(dp)))
        return ('<Body name="proj" %s material="%s"><Geometry %s/><InitialVelocity vx="0" vy="0" vz="%s"/></Body>' %
                (geo[0], mat, geo[1], num(v)))
    return ('<Body name="proj" %s material="%s"><Geometry %s/><InitialVelocity vx="0" vy="0" vz="%s"/></Body>' %
            (geo[0], mat, geo[1], num(-v)))


def case_text(c):
    shape, gap_mm, speed, factor, mat, contact, points, scheme = c
    gap = float(gap_mm) * 1.0e-3
    dp = CELL / int(points)
    small = int(points) >= 10
    size = (0.004, 0.002) if small else (0.006, 0.003)
    up = shape == "ogive"
    tz = 0.0 if up else -size[1]
    x0 = 0.001 if small else 0.0
    target = ('<Body name="target" type="Block" material="%s"><Geometry dp="%s" x0="%s" y0="%s" z0="%s" lx="%s" '
              'ly="%s" lz="%s"/></Body>' % (TARGET[mat], num(dp), num(x0), num(x0), num(tz), num(size[0]),
                                           num(size[0]), num(size[1])))
    proj = projectile(shape, gap, dp, float(speed), PROJECTILE[mat])
    face = 0
    if shape == "face":
        # The block strikes the grid's fixed low z face (on the node plane
        # z = 0), alone.
        bodies = '<Component name="p">%s</Component>' % proj
        contact_text = ""
        face = 1
    elif contact == "one":
        bodies = '<Component name="all">%s%s</Component>' % (target, proj)
        contact_text = ""
    else:
        bodies = '<Component name="t">%s</Component><Component name="p">%s</Component>' % (target, proj)
        contact_text = '<Contact enable="1" contact_type="%s"/>' % contact
    mats = "".join('<Material name="%s"><ReferenceDensity value="%s"/>%s</Material>' %
                   (m, MATERIALS[m][0], MATERIALS[m][1]) for m in sorted({TARGET[mat], PROJECTILE[mat]}))
    # The projectile is about 2 mm long: the run goes on until it has moved
    # 3 mm past the gap, at most 30 us.
    end = min((gap + 3.0e-3) / float(speed), 30.0e-6)
    step = "" if factor == "none" else '<TimeStep factor="%s"/>' % factor
    lo, hi = (-0.008, 0.006) if not up else (-0.006, 0.008)
    if face:
        lo, hi = 0.0, 0.010
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<Orvantide><Header><Name value="c"/></Header>%s%s%s'
            '<Grid gimp="0" mass_cutoff="1e-14"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>'
            '<XMin value="-0.002" boundary="0"/><XMax value="0.008" boundary="0"/><YMin value="-0.002" '
            'boundary="0"/><YMax value="0.008" boundary="0"/><ZMin value="%s" boundary="%d"/><ZMax value="%s" '
            'boundary="0"/></Cell></Grid><Solution algorithm="%s" Integration="expl">%s<EndTime value="%s"/>'
            '</Solution><Output><Console print_time="0" print_momentum="1"/><PostProcessing time_interval="1" '
            'tecplot="0" vtk_data="0" h5part="0"/></Output></Orvantide>\n' %
            (mats, bodies, contact_text, num(lo), face, num(hi), scheme, step, num(end)))


def run_case(program, work, c, timeout):
    name = "-".join(str(x) for x in c)
    folder = os.path.join(work, name)
    status, out = tryjob.run_text(program, folder, "c", case_text(c), timeout)
    energy = []
    try:
        with open(os.path.join(folder, "c.sta")) as f:
            for line in f:
                cols = line.split()
                if cols and re.match(r"^\d+$", cols[0]):
                    energy.append((int(cols[0]), float(cols[2])))
    except OSError:
        pass
    said = tryjob.said(out, ("Warning", "ERROR"), 90)
    peak, at, end = float("nan"), -1, float("nan")
    if energy and energy[0][1] > 0.0:
        e0 = energy[0][1]
        at, top = max(energy, key=lambda r: r[1])
        peak, end = top / e0, energy[-1][1] / e0
    return {"case": name, "params": list(c), "status": status, "peak": peak, "at": at, "end": end,
            "said": said, "warned": any("Warning" in s for s in said)}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tolvapp", default="build/bin/tolvapp")
    ap.add_argument("-j", type=int, default=3)
    ap.add_argument("--shape", default="block,sphere,cylinder,ogive")
    ap.add_argument("--gap", default="0,0.1,1,3", help="mm")
    ap.add_argument("--speed", default="100,1000,3000", help="m/s")
    ap.add_argument("--factor", default="none,0.3,0.6,0.9")
    ap.add_argument("--material", default="el,jc,w,al")
    ap.add_argument("--contact", default="one,1")
    ap.add_argument("--points", default="2")
    ap.add_argument("--scheme", default="MUSL")
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--json")
    ap.add_argument("--keep")
    ap.add_argument("--rows", action="store_true", help="print every row")
    args = ap.parse_args()
    program = os.path.abspath(args.tolvapp)
    options = ["shape", "gap", "speed", "factor", "material", "contact", "points", "scheme"]
    lists = [getattr(args, o).split(",") for o in options]
    cases = list(itertools.product(*lists))
    work = args.keep or tempfile.mkdtemp(prefix="first-contact-")
    os.makedirs(work, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        rows = list(pool.map(lambda c: run_case(program, work, c, args.timeout), cases))
    if args.rows:
        for r in rows:
            print("%-48s %7s %7.3f %5d %7.3f  %s" % (r["case"], r["status"], r["peak"], r["at"], r["end"],
                                                  " | ".join(r["said"])))
    print("%-9s %-9s %5s %7s %6s %6s %8s" % ("option", "value", "runs", "stopped", "warned", ">1.05", "worst"))
    for i, o in enumerate(options):
        if len(lists[i]) < 2 and o != "scheme":
            continue
        for v in lists[i]:
            sub = [r for r in rows if r["params"][i] == v]
            peaks = [r["peak"] for r in sub if r["peak"] == r["peak"]]
            print("%-9s %-9s %5d %7d %6d %6d %8.3f" % (o, v, len(sub), sum(r["status"] != 0 for r in sub),
                                                    sum(r["warned"] for r in sub), sum(p > 1.05 for p in peaks),
                                                    max(peaks) if peaks else float("nan")))
    print("all: %d runs, %d stopped, %d warned, %d above 1.05, worst %.3f" %
          (len(rows), sum(r["status"] != 0 for r in rows), sum(r["warned"] for r in rows),
           sum(r["peak"] > 1.05 for r in rows), max(r["peak"] for r in rows if r["peak"] == r["peak"])))
    tryjob.finish(rows, args.json, args.keep, work)


if __name__ == "__main__":
    main()
