#!/usr/bin/env python3
"""Every strength model on every element body kind, at rest, flying free and
struck, with the solver's and the checker's verdicts side by side.

Body kinds: hexahedra (the steel bar of examples/fem-bar-wall onto the
finite element solver's rigid wall), shells (the cylinder of
examples/shell-cylinder onto the rigid wall), bars and membranes (onto a held
grid face). States: at rest, flying free at 50 m/s, struck at 50 and 200 m/s,
each with the example's mesh and with it halved. A row gives the solver's
status, whether internal energy appears, the highest and lowest total energy
over the start, and the checker's status; a model the material table does not
allow on the body kind must be refused by both before the first step.

    python3 scripts/element-models.py --tolvapp build/bin/tolvapp --checker build/bin/Scrutel -j 2
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

METAL = 'Young="2e11" Poisson="0.3" Yield0="4e8"'
RHT = ('Young="3.5e10" Poisson="0.2" fc="35e6" ft_fc="0.1" fs_fc="0.18" A="1.6" N="0.61" Q20="0.6805" '
       'BQ="0.0105" TENSRAT="0.7" COMPRAT="0.53" PREFACT="2" B="1.6" M="0.61" alpha="0.032" delta="0.036" '
       'epso="1" CapFlag="1" D1="0.04" D2="1" EFMin="0.01" SHRATD="0.13"')
CONCRETE_EOS = '<EquationOfState type="Gruneisen" C0="3000" S1="1.5" gamma0="0"/>'

# keyword, strength-model attributes, equation of state, density
MODELS = [
    ("IsoElastic", 'Young="2e11" Poisson="0.3"', "", 7800),
    ("CauchyElastic", 'Young="2e11" Poisson="0.3"', "", 7800),
    ("MooneyRivlin", 'Mr_A2="2e5" Mr_B2="5e4" Poisson="0.49"', "", 1100),
    ("Viscoelastic", 'Young="3e9" Poisson="0.35" G0="2e9" Ginf="1e9" beta="100"', "", 1200),
    ("ShellIsoElastic", 'Young="7e10" Poisson="0.33" Kappa="0.8333"', "", 2700),
    ("ElaPlastic", METAL, "", 7800),
    ("IsoHarden", METAL + ' TangMod="1e10"', "", 7800),
    ("ShellIsoHarden", METAL + ' TangMod="1e10" Kappa="0.8"', "", 7800),
    ("JohnsonCook", METAL + ' B="5.1e8" n="0.26" C="0.014" m="1.03" epso="1" melt="1793" SpecHeat="477"', "",
     7800),
    ("SimJohnsonCook", METAL + ' B="5.1e8" n="0.26" C="0.014" epso="1"', "", 7800),
    ("Elastic_1D", 'Young="2e11" Poisson="0.3"', "", 7800),
    ("LinHarElaPlastic_1D", METAL + ' TangMod="1e10"', "", 7800),
    ("SimJohnsonCook_1D", METAL + ' B="5.1e8" n="0.26" C="0.014" epso="1"', "", 7800),
    ("JohnsonCook_1D", METAL + ' B="5.1e8" n="0.26" C="0.014" m="1.03" epso="1" melt="1793" roomt="293" '
     'plaworkcoef="0.9"', "", 7800),
    ("Elastic_2D", 'Young="2e11" Poisson="0.3"', "", 7800),
    ("Gurson", METAL + ' q1="1.5" q2="1" fc="0.15" ffa="0.25" f0="0.01" fN="0.04" sN="0.1" eN="0.3" B="3e8" '
     'C="0.02" n="0.4" epmax="0.8"', "", 7800),
    ("HolmquistJohnsonCook", 'Young="3.5e10" Poisson="0.2" A="0.79" B="1.6" N="0.61" C="0.007" fc="48e6" '
     'SMax="7" EFMin="0.01" D1="0.04" D2="1" T="4e6" epso="1"',
     '<EquationOfState type="HolmquistJohnsonCook" PCrush="16e6" MuCrush="0.001" K1="85e9" K2="-171e9" '
     'K3="208e9" PLock="800e6" MuLock="0.1"/>', 2400),
    ("JH2", 'Young="3e11" Poisson="0.22" A="0.93" B="0.31" C="0.1" M="0.6" N="0.6" epso="1" T="0.2e9" '
     'Shel="2e9" Phel="1.46e9" beta="1" D1="0.005" D2="1" K2="-160e9" K3="2774e9"', "", 3700),
    ("RHT", RHT, CONCRETE_EOS, 2300),
    ("TCK", 'Young="5e10" Poisson="0.25" Cohesion="20e6" FrictionAngle="0.5" OuterVertex="0" k="1e24" m="6" '
     'KIC="1e6"', "", 2600),
    ("TCK_HJC", 'Young="3.5e10" Poisson="0.2" A="0.79" B="1.6" C="0.007" N="0.61" epso="1" SFMax="7" '
     'fc="48e6" T="4e6" D1="0.04" D2="1" EFMin="0.01" PCrush="16e6" MuCrush="0.001" PLock="800e6" '
     'MuLock="0.1" K1="85e9" K2="-171e9" K3="208e9" k="1e24" m="6" KIC="1e6"', "", 2400),
    ("TCK_RHT", RHT + ' k="1e24" m="6" KIC="1e6" SFMax="3"', CONCRETE_EOS, 2300),
    ("DruckerPrager", 'Young="1e8" Poisson="0.3" qfai="0.3" kfai="1e6" qpsi="0.1" ten_f="5e5"', "", 1800),
    ("DFFoam", 'Young="1e8" Poisson="0" Yield0="1e6" alfa="2" epsud="0.8" alal="2e6" gama="5e6" bebe="2" '
     'vole="0.5"', "", 300),
]

STATES = [("rest", 0.0, False), ("free50", 50.0, False), ("hit50", 50.0, True), ("hit200", 200.0, True)]


def read(path):
    with open(os.path.join(ROOT, path)) as f:
        return f.read()


def material_text(model):
    keyword, attributes, eos, density = model
    return ('<Material name="m"><ReferenceDensity value="%s"/><StrengthModel type="%s" %s/>%s</Material>' %
            (density, keyword, attributes, eos))


def swap_material(text, model):
    return re.sub(r"<Material .*?</Material>", lambda _: material_text(model), text, count=1, flags=re.S)


def hexahedra(model, v, wall, fine):
    """The example's bar: 20 x 2 x 2 hexahedra of 1 mm (or 40 x 4 x 4 of 0.5 mm)."""
    t = swap_material(read("examples/fem-bar-wall/fem_bar_wall.xmp"), model).replace('material="steel"',
                                                                                     'material="m"')
    t = t.replace('vx="-50"', 'vx="%s"' % -v)
    if fine:
        t = t.replace('dp="0.001"', 'dp="0.0005"')
    if not wall:
        t = re.sub(r"<RigidWall [^>]*/>", "", t)
    t = t.replace('<EndTime value="1.6e-5"/>', '<EndTime value="1.0e-5"/>')
    return t


