#!/usr/bin/env python3
"""USF against MUSL on the explicit particle step: a table of runs of the
console solver, one row a case: exit status, the total energy's peak over
its start (and the step), its lowest and its end over the start, and what
the run said (warnings, errors; numbers shown as #).

Three sets of cases, each under every scheme and step factor given:

  halves    two 4 x 8 x 8 mm elastic steel halves in one component, pressed
            together at +-10 m/s along x so they ring (1 mm cells, two
            points a cell edge), with their faces on the node planes or a
            quarter of a cell off them, Poisson 0 or 0.3, GIMP or not, run
            to 20 us or 100 us;
  block     a 4 mm elastic steel cube (1 mm cells, two points a cell edge,
            Poisson 0.29) striking the grid's fixed low z face (a node
            plane) at 100 m/s or 1 km/s, run until it has moved 3 mm;
  examples  each example that runs the explicit, coupled, adaptive or
            hybrid particle step (examples/*.xmp whose Solution is explicit
            and not the finite element or gas solver), copied with the
            scheme and the step factor changed (the coupled solver updates
            stresses as USF does whatever the scheme says).

    python3 scripts/try-usf-musl.py --tolvapp build/bin/tolvapp -j 3
        [--set halves,block,examples] [--scheme USF,MUSL]
        [--factor 0.3,0.6,none,0.9] [--speed 100,1000] [--rows]
        [--json FILE] [--keep DIR]

A factor "none" leaves the step to the solver (0.6 for these solvers). A
summary gives per set, scheme and factor the count of runs, of runs stopped
(status not 0) and warned, the highest peak and the lowest energy.
"""

import argparse
import concurrent.futures
import glob
import itertools
import os
import re
import tempfile

import tryjob

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def num(x):
    return repr(float(x))


def steel(nu):
    return ('<Material name="m"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" '
            'Poisson="%s"/></Material>' % nu)


def job(material, bodies, grid, scheme, factor, end, print_time):
    step = "" if factor == "none" else '<TimeStep factor="%s"/>' % factor
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<Orvantide><Header><Name value="c"/></Header>%s%s%s'
            '<Solution algorithm="%s" Integration="expl">%s<EndTime value="%s"/></Solution><Output><Console '
            'print_time="%s"/><PostProcessing time_interval="1" tecplot="0" vtk_data="0" h5part="0"/></Output>'
            '</Orvantide>\n' % (material, bodies, grid, scheme, step, num(end), num(print_time)))


def grid(gimp, lo, hi, faces):
    axes = "".join('<%sMin value="%s" boundary="%d"/><%sMax value="%s" boundary="0"/>' %
                   (a, num(lo[i]), faces[i], a, num(hi[i])) for i, a in enumerate("XYZ"))
    return ('<Grid gimp="%d" mass_cutoff="1e-12"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>%s'
            '</Cell></Grid>' % (gimp, axes))


def block_body(name, x0, y0, z0, lx, ly, lz, v):
    return ('<Body name="%s" type="Block" material="m"><Geometry dp="0.0005" x0="%s" y0="%s" z0="%s" lx="%s" ly="%s" '
            'lz="%s"/><InitialVelocity vx="%s" vy="%s" vz="%s"/></Body>' %
            (name, num(x0), num(y0), num(z0), num(lx), num(ly), num(lz), num(v[0]), num(v[1]), num(v[2])))


def halves_text(plane, nu, gimp, end_us, scheme, factor):
    """Half a (3-7 mm) moving +x at 10 m/s meets half b (7-11 mm) moving -x
    at 10 m/s across x = 7 mm: a node plane, or a quarter of a cell off it
    with every face of both halves shifted alike."""
    s = 0.0 if plane == "on" else 0.00025
    bodies = ('<Component name="c">%s%s</Component>' %
              (block_body("a", 0.003 + s, s, s, 0.004, 0.008, 0.008, (10, 0, 0)),
               block_body("b", 0.007 + s, s, s, 0.004, 0.008, 0.008, (-10, 0, 0))))
    g = grid(int(gimp), (0.0, -0.002, -0.002), (0.014, 0.010, 0.010), (0, 0, 0))
    return job(steel(nu), bodies, g, scheme, factor, float(end_us) * 1.0e-6, 0)


def block_text(speed, scheme, factor):
    """The cube's low face starts on the fixed face z = 0."""
    v = float(speed)
    bodies = '<Component name="p">%s</Component>' % block_body("b", 0.001, 0.001, 0.0, 0.004, 0.004, 0.004, (0, 0, -v))
    g = grid(0, (-0.002, -0.002, 0.0), (0.008, 0.008, 0.010), (0, 0, 1))
    return job(steel("0.29"), bodies, g, scheme, factor, min(3.0e-3 / v, 30.0e-6), 0)


def example_text(path, scheme, factor):
    """The example with its scheme and step factor set."""
    with open(path) as f:
        text = f.read()
    m = re.search(r"<Solution\b[^>]*>", text)
    head = m.group(0)
    if "algorithm=" in head:
        new = re.sub(r'algorithm="[^"]*"', 'algorithm="%s"' % scheme, head)
    else:
        new = head.replace("<Solution", '<Solution algorithm="%s"' % scheme, 1)
    text = text[:m.start()] + new + text[m.end():]
    text = re.sub(r"\s*<TimeStep\b[^>]*/>", "", text)
    if factor != "none":
        text = text.replace(new, new + '<TimeStep factor="%s"/>' % factor, 1)
    return text


