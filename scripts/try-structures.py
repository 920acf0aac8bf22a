#!/usr/bin/env python3
"""Structures meeting particle bodies in the hybrid solver: a table of small
impacts run by the console solver, one row a case.

A 2 mm elastic steel block (points 0.25 mm apart, cells 0.5 mm) strikes a
structure lying in an x-y plane at rest: a membrane strip (4 x 2 mm, 0.1 mm
thick), a net of bars (9 x 9 lines a cell apart over 4 x 4 mm) or a single
bar line (4 mm along x under the block's middle). The structure lies on the
node plane z = 0, a quarter or half a cell above it; the block starts 1.5
cells from it, above it moving down or below it moving up. With "two" blocks
a second one lies at rest half a cell beyond the structure, so that the
striker presses the structure onto it. The bodies are in their own
components with grid contact (ContactType 0, 1 or 2) or all in one
component ("one"), under MUSL or USF, at 40, 400 or 1000 m/s. A run lasts
until the striker has moved 1.5 cells and then 1.5 times its length. No face
of the grid acts, nothing external acts.

Each case also runs as "far" (unless --no-control): the strip lies out of
the striker's way, behind it, so that the row holds the blocks' own figures
in the hybrid solver (two blocks meeting gain on their own).

Shells are not in the table: the hybrid solver refuses them ("The hybrid
solver takes particle, bar and membrane bodies only").

Per row:
  st      exit status
  Emin    lowest TotalEnergy of the step listing over its first value
  Emax    highest
  dPz     change of the total momentum along the strike from the first to
          the last output, over m v0 (m the striker's mass, v0 its speed),
          read in double precision from the particle and node values of the
          first and last .vtu files (mass x velocity); the step listing's
          five digits cannot show 1e-6 of it
  dPxy    the same across the strike (length of the x-y change)
  vs      the striker's mean velocity along its strike at the end, over v0
  str     the structure's largest mean velocity along the strike over the
          run, over v0
  Ectl    Emax of the same blocks with the strip far out of their way
  thr     the share of the structure's nodes under the striker (within its
          x-y extent at the end) that end more than half a cell behind its
          leading face: gone into or through it
  verdict ok, or any of: "mom" (the momentum changed by more than 1e-6 of
          m v0), "E>1.05" ("E=blocks" where Ectl is as high, within 0.01:
          two blocks meeting gain on their own), "E lost" (the energy falls
          more than 0.05 below the lowest of those blocks), "through" (thr
          above 0.5),
          "stop" (status not 0 or the run short of its end), "out" (mass
          left the grid, or a point or node ends within a cell of a face:
          the face acts, and the momentum is not judged)
  said    what the run said (warnings and errors, numbers as #)

    python3 scripts/try-structures.py --tolvapp build/bin/tolvapp -j 3
        [--structure membrane,barnet,barline] [--place 0,0.25,0.5]
        [--side above,below] [--blocks one,two] [--contact 0,1,2,one]
        [--scheme MUSL,USF] [--speed 40,400,1000] [--rows] [--json FILE]
        [--keep DIR] [--markdown FILE]

Every list option takes comma-separated values; the table is their product.
The summary counts per value of each option the bad rows of each kind; every
bad row is listed.
"""

import argparse
import concurrent.futures
import itertools
import math
import os
import re
import struct
import tempfile

import tryjob

CELL = 0.0005
DP = 0.00025
BLOCK = 0.002
GAP = 0.00075  # striker to structure
REST_GAP = 0.00025  # structure to the block at rest
# The grid's box: room for a structure flung a few times faster than the
# striker; one whose nodes reach a face (free faces) loses momentum there.
BOX = ((-0.008, 0.010), (-0.008, 0.010), (-0.016, 0.016))
STEEL = ('<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" '
         'Poisson="0.3"/></Material>')
SHEET = ('<Material name="sheet"><ReferenceDensity value="1140"/><StrengthModel type="Elastic_2D" Young="3.0e9" '
         'Poisson="0.3"/></Material>')
CORD = ('<Material name="cord"><ReferenceDensity value="1140"/><StrengthModel type="Elastic_1D" Young="3.0e9" '
        'Poisson="0"/></Material>')


