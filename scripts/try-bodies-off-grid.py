#!/usr/bin/env python3
"""Every body kind wholly outside, partly outside and just inside the grid on
each of its six faces, in every solver that takes it: the verdicts of the
solver (tolvapp, one step) and of the checker (Scrutel), and where they
disagree or differ from the placement (wholly outside: refused by both;
just inside: run by both without a word). Exit status 1 when a case
disagrees or differs.

    python3 scripts/try-bodies-off-grid.py build/bin /tmp/off-grid -j 3

A "partly" placement of a flat body across the face it lies in is wholly
on one side: both programs judge it so."""
import concurrent.futures as cf
import os
import subprocess
import sys

BIN, WORK = sys.argv[1], sys.argv[2]
JOBS = int(sys.argv[sys.argv.index('-j') + 1]) if '-j' in sys.argv else 3
D = 0.25  # cell
REFUSAL = 'lies outside the grid'

MAT = ('<Material name="m"><ReferenceDensity value="1000"/>'
       '<StrengthModel type="IsoElastic" Young="1e9" Poisson="0.3"/></Material>'
       '<Material name="s"><ReferenceDensity value="1000"/>'
       '<StrengthModel type="ShellIsoElastic" Young="1e9" Poisson="0.3" Kappa="0.8333333"/></Material>')

POINTS = [(x, y, z) for x in (-0.3, 0.3) for y in (-0.3, 0.3) for z in (-0.3, 0.3)]

# kind: (body xml at the origin, geometric box lo, hi per axis)
BODIES = {
    'Block': ('<Body name="b" type="Block" material="m"><Geometry dp="0.1" x0="-0.5" y0="-0.5" z0="-0.5" '
              'lx="1" ly="1" lz="1"/></Body>', [-0.5] * 3, [0.5] * 3),
    'Sphere': ('<Body name="b" type="Sphere" material="m"><Geometry dp="0.1" discretization="0" x0="0" y0="0" '
               'z0="0" Outer_Radius="0.5" Inner_Radius="0" angle="360"/></Body>', [-0.5] * 3, [0.5] * 3),
    'Cylinder': ('<Body name="b" type="Cylinder" material="m"><Geometry x0="0" y0="0" z0="-0.5" '
                 'Bottom_Inner_Radius="0" Top_Inner_Radius="0" Bottom_Outer_Radius="0.5" Top_Outer_Radius="0.5" '
                 'height="1" dp_bottom="0.1" dp_top="0.1" angle="360" discretization="0"/></Body>',
                 [-0.5] * 3, [0.5] * 3),
    'Ogive': ('<Body name="b" type="Ogive" material="m"><Geometry x0="0" y0="0" z0="-0.43" End_Radius="0.5" '
              'Ogive_Radius="1" dp_bottom="0.1" dp_top="0.1" angle="360" discretization="0"/></Body>',
              [-0.5, -0.5, -0.5], [0.5, 0.5, 0.5]),
    'Point': ('<Body name="b" type="Point" material="m"><Geometry>' +
              ''.join('<Point mass="1" x="%g" y="%g" z="%g"/>' % p for p in POINTS) + '</Geometry></Body>',
              [-0.3] * 3, [0.3] * 3),
    'PointFile': ('<Body name="b" type="Point" material="m"><Geometry file="points.txt"/></Body>',
                  [-0.3] * 3, [0.3] * 3),
    'LineForBar': ('<Body name="b" type="LineForBar" material="m"><Geometry nb_lines="3" extend_direction="0" '
                   'expand_direction="1" length="1" element_size="0.1" sectional_area="1e-4" x0="-0.5" y0="-0.2" '
                   'z0="0"/></Body>', [-0.5, -0.2, 0.0], [0.5, 0.2, 0.0]),
    'NettyForBar': ('<Body name="b" type="NettyForBar" material="m"><Geometry x0="-0.4" y0="-0.4" z0="0" '
                    'nb_lines_x="5" nb_lines_y="5" nb_layers_z="1" internal_x="0.2" internal_y="0.2" '
                    'element_size_x="0.1" element_size_y="0.1" sectional_area="1e-4"/></Body>',
                    [-0.4, -0.4, 0.0], [0.4, 0.4, 0.0]),
    'RectangluarForMembrane': ('<Body name="b" type="RectangluarForMembrane" material="m"><Geometry '
                               'length_direction="0" length="1" length_dp="0.1" width_direction="1" width="1" '
                               'width_dp="0.1" thickness="0.01" x0="-0.5" y0="-0.5" z0="0"/></Body>',
                               [-0.5, -0.5, 0.0], [0.5, 0.5, 0.0]),
    'BlockForFEM': ('<Body name="b" type="BlockForFEM" material="m"><Geometry dp="0.1" x0="-0.5" y0="-0.5" '
                    'z0="-0.5" lx="1" ly="1" lz="1"/></Body>', [-0.5] * 3, [0.5] * 3),
    'CylinderForFEM': ('<Body name="b" type="CylinderForFEM" material="s" ElementType="Shell201" nbGaussPoint="3">'
                       '<Geometry x0="0" y0="0" z0="-0.5" radius="0.5" thickness="0.01" radian="360" height="1" '
                       'dp="0.1" generatrix_direction="2"/></Body>', [-0.5] * 3, [0.5] * 3),
}