def particle_examples():
    """Examples run by a particle step: explicit integration, no gas solver,
    and particle bodies (the coupled example's hexahedra turn into particles)."""
    found = []
    for path in sorted(glob.glob(os.path.join(HERE, "examples", "**", "*.xmp"), recursive=True)):
        with open(path) as f:
            text = f.read()
        head = re.search(r"<Solution\b[^>]*>", text)
        if head is None or "RequestFDM" in head.group(0) or 'Integration="implicit"' in head.group(0):
            continue
        coupled = "CoupleFEM_MPM=\"1\"" in text
        if "algorithm=" not in head.group(0) and not coupled:
            continue  # the finite element solver
        found.append(path)
    return found


def read_energy(sta):
    energy = []
    try:
        with open(sta) as f:
            for line in f:
                cols = line.split()
                if len(cols) > 2 and re.match(r"^\d+$", cols[0]):
                    energy.append((int(cols[0]), float(cols[2])))
    except (OSError, ValueError):
        pass
    return energy


def run_case(program, work, case, timeout):
    name, text, base = case["name"], case["text"], case["base"]
    folder = os.path.join(work, name)
    status, out = tryjob.run_text(program, folder, base, text, timeout)
    energy = read_energy(os.path.join(folder, base + ".sta"))
    said = tryjob.said(out)
    peak = low = end = float("nan")
    at = last = -1
    if energy and energy[0][1] > 0.0:
        e0 = energy[0][1]
        at, top = max(energy, key=lambda r: r[1])
        peak, low, end = top / e0, min(r[1] for r in energy) / e0, energy[-1][1] / e0
        last = energy[-1][0]
    return dict(case, status=status, peak=peak, at=at, low=low, end=end, last=last, said=said,
                warned=any("Warning" in s for s in said), text=None)


def cases(args):
    out = []
    schemes, factors = args.scheme.split(","), args.factor.split(",")
    sets = args.set.split(",")
    if "halves" in sets:
        for plane, nu, gimp, end_us, scheme, factor in itertools.product(
                ("on", "off"), ("0", "0.3"), ("0", "1"), ("20", "100"), schemes, factors):
            name = "halves-%s-nu%s-gimp%s-%sus-%s-f%s" % (plane, nu, gimp, end_us, scheme, factor)
            out.append({"set": "halves", "scheme": scheme, "factor": factor, "name": name, "base": "c",
                        "text": halves_text(plane, nu, gimp, end_us, scheme, factor)})
    if "block" in sets:
        for speed, scheme, factor in itertools.product(args.speed.split(","), schemes, factors):
            name = "block-v%s-%s-f%s" % (speed, scheme, factor)
            out.append({"set": "block", "scheme": scheme, "factor": factor, "name": name, "base": "c",
                        "text": block_text(speed, scheme, factor)})
    if "examples" in sets:
        for path, scheme, factor in itertools.product(particle_examples(), schemes, factors):
            base = os.path.splitext(os.path.basename(path))[0]
            name = "example-%s-%s-f%s" % (base, scheme, factor)
            out.append({"set": "examples", "scheme": scheme, "factor": factor, "name": name, "base": base,
                        "text": example_text(path, scheme, factor)})
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tolvapp", default="build/bin/tolvapp")
    ap.add_argument("-j", type=int, default=3)
    ap.add_argument("--set", default="halves,block,examples")
    ap.add_argument("--scheme", default="USF,MUSL")
    ap.add_argument("--factor", default="0.3,0.6,none,0.9")
    ap.add_argument("--speed", default="100,1000", help="the block's speed, m/s")
    ap.add_argument("--filter", help="run only the cases whose name matches this regex")
    ap.add_argument("--timeout", type=float, default=1200)
    ap.add_argument("--json")
    ap.add_argument("--keep")
    ap.add_argument("--rows", action="store_true", help="print every row")
    args = ap.parse_args()
    program = os.path.abspath(args.tolvapp)
    if not os.access(program, os.X_OK):
        ap.error("no solver program at %s (build the target tolvapp_console)" % program)
    todo = [c for c in cases(args) if not args.filter or re.search(args.filter, c["name"])]
    if not todo:
        ap.error("no case matches the sets and the filter given")
    work = args.keep or tempfile.mkdtemp(prefix="usf-musl-")
    os.makedirs(work, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        rows = list(pool.map(lambda c: run_case(program, work, c, args.timeout), todo))
    if args.rows:
        for r in rows:
            print("%-44s %7s %7.3f %5d %7.3f %7.3f %6d  %s" % (r["name"], r["status"], r["peak"], r["at"], r["low"],
                                                            r["end"], r["last"], " | ".join(r["said"])))
    print("%-9s %-5s %-6s %5s %7s %6s %7s %7s" % ("set", "scheme", "factor", "runs", "stopped", "warned", "peak",
                                                  "lowest"))
    groups = sorted({(r["set"], r["scheme"], r["factor"]) for r in rows})
    for g in groups:
        sub = [r for r in rows if (r["set"], r["scheme"], r["factor"]) == g]
        peaks = [r["peak"] for r in sub if r["peak"] == r["peak"]]
        lows = [r["low"] for r in sub if r["low"] == r["low"]]
        print("%-9s %-5s %-6s %5d %7d %6d %7.3f %7.3f" % (g + (len(sub), sum(r["status"] != 0 for r in sub),
                                                            sum(r["warned"] for r in sub),
                                                            max(peaks) if peaks else float("nan"),
                                                            min(lows) if lows else float("nan"))))
    tryjob.finish(rows, args.json, args.keep, work)


if __name__ == "__main__":
    main()