def num(x):
    return repr(float(x))


def structure(kind, z):
    if kind in ("membrane", "far"):
        return ('<Body name="structure" type="RectangluarForMembrane" material="sheet"><Geometry x0="-0.001" y0="0.0" '
                'z0="%s" length_direction="0" length="0.004" length_dp="0.00025" width_direction="1" width="0.002" '
                'width_dp="0.00025" thickness="0.0001"/></Body>' % num(z)), SHEET
    if kind == "barnet":
        return ('<Body name="structure" type="NettyForBar" material="cord"><Geometry x0="-0.001" y0="-0.001" z0="%s" '
                'nb_lines_x="9" nb_lines_y="9" nb_layers_z="1" internal_x="0.0005" internal_y="0.0005" '
                'element_size_x="0.00025" element_size_y="0.00025" sectional_area="1.0e-8"/></Body>' % num(z)), CORD
    return ('<Body name="structure" type="LineForBar" material="cord"><Geometry nb_lines="1" extend_direction="0" '
            'expand_direction="1" length="0.004" element_size="0.00025" sectional_area="1.0e-8" x0="-0.001" '
            'y0="0.001" z0="%s"/></Body>' % num(z)), CORD


def block(name, z0, vz):
    return ('<Body name="%s" type="Block" material="steel"><Geometry dp="%s" x0="0" y0="0" z0="%s" lx="%s" ly="%s" '
            'lz="%s"/><InitialVelocity vx="0" vy="0" vz="%s"/></Body>' %
            (name, num(DP), num(z0), num(BLOCK), num(BLOCK), num(BLOCK), num(vz)))


def case_text(c):
    kind, place, side, blocks, contact, scheme, speed = c
    zs = float(place) * CELL
    v = float(speed)
    sign = -1.0 if side == "above" else 1.0  # the striker's direction along z
    if side == "above":
        striker = block("striker", zs + GAP, -v)
        rest = block("rest", zs - REST_GAP - BLOCK, 0.0)
    else:
        striker = block("striker", zs - GAP - BLOCK, v)
        rest = block("rest", zs + REST_GAP, 0.0)
    # "far": the membrane strip out of the striker's way, behind it: the
    # blocks' own figures in the hybrid solver.
    body, mat = structure(kind, zs - sign * (GAP + BLOCK + 0.0015) if kind == "far" else zs)
    bodies = [body, striker] + ([rest] if blocks == "two" else [])
    if contact == "one":
        comps = '<Component name="all">%s</Component>' % "".join(bodies)
        contact_text = ""
    else:
        comps = "".join('<Component name="c%d">%s</Component>' % (i, b) for i, b in enumerate(bodies))
        contact_text = '<Contact enable="1" ContactType="%s"/>' % contact
    end = (GAP + 1.5 * BLOCK) / v
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<Orvantide><Header><Name value="c"/></Header>%s%s%s%s'
            '<Grid gimp="0" mass_cutoff="1e-14"><Cell type="regular"><DCell dx="%s" dy="%s" dz="%s"/>'
            '<XMin value="%s" boundary="0"/><XMax value="%s" boundary="0"/><YMin value="%s" '
            'boundary="0"/><YMax value="%s" boundary="0"/><ZMin value="%s" boundary="0"/><ZMax value="%s" '
            'boundary="0"/></Cell></Grid><Solution algorithm="%s" Integration="expl"><EndTime value="%s"/>'
            '</Solution><Output><Console print_time="%s" print_momentum="1"/><PostProcessing time_interval="%s" '
            'tecplot="0" vtk_data="1" h5part="0" var="velocity_2|Mass"/></Output></Orvantide>\n' %
            ((STEEL, mat, comps, contact_text, num(CELL), num(CELL), num(CELL)) +
             tuple(num(BOX[a][i]) for a in range(3) for i in range(2)) + (scheme, num(end), num(end / 200.0), num(end))))