PARTICLE = ['Block', 'Sphere', 'Cylinder', 'Ogive', 'Point', 'PointFile']
STRUCTURAL = ['LineForBar', 'NettyForBar', 'RectangluarForMembrane']
# solver: (kinds, companion kind, extra Solution children, Solution attributes)
SOLVERS = {
    'explicit': (PARTICLE, 'Block', '', 'algorithm="MUSL" Integration="expl"'),
    'implicit': (PARTICLE, 'Block', '', 'Integration="impl"'),
    'hybrid': (PARTICLE + STRUCTURAL, 'Block', '', 'algorithm="MUSL" Integration="expl"'),
    'coupled': (PARTICLE + ['BlockForFEM'], 'BlockForFEM', '<FEMSetting CoupleFEM_MPM="1"/>',
                'Integration="expl"'),
    'fe': (['BlockForFEM', 'CylinderForFEM'], 'BlockForFEM', '', 'Integration="expl"'),
}


def companion(kind, solver_kind, centre):
    """A small body always in the grid that makes the solver the one asked."""
    if solver_kind == 'hybrid' and kind in PARTICLE:
        xml = ('<Body name="c" type="LineForBar" material="m"><Geometry nb_lines="1" extend_direction="0" '
               'expand_direction="1" length="0.4" element_size="0.1" sectional_area="1e-4" x0="%g" y0="%g" '
               'z0="%g"/></Body>' % (centre[0] - 0.2, centre[1], centre[2]))
        return xml
    if solver_kind == 'coupled' and kind == 'BlockForFEM':
        t = 'Block'
    else:
        t = SOLVERS[solver_kind][1]
    return ('<Body name="c" type="%s" material="m"><Geometry dp="0.1" x0="%g" y0="%g" z0="%g" lx="0.4" ly="0.4" '
            'lz="0.4"/></Body>' % (t, centre[0] - 0.2, centre[1] - 0.2, centre[2] - 0.2))