def shells(model, v, wall, fine):
    """The example's cylinder: 64 x 20 shells of three layers (or the mesh halved)."""
    t = swap_material(read("examples/shell-cylinder/shell_cylinder.xmp"), model).replace(
        'material="aluminium"', 'material="m"')
    t = t.replace('vz="-50"', 'vz="%s"' % -v)
    if fine:
        t = t.replace('dp="0.005"', 'dp="0.0025"')
    if not wall:
        t = re.sub(r"<RigidWall [^>]*/>", "", t)
    return t.replace('<EndTime value="1.0e-4"/>', '<EndTime value="3.0e-5"/>').replace(
        'print_time="2.0e-5"', 'print_time="1.0e-6"').replace('time_interval="2.0e-5"', 'time_interval="1"')


def structural(body, end, model, v, wall, fine):
    """A bar or membrane body moving along -x onto the grid's held x face (code 1) or a far one."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<Orvantide><Header><Name value="job"/></Header>\n%s\n'
            '<Component name="c"><Body name="body" type="%s" material="m">%s<InitialVelocity vx="%s" vy="0" vz="0"/>'
            '</Body></Component>\n<Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="%s" '
            'dy="%s" dz="%s"/><XMin value="0" boundary="%d"/><XMax value="0.012" boundary="0"/>'
            '<YMin value="0" boundary="0"/><YMax value="0.008" boundary="0"/><ZMin value="0" boundary="0"/>'
            '<ZMax value="0.008" boundary="0"/></Cell></Grid>\n<Solution algorithm="MUSL" Integration="expl">'
            '<TimeStep factor="0.5"/><EndTime value="%s"/></Solution>\n<Output><Console print_time="%s"/>'
            '<PostProcessing time_interval="1" tecplot="0" h5part="0" vtk_data="0" var="pres"/></Output>'
            '</Orvantide>\n' % (material_text(model), body, structural_geometry(body, fine), -v,
                                0.0005 if fine else 0.001, 0.0005 if fine else 0.001, 0.0005 if fine else 0.001,
                                1 if wall else 0, end, end / 40.0))


def structural_geometry(body, fine):
    e = 0.0005 if fine else 0.001
    if body == "LineForBar":
        return ('<Geometry nb_lines="1" extend_direction="0" expand_direction="1" length="0.006" '
                'element_size="%s" sectional_area="1e-6" x0="0.0005" y0="0.004" z0="0.004"/>' % e)
    return ('<Geometry length_direction="0" length="0.006" length_dp="%s" width_direction="1" width="0.004" '
            'width_dp="%s" thickness="1e-4" x0="0.0005" y0="0.002" z0="0.004"/>' % (e, e))


KINDS = {
    "hexahedra": hexahedra,
    "shells": shells,
    "bars": lambda *a: structural("LineForBar", 1.0e-5, *a),
    "membranes": lambda *a: structural("RectangluarForMembrane", 1.0e-5, *a),
}


def energies(console):
    rows = []
    for line in console.splitlines():
        k = re.search(r"K\.E\.=\s*(\S+)", line)
        t = re.search(r"T\.E\.=\s*(\S+)", line)
        if k and t:
            try:
                rows.append((float(k.group(1)), float(t.group(1))))
            except ValueError:
                rows.append((float("nan"), float("nan")))
    return rows


def run(args, kind, model, state, fine):
    name, v, wall = state
    text = KINDS[kind](model, v, wall, fine)
    folder = tempfile.mkdtemp(prefix="elmodels-", dir=args.scratch)
    job = os.path.join(folder, "job.xmp")
    with open(job, "w") as f:
        f.write(text)
    checker = subprocess.run([args.checker, job], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace")
    verdict = "ok" if checker.returncode == 0 else "refused"
    try:
        done = subprocess.run([args.tolvapp, job], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace", timeout=args.timeout)
        out, status = done.stdout, str(done.returncode)
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        status = "timeout"
    rows = energies(out)
    refused = "cannot be used by" in out
    cell = {"kind": kind, "model": model[0], "state": name, "mesh": "fine" if fine else "coarse",
            "status": "refused" if refused else status, "checker": verdict, "steps": len(rows)}
    if rows and not refused:
        start = rows[0][1]
        top = max(r[1] for r in rows)
        low = min(r[1] for r in rows)
        ie = max(r[1] - r[0] for r in rows)
        if start > 0.0:
            cell["band"] = "%.4f-%.4f" % (low / start, top / start)
            cell["ie"] = "yes" if ie > 1e-4 * start else "no"
        else:
            cell["band"] = "%.3g J" % top
            cell["ie"] = "-"
    if "not finite" in out or "runaway" in out.lower():
        cell["status"] += "/stopped"
    return cell


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tolvapp", default=os.path.join(ROOT, "build/bin/tolvapp"))
    p.add_argument("--checker", default=os.path.join(ROOT, "build/bin/Scrutel"))
    p.add_argument("--kinds", default="hexahedra,shells,bars,membranes")
    p.add_argument("--models", default="", help="regular expression on the model keyword")
    p.add_argument("--timeout", type=float, default=120.0)
    p.add_argument("--scratch", default=tempfile.gettempdir())
    p.add_argument("-j", type=int, default=2)
    args = p.parse_args()
    jobs = []
    for kind in args.kinds.split(","):
        for model in MODELS:
            if args.models and not re.search(args.models, model[0]):
                continue
            for state in STATES:
                for fine in (False, True):
                    if state[0] in ("rest", "free50") and fine:
                        continue
                    jobs.append((kind, model, state, fine))
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.j) as pool:
        cells = list(pool.map(lambda j: run(args, *j), jobs))
    print("%-10s %-21s %-7s %-6s %-16s %-8s %-3s %-21s" %
          ("kind", "model", "state", "mesh", "solver", "checker", "IE", "energy/start"))
    for c in cells:
        print("%-10s %-21s %-7s %-6s %-16s %-8s %-3s %-21s" %
              (c["kind"], c["model"], c["state"], c["mesh"], c["status"], c["checker"], c.get("ie", ""),
               c.get("band", "")))
    disagree = [c for c in cells if (c["status"] == "refused") != (c["checker"] == "refused")]
    for c in disagree:
        print("checker and solver disagree: %s %s %s" % (c["kind"], c["model"], c["state"]), file=sys.stderr)
    return 1 if disagree else 0


if __name__ == "__main__":
    sys.exit(main())