def vtu_momentum(path):
    """Sum of Mass x velocity over the points of a .vtu file (raw appended
    Float64 arrays, UInt32 headers), their mass, box and coordinates."""
    with open(path, "rb") as f:
        data = f.read()
    start = data.index(b'<AppendedData encoding="raw">')
    head = data[:start].decode("latin-1")
    base = data.index(b"_", start) + 1
    n = int(re.search(r'NumberOfPoints="(\d+)"', head).group(1))
    point = head[head.index("<PointData"):head.index("</PointData>")]
    arrays = {}
    for m in re.finditer(r'<DataArray type="Float64" Name="(\w+)"[^>]*offset="(\d+)"', point):
        off = base + int(m.group(2))
        size = struct.unpack_from("<I", data, off)[0]
        arrays[m.group(1)] = struct.unpack_from("<%dd" % (size // 8), data, off + 4)
    vel, mass = arrays["velocity"], arrays["Mass"]
    p = [0.0, 0.0, 0.0]
    for i in range(n):
        for a in range(3):
            p[a] += mass[i] * vel[3 * i + a]
    m = re.search(r'Name="Points"[^>]*offset="(\d+)"', head)
    off = base + int(m.group(1))
    pts = struct.unpack_from("<%df" % (3 * n), data, off + 4)
    box = [(min(pts[a::3]), max(pts[a::3])) for a in range(3)]
    return p, sum(mass), box, pts


def through_share(pts, blocks, side):
    """The share of the structure's nodes under the striker's face (within
    its x-y extent) that lie behind that face by more than half a cell: gone
    into or through the block. Points come body by body: the structure's
    nodes, the striker's points, the block at rest's."""
    per = round(BLOCK / DP) ** 3
    n = len(pts) // 3
    ns = n - per * (2 if blocks == "two" else 1)
    sx, sy, sz = pts[3 * ns:3 * (ns + per):3], pts[3 * ns + 1:3 * (ns + per):3], pts[3 * ns + 2:3 * (ns + per):3]
    x0, x1, y0, y1 = min(sx), max(sx), min(sy), max(sy)
    sign = -1.0 if side == "above" else 1.0
    front = sign * (min(sz) if side == "above" else max(sz))
    under = [sign * pts[3 * i + 2] for i in range(ns)
             if x0 <= pts[3 * i] <= x1 and y0 <= pts[3 * i + 1] <= y1]
    if not under:
        return float("nan")
    return sum(z < front - CELL / 2 for z in under) / len(under)


def read_sta(path):
    rows, names = [], None
    with open(path) as f:
        for line in f:
            cols = line.split()
            if not cols:
                continue
            if cols[0] == "Step":
                names = cols
            elif re.match(r"^\d+$", cols[0]) and names:
                rows.append(dict(zip(names, (float(x) for x in cols))))
    return rows


def run_case(program, work, c, timeout):
    kind, place, side, blocks, contact, scheme, speed = c
    name = "-".join(str(x) for x in c)
    folder = os.path.join(work, name)
    status, out = tryjob.run_text(program, folder, "c", case_text(c), timeout)
    said = tryjob.said(out)
    row = {"case": name, "params": list(c), "status": status, "said": said, "emin": float("nan"),
           "emax": float("nan"), "dpz": float("nan"), "dpxy": float("nan"), "vs": float("nan"),
           "str": float("nan"), "thr": float("nan"), "short": True}
    v0 = float(speed)
    sign = -1.0 if side == "above" else 1.0
    sta = []
    try:
        sta = read_sta(os.path.join(folder, "c.sta"))
    except OSError:
        pass
    end = (GAP + 1.5 * BLOCK) / v0
    if sta:
        e0 = sta[0]["TotalEnergy"]
        row["emin"] = min(r["TotalEnergy"] for r in sta) / e0
        row["emax"] = max(r["TotalEnergy"] for r in sta) / e0
        row["short"] = sta[-1]["Time"] < end * (1 - 1e-3)
        # Body 1 is the structure, body 2 the striker.
        row["vs"] = sign * sta[-1]["Body2VelZ"] / v0
        row["str"] = max(sign * r["Body1VelZ"] for r in sta) / v0
        row["out"] = sta[-1]["TotalMass"] != sta[0]["TotalMass"]
    vtu = os.path.join(folder, "c_vtu")
    files = []
    if os.path.isdir(vtu):
        files = sorted((int(m.group(1)), f) for f in os.listdir(vtu) for m in [re.match(r"c_(\d+)\.vtu$", f)] if m)
    if len(files) >= 2:
        try:
            p0, _, _, _ = vtu_momentum(os.path.join(vtu, files[0][1]))
            p1, _, box, pts = vtu_momentum(os.path.join(vtu, files[-1][1]))
            if kind != "far":
                row["thr"] = through_share(pts, blocks, side)
            row["edge"] = any(box[a][0] < BOX[a][0] + CELL or box[a][1] > BOX[a][1] - CELL for a in range(3))
            mv = BLOCK ** 3 * 7850.0 * v0
            row["dpz"] = (p1[2] - p0[2]) / mv
            row["dpxy"] = math.hypot(p1[0] - p0[0], p1[1] - p0[1]) / mv
        except (ValueError, KeyError, struct.error, AttributeError):
            pass
    bad = []
    if status != 0 or row["short"]:
        bad.append("stop")
    # A node that reaches a face meets the grid's edge: its momentum change
    # is the face's.
    if row.get("out") or row.get("edge"):
        bad.append("out")
    elif not (abs(row["dpz"]) <= 1e-6 and row["dpxy"] <= 1e-6):
        bad.append("mom")
    if not row["emax"] <= 1.05:
        bad.append("E>1.05")
    if kind != "far" and row["thr"] > 0.5:
        bad.append("through")
    row["bad"] = bad
    return row


def fmt(r):
    return "%-38s %4s %6.3f %6.3f %6.3f %9.1e %9.1e %6.3f %6.3f %5.2f  %-17s %s" % (
        r["case"], r["status"], r["emin"], r["emax"], r["ectl"], r["dpz"], r["dpxy"], r["vs"], r["str"], r["thr"],
        ",".join(r["bad"]) or "ok", " | ".join(r["said"]))


HEAD = "%-38s %4s %6s %6s %6s %9s %9s %6s %6s %5s  %-17s %s" % (
    "case", "st", "Emin", "Emax", "Ectl", "dPz", "dPxy", "vs", "str", "thr", "verdict", "said")
KINDS = ("mom", "E>1.05", "E=blocks", "E lost", "through", "stop", "out")


def write_markdown(path, rows, options, lists):
    """The summary and every bad row; rows that differ only in the contact
    type and hold the same figures show once, as "ct0,1,2"."""
    def figures(r):
        return (r["status"], "%.3f" % r["emin"], "%.3f" % r["emax"], "%.1e" % r["dpz"], "%.2f" % r["str"],
                "%.2f" % r["thr"], tuple(r["bad"]))
    groups = {}
    for r in rows:
        if not r["bad"]:
            continue
        p = list(r["params"])
        key = tuple(p[:4] + p[5:]) + (p[4] == "one",) + figures(r)
        groups.setdefault(key, []).append(r)
    with open(path, "w") as f:
        f.write("| option | value | runs | mom | E>1.05 | E=blocks | E lost | through | stop | out | worst E |\n")
        f.write("|---|---|---|---|---|---|---|---|---|---|---|\n")
        for i, o in enumerate(options):
            if len(lists[i]) < 2:
                continue
            for v in lists[i]:
                sub = [r for r in rows if r["params"][i] == v]
                es = [r["emax"] for r in sub if r["emax"] == r["emax"]]
                f.write("| %s | %s | %d | %s | %.3f |\n" % (o, v, len(sub), " | ".join(
                    str(sum(k in r["bad"] for r in sub)) for k in KINDS), max(es) if es else float("nan")))
        f.write("\n%d runs, %d ok; %s.\n\n" % (len(rows), sum(not r["bad"] for r in rows), ", ".join(
            "%d %s" % (sum(k in r["bad"] for r in rows), k) for k in KINDS)))
        f.write("| case | st | Emin | Emax | Ectl | dPz | vs | str | thr | verdict |\n")
        f.write("|---|---|---|---|---|---|---|---|---|---|\n")
        for key, members in groups.items():
            r = members[0]
            name = r["case"]
            if len(members) > 1:
                p = list(r["params"])
                p[4] = "ct" + ",".join(m["params"][4] for m in members)
                name = "-".join(p)
            f.write("| %s | %s | %.3f | %.3f | %.3f | %.1e | %.3f | %.2f | %.2f | %s |\n" % (
                name, r["status"], r["emin"], r["emax"], r["ectl"], r["dpz"], r["vs"], r["str"], r["thr"],
                ", ".join(r["bad"])))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tolvapp", default="build/bin/tolvapp")
    ap.add_argument("-j", type=int, default=3)
    ap.add_argument("--structure", default="membrane,barnet,barline")
    ap.add_argument("--place", default="0,0.25,0.5", help="the structure's height over the node plane, in cells")
    ap.add_argument("--side", default="above,below")
    ap.add_argument("--blocks", default="one,two")
    ap.add_argument("--contact", default="0,1,2,one")
    ap.add_argument("--scheme", default="MUSL,USF")
    ap.add_argument("--speed", default="40,400,1000", help="m/s")
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--no-control", dest="control", action="store_false",
                    help="run no far-strip control (every peak above 1.05 counts)")
    ap.add_argument("--json")
    ap.add_argument("--keep")
    ap.add_argument("--markdown", help="write the summary and the bad rows (contact types of equal figures as one)")
    ap.add_argument("--rows", action="store_true", help="print every row")
    args = ap.parse_args()
    program = os.path.abspath(args.tolvapp)
    options = ["structure", "place", "side", "blocks", "contact", "scheme", "speed"]
    lists = [getattr(args, o).split(",") for o in options]
    cases = list(itertools.product(*lists))
    work = args.keep or tempfile.mkdtemp(prefix="try-structures-")
    os.makedirs(work, exist_ok=True)
    if args.control and "far" not in lists[0]:
        cases += [("far",) + c[1:] for c in itertools.product(["far"], *lists[1:])]
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        rows = list(pool.map(lambda c: run_case(program, work, c, args.timeout), cases))
    # A structure's energy peak counts against the same blocks with the
    # strip far out of their way (two blocks meeting gain on their own).
    control = {tuple(r["params"][1:]): (r["emin"], r["emax"]) for r in rows if r["params"][0] == "far"}
    for r in rows:
        low, own = control.get(tuple(r["params"][1:]), (float("nan"), float("nan")))
        r["ectl"] = own
        if r["params"][0] == "far":
            continue
        if "E>1.05" in r["bad"] and r["emax"] <= own + 0.01:
            r["bad"][r["bad"].index("E>1.05")] = "E=blocks"
        if r["emin"] < low - 0.05:
            r["bad"].append("E lost")
    if args.control and "far" not in lists[0]:
        rows = [r for r in rows if r["params"][0] != "far"]
    print(HEAD)
    for r in rows:
        if args.rows or r["bad"]:
            print(fmt(r))
    print()
    print("%-10s %-9s %5s %5s %7s %8s %6s %8s %5s %5s %9s %9s" % (
        "option", "value", "runs", "mom", "E>1.05", "E=blocks", "E lost", "through", "stop", "out", "worst dP",
        "worst E"))
    for i, o in enumerate(options):
        if len(lists[i]) < 2:
            continue
        for v in lists[i]:
            sub = [r for r in rows if r["params"][i] == v]
            dps = [max(abs(r["dpz"]), r["dpxy"]) for r in sub if r["dpz"] == r["dpz"]]
            es = [r["emax"] for r in sub if r["emax"] == r["emax"]]
            print("%-10s %-9s %5d %5d %7d %8d %6d %8d %5d %5d %9.1e %9.3f" % (
                (o, v, len(sub)) + tuple(sum(k in r["bad"] for r in sub) for k in KINDS) +
                (max(dps) if dps else float("nan"), max(es) if es else float("nan"))))
    print("all: %d runs, %d ok; %s" % (len(rows), sum(not r["bad"] for r in rows),
                                      ", ".join("%d %s" % (sum(k in r["bad"] for r in rows), k) for k in KINDS)))
    if args.markdown:
        write_markdown(args.markdown, rows, options, lists)
    tryjob.finish(rows, args.json, args.keep, work)


if __name__ == "__main__":
    main()
