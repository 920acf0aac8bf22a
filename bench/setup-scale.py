#!/usr/bin/env python3
"""Set-up, memory and step costs of a small body in a growing grid.

For each solver kind, a 1,000-particle elastic body (or its finite-element
or structural counterpart) moves freely at 100 m/s through the middle of a
grid of N^3 cells (1 mm cells; the adaptive grid's root cells are 2 mm, so
(N/2)^3 roots), with a fixed time step and no result files.
Each model runs three times over (two of them as often as REPEATS says, the
least CPU time counting): with 1 step, with STEPS/4 and with STEPS steps.
From the children's resource use (getrusage) the script prints per kind and
grid:

  peak MiB      the peak resident memory of the 1-step run
  set-up s      CPU of the 1-step run (start, set-up, one step, teardown)
  step ms       CPU per step over the last three quarters of the long run
  first/steady  CPU per step over the first quarter over the steady one

and, per kind, the ratios of the largest grid to the smallest: peak memory
over (memory at the smallest grid plus 8 bytes a node of the largest),
set-up CPU, and step CPU.

  python3 bench/setup-scale.py [--build build] [--grids 10,100,200]
                               [--kinds musl,usl,...] [--steps 800]
                               [--repeats 3] [--keep]

Mind the machine: a 200^3 grid of today's static records takes gigabytes;
run the largest grid alone.
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile

CELL = 0.001
DT = 2.0e-8

MATERIAL = """  <Material name="steel">
    <ReferenceDensity value="7850"/>
    <StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/>
  </Material>
"""


def block(name, component, kind, x0, y0, z0, lx, ly, lz, dp, vx=100.0):
    return (f'  <Component name="{component}">\n'
            f'    <Body name="{name}" type="{kind}" material="steel">\n'
            f'      <Geometry dp="{dp}" x0="{x0}" y0="{y0}" z0="{z0}" lx="{lx}" ly="{ly}" lz="{lz}"/>\n'
            f'      <InitialVelocity vx="{vx}" vy="0" vz="0"/>\n'
            f'    </Body>\n  </Component>\n')


def bar(name, component, x0, y0, z0):
    return (f'  <Component name="{component}">\n'
            f'    <Body name="{name}" type="LineForBar" material="steel">\n'
            f'      <Geometry nb_lines="1" extend_direction="0" expand_direction="1" length="0.005"'
            f' element_size="0.0005" sectional_area="1e-6" x0="{x0}" y0="{y0}" z0="{z0}"/>\n'
            f'      <InitialVelocity vx="100" vy="0" vz="0"/>\n'
            f'    </Body>\n  </Component>\n')


def model(kind, n, steps):
    """The input text of one kind in a grid of n^3 cells, run for steps."""
    span = n * CELL
    # The body's corner: the middle of the grid, on node planes plus a
    # quarter cell (points away from the planes).
    c = round(n // 2 * CELL - 0.003, 6)
    dp = CELL / 2
    bodies = ""
    contact = ""
    solution_attrs = 'algorithm="MUSL" Integration="expl"'
    extra = ""
    cell_type = "regular"
    factor = "0.5"
    if kind in ("musl", "usl", "adaptive", "implicit"):
        bodies = block("block", "body", "Block", c, c, c, 0.005, 0.005, 0.005, dp)
        if kind == "usl":
            solution_attrs = 'algorithm="USL" Integration="expl"'
        if kind == "adaptive":
            cell_type = "adaptive"
            solution_attrs += ' AdaptiveExplicit="1"'
        if kind == "implicit":
            solution_attrs = 'algorithm="MUSL" Integration="implicit"'
            extra = '    <Implicit newton_eps="1e-4" cg_eps="1e-3"/>\n'
            factor = "2"
    elif kind == "contact":
        bodies = (block("front", "front", "Block", c + 0.003, c, c, 0.0025, 0.005, 0.005, dp)
                  + block("back", "back", "Block", c - 0.0005, c, c, 0.0025, 0.005, 0.005, dp))
        contact = '  <Contact enable="1" contact_type="0"/>\n'
    elif kind == "hybrid":
        bodies = (block("block", "body", "Block", c, c, c, 0.005, 0.005, 0.005, dp)
                  + bar("bar", "bar", c, c + 0.00775, c + 0.00275))
    elif kind == "fem":
        bodies = block("block", "body", "BlockForFEM", c, c, c, 0.0045, 0.0045, 0.0045, dp)
        solution_attrs = 'Integration="expl"'
        extra = '    <FEMSetting>\n      <Hourglass HGMethod="2" Qhg="0.1"/>\n    </FEMSetting>\n'
    elif kind == "coupled":
        bodies = (block("block", "body", "Block", c, c, c, 0.005, 0.005, 0.005, dp)
                  + block("plate", "plate", "BlockForFEM", c + 0.008, c, c, 0.0045, 0.0045, 0.0045, dp))
        contact = '  <Contact enable="1" ContactType="1"/>\n'
        solution_attrs = 'Integration="expl"'
        extra = ('    <FEMSetting CoupleFEM_MPM="1">\n      <Hourglass HGMethod="2" Qhg="0.1"/>\n'
                 '    </FEMSetting>\n')
    else:
        raise SystemExit(f"unknown kind {kind}")
    dcell = 2 * CELL if kind == "adaptive" else CELL
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="scale"/></Header>
{MATERIAL}{bodies}  <Grid gimp="0" mass_cutoff="1.0e-12">
    <Cell type="{cell_type}">
      <DCell dx="{dcell}" dy="{dcell}" dz="{dcell}"/>
      <XMin value="0" boundary="0"/> <XMax value="{span}" boundary="0"/>
      <YMin value="0" boundary="0"/> <YMax value="{span}" boundary="0"/>
      <ZMin value="0" boundary="0"/> <ZMax value="{span}" boundary="0"/>
    </Cell>
  </Grid>
{contact}  <Solution {solution_attrs}>
    <TimeStep factor="{factor}" const="1" specified="{DT}"/>
{extra}    <EndTime value="{steps * DT * (1 + 1e-9)}"/>
  </Solution>
  <Output>
    <Console print_time="1.0"/>
  </Output>
</Orvantide>
"""


