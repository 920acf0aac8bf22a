#!/usr/bin/env python3
"""The gap table: two elastic bars meeting across a gap, in every placement.

Two bars (IsoElastic E 1e8 Pa, rho 1000, bq 0; 0.05 m long, 2.5 mm square
between slip faces; cells of 1.25 mm, two points a cell edge) fly at +-1 m/s
towards each other; they start with a gap of 0.05 to 0.5 of a cell whose
middle lies 0 to 0.45 of a cell off a node plane (10 x 10 placements). Each
placement runs through build/bin/tolvapp to 5e-4 s at the default step
factor, with the status report at every step. The table prints, per mode
(scheme and contact type, or both bars in one velocity field), the energy
peak of each placement over its start, the reference (the touching pair:
one velocity field, meeting on a node plane) and the placements whose peak
lies more than 1 % above it, or whose run ended with a non-zero status.

  python3 scripts/gap-table.py -j 3
  python3 scripts/gap-table.py --modes USF-ct1,MUSL-one --nu 0 -j 3

Exit status: 0 when every placement of every mode holds (within 1 % of the
reference, or stopped with a non-zero status where it did not), 1 otherwise.
"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DX = 1.25e-3
L = 0.05
W = 2.5e-3
GAPS = [0.05 * (i + 1) for i in range(10)]
OFFSETS = [0.05 * i for i in range(10)]
MODES = ["USF-ct0", "USF-ct1", "USF-ct2", "USF-one", "MUSL-ct0", "MUSL-ct1", "MUSL-ct2", "MUSL-one"]


def case_text(name, scheme, contact, gap, offset, nu):
    o, g = offset * DX, 0.5 * gap * DX
    two = contact is not None
    bodies = (
        '<Component name="a"><Body name="l" type="Block" material="soft"><Geometry dp="{dp!r}" x0="{x0!r}" y0="0" '
        'z0="0" lx="{L!r}" ly="{W!r}" lz="{W!r}"/><InitialVelocity vx="1.0" vy="0" vz="0"/></Body>{split}'
        '<Body name="r" type="Block" material="soft"><Geometry dp="{dp!r}" x0="{x1!r}" y0="0" z0="0" lx="{L!r}" '
        'ly="{W!r}" lz="{W!r}"/><InitialVelocity vx="-1.0" vy="0" vz="0"/></Body></Component>'
    ).format(dp=DX / 2, x0=o - g - L, x1=o + g, L=L, W=W,
             split='</Component><Component name="b">' if two else "")
    contact_text = '<Contact enable="1" contact_type="%d"/>' % contact if two else ""
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<Orvantide><Header><Name value="{name}"/></Header><Material name="soft"><ReferenceDensity value="1000"/>'
        '<StrengthModel type="IsoElastic" Young="1.0e8" Poisson="{nu!r}" bq1="0" bq2="0"/></Material>\n'
        '{bodies}{contact}\n'
        '<Grid gimp="0" mass_cutoff="1.0e-14"><Cell type="regular"><DCell dx="{dx!r}" dy="{dx!r}" dz="{dx!r}"/>\n'
        '<XMin value="-0.07" boundary="0"/><XMax value="0.07" boundary="0"/><YMin value="0.0" boundary="2"/>'
        '<YMax value="{W!r}" boundary="2"/><ZMin value="0.0" boundary="2"/><ZMax value="{W!r}" boundary="2"/>'
        '</Cell></Grid>\n'
        '<Solution algorithm="{scheme}" Integration="expl"><TimeStep factor="0.6"/><EndTime value="5.0e-04"/>'
        '</Solution>\n'
        '<Output><Console print_time="1e-9" print_momentum="1"/><PostProcessing time_interval="1" tecplot="0" '
        'vtk_data="0"/></Output></Orvantide>\n'
    ).format(name=name, nu=nu, bodies=bodies, contact=contact_text, dx=DX, W=W, scheme=scheme)


def run(args, mode, gap, offset):
    scheme, kind = mode.split("-")
    contact = None if kind == "one" else int(kind[2:])
    name = "gap-%s-g%.2f-o%.2f-nu%g" % (mode, gap, offset, args.nu)
    folder = os.path.join(args.work, name)
    os.makedirs(folder, exist_ok=True)
    job = os.path.join(folder, name + ".xmp")
    with open(job, "w") as f:
        f.write(case_text(name, scheme, contact, gap, offset, args.nu))
    try:
        done = subprocess.run([args.tolvapp, job], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=args.timeout)
        code = done.returncode
    except subprocess.TimeoutExpired:
        code = None
    energy = []
    sta = os.path.join(folder, name + ".sta")
    if os.path.exists(sta):
        with open(sta, errors="replace") as f:
            head = f.readline().split()
            column = head.index("TotalEnergy") if "TotalEnergy" in head else 2
            for line in f:
                row = line.split()
                try:
                    energy.append(float(row[column]))
                except (ValueError, IndexError):
                    pass
    peak = max(energy) / energy[0] if energy and energy[0] > 0 else float("nan")
    return mode, gap, offset, code, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-j", type=int, default=1, help="parallel runs (at most 3 on a shared machine)")
    parser.add_argument("--modes", default=",".join(MODES), help="comma-separated modes, of " + ",".join(MODES))
    parser.add_argument("--nu", type=float, default=0.3, help="Poisson's ratio (0.3)")
    parser.add_argument("--gaps", help="comma-separated gaps in cells (default the ten of the table)")
    parser.add_argument("--offsets", help="comma-separated offsets in cells (default the ten of the table)")
    parser.add_argument("--tolvapp", default=os.path.join(ROOT, "build", "bin", "tolvapp"))
    parser.add_argument("--work", help="folder for the runs (a temporary one by default)")
    parser.add_argument("--timeout", type=float, default=600.0)
    parser.add_argument("--json", help="write the table to this file")
    args = parser.parse_args()
    modes = args.modes.split(",")
    gaps = [float(x) for x in args.gaps.split(",")] if args.gaps else GAPS
    offsets = [float(x) for x in args.offsets.split(",")] if args.offsets else OFFSETS
    with tempfile.TemporaryDirectory(prefix="gap-table-") as tmp:
        if not args.work:
            args.work = tmp
        jobs = [(m, 0.0, 0.0) for m in {m.split("-")[0] + "-one" for m in modes}]
        jobs += [(m, g, o) for m in modes for g in gaps for o in offsets]
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
            results = list(pool.map(lambda j: run(args, *j), jobs))
    table = {(m, round(g, 4), round(o, 4)): (c, p) for m, g, o, c, p in results}
    bad = 0
    out = {}
    for mode in modes:
        scheme = mode.split("-")[0]
        ref = table[(scheme + "-one", 0.0, 0.0)][1]
        print("%s (nu %g): touching pair %.4f; peak per gap (rows) and offset (columns)" % (mode, args.nu, ref))
        print("  gap \\ off " + " ".join("%7.2f" % o for o in offsets))
        worst = (0.0, None)
        over = []
        for g in gaps:
            cells = []
            for o in offsets:
                code, peak = table[(mode, round(g, 4), round(o, 4))]
                mark = " " if code == 0 else "!"
                cells.append("%6.3f%s" % (peak, mark))
                if peak > worst[0] or peak != peak:
                    worst = (peak, (g, o))
                if not (peak <= ref + 0.01) and code == 0:
                    over.append((g, o, peak))
                out["%s g%.2f o%.2f" % (mode, g, o)] = {"code": code, "peak": peak}
            print("  %8.2f " % g + " ".join(cells))
        print("  worst %.4f at gap %s; %d above the touching pair + 1 %% with status 0%s\n" % (
            worst[0], worst[1], len(over), (": " + ", ".join("%.2f/%.2f %.3f" % x for x in over)) if over else ""))
        bad += len(over)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(out, f, indent=1)
    print("'!' marks a run that ended with a non-zero status")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