def model(kind, solver_kind, axis, side, where):
    body, lo, hi = BODIES[kind]
    span = [[-3.0, 3.0] for _ in range(3)]
    if side == 'min':
        g = {'outside': hi[axis] + 0.3, 'partly': 0.5 * (lo[axis] + hi[axis]) + 0.013,
             'inside': lo[axis] - 0.01}[where]
        n = int((3.0 - g) / D) + 1
        span[axis] = [g, g + n * D]
    else:
        g = {'outside': lo[axis] - 0.3, 'partly': 0.5 * (lo[axis] + hi[axis]) - 0.013,
             'inside': hi[axis] + 0.01}[where]
        n = int((g + 3.0) / D) + 1
        span[axis] = [g - n * D, g]
    centre = [0.0, 0.0, 0.0]
    centre[axis] = 2.0 if side == 'min' else -2.0
    comp = companion(kind, solver_kind, centre)
    kinds, _, extra, attrs = SOLVERS[solver_kind]
    faces = ''.join('<%s value="%r" boundary="0"/>' % (f, span[a][i])
                    for a, f2 in enumerate((('XMin', 'XMax'), ('YMin', 'YMax'), ('ZMin', 'ZMax')))
                    for i, f in enumerate(f2))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<Orvantide><Header><Name value="job"/></Header>\n' + MAT +
            '\n<Component name="one">' + body + '</Component><Component name="two">' + comp + '</Component>\n'
            '<Grid gimp="0" mass_cutoff="1e-12"><Cell type="regular"><DCell dx="%g" dy="%g" dz="%g"/>' % (D, D, D) +
            faces + '</Cell></Grid>\n' +
            '<Solution %s><TimeStep factor="0.5"/><EndTime value="1"/>%s</Solution>\n' % (attrs, extra) +
            '<Output><Console print_time="1"/><PostProcessing time_interval="1" tecplot="0" vtk_data="0"/></Output>'
            '\n</Orvantide>\n')


def run(case):
    kind, solver_kind, axis, side, where = case
    folder = os.path.join(WORK, '%s_%s_%d%s_%s' % (kind, solver_kind, axis, side, where))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'job.xmp'), 'w') as f:
        f.write(model(kind, solver_kind, axis, side, where))
    with open(os.path.join(folder, 'points.txt'), 'w') as f:
        f.write(''.join('1 %g %g %g\n' % p for p in POINTS))
    s = subprocess.run([os.path.join(BIN, 'Scrutel'), 'job'], cwd=folder, capture_output=True, text=True,
                       timeout=300)
    t = subprocess.run([os.path.join(BIN, 'tolvapp'), 'job', '-nsteps', '1'], cwd=folder, capture_output=True,
                       text=True, timeout=600)
    tout = t.stdout + t.stderr
    def verdict(code, text):
        if code == 0:
            return 'warn' if 'outside the grid' in text else 'run'
        if REFUSAL in text:
            return 'outside'
        return 'refused:' + next((l for l in text.splitlines() if 'rror' in l), text.strip().splitlines()[-1:]
                                 and text.strip().splitlines()[-1] or '?')[:80]
    return case, verdict(s.returncode, s.stdout + s.stderr), verdict(t.returncode, tout)


cases = [(k, sv, a, side, where) for sv, (kinds, *_rest) in SOLVERS.items() for k in kinds for a in range(3)
         for side in ('min', 'max') for where in ('outside', 'partly', 'inside')]
with cf.ThreadPoolExecutor(JOBS) as pool:
    results = list(pool.map(run, cases))
disagree = unexpected = 0
for (kind, sv, a, side, where), scr, tol in results:
    same = (scr == 'outside') == (tol == 'outside') and (scr.startswith('refused')) == (tol.startswith('refused'))
    bad_where = (where == 'outside' and tol != 'outside') or (where == 'inside' and tol not in ('run',))
    mark = '' if same else '  DISAGREE'
    if not same:
        disagree += 1
    if bad_where:
        unexpected += 1
    print('%-22s %-8s %s%s %-7s scrutel=%-10s tolvapp=%s%s%s' % (kind, sv, 'xyz'[a], side, where, scr, tol, mark,
                                                              '  UNEXPECTED' if bad_where else ''))
print('cases', len(results), 'disagreements', disagree, 'unexpected', unexpected)
sys.exit(1 if disagree or unexpected else 0)