def run(solver, folder, text):
    """CPU seconds (user + system) and peak resident KiB of one run."""
    path = os.path.join(folder, "scale.xmp")
    with open(path, "w") as f:
        f.write(text)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    pid = os.fork()
    if pid == 0:
        os.chdir(folder)
        fd = os.open(os.path.join(folder, "console.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.execv(solver, [solver, "scale"])
    _, status, usage = os.wait4(pid, 0)
    del before
    if status != 0:
        with open(os.path.join(folder, "console.txt")) as f:
            tail = f.read()[-600:]
        raise SystemExit(f"run failed in {folder}:\n{tail}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def best(solver, folder, text, repeats):
    cpu, rss = None, 0
    for _ in range(repeats):
        t, r = run(solver, folder, text)
        cpu = t if cpu is None else min(cpu, t)
        rss = max(rss, r)
    return cpu, rss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--grids", default="10,100,200")
    ap.add_argument("--kinds", default="musl,usl,contact,hybrid,fem,coupled,adaptive,implicit")
    ap.add_argument("--steps", type=int, default=800,
                    help="steps of the long run (the implicit kind: a twentieth)")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    solver = os.path.abspath(os.path.join(a.build, "bin", "tolvapp"))
    if not os.access(solver, os.X_OK):
        raise SystemExit(f"setup-scale: no solver at {solver} (build the tolvapp_console target)")
    grids = [int(g) for g in a.grids.split(",")]
    kinds = a.kinds.split(",")
    scratch = tempfile.mkdtemp(prefix="setup-scale.")
    print(f"{'kind':9} {'grid':>5} {'peak MiB':>9} {'set-up s':>9} {'step ms':>8} {'first/steady':>12}")
    sys.stdout.flush()
    for kind in kinds:
        rows = []
        steps = max(8, a.steps // 20 if kind == "implicit" else a.steps)
        quarter = steps // 4
        for n in grids:
            folder = os.path.join(scratch, f"{kind}-{n}")
            os.makedirs(folder)
            c1, rss = best(solver, folder, model(kind, n, 1), a.repeats)
            cq, _ = best(solver, folder, model(kind, n, quarter), a.repeats)
            cs, rss_long = best(solver, folder, model(kind, n, steps), 1)
            first = (cq - c1) / max(1, quarter - 1)
            steady = (cs - cq) / (steps - quarter)
            ratio = first / steady if steady > 0 else float("nan")
            rows.append((n, rss / 1024.0, c1, steady, ratio, rss_long / 1024.0))
            print(f"{kind:9} {n:5d} {rss / 1024.0:9.1f} {c1:9.3f} {steady * 1e3:8.3f} {ratio:12.2f}")
            sys.stdout.flush()
        if len(rows) > 1:
            n0, m0, s0, t0 = rows[0][0], rows[0][1], rows[0][2], rows[0][3]
            n1, m1, s1, t1 = rows[-1][0], rows[-1][1], rows[-1][2], rows[-1][3]
            index = 8.0 * (n1 + 1) ** 3 / 2**20
            print(f"{kind:9} {n1}^3 / {n0}^3: memory {m1 / (m0 + index):.2f}x of (small + index {index:.0f} MiB),"
                  f" set-up {s1 / s0:.2f}x, step {t1 / t0:.2f}x")
            sys.stdout.flush()
    if a.keep:
        print(f"scratch: {scratch}")
    else:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
