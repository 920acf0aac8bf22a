#!/usr/bin/env python3
"""Physics sweep of the solvers: every scheme, pair and placement a change
must hold on.

Writes a table of small impact cases (input files made from a few
parameters, in a work folder), runs the release console solver on them in
parallel and prints one row a case, judged from the run's step listing
(`.sta`: TotalEnergy, TotalMass, TotalMemX..Z and each body's BodyNVelX..Z,
its mass-weighted mean velocity):

  E min, E max  lowest and highest TotalEnergy over its first value, over
                every status line
  mom           largest change of the total momentum along the axes where
                no face acts, over m v0 (m: all the mass, v0: the impact
                speed); "-" where a face acts on every axis. The listing
                prints five digits: a change within the rounding of the two
                values counts none, so an axis whose total momentum is not
                zero shows a drift only above about 5e-5 of it (the rows
                with the centre of mass at rest show it to rounding)
  side          largest sideways mean velocity of a body over v0 in a case
                symmetric about its impact axis; "-" where it is not
  exch          largest difference of a body's mean velocity at the end from
                its analytic value (bars exchange their velocities, a bar
                leaves a one-sided face at v0) or from the same body in the
                case's reference (the explicit solver's particles of the
                same problem, or the half of the mirror pair of a bar held
                by a face), over v0; "-" where there is neither
  s             the run's seconds
  verdict       ok, or what is out of bounds

Bounds: energy within 0.95-1.03 of the start at every status line for
elastic cases (0.95-1.05 with Johnson-Cook), widened to 1 % beyond the swing
of the case's reference where that swings more (the explicit solver's
particles for the coupled solver, the regular grid of the finest cells for
the adaptive one, and for a body striking a held face of the grid the same
body meeting its mirror image head on in one velocity field); momentum 1e-8 where
no face acts; sideways 1e-3; exchange 0.05, and for a Johnson-Cook sphere
still going through the plate at the end, a tenth of the particle plate's
velocity where that is tighter. A structure struck by one particle block
(hybrid solver) must be caught: its mean velocity along the strike reaches
half the block's. A run that ends with an error or short of its end time is
out of bounds too.

Rows of faults known to be open are listed in KNOWN_OUT with the issue fault
each belongs to (or as "not filed yet", found by this sweep): such a row is
"known" while it is out of bounds and does not fail the sweep; a listed row
that holds fails it, so that the mend removes its entry. SCHEME_OWN lists the
runaways that are a scheme's own (kept by design); a listed row that stops
with status 1 is "scheme". RESOLUTION_OWN lists rows whose figures are the
coarse cells' own (the same problem with the cells halved and halved again
closes on the reference at the scheme's rate; the figures are in the
reasons): each is judged on its own bounds, set just beyond today's
figures, and shows "own at these cells" while it is out of the common ones;
one that holds the common bounds fails the sweep until its entry goes.
--cells-halved and --factor-halved measure such figures: every case with its
cells (points, elements) or its step factor halved, judged on the common
bounds alone.
CI_SUBSET names the lean subset CI runs.

    cmake --build build -j 3 --target tolvapp_console
    python3 scripts/physics-sweep.py -j 3                   # the whole sweep
    python3 scripts/physics-sweep.py -j 3 --markdown docs/physics-sweep.md   # its page, kept in the repository
    python3 scripts/physics-sweep.py --subset ci -j 2       # the CI subset
    python3 scripts/physics-sweep.py --filter 'bars-ph' --markdown table.md
    python3 scripts/physics-sweep.py --list
    python3 scripts/physics-sweep.py --filter '^mirror-p' --cells-halved 2 -j 2   # cells halved twice

Exit status: 0 when every row is ok, known or scheme; 1 otherwise; 2 for a
bad command line or a missing program.
"""

import argparse
import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Bounds.
ELASTIC_ENERGY = (0.95, 1.03)
PLASTIC_ENERGY = (0.95, 1.05)
REFERENCE_MARGIN = 0.01
MOMENTUM = 1e-8
SIDEWAYS = 1e-3
EXCHANGE = 0.05

# Refinement (--cells-halved, --factor-halved): every case's cells, and its
# points and elements with them, times CELLS; its step factor times STEP.
# The bodies keep their sizes, their placements keep their shares of a cell
# (a gap of a quarter of a cell stays one), and the cases keep their names.
# 1 and 1 make the sweep's own cases.
CELLS = 1.0
STEP = 1.0

# Rows out of bounds on today's main because of a fault that is open, by
# the fault each belongs to (the issue's fault, or a finding of this sweep
# not filed yet): such a row is "known" while it is out of bounds. The mend
# of a fault removes its rows here; a listed row that holds fails the sweep
# until it is removed.
KNOWN_OUT = {
    ("issue 66 fault 1: penetration speeds, the coupled solver's energy jumps at the first steps of "
     "contact"): [
    ],
    ("issue 67 fault 1: USF (and USL with status 0) runs away where two bodies come to share cells; with GIMP a"
     " quarter of a cell off the node plane the soft bars peak at 1.024 at these cells since the contact takes a"
     " trace's normal (1.038 before), but at 1.073 / 1.060 with the cells halved once / twice (1.055 / 1.031"
     " before): see the README"): [
    ],
    ("issue 67 fault 2: membrane strips keep reporting their start velocity"): [
    ],
    ("issue 67 fault 3: the adaptive listing rises (4 %)"): [
    ],
    ("issue 67 fault 4: momentum drifts where no face acts (GIMP; Johnson-Cook impacts, explicit too)"): [
    ],
    ("not filed: a Johnson-Cook hexahedron bar at 3 km/s onto a fixed face in the coupled solver climbs once crushed"
     " on it, from 0.966 of the start at 0.3 us to 1.035 by 6 us (0.4 of a cell off 1.028); on slip and"
     " one-sided faces it holds. All its elements have turned into particles by 1.2 us, and the climb is"
     " theirs: see the face-part rows (1.049 / 1.045 before a point moving into a held face took the sound"
     " speed of the shock the face drives into it; before the elements did, all six such rows ran away at"
     " the second step of contact)"): [
        "face-hex-jc3000-fixed-off0",
        "face-hex-jc3000-fixed-off0.4",
    ],
    ("not filed: the same bar made of particles (Johnson-Cook steel, 2 and 3 km/s) onto a fixed face in the"
     " explicit solver peaks at 1.011 / 1.012 of the start with MUSL (slip faces hold), and with USF at"
     " 1.021-1.049 on fixed and slip faces (3 km/s on the fixed face: 1.049; 1.030-1.058 while USF's first stress"
     " update strained the starting velocities over a whole step, earlier 1.039-1.084; the watch stopped it at 5.9 us at 1.104"
     " before the step saw the speed at which the bar's nodes close). Before a"
     " point moving into a held face took the sound speed of the shock the face drives into it: MUSL"
     " 1.019-1.031, USF 1.058-1.111. The particles' bulk viscosity heat, booked with the viscosity out of the"
     " step alone, exceeds the motion lost (see the README)"): [
        "face-part-jc2000-fixed-USF",
        "face-part-jc2000-slip-USF",
        "face-part-jc3000-fixed-USF",
        "face-part-jc3000-slip-USF",
    ],
    ("not filed: the same bar of particles on a slip face in the adaptive solver (MUSL) peaks at 1.012 / 1.013"
     " of the start at 2 / 3 km/s (before a point moving into a held face took the sound speed of the shock"
     " the face drives into it: 1.022, and at 3 km/s a runaway at 3.8 us)"): [
        "face-part-jc2000-slip-MUSL-adaptive",
        "face-part-jc3000-slip-MUSL-adaptive",
    ],
    ("not filed: the same bar of particles at 1 km/s, crushed on a fixed or slip face, climbs through its crush"
     " to 1.012 / 1.015 of the start with MUSL and 1.009 / 1.016 with USF (1.016 / 1.023 while USF's first"
     " stress update strained the starting velocities over a whole step, earlier"
     " 1.021 / 1.030; 1.015 / 1.020 and 1.024 / 1.036 before the shock's sound speed). Not the viscosity: without it MUSL on the slip face reaches 1.016;"
     " at the step factor 0.25 1.006: the explicit step's own gain in a plastic crush, as the Johnson-Cook"
     " bars meeting head on in the README's entry on the particles' viscosity heat"): [
        "face-part-jc1000-slip-USF",
    ],
    ("issue 89 fault 2: Johnson-Cook hexahedron cubes meeting hexahedron cubes. The pair contact's stop of the"
     " face layers is booked as the struck elements' heat and their bulk viscosity with the mean into and out of"
     " the step, and where both sides of a node are mostly the particles of their converted elements the two"
     " meet as particle bodies do: the cubes at 300 m/s, head on, offset and with gravity, and at 1 km/s head on"
     " hold; offset by half a cube at 1 km/s they keep their energy (0.971-1.000) and leave 0.020 v0 off the"
     " particle cubes' velocities. With both faces on node planes a cell apart at 1 km/s they stay within"
     " 0.943-1.000 (the lowest the cells' own, below; held jointly where a side was mostly particles, they climbed from 0.963 to 1.125 as their face layers"
     " turned into particles and the watch stopped the run). An element where the two cubes are about to meet takes"
     " the sound speed of the shock of their closing speed: at +-2 and +-3 km/s the first crush of the face"
     " elements held at the step of their own sound speed threw the energy to 1.36 of the start (2 km/s, one"
     " step) and ran it away (3 km/s, 1442 times the start, the watch stopped the run at 44 ns); now both hold at"
     " every step (at most 1.005). The joint solve that holds the faces treats the nodes alike whatever their"
     " order: cubes meeting squarely no longer go sideways (they did at up to 2.6e-3 of v0, and with both faces"
     " on node planes a cell apart at 300 m/s at 1.5e-3); the cubes at +-2 km/s hold (0.950-1.000), and at"
     " +-3 km/s their figures are the cells' own (see RESOLUTION_OWN). With the cells halved the cubes at +-2 and"
     " +-3 km/s climb to 1.031 / 1.032 of the start while they press (see the README)"): [
    ],
    ("not filed yet: MUSL particle cubes meeting with both faces on node planes a cell apart: at +-1 km/s the"
     " energy climbed to 1.060 until a point about to meet another body took the sound speed of the shock of its"
     " speed relative to it (now 0.972-1.000); at +-300 m/s its fall is the cells' own (see RESOLUTION_OWN)"): [
    ],
    ("issue 118 fault 1: USL where two bodies share nodes: a particle sphere onto a particle plate with contact"
     " type 0 falls to 0.849 of its start (it ran away to 1.31 and stopped before a node of one body's points"
     " holding a sliver of a point's mass was held; MUSL 0.982): see the README"): [
        "plate-sph-on-part-el200-head-far-USL-ct0-f0.5",
    ],
    ("issue 122 fault 1: USL loses the energy of an elastic body that deforms, where MUSL keeps it (the step"
     " reads the node velocity after the whole force, which the points' mapped velocities do not take): the"
     " soft block rebounding from the fixed face and ringing through the cells falls to 0.636 of its start"
     " over 1.5 ms at the factor 0.2 (MUSL 0.988-1.023); the run warns of the loss (see the README)"): [
        "ringing-block-USL-v30-f0.2",
    ],
    ("not filed yet: MUSL particle cubes meeting at +-2 km/s, crushed to about two cells where they meet, went"
     " through each other with contact type 0 (centres 11.7 mm past by 15 us; at +-1.5 km/s 1.9 mm) until the"
     " contact took the trace's normal where one body holds only the trace of its face points at a node inside"
     " the other: now they rebound at 248 m/s (14 m/s with the cells halved), the energy falling to 0.871 by"
     " 2 us and rising by 0.025 of the start while they ring through the cells. At +-3 km/s they still go"
     " through each other (centres 13.3 mm past by 15 us; 25.3 mm before). Their lowest, 0.834 and 0.835 at +-2"
     " and +-3 km/s, since the first step reads where they are about to meet (0.848 and 0.879 before, with the"
     " first step's gain)"): [
        "hexpair-part-jc2000-head",
        "hexpair-part-jc3000-head",
    ],
    ("issue 122 fault 6: the coupled solver updates every body's stresses before the grid forces (USF), whatever"
     " the input's algorithm says, and elastic particle bodies meeting in it gain as the explicit solver's USF"
     " makes them: two 1 mm steel cubes at +-1 km/s stand at 1.05-1.14 of the start while they ring after"
     " parting and the watch stops them (the explicit solver's USF on the same cubes too, at 1.14), 1.040 at"
     " the step factor 0.2 where explicit MUSL keeps 0.973-1.014; 2 mm blocks at +-40 m/s climb to 1.040 within"
     " 60 us in the energy of the instant (1.083 in the listing of the velocities after the step; struck at rest"
     " 1.020, 1.044 before; see the README)"): [
        "cubes-part-el1000-coupled-f0.5",
        "cubes-part-el1000-coupled-f0.2",
        "kinds-p-onto-p-both-coupled",
    ],
    ("not filed: elastic bodies meeting hexahedra in the coupled solver: two 2 mm blocks of hexahedra meeting at"
     " +-40 m/s fall to 0.938 of the start in the energy of the instant while they meet (up to 1.021 while they"
     " part; 1.060 in the listing of the velocities after the step); a particle block and a block of hexahedra"
     " keep 0.962-1.000 (see the README)"): [
        "kinds-h-onto-h-both-coupled",
    ],
    ("not filed: Johnson-Cook steel bodies meeting at 3 km/s with contact types 1 and 2 lose a fifth to a quarter"
     " of their energy (the sphere 0.1 mm above: 0.75 with type 1, 0.69 with type 2, 0.79 before type 2's first"
     " step read where the bodies are about to meet, which at the step factor 0.3 gives 0.68 too; the block a"
     " cell above 0.80): what these contacts take from bodies they hold together; see the README"): [
        "first-sphere-jc3000-ct1-gap0.1-f0.6",
        "first-block-jc3000-ct1-gap1-f0.6",
        "first-sphere-jc3000-ct2-gap0.1-f0.6",
    ],
    ("not filed: particle bodies meeting at 3 km/s in the hybrid solver (a membrane far away) lose more than in"
     " the explicit solver, its contact one class whatever the type: the 4340 sphere 0.1 mm above the block falls"
     " to 0.923 (the explicit solver under contact type 0: 0.958) and peaks at 1.019; with the sound speed's first"
     " step it peaked at 1.116, and at 1.27, stopped, while the plastic points booked their viscosity's work with"
     " the viscosity out of the step; see the README"): [
        "first-sphere-jc3000-ct0-gap0.1-f0.6-hyb",
    ],
    ("not filed: particle bodies meeting at 1-2 km/s in the explicit solver stand above the start in the steps"
     " of their first crush: the 1 mm elastic steel cubes at +-1 km/s peak at 1.040 at the step factor 0.5"
     " (1.014 at 0.2; see the README)"): [
    ],
    ("not filed: Johnson-Cook particle bodies meeting in the explicit solver lose energy where they meet, which"
     " the booking of the bulk viscosity's work with the viscosity after the step over the whole step hid (it"
     " booked twice its share in a crush's first step); booked with the mean of the viscosity into and out of"
     " the step: hexpair-part-jc1000-head 0.9589 -> 0.9336, its planes row 0.9718 -> 0.9498, the GIMP sphere"
     " at 1.2 km/s on cells halved 0.9600 -> 0.9400. The first step read where the bodies are about to meet"
     " under contact type 0 moved the first row to 0.9248 and the planes row, which holds, to 0.9528. See the"
     " README"): [
        "hexpair-part-jc1000-head",
        "plate-sph-on-part-jc1200-head-far-MUSL-ct0-f0.5-gimp-cell2",
    ],
    ("not filed: a reference in the explicit solver moved as its held contact pairs' points no longer take the"
     " force pass's whole push under MUSL: a Johnson-Cook sphere through a hexahedron plate (coupled, contact"
     " type 1, 3 km/s) leaves 0.018 v0 off the explicit particle sphere (0.017 before, the coupled run"
     " unchanged; 0.021 since the explicit solver's first step under contact types 0 and 2 reads where the"
     " bodies are about to meet), beyond a tenth of its exchange; the same sphere half a cell off at 2 km/s, known before,"
     " holds (0.009, was 0.010)"): [
        "plate-sph-on-hex-jc3000-head-far-MUSL-ct1-f0.5-big",
    ],
}

# Runaways that are a scheme's own and stay by design, by their reason: such
# a row is "scheme" when it ends with status 1 (else it is judged as any
# other).
SCHEME_OWN = {
    ("USL stops with status 1 where two bodies share a node and one holds a tiny share of a point's mass"
     " there (its non-finite check, or the runaway stop of a model that nothing feeds with energy)"): [
        "bars-pp-USL-ct1-soft1-com-slip-sides-off0.25-gap0-f0.6-L0.05",
        "bars-pp-USL-ct1-soft1-com-slip-sides-off0.5-gap0.5-f0.6-L0.05",
        "bars-pp-USL-ct1-soft1-com-slip-sides-off0.45-gap0.1-f0.6-L0.05",
    ],
}

# Rows whose figures at the sweep's cells are the scheme's own: the same
# problem with the cells (and the elements and particles with them) halved
# and halved again closes on the reference at the scheme's rate, or the
# row's difference from its reference is of the size of the reference's own
# spread at these cells (the explicit solver's figure for the same particle
# problem with its other contact classes), by the figures in each reason.
# Such a row is judged on its own bounds (in place of the common ones where
# given: "energy_min", "energy_max", "exchange", "side", "rise"), set a little
# beyond its figures today so that a change that moves it further still
# fails; a listed row that holds the common bounds fails the sweep with
# "holds: remove it from RESOLUTION_OWN", so that the entry goes.
RESOLUTION_OWN = {
    ("a cube of 4 x 4 x 4 hexahedra onto a particle plate, its struck face a quarter of a cell above the plate:"
     " at 200 m/s head on it leaves at 45.2 m/s against the particle cube's 64.6; cells of 0.25 / 0.125 /"
     " 0.0625 mm: 45.2 / 57.9 / 63.7 against 64.6 / 70.2 / 70.1 (short of the finest particle cube by"
     " 0.124 / 0.061 / 0.032 v0), the cube's hourglass heat 0.107 / 0.058 / 0.020 of the start (with Qhg 0"
     " it leaves at 58.0 at the coarse cells; the same cube on a hexahedron plate 48.9 / 57.3); on the node"
     " plane 62.4 / 68.5 / 70.4 against 64.6 / 66.2 / 66.2. It is the follow contact's depth, a share of the"
     " cell: the plate's particles follow the face from 0.15 of a cell away (met at the node instead: 62.0,"
     " hourglass heat 0.036, but particle bars striking faces a tenth of a cell off the planes then part"
     " short). The energy dips at the first steps of contact by"
     " 0.051 / 0.024 / 0.012 (2 km/s 0.074 / 0.051, centre of mass at rest 0.059 / 0.029 / 0.015), as the explicit"
     " contact types 1 and 2 on the particle cube (200 m/s 0.077 / 0.029 and 0.053 / 0.007; 2 km/s 0.093 /"
     " 0.060 and 0.073 / 0.040; centre of mass at rest 0.095 / 0.039 and 0.067 / 0.013); oblique: 0.086 /"
     " 0.024 v0 short of the particle cube; with the centre of mass at rest its rebound closes slowly on the"
     " finest particle cube's (0.071 / 0.068 / 0.047 v0), 0.051 from the coarse one since the follow"
     " contact damps the approach's swing at a followed node (0.047 before). Since the contact normal"
     " counts the cube's side faces at its struck edges (the figures above are from before), the cube"
     " at 200 m/s holds head on (0.000 v0 short, lowest energy 0.953) and oblique (0.017); at 2 km/s"
     " 0.013 short, lowest 0.939; with the centre of mass at rest 0.005 short, lowest 0.943"): {
        "plate-hcube-on-part-el2000-head-far-MUSL-ct1-f0.5": {"energy_min": 0.93},
    },
    ("the references of the rows above, a particle cube or sphere onto a particle plate in the explicit solver"
     " with contact type 0, which meets a cell early and peaks at the first steps of contact; cells of 0.25 /"
     " 0.125 / 0.0625 mm: the cube head on 1.030 / 1.014 / 1.006, with the centre of mass at rest 1.037 /"
     " 1.017 / 1.007, the sphere at 1 km/s 1.031 / 1.009; their end velocities are the answer to 0.03 v0"
     " (the cube 64.6 / 70.2 / 70.1 m/s, on the node plane 64.6 / 66.2 / 66.2; the sphere 643 / 636, type 2"
     " 629 / 634); the sphere at 200 m/s with the centre of mass at rest, head on and off the centre, 1.031 /"
     " 1.013 / 1.007 and 1.030 / 1.013 / 1.007, and at the coarse cells with the step factor halved and halved"
     " again 1.015 / 1.007 (both): the first steps' peak is first order in the step. Since a point about to"
     " meet another body takes the sound speed of the shock of its speed relative to it, at the sweep's cells"
     " the cube peaks at 1.029, with the centre of mass at rest 1.035, the sphere at 1 km/s at 1.026 and at"
     " 200 m/s at 1.029 / 1.029: only the cube with the centre of mass at rest stays out"): {
    },
    ("a particle bar of 16 cells (2 x 2 across) or a steel block of 6 cells meeting its mirror image head on in"
     " one velocity field, the references of the bars and blocks on held faces: the wave fronts of so coarse a"
     " body swing the energy; bars, cells (and points) of 1.25 / 0.625 / 0.3125 mm: USF peaks at 1.056 /"
     " 1.027 / 1.014 (Poisson 0.3: 1.054 / 1.027 / 1.013; a quarter of a cell off the plane: 1.044 / 1.022 /"
     " 1.011), MUSL at 1.033 / 1.017 / 1.009 (a quarter of a cell off: 1.031 / 1.014 / 1.007; 100 m/s: 1.031 /"
     " 1.013 / 1.009; GIMP: 1.034 / 1.016 / 1.009), USL within the bounds (0.953 / 1.029); the block, cells of"
     " 1 / 0.5 / 0.25 mm: 1.059 / 1.029 / 1.015 at Poisson 0, 1.050 / 1.028 / 1.015 at 0.3, 1.052 / 1.029 /"
     " 1.018 at 10 m/s; first order in the cell. The step factor halved at the sweep's cells: USF 1.022, MUSL"
     " 1.016, USL 0.955, the blocks 1.023-1.028. The bar on a fixed or slip face runs as its half of the pair"
     " (tests/solver/test_HeldFaces.cpp). USF's figures are those of the velocities after the step: listed as"
     " the energy of the instant its bars peak at 1.022 (a quarter of a cell off: 1.014; Poisson 0.3: 1.021),"
     " within the bounds"): {
    },
    ("a particle bar of 16 cells leaving a one-sided face with its end on a node plane leaves short of v0, its"
     " analytic speed; cells (and points) of 1.25 / 0.625 / 0.3125 mm: USF 0.076 / 0.045 / 0.026 v0 short"
     " (0.072 / 0.043 / 0.026 while its first stress update strained the starting velocities over a whole"
     " step, a gain that sped the bar), MUSL 0.077 / 0.045 / 0.026, USL 0.073 / 0.044 / 0.026 (its energy dipping to 0.922 / 0.954 / 0.973,"
     " its mirror pair to 0.936 / 0.961 / 0.977), 100 m/s 0.072 / 0.045 / 0.026, GIMP 0.078 / 0.048 /"
     " 0.029, step factor 0.3 0.069 / 0.042 / 0.026; first order in the cell (a quarter of a cell off the"
     " plane, within the bound: 0.044 / 0.029 / 0.019). The step does not set it: with the step factor halved"
     " the bars at 0.6 leave 0.067-0.071 v0 short"): {
        "face-p-USF-code4-steel10-off0-f0.6": {"exchange": 0.08},
        "face-p-MUSL-code4-steel10-off0-f0.6": {"exchange": 0.08},
        "face-p-USL-code4-steel10-off0-f0.6": {"exchange": 0.08, "energy_min": 0.915},
        "face-p-MUSL-code4-steel100-off0-f0.6": {"exchange": 0.08},
        "face-p-MUSL-code4-steel10-off0-f0.6-gimp": {"exchange": 0.085},
        "face-p-MUSL-code4-steel10-off0-f0.3": {"exchange": 0.075},
    },
    ("a particle sphere onto a particle plate in the explicit solver with contact type 1 or 2 loses energy"
     " while they meet, most of it in the first steps of contact; cells (and points) of 0.25 / 0.125 / 0.0625"
     " mm: type 1 at 200 m/s dips to 0.936 / 0.982 / 0.988 (type 2, within the bounds: 0.954 / 0.986 /"
     " 0.993), the Johnson-Cook sphere at 3 km/s to 0.908 / 0.948 / 0.971 with type 1 and 0.906 / 0.950 /"
     " 0.975 with type 2 (at the coarse cells 0.950 after 0.08 us); first order in the cell; the momentum to"
     " rounding. The step alone does not close it: at the coarse cells with the step factor halved and halved"
     " again type 1 at 200 m/s dips to 0.940 / 0.942, and at 3 km/s types 1 and 2 to 0.889 and 0.891 with it"
     " halved. Since a point about to meet another body takes the sound speed of the shock of its speed"
     " relative to it, the step near the contact is that short at 3 km/s: types 1 and 2 dip to 0.900 / 0.901"
     " (0.906 / 0.905 before); since the Johnson-Cook points book the bulk viscosity's work with the mean of the"
     " viscosity into and out of the step (the viscosity after it, over the whole step, had hidden some of the"
     " loss) to 0.893 / 0.892"): {
        "plate-sph-on-part-el200-head-far-MUSL-ct1-f0.5": {"energy_min": 0.93},
        "plate-sph-on-part-jc3000-head-far-MUSL-ct1-f0.5-big": {"energy_min": 0.888},
        "plate-sph-on-part-jc3000-head-far-MUSL-ct2-f0.5-big": {"energy_min": 0.888},
    },
    ("a Johnson-Cook steel bar of hexahedra (1 mm, 2 x 2 x 20) onto a rigid wall at 2 and 3 km/s in the finite"
     " element solver: its struck end spreads along the wall, and the wall stops each node of it as it arrives"
     " (it zeroes a node's velocity into the wall; the end layer alone takes 0.025 of the energy): lowest"
     " 0.938 / 0.926; with the elements halved 0.977 / 0.974, no step above the start"): {
        "fem-hexbar-wall-jc2000": {"energy_min": 0.93},
        "fem-hexbar-wall-jc3000": {"energy_min": 0.915},
    },
    ("an elastic steel sphere (1 mm) at 1 km/s onto an elastic aluminium plate of hexahedra in the coupled solver"
     " rebounds slower than from the same plate of particles in the explicit solver; cells (with points and"
     " elements) of 0.25 / 0.125 / 0.0625 mm: 506 / 588 / 600 m/s against 643 / 613 / 624 (0.136 / 0.025 /"
     " 0.024 v0 short: within the bound from the first halving on, where the reference itself swings by 0.03"
     " v0); the energy 0.975-1.014. The step does not set it: with the step factor halved and halved again"
     " 0.144 / 0.117 v0 short"): {
        "plate-sph-on-hex-el1000-head-far-MUSL-ct1-f0.5-big": {"exchange": 0.14},
    },
    ("a Johnson-Cook sphere at 3 km/s into a plate of hexahedra two a cell along each axis (hexahedra of 0.125"
     " mm in cells of 0.25 mm) in the coupled solver: the energy falls while the struck elements convert, to"
     " 0.944 of the start (0.940 before the contact's first exchange was booked as the struck layers' heat);"
     " cells (with points and elements) halved 0.969 (0.946 / 0.971 while the transition nodes' share of the"
     " grid force did work at the hybrid nodes' velocity), within the bounds; the velocity at the end within"
     " the bound. The step does not set it: with the step factor halved and halved again 0.946 / 0.946. The"
     " same sphere at 1.2 km/s into hexahedra of half a cell (cells of 0.5 mm, as the penetration example has"
     " them) fell to 0.933 (GIMP 0.923) before that booking, 0.960 (0.955) after"): {
        "plate-sph-on-hex-jc3000-head-far-MUSL-ct1-f0.5-hex0.5": {"energy_min": 0.935},
    },
    ("the references of the rows above with cells of 0.5 mm, the Johnson-Cook sphere at 1.2 km/s onto a plate of"
     " particles (four points a cell along each axis) in the explicit solver with contact type 0: the energy"
     " peaks at the first steps of contact, 1.064 (GIMP 1.060, dipping to 0.968 as they part); cells (and"
     " points) halved and halved again 1.014 / 1.003 (GIMP 0.991-1.013 / 0.997-1.002); the step factor"
     " halved and halved again 1.028 / 1.013 (GIMP 1.027 / 1.012, dipping to 0.950 / 0.947): the peak is"
     " first order in the cell and in the step (1.052, GIMP 1.050, since a point about to meet another body"
     " takes the sound speed of the shock of its speed relative to it)"): {
    },
    ("a Johnson-Cook sphere going through a hexahedron plate in the coupled solver at 2 and 3 km/s moves"
     " slower at 3 us than through the same plate of particles in the explicit solver with contact type 0"
     " (the class the coupled solver meets with): on the node planes -158.1 against -178.3 m/s at 2 km/s"
     " (0.113 of the latter), -448.2 against -557.6 at 3 km/s (0.196), -414.9 against -553.6 at the step"
     " factor 0.3, -430.9 against -516.1 with the centre of mass at rest; at 2 km/s the sphere half a cell"
     " off along all three axes -176.4 against -209.9, across the strike -175.8 against -211.2, the plate"
     " along the strike -181.7 against -202.1. The difference (0.010-0.046 v0) is of the size of the explicit"
     " solver's own spread over its contact classes on that particle plate (0.006-0.036 v0): types 1 / 2"
     " give -169.0 / -166.7, -485.1 / -450.6, -469.4 / -461.1, -438.0 / -443.5, -184.0 / -179.8, -174.8 /"
     " -173.8, -161.4 / -171.3, and the hexahedra lie within 0.005-0.061 of the nearer, the strike at"
     " factor 0.3 at the tenth's edge (0.1002 of type 2's). It is the hexahedra's resistance until the struck"
     " elements' plastic strain reaches the conversion strain of 0.5: converted at 0.2 instead (and their"
     " particles met as particle bodies) the sphere moves at -558.5 at 3 km/s, at first yield -529.5;"
     " no contact rule tried brings it within a tenth at 0.5. Cells (points, elements) of 0.25 / 0.125 /"
     " 0.0625 mm: 2 km/s -158.1 / -358.8 / -447.1 against -178.3 / -408.9 / -481.6 (0.113 / 0.123 /"
     " 0.072; types 1 / 2 at 0.125 mm -381.6 / -387.7), 3 km/s -448.2 / -622.5 / -711.2 against -557.6 /"
     " -744.6 / -809.9 (0.196 / 0.164 / 0.122; types 1 / 2 at 0.125 mm -678.0 / -689.9): the particle"
     " plate's figure itself moves by 0.08-0.15 v0 from the coarse cells to the finest. The energy of the"
     " 3 km/s strike at factor 0.3 and of the plate half off along the strike at 2 km/s dips to 0.952 /"
     " 0.949 (types 1 / 2 on particles 0.893-0.927); with the cells halved 0.969 / 0.964. The sphere half a"
     " cell off along the strike dips to 0.9499 since the plate's converted elements book their viscosity"
     " as the elements do (0.9501 before; 0.963 with the cells halved). Since the particle plate's points"
     " about to meet the sphere take the sound speed of the shock of their speed relative to it, the sphere"
     " through the particle plate comes closer to the one through the hexahedra: the exchange at 3 km/s is 0.018"
     " (0.032 before), at the step factor 0.3 0.028, with the centre of mass at rest 0.013 (0.018); at 2 km/s the"
     " sphere half a cell off 0.013, across the strike 0.014. Since the contact's first exchange is booked as"
     " the struck layers' heat the 3 km/s strike holds its tenth (0.017), and with the centre of mass at rest"
     " it leaves 0.017 v0 off (a tenth of the reference is 0.0155); with the cells halved 0.037 both before and"
     " after that booking, and the strike 0.040. Since the explicit particle sphere (the reference) books its"
     " viscosity's work with the mean, as the coupled points do, the one with the centre of mass at rest leaves"
     " 0.024 v0 off it"): {
        "plate-sph-on-hex-jc3000-head-far-MUSL-ct1-f0.5-big-com": {"exchange": 0.027},
        "plate-sph-on-hex-jc3000-head-far-MUSL-ct1-f0.3-big": {"exchange": 0.05, "energy_min": 0.945},
        "plate-sph-on-hex-jc2000-head-far-MUSL-ct1-f0.5-big-sphoff0.5": {"exchange": 0.02},
        "plate-sph-on-hex-jc2000-head-far-MUSL-ct1-f0.5-big-sphoff0.5-across": {"exchange": 0.02},
        "plate-sph-on-hex-jc2000-head-far-MUSL-ct1-f0.5-big-plateoff0.5-along": {"energy_min": 0.945},
        "plate-sph-on-hex-jc2000-head-far-MUSL-ct1-f0.5-big-off0.5-along": {"energy_min": 0.945},
    },
    ("the references of the rows of the Johnson-Cook sphere at 2 km/s into hexahedra of half a cell off the"
     " node planes: the same sphere into a plate of particles (four points a cell along each axis) in the"
     " explicit solver with contact type 0, both bodies a quarter / a third / half a cell off the planes. The"
     " energy peaks at the first steps of contact, 1.091 / 1.093 / 1.068 (on the planes 1.081: not the"
     " placement's); cells (and points) halved and halved again 1.020 / 1.021 / 1.015 and 1.005 / 1.005 /"
     " 1.004; the step factor halved and halved again 1.033 / 1.033 / 1.027 and 1.015 / 1.015 / 1.013: first"
     " order in the step. Where the grid is not symmetric about the strike axis (a quarter and a third off)"
     " each body moves sideways, at 5.5e-3 / 1.4e-2 of v0 (the total momentum holds to rounding on every"
     " axis); cells halved and halved again 2.4e-3 / 3.1e-3 and 5.2e-4 / 9.0e-4, the step factor halved"
     " 4.4e-3 / 1.3e-2: the cell's"): {
        "plate-sph-on-part-jc2000-head-far-MUSL-ct0-f0.5-off0.25-all-cell2": {"energy_max": 1.095, "side": 0.006},
        "plate-sph-on-part-jc2000-head-far-MUSL-ct0-f0.5-off0.333333-all-cell2": {"energy_max": 1.095,
                                                                                  "side": 0.015},
    },
    ("the Johnson-Cook sphere at 2 km/s into hexahedra of half a cell with both bodies a quarter / a third off"
     " the node planes in the coupled solver: the energy holds (at most the start); where the grid is not"
     " symmetric about the strike axis each body moves sideways, at 9.4e-3 / 7.7e-3 of v0 (the total momentum"
     " holds to rounding on every axis); cells halved and halved again 3.0e-3 / 4.4e-3 and 6.7e-4 / 1.4e-3:"
     " the cell's, as in the particle references above"): {
        "plate-sph-on-hex-jc2000-head-far-MUSL-ct1-f0.5-off0.25-all-cell2": {"side": 0.0097},
        "plate-sph-on-hex-jc2000-head-far-MUSL-ct1-f0.5-off0.333333-all-cell2": {"side": 0.008},
    },
    ("the Johnson-Cook hexahedron bar at 2 and 3 km/s onto a one-sided face, which it leaves: its energy falls"
     " to 0.910 / 0.919 (on the node plane) and 0.912 / 0.921 (0.4 of a cell off) of the start (on a fixed or"
     " slip face 0.966-0.969); with the cells (and elements) halved 0.983 / 0.984: the cells' own loss (at"
     " 2 km/s 0.916 / 0.917 before the held faces' step counted the shock they drive into the elements)"): {
        "face-hex-jc2000-one-off0": {"energy_min": 0.905},
        "face-hex-jc2000-one-off0.4": {"energy_min": 0.905},
        "face-hex-jc3000-one-off0": {"energy_min": 0.91},
        "face-hex-jc3000-one-off0.4": {"energy_min": 0.91},
    },
    ("the Johnson-Cook hexahedron cubes at +-1 km/s with both faces on node planes a cell apart: the energy falls"
     " to 0.943 of the start while the struck elements crush and turn into particles. That is the cells' loss at"
     " the step of the shock the faces' approach drives into them: before the elements took that shock's sound"
     " speed the cubes fell to 0.962 at the sweep's step, but to 0.937 / 0.931 with the step factor halved and"
     " halved again (now 0.950 / 0.945); with the cells (and elements) halved 0.981"): {
    },
    ("the Johnson-Cook hexahedron cubes at +-3 km/s head on: the energy falls to 0.902 of the start (0.881 / 0.880"
     " with the step factor halved and halved again) and they fly apart at 421 m/s, 0.262 v0 off the particle"
     " cubes, which at these cells pass through each other (`hexpair-part-jc3000-head`). With the cells (and"
     " elements, points) halved the cubes keep 0.996 of the start at their lowest and leave within 0.001 v0 of"
     " the particle cubes, which then rebound"): {
        "hexpair-hex-jc3000-head": {"energy_min": 0.895, "exchange": 0.27},
    },
    ("the MUSL particle cubes at +-300 m/s with both faces on node planes a cell apart (the reference of the"
     " hexahedron cubes so placed): the energy falls to 0.915 of the start (with contact type 1 0.928; with the"
     " step factor halved and halved again 0.923 / 0.928); with the cells (and points) halved and halved again"
     " 0.979 / 0.992: the cells' loss. Since the Johnson-Cook points book the bulk viscosity's work with the mean"
     " of the viscosity into and out of the step (the viscosity after it, over the whole step, had hidden some of"
     " the loss) it falls to 0.907"): {
        "hexpair-part-jc300-head-planes": {"energy_min": 0.90},
    },
}

# The lean subset CI runs (about a minute on 2 cores): rows that hold today
# on every solver kind, and one or two rows of each open fault above (known
# while it is open; the mend removes them from KNOWN_OUT and they must hold).
CI_SUBSET = [
    # Explicit particles: each scheme, each contact type, off the node plane
    # across a gap, far faces, steel at 100 m/s, Poisson 0.3, GIMP.
    "bars-pp-USF-ct1-soft1-com-slip-sides-off0-gap0-f0.6-L0.05",
    "bars-pp-MUSL-ct0-soft1-com-slip-sides-off0-gap0-f0.6-L0.05",
    "bars-pp-MUSL-ct1-soft1-com-slip-sides-off0-gap0-f0.6-L0.05",
    "bars-pp-MUSL-ct2-soft1-com-slip-sides-off0-gap0-f0.6-L0.05",
    "bars-pp-USL-ct1-soft1-com-slip-sides-off0-gap0-f0.6-L0.05",
    "bars-pp-MUSL-ct1-soft1-com-slip-sides-off0.25-gap0.25-f0.6-L0.05",
    "bars-pp-MUSL-ct1-soft1-com-free-far-off0-gap0-f0.6-L0.05",
    "bars-pp-MUSL-ct1-steel100-com-slip-sides-off0-gap0-f0.6-L0.05",
    "bars-pp-MUSL-ct1-soft1-com-free-far-off0-gap0-f0.6-L0.05-nu0.3",
    "bars-pp-MUSL-ct1-soft1-com-slip-sides-off0.25-gap0-f0.6-L0.05-gimp",
    "bars-pp-USF-ct1-soft1-com-slip-sides-off0.25-gap0.25-f0.6-L0.05",
    "bars-pp-USF-ct1-soft1-com-free-far-off0-gap0-f0.6-L0.05-nu0.3",
    # The coupled solver where it holds.
    "bars-ph-MUSL-ct1-soft1-rest-slip-sides-off0-gap0-f0.6-L0.05",
    "bars-ph-MUSL-ct1-soft1-rest-free-far-off0-gap0-f0.3-L0.05",
    "bars-hp-MUSL-ct1-soft1-rest-free-far-off0-gap0-f0.6-L0.05",
    "bars-hh-MUSL-ct1-soft1-rest-free-far-off0-gap0.5-f0.6-L0.05",
    "plate-sph-on-hex-el200-head-far-MUSL-ct1-f0.5",
    "plate-sph-on-hex-el200-head-fixed-MUSL-ct1-f0.5",
    "plate-sph-on-hex-el200-head-onesided-MUSL-ct1-f0.5",
    "plate-sph-on-hex-el200-head-far-MUSL-ct1-f0.5-gimp",
    "plate-sph-on-hex-el200-offcentre-far-MUSL-ct1-f0.5-com",
    # Hybrid, finite element and adaptive solvers.
    "hyb-bar-ct1-MUSL-off0-gap0-f0.6",
    "hyb-bar-face4-MUSL-off0-gap0-f0.6",
    "hyb-bar-ct1-MUSL-off0-gap0-f0.6-gimp",
    "fem-hexbar-wall-steel10-f0.6",
    "fem-hexbar-wall-steel100-f0.3",
    "fem-shell-cylinder-wall-v10-f0.6",
    "adaptive-block-face-v100-nu0.3-f0.3",
    # Mended faults (issue 66 faults 2 and 3): they must hold.
    "bars-ph-MUSL-ct1-soft1-rest-free-far-off0-gap0-f0.6-L0.05",
    "bars-hh-MUSL-ct1-soft1-rest-slip-sides-off0-gap0-f0.6-L0.1",
    "bars-ph-MUSL-ct1-soft1-rest-slip-sides-off0-gap0-f0.6-L0.1",
    # Mended (issue 66 fault 1, the elastic sphere): it must hold.
    "plate-sph-on-hex-el3000-head-far-MUSL-ct1-f0.5-big",
    # The Johnson-Cook sphere at 2 km/s with both bodies half a cell off the
    # node planes holds today: it must keep holding.
    "plate-sph-on-hex-jc2000-head-far-MUSL-ct1-f0.5-big-off0.5",
    # The Johnson-Cook sphere through the plate at 3 km/s, held to its own
    # bounds: it must not move further from its reference.
    "plate-sph-on-hex-jc3000-head-far-MUSL-ct1-f0.5-big",
    # Open faults (known today).
    "bars-ph-MUSL-ct1-soft1-com-slip-sides-off0-gap0-f0.6-L0.05",
    "plate-hcube-on-part-el200-head-far-MUSL-ct1-f0.5",
    # Mended faults (issue 67 faults 1 to 4): they must hold.
    "hyb-membrane-ct1-MUSL-off0-gap0-f0.6",
    "bars-pp-USF-ct1-soft1-com-slip-sides-off0.15-gap0.25-f0.6-L0.05",
    "adaptive-block-face-v100-nu0.3-f0.6",
    "bars-pp-MUSL-ct1-soft1-com-free-far-off0.25-gap0-f0.6-L0.05-gimp",
    "bars-hh-MUSL-ct1-soft1-com-free-far-off0-gap0-f0.3-L0.05",
    # A scheme's own runaway (stops with status 1).
    "bars-pp-USL-ct1-soft1-com-slip-sides-off0.25-gap0-f0.6-L0.05",
    # A bar on a held face, judged against the bar meeting its mirror image.
    "face-p-USF-code1-steel10-off0-f0.6",
    # A Johnson-Cook hexahedron bar striking a slip face at 1 km/s off the
    # node planes (it gained 3 % while the face put its nodes back on the
    # plane): it must hold.
    "face-hex-jc1000-slip-off0.4",
    # Hexahedron cubes meeting squarely (they went sideways, and at 2 km/s
    # the first crush of their faces outran the step): they must hold.
    "hexpair-hex-jc300-head-planes",
    "hexpair-hex-jc2000-head",
]

# ---------------------------------------------------------------------------
# Materials

MATERIALS = {
    # A soft elastic solid (c = 316 m/s): its struck face moves a good part
    # of a cell during the contact at 1 m/s.
    "soft": '<StrengthModel type="IsoElastic" Young="1.0e8" Poisson="{nu}" bq1="0" bq2="0"/>',
    "steel": '<StrengthModel type="IsoElastic" Young="2.0e11" Poisson="{nu}" bq1="0" bq2="0"/>',
    "al": '<StrengthModel type="IsoElastic" Young="6.9e10" Poisson="0.33"/>',
    "steel-el": '<StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.29"/>',
    "steel-jc": '<StrengthModel type="JohnsonCook" Young="2.0e11" Poisson="0.29" Yield0="7.92e8" B="5.10e8" '
                'n="0.26" C="0.014" m="1.03" epso="1.0" melt="1793" roomt="293" SpecHeat="477"/>'
                '<EquationOfState type="Gruneisen" C0="4569" S1="1.49" gamma0="2.17" E0="0"/>',
    "al-jc": '<StrengthModel type="JohnsonCook" Young="6.9e10" Poisson="0.33" Yield0="3.24e8" B="1.14e8" '
             'n="0.42" C="0.002" m="1.34" epso="1.0" melt="925" roomt="293" SpecHeat="885"/>'
             '<EquationOfState type="Gruneisen" C0="5240" S1="1.4" gamma0="1.97" E0="0"/>',
    "soft-1d": '<StrengthModel type="Elastic_1D" Young="1.0e8" Poisson="0" bq1="0" bq2="0"/>',
    "soft-2d": '<StrengthModel type="Elastic_2D" Young="1.0e8" Poisson="{nu}" bq1="0" bq2="0"/>',
    "al-shell": '<StrengthModel type="ShellIsoElastic" Young="7.0e10" Poisson="0.3" Kappa="0.8333333"/>',
}
DENSITY = {"soft": 1000.0, "steel": 7850.0, "al": 2700.0, "steel-el": 7850.0, "steel-jc": 7850.0,
           "al-jc": 2700.0, "soft-1d": 1000.0, "soft-2d": 1000.0, "al-shell": 2700.0}
YOUNG = {"soft": 1.0e8, "steel": 2.0e11, "soft-1d": 1.0e8, "soft-2d": 1.0e8}
# Speeds: a soft bar at 1 m/s, steel at 10 and 100 m/s.
SPEEDS = {"soft1": ("soft", 1.0), "steel10": ("steel", 10.0), "steel100": ("steel", 100.0)}


def num(x):
    return repr(float(x))


def material(name, nu=0.0, label=None):
    return '<Material name="%s"><ReferenceDensity value="%s"/>%s</Material>\n' % \
        (label or name, num(DENSITY[name]), MATERIALS[name].format(nu=num(nu)))


def block(name, kind, mat, dp, x, l, v):
    """A Block (particles) or BlockForFEM (hexahedra) body in its own component."""
    return ('<Component name="%s"><Body name="%s" type="%s" material="%s"><Geometry dp="%s" x0="%s" y0="%s" '
            'z0="%s" lx="%s" ly="%s" lz="%s"/><InitialVelocity vx="%s" vy="%s" vz="%s"/></Body></Component>\n' %
            ((name, name, kind, mat, num(dp)) + tuple(num(a) for a in x) + tuple(num(a) for a in l) +
             tuple(num(a) for a in v)))


def sphere(name, mat, dp, centre, radius, v):
    return ('<Component name="%s"><Body name="%s" type="Sphere" material="%s"><Geometry dp="%s" '
            'discretization="0" x0="%s" y0="%s" z0="%s" Outer_Radius="%s" Inner_Radius="0" angle="360"/>'
            '<InitialVelocity vx="%s" vy="%s" vz="%s"/></Body></Component>\n' %
            ((name, name, mat, num(dp)) + tuple(num(a) for a in centre) + (num(radius),) +
             tuple(num(a) for a in v)))


def grid(dx, lo, hi, codes, gimp=0, kind="regular", cutoff=1.0e-12):
    """A grid of cells dx from lo to hi (per axis), face codes ((xlo, xhi), (ylo, yhi), (zlo, zhi))."""
    faces = "".join('<%sMin value="%s" boundary="%d"/><%sMax value="%s" boundary="%d"/>' %
                    (a, num(lo[i]), codes[i][0], a, num(hi[i]), codes[i][1]) for i, a in enumerate("XYZ"))
    return ('<Grid gimp="%d" mass_cutoff="%s"><Cell type="%s"><DCell dx="%s" dy="%s" dz="%s"/>%s</Cell>'
            '</Grid>\n' % (gimp, num(cutoff), kind, num(dx), num(dx), num(dx), faces))


def document(name, materials, bodies, grid_text, solution, end, contact="", output_extra=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<Orvantide><Header><Name value="%s"/></Header>\n%s%s%s%s'
            '%s<EndTime value="%s"/>%s</Solution>\n'
            '<Output><Console print_time="%s" print_momentum="1"/><PostProcessing time_interval="1" tecplot="0" '
            'vtk_data="0" h5part="0"/>%s</Output></Orvantide>\n' %
            (name, materials, bodies, contact, grid_text, solution[0], num(end), solution[1], num(end / 40.0),
             output_extra))


def solution(scheme="MUSL", factor=0.6, coupled=False, hourglass=False, adaptive=False, rigid_wall=None):
    head = '<Solution algorithm="%s" Integration="expl"%s><TimeStep factor="%s"/>' % \
        (scheme, ' AdaptiveExplicit="1"' if adaptive else "", num(factor * STEP))
    tail = ""
    if coupled or hourglass or rigid_wall:
        inner = ""
        if rigid_wall:
            inner += '<RigidWall RigidnDir="%d" RigidCoor="%s"/>' % rigid_wall
        if hourglass:
            inner += '<Hourglass HGMethod="2" Qhg="0.1"/>'
        tail = '<FEMSetting%s>%s</FEMSetting>' % (' CoupleFEM_MPM="1"' if coupled else "", inner)
    return head, tail


class Case:
    """One row: its input and what it is judged on.

    v0: the impact speed; axis: the impact axis; free: the axes along which
    no face acts (momentum); side: the sideways axes of a symmetric case;
    expect: {body number: end velocity along the axis}; ref: the
    reference (particle, regular grid or mirror pair) and {body number: its
    body number there};
    energy: the energy bounds; plastic: Johnson-Cook (wider energy bounds)."""

    def __init__(self, name, text, v0, axis=0, free=(), side=(), expect=None, ref=None, ref_bodies=None,
                 plastic=False, note=""):
        self.name, self.text, self.v0, self.axis = name, text, v0, axis
        self.free, self.side, self.expect = tuple(free), tuple(side), expect or {}
        # ref: the reference Case (or its name).
        self.ref_case = ref if isinstance(ref, Case) else None
        self.ref = ref.name if isinstance(ref, Case) else ref
        self.ref_bodies = ref_bodies or {}
        self.energy = PLASTIC_ENERGY if plastic else ELASTIC_ENERGY
        self.note = note
        # When set, the share of the start energy the bodies must have lost
        # by the end (bodies that stop inelastically).
        self.loses = None
        # When set, a body that the reference still has moving into the
        # target at the end (against the axis) must move within this share
        # of the reference's velocity, where that is tighter than EXCHANGE.
        self.within = None
        self.end = float(re.search(r'<EndTime value="([^"]*)"', text).group(1))


# ---------------------------------------------------------------------------
# Bars meeting head on: two equal bars of a square section of two cells
# (cells 1.25 mm) along x. The striker moves at +v0 onto the target at rest
# ("rest") or both meet at +-v0 ("com", the centre of mass at rest); after
# 2 L / c of contact they part with their velocities exchanged.

DX = 0.00125
SECTION = 2 * DX

# Side faces of the bars: (distance from the bar's sides in cells, face code).
SIDES = {"slip-sides": (0, 2), "slip-cell": (1, 2), "free-far": (4, 0), "free-cell": (1, 0), "fixed-cell": (1, 1),
         "onesided-sides": (0, 4)}


def bars(pair="pp", scheme="MUSL", contact="1", speed="soft1", frame="com", sides="slip-sides", off=0.0, gap=0.0,
         factor=0.6, length=0.05, ppc=2, nu=0.0, gimp=0, hexsize=1.0, name=None, note=""):
    """pair: pp particles on particles (explicit solver), ph particles onto
    hexahedra, hp hexahedra onto particles, hh hexahedra on hexahedra (the
    coupled solver). contact: "0", "1", "2" (the explicit solver's
    contact_type, the coupled solver's ContactType) or "none" (both bars in
    one component: one velocity field). off: the middle of the gap off the
    node plane, gap: the gap, both in cells."""
    mat, v = SPEEDS[speed]
    c = math.sqrt(YOUNG[mat] / DENSITY[mat])
    va, vb = (v, 0.0) if frame == "rest" else (v, -v)
    mid = off * DX
    xa = mid - gap * DX / 2 - length
    xb = mid + gap * DX / 2
    coupled = pair != "pp"
    kinds = {"p": "Block", "h": "BlockForFEM"}
    dp = {"p": DX / ppc, "h": DX * hexsize}
    bodies = block("striker", kinds[pair[0]], "m", dp[pair[0]], (xa, 0, 0), (length, SECTION, SECTION), (va, 0, 0))
    target = block("target", kinds[pair[1]], "m", dp[pair[1]], (xb, 0, 0), (length, SECTION, SECTION), (vb, 0, 0))
    if contact == "none":
        # One component: the target's body goes into the striker's.
        bodies = bodies.replace("</Component>\n", "") + target[target.index("<Body"):]
        contact_text = ""
    else:
        bodies += target
        key = "ContactType" if coupled else "contact_type"
        contact_text = '<Contact enable="1" %s="%s"/>\n' % (key, contact)
    away, code = SIDES[sides]
    far = math.ceil((length + gap * DX + 6 * DX) / DX) * DX
    g = grid(DX, (-far, -away * DX, -away * DX), (far, SECTION + away * DX, SECTION + away * DX),
             ((0, 0), (code, code), (code, code)), gimp)
    t_meet = gap * DX / (va - vb)
    end = t_meet + 1.3 * 2 * length / c
    name = name or "bars-%s-%s-ct%s-%s-%s-%s-off%g-gap%g-f%g-L%g%s%s%s%s" % (
        pair, scheme, contact, speed, frame, sides, off, gap, factor, length,
        "-ppc%d" % ppc if ppc != 2 and "p" in pair else "", "-nu%g" % nu if nu else "",
        "-gimp" if gimp else "", "-hex%g" % hexsize if hexsize != 1.0 and "h" in pair else "")
    text = document(name, material(mat, nu, "m"), bodies, g, solution(scheme, factor, coupled=coupled), end,
                    contact_text)
    free = (0, 1, 2) if code == 0 else (0,)
    ref = None
    if pair != "pp":
        # The coupled solver meets through the explicit solver's contact of
        # type 0 whatever its ContactType.
        ref = bars("pp", scheme, "0", speed, frame, sides, off, gap, factor, length, ppc, nu, gimp)
    # In one velocity field the bars hold together: no exchange.
    expect = None if contact == "none" else {1: vb, 2: va}
    return Case(name, text, v, 0, free, (1, 2), expect, ref, {1: 1, 2: 2}, note=note)


def bars_table():
    cases = []
    add = cases.append
    # Particles on particles, explicit solver: every scheme and contact type
    # (and one velocity field) where the bars touch on a node plane.
    for scheme in ("USF", "MUSL", "USL"):
        for contact in ("0", "1", "2", "none"):
            add(bars("pp", scheme, contact))
    # Placements: the gap's middle off the node plane and gaps of a
    # fraction of a cell.
    for scheme in ("USF", "MUSL", "USL"):
        for off, gap in ((0.1, 0), (0.25, 0), (0.5, 0), (0, 0.25), (0, 0.5), (0.1, 0.25), (0.25, 0.25),
                         (0.5, 0.5), (0.15, 0.25), (0.45, 0.1)):
            add(bars("pp", scheme, "1", off=off, gap=gap))
    for contact in ("0", "2", "none"):
        for scheme in ("USF", "MUSL"):
            add(bars("pp", scheme, contact, off=0.15, gap=0.25))
    # Faces, frames, speeds, step factor, GIMP, Poisson, one particle a
    # cell, long bars.
    for scheme in ("USF", "MUSL"):
        for sides in ("slip-cell", "free-far", "free-cell", "fixed-cell", "onesided-sides"):
            add(bars("pp", scheme, sides=sides))
        add(bars("pp", scheme, frame="rest"))
        for speed in ("steel10", "steel100"):
            add(bars("pp", scheme, speed=speed))
            add(bars("pp", scheme, speed=speed, frame="rest"))
        add(bars("pp", scheme, factor=0.3))
        add(bars("pp", scheme, nu=0.3, sides="free-far"))
        add(bars("pp", scheme, ppc=1))
        add(bars("pp", scheme, length=0.1))
        add(bars("pp", scheme, length=0.1, frame="rest"))
    add(bars("pp", "USL", factor=0.3))
    for contact in ("0", "1", "2"):
        add(bars("pp", "MUSL", contact, gimp=1))
        add(bars("pp", "MUSL", contact, gimp=1, off=0.25))
    add(bars("pp", "USF", gimp=1, off=0.25))
    add(bars("pp", "USL", gimp=1, off=0.25))
    add(bars("pp", "MUSL", gimp=1, off=0.25, sides="free-far"))

    # The coupled solver: particles onto hexahedra, the reverse, hexahedra
    # on hexahedra.
    for pair in ("ph", "hp", "hh"):
        base = dict(pair=pair, frame="rest", sides="free-far")
        for frame in ("rest", "com"):
            for sides in ("free-far", "slip-sides", "slip-cell", "free-cell"):
                if pair != "ph" and sides in ("slip-cell", "free-cell"):
                    continue
                add(bars(pair, frame=frame, sides=sides))
            for sides in ("free-far", "slip-sides"):
                add(bars(pair, frame=frame, sides=sides, length=0.1))
            add(bars(pair, frame=frame, sides="free-far", factor=0.3))
        add(bars(pair, frame="rest", sides="slip-sides", factor=0.3, length=0.1))
        for speed in ("steel10", "steel100"):
            add(bars(**dict(base, speed=speed)))
        add(bars(**dict(base, speed="steel100", frame="com")))
        for off, gap in ((0.25, 0), (0.5, 0), (0.1, 0.25), (0, 0.5)):
            add(bars(**dict(base, off=off, gap=gap)))
        for scheme in ("USF", "USL"):
            add(bars(**dict(base, scheme=scheme)))
        add(bars(**dict(base, contact="2")))
        add(bars(**dict(base, nu=0.3)))
        if pair != "hh":
            add(bars(**dict(base, ppc=1)))
            add(bars(**dict(base, gimp=1)))
        if pair != "pp":
            add(bars(**dict(base, hexsize=0.5)))
    return cases


# ---------------------------------------------------------------------------
# A bar onto a face of the grid: a particle bar (2 x 2 cells) moving at -v0
# onto the x-low face. A one-sided face lets it leave at +v0 after 2 L / c;
# a fixed or slip face holds it in tension after its rebound (by design).
# A held face acts as a plane of symmetry: each row's reference is the same
# bar meeting its mirror image head on in one velocity field (the grid
# mirrored about the face, its faces free and far), whose swing on a bar of
# 16 cells is the scheme's own; a fixed or slip face's bar ends as its half
# of the pair does.

def mirror_pair(name, mat, nu, dp, x0, size, v, cells, margin, gimp, solution_text, end, kind="Block"):
    """The body of size (lx, ly, lz) at x0 moving at -v onto the face x = 0,
    and its mirror image moving at +v, in one component, on a grid of
    cells reaching `margin` (in x beyond the body's far end) past them."""
    lx, ly, lz = size
    bodies = block("body", kind, "m", dp, (x0, 0, 0), size, (-v, 0, 0)).replace("</Component>\n", "")
    image = block("image", kind, "m", dp, (-x0 - lx, 0, 0), size, (v, 0, 0))
    bodies += image[image.index("<Body"):]
    # The face's plane x = 0 stays a node plane.
    reach = math.ceil((x0 + lx + margin[0]) / cells - 1e-9) * cells
    g = grid(cells, (-reach, -margin[1], -margin[2]), (reach, ly + margin[1], lz + margin[2]),
             ((0, 0), (0, 0), (0, 0)), gimp)
    text = document(name, material(mat, nu, "m"), bodies, g, solution_text, end)
    return Case(name, text, v, 0, (0, 1, 2), (1, 2))


def rebound(code, scheme="MUSL", speed="steel10", off=0.0, factor=0.6, gimp=0, nu=0.0):
    mat, v = SPEEDS[speed]
    c = math.sqrt(YOUNG[mat] / DENSITY[mat])
    length = 0.02
    x0 = off * DX
    end = 1.3 * 2 * length / c
    tail = "-off%g-f%g%s%s" % (off, factor, "-nu%g" % nu if nu else "", "-gimp" if gimp else "")
    mirror = mirror_pair("mirror-p-%s-%s%s" % (scheme, speed, tail), mat, nu, DX / 2, x0, (length, SECTION, SECTION),
                         v, DX, (8 * DX, 4 * DX, 4 * DX), gimp, solution(scheme, factor), end)
    bodies = block("bar", "Block", "m", DX / 2, (x0, 0, 0), (length, SECTION, SECTION), (-v, 0, 0))
    g = grid(DX, (0, -4 * DX, -4 * DX), (length + 8 * DX, SECTION + 4 * DX, SECTION + 4 * DX),
             ((code, 0), (0, 0), (0, 0)), gimp)
    name = "face-p-%s-code%d-%s%s" % (scheme, code, speed, tail)
    text = document(name, material(mat, nu, "m"), bodies, g, solution(scheme, factor), end)
    # A one-sided face lets the bar go where the pair holds together: its
    # bar leaves at +v0. A fixed face also stops the sideways spread of the
    # struck end with a Poisson ratio, which the mirror plane does not: the
    # bar's mean velocity at the end then lies 0.04-0.05 v0 from the pair's
    # bar's, and only its energy is judged against the pair.
    same_motion = {} if code == 1 and nu else {1: 1}
    return Case(name, text, v, 0, (1, 2), (1, 2), {1: v} if code == 4 else None, mirror, same_motion)


def rebound_table():
    cases = []
    for code in (1, 2, 4):
        for scheme in ("USF", "MUSL", "USL"):
            cases.append(rebound(code, scheme))
        cases.append(rebound(code, off=0.25))
        cases.append(rebound(code, speed="steel100"))
        cases.append(rebound(code, gimp=1))
    cases.append(rebound(4, factor=0.3))
    cases.append(rebound(4, "USF", off=0.25))
    # A fixed face also stops the sideways spread of a struck end with a
    # Poisson ratio, which the mirror plane does not.
    for scheme in ("USF", "MUSL"):
        cases.append(rebound(1, scheme, nu=0.3))
    return cases


# ---------------------------------------------------------------------------
# Structural bodies (the hybrid solver): bar lines and membrane strips
# meeting head on at +-1 m/s, and each onto a one-sided face.

def structural(kind, scheme="MUSL", contact="1", off=0.0, gap=0.0, factor=0.6, nu=0.0, gimp=0, face=None):
    v = 1.0
    c = math.sqrt(1.0e8 / 1000.0)
    length = 0.05
    dx = DX
    y0, z0 = 3 * dx, 4 * dx
    if face is None:
        mid = off * dx
        xs = (mid - gap * dx / 2 - length, mid + gap * dx / 2)
        vs = (v, -v)
    else:
        xs = (off * dx,)
        vs = (-v,)
    bodies = ""
    for i, (x, u) in enumerate(zip(xs, vs)):
        n = "ab"[i]
        if kind == "bar":
            body = ('<Body name="%s" type="LineForBar" material="m"><Geometry nb_lines="1" extend_direction="0" '
                    'expand_direction="1" length="%s" element_size="%s" sectional_area="%s" x0="%s" y0="%s" '
                    'z0="%s"/>' % (n, num(length), num(dx / 2), num(SECTION * SECTION), num(x), num(y0), num(z0)))
        else:
            body = ('<Body name="%s" type="RectangluarForMembrane" material="m"><Geometry x0="%s" y0="%s" z0="%s" '
                    'length_direction="0" length="%s" length_dp="%s" width_direction="1" width="%s" width_dp="%s" '
                    'thickness="%s"/>' % (n, num(x), num(y0), num(z0), num(length), num(dx / 2), num(SECTION),
                                          num(dx / 2), num(SECTION)))
        bodies += '<Component name="%s">%s<InitialVelocity vx="%s" vy="0" vz="0"/></Body></Component>\n' % \
            (n, body, num(u))
    if face is None:
        lo, hi = (-0.07, 0, 0), (0.07, 0.01, 0.01)
        codes = ((0, 0), (0, 0), (0, 0))
        contact_text = '<Contact enable="1" ContactType="%s"/>\n' % contact
        expect = {1: -v, 2: v}
        t_meet = gap * dx / (2 * v)
    else:
        lo, hi = (0, 0, 0), (0.07, 0.01, 0.01)
        codes = ((face, 0), (0, 0), (0, 0))
        contact_text = ""
        expect = {1: v} if face == 4 else None
        t_meet = 0.0
    end = t_meet + 1.3 * 2 * length / c
    mat = "soft-1d" if kind == "bar" else "soft-2d"
    name = "hyb-%s-%s-%s-off%g-gap%g-f%g%s%s" % (
        kind, "ct" + contact if face is None else "face%d" % face, scheme, off, gap, factor,
        "-nu%g" % nu if nu else "", "-gimp" if gimp else "")
    text = document(name, material(mat, nu, "m"), bodies, grid(dx, lo, hi, codes, gimp),
                    solution(scheme, factor), end, contact_text)
    case = Case(name, text, v, 0, (0, 1, 2) if face is None else (1, 2), (1, 2), expect)
    if kind == "membrane":
        # Membranes as the input makes them take no compression: where
        # pressed their nodes are beads along the strip, each stopped where
        # it reaches the other strip or the face (the contact or the face
        # takes them from up to a cell and a half ahead, two and a half
        # with GIMP), the energy of the arrived ones lost. A strip's mean
        # velocity falls to v0 (1 - arrived), arrived = v0 (t - t_meet) / L
        # (to within that layer, less than the exchange bound).
        arrived = max(0.0, v * (end - t_meet) - (off * dx if face is not None else 0.0)) / length
        layer = (2.5 if gimp else 1.5) * dx / length
        if face is None:
            case.expect = {1: v * (1 - arrived), 2: -v * (1 - arrived)}
        elif face == 4:
            case.expect = {1: -v * (1 - arrived)}
        case.energy = (1.0 - arrived - layer, case.energy[1])
        case.loses = arrived
    return case


def structural_table():
    cases = []
    for kind in ("bar", "membrane"):
        for scheme in ("USF", "MUSL", "USL"):
            cases.append(structural(kind, scheme))
        for contact in ("0", "2"):
            cases.append(structural(kind, contact=contact))
        cases.append(structural(kind, off=0.25))
        cases.append(structural(kind, off=0.5))
        cases.append(structural(kind, gap=0.25, off=0.15))
        cases.append(structural(kind, factor=0.3))
        cases.append(structural(kind, gimp=1))
        if kind == "membrane":
            cases.append(structural(kind, nu=0.3))
        for face in (1, 4):
            cases.append(structural(kind, face=face))
    return cases


# ---------------------------------------------------------------------------
# Finite elements (the finite element solver): a hexahedron bar onto a
# rigid wall leaves at +v0 after 2 L / c; a cylindrical shell onto a rigid
# wall.

def fem_bar(speed="steel10", factor=0.6):
    mat, v = SPEEDS[speed]
    c = math.sqrt(YOUNG[mat] / DENSITY[mat])
    length, dp, section = 0.02, 0.001 * CELLS, 0.002
    bodies = block("bar", "BlockForFEM", "m", dp, (0, 0, 0), (length, section, section), (-v, 0, 0))
    g = grid(0.002 * CELLS, (-0.004, -0.004, -0.004), (0.026, 0.006, 0.006), ((0, 0), (0, 0), (0, 0)))
    end = 1.3 * 2 * length / c
    name = "fem-hexbar-wall-%s-f%g" % (speed, factor)
    text = document(name, material(mat, 0.0, "m"), bodies, g,
                    solution("MUSL", factor, hourglass=True, rigid_wall=(1, "0")), end)
    return Case(name, text, v, 0, (1, 2), (1, 2), {1: v})


def fem_shell(speed=10.0, factor=0.6):
    radius, height = 0.01, 0.02
    c = math.sqrt(7.0e10 / 2700.0)
    # The can starts above the wall by the distance it covers in a fifth of
    # the run (0.2 mm at 100 m/s), so that it strikes the wall at every
    # speed.
    gap = 0.0002 * speed / 100.0
    body = ('<Component name="can"><Body name="can" type="CylinderForFEM" material="al-shell" ElementType="Shell201" '
            'nbGaussPoint="3"><Geometry x0="0" y0="0" z0="%s" radius="%s" thickness="0.0005" radian="360" '
            'height="%s" dp="%s" generatrix_direction="2"/><InitialVelocity vx="0" vy="0" vz="%s"/></Body>'
            '</Component>\n' % (num(gap), num(radius), num(height), num(0.002 * CELLS), num(-speed)))
    g = grid(0.005 * CELLS, (-0.015, -0.015, -0.005), (0.015, 0.015, 0.03), ((0, 0), (0, 0), (0, 0)))
    end = 1.3 * 2 * height / c
    name = "fem-shell-cylinder-wall-v%g-f%g" % (speed, factor)
    text = document(name, material("al-shell"), body, g, solution("MUSL", factor, rigid_wall=(3, "0")), end)
    return Case(name, text, speed, 2, (0, 1), (0, 1))


def fem_bar_jc(speed=1000.0, erosion=0.0):
    """The bar of fem_bar in Johnson-Cook steel at 300 m/s to 3 km/s: the wall
    stops its end layer (1/40 of the energy) and the bar rebounds (at 2 and
    3 km/s its struck end spreads along the wall first); with erosion at a
    plastic strain, the struck end erodes and its nodes fly on alone."""
    length, dp, section = 0.02, 0.001 * CELLS, 0.002
    bodies = block("bar", "BlockForFEM", "steel", dp, (0, 0, 0), (length, section, section), (-speed, 0, 0))
    g = grid(0.002 * CELLS, (-0.004, -0.004, -0.004), (0.026, 0.006, 0.006), ((0, 0), (0, 0), (0, 0)))
    name = "fem-hexbar-wall-jc%g" % speed + ("-erosion%g" % erosion if erosion else "")
    mat = erosion_material("steel-jc", "steel", erosion)
    text = document(name, mat, bodies, g, solution("MUSL", 0.6, hourglass=True, rigid_wall=(1, "0")), 1.3e-5)
    c = Case(name, text, speed, 0, (1, 2), (1, 2), plastic=True)
    if erosion:
        # Judged as the erosion rows (at most 1.01, no rise), but for the
        # lowest: the wall stops the eroded end's nodes as they reach it and
        # takes their motion, as it takes the end layer's (0.69 of the start
        # by 13 us at 1 km/s).
        c.energy = (0.6, EROSION_ENERGY[1])
        c.rise = EROSION_RISE
    return c


def fem_table():
    return [fem_bar(), fem_bar("steel100"), fem_bar(factor=0.3), fem_bar("steel100", 0.3),
            fem_bar_jc(300.0), fem_bar_jc(1000.0), fem_bar_jc(2000.0), fem_bar_jc(3000.0),
            fem_bar_jc(1000.0, erosion=0.5), fem_shell(), fem_shell(100.0), fem_shell(10.0, 0.3)]


# ---------------------------------------------------------------------------
# A sphere or a cube onto a plate (cells 0.25 mm): particles onto particles
# (the explicit solver, the reference), particles onto hexahedra and
# hexahedra onto particles (the coupled solver); head on through the
# plate's centre (symmetric), oblique at 30 degrees, off the centre; the
# plate's faces free and far, or its bottom on a fixed, slip or one-sided
# face; elastic at 200 m/s and 1, 2, 3 km/s, Johnson-Cook at 1, 2, 3 km/s;
# the Johnson-Cook sphere at 2 km/s also with both bodies, or the plate
# alone, half a cell off the node planes.

H = 0.00025


# Where the sphere and the plate lie against the node planes (shares of a
# cell along x, y and the strike; a sphere moved by whole cells keeps its
# points' layout on the grid), by the suffix of the case's name.
PLACES = {
    "planes": ((0, 0, 0), (0, 0, 0)),
    "off0.5": ((0.5, 0.5, 0.5), (0.5, 0.5, 0.5)),
    "plateoff0.5": ((0, 0, 1.0), (0.5, 0.5, 0.5)),
    "off0.5-along": ((0, 0, 0.5), (0, 0, 0.5)),
    "off0.5-across": ((0.5, 0.5, 0), (0.5, 0.5, 0)),
    "plateoff0.5-along": ((0, 0, 1.0), (0, 0, 0.5)),
    "plateoff0.5-across": ((0, 0, 0), (0.5, 0.5, 0)),
    "plateoff0.5-x": ((0, 0, 0), (0.5, 0, 0)),
    "sphoff0.5": ((0.5, 0.5, 0.5), (0, 0, 0)),
    "sphoff0.5-along": ((0, 0, 0.5), (0, 0, 0)),
    "sphoff0.5-across": ((0.5, 0.5, 0), (0, 0, 0)),
}


def plate_case(proj="sph", plate="h", speed=200.0, model="el", way="head", face="far", scheme="MUSL",
               contact="0", factor=0.5, big=False, gimp=0, frame="rest", place="planes", cell=1.0, elem=1.0):
    """proj: "sph" a particle sphere (d 1 mm, points 0.125 mm), "cube" a
    particle cube, "hcube" a hexahedron cube (1 mm, 4 x 4 x 4). plate: "h"
    hexahedra (0.25 mm), "p" particles (0.125 mm). big: the 6 x 6 x 3 mm
    plate, else 3 x 3 x 1.5 mm. place (a sphere only): "planes" both bodies
    as on the node planes; "off0.5" both half a cell off them along all three
    axes; "plateoff0.5" the plate alone half a cell off along all three axes,
    the sphere a whole cell up the strike (its points lie on the grid as on
    the planes, and it starts 0.1875 mm from the plate, as where it is half
    a cell up); the rest of PLACES one body or both off along the strike
    ("along"), across it or along x alone; the shifts are in cells. cell:
    the grid's cells in 0.25 mm (2: hexahedra of half a cell, as the
    penetration example has them); elem: the hexahedra's edge in 0.25 mm
    (0.5: two elements a cell along each axis)."""
    assert place == "planes" or proj == "sph"
    shift_p, shift_q = PLACES[place] if place in PLACES else OFF_PLANES[place]
    # The grid's cell.
    G = cell * H
    side, thick = (0.006, 0.003) if big else (0.003, 0.0015)
    mats = {"el": ("steel-el", "al"), "jc": ("steel-jc", "al-jc")}[model]
    text_m = material(mats[0], label="steel") + material(mats[1], label="al")
    angle = {"head": 0.0, "oblique": 30.0, "offcentre": 0.0}[way]
    vx, vz = speed * math.sin(math.radians(angle)), -speed * math.cos(math.radians(angle))
    cx = side / 2 + (0.3e-3 if way == "offcentre" else 0.0)
    cy = side / 2
    if proj == "sph":
        p = sphere("proj", "steel", H / 2, (cx + shift_p[0] * G, cy + shift_p[1] * G,
                                            thick + 0.5e-3 + H / 4 + shift_p[2] * G), 0.5e-3, (vx, 0, vz))
    else:
        kind = "Block" if proj == "cube" else "BlockForFEM"
        p = block("proj", kind, "steel", H / 2 if proj == "cube" else H, (cx - 0.5e-3, cy - 0.5e-3, thick + H / 4),
                  (0.001, 0.001, 0.001), (vx, 0, vz))
    up = 0.0
    if frame == "com":
        m_proj = DENSITY[mats[0]] * (4.0 / 3.0 * math.pi * 0.5e-3 ** 3 if proj == "sph" else 1e-9)
        up = -vz * m_proj / (DENSITY[mats[1]] * side * side * thick)
    q = block("plate", "BlockForFEM" if plate == "h" else "Block", "al", elem * H if plate == "h" else H / 2,
              tuple(a * G for a in shift_q), (side, side, thick), (0, 0, up))
    coupled = plate == "h" or proj == "hcube"
    # The coupled solver meets through the explicit solver's contact of type
    # 0 whatever its ContactType (1 as its users write it): that is its
    # particle reference's type.
    if coupled:
        contact = "1"
    key = "ContactType" if coupled else "contact_type"
    contact_text = '<Contact enable="1" %s="%s"/>\n' % (key, contact)
    zlo = {"far": -0.001 if not big else -0.003, "fixed": 0.0, "slip": 0.0, "onesided": 0.0}[face]
    zcode = {"far": 0, "fixed": 1, "slip": 2, "onesided": 4}[face]
    margin = 0.002 if not big else 0.003
    g = grid(G, (-margin, -margin, zlo), (side + margin, side + margin, thick + 0.003),
             ((0, 0), (0, 0), (zcode, 0)), gimp, cutoff=1.0e-14)
    end = (3e-6 if model == "jc" else 1e-6) if speed >= 1000 else 2e-6
    name = "plate-%s-on-%s-%s%g-%s-%s-%s-ct%s-f%g%s%s%s%s%s%s" % (
        proj, "hex" if plate == "h" else "part", model, speed, way, face, scheme, contact, factor,
        "-big" if big else "", "-gimp" if gimp else "", "-com" if frame == "com" else "",
        "" if place == "planes" else "-" + place, "" if cell == 1.0 else "-cell%g" % cell,
        "" if elem == 1.0 or plate != "h" else "-hex%g" % elem)
    text = document(name, text_m, p + q, g, solution(scheme, factor, coupled=coupled, hourglass=coupled), end,
                    contact_text)
    # One body alone off the planes across the strike puts the sphere off
    # the plate's centre.
    symmetric = way == "head" and shift_p[:2] == shift_q[:2]
    free = (0, 1, 2) if face == "far" else (0, 1)
    ref = None
    if coupled:
        ref = plate_case("cube" if proj == "hcube" else proj, "p", speed, model, way, face, scheme, "0", factor,
                         big, gimp, frame, place, cell)
    c = Case(name, text, speed + up, 2, free, (0, 1) if symmetric else (1,) if way == "oblique" else (), None, ref,
             {1: 1}, plastic=model == "jc")
    # A Johnson-Cook sphere still going through the plate at the end is held
    # to a tenth of the particle plate's velocity.
    if model == "jc" and big and coupled:
        c.within = 0.1
    return c


def plate_table():
    cases = []
    add = cases.append
    for plate in ("p", "h"):
        # Elastic sphere at 200 m/s: head on, oblique, off the centre; the
        # plate's bottom on a fixed, slip or one-sided face.
        for way in ("head", "oblique", "offcentre"):
            add(plate_case(plate=plate, way=way))
        for face in ("fixed", "slip", "onesided"):
            add(plate_case(plate=plate, face=face))
        for scheme in ("USF", "USL"):
            add(plate_case(plate=plate, scheme=scheme))
        add(plate_case(plate=plate, factor=0.3))
        add(plate_case(plate=plate, gimp=1))
        # The hexahedron cube and its particle twin.
        for speed, way in ((200.0, "head"), (2000.0, "head"), (200.0, "oblique")):
            add(plate_case("hcube" if plate == "h" else "cube", "p", speed, way=way))
        # Penetration speeds on the 6 x 6 x 3 mm plate.
        for model in ("el", "jc"):
            for speed in (1000.0, 2000.0, 3000.0):
                add(plate_case(plate=plate, speed=speed, model=model, big=True))
        add(plate_case(plate=plate, speed=3000.0, model="jc", big=True, factor=0.3))
        # Off the node planes at 2 km/s: both bodies, the plate alone, the
        # sphere alone; along all three axes, along the strike, across it.
        for place in [p for p in PLACES if p != "planes"]:
            add(plate_case(plate=plate, speed=2000.0, model="jc", big=True, place=place))
        # The plate's hexahedra against the cells: of half a cell (as in the
        # penetration example), with linear and GIMP functions; two a cell.
        for gimp in (0, 1):
            add(plate_case(plate=plate, speed=1200.0, model="jc", gimp=gimp, cell=2.0))
        add(plate_case(plate=plate, speed=3000.0, model="jc", elem=0.5))
        # The centre of mass at rest: the momentum to rounding.
        add(plate_case(plate=plate, frame="com"))
        add(plate_case(plate=plate, frame="com", gimp=1))
        add(plate_case(plate=plate, frame="com", way="offcentre"))
        add(plate_case(plate=plate, speed=3000.0, model="jc", big=True, frame="com"))
        add(plate_case("hcube" if plate == "h" else "cube", "p", 200.0, frame="com"))
    for contact in ("1", "2"):
        add(plate_case(plate="p", contact=contact))
        add(plate_case(plate="p", contact=contact, speed=3000.0, model="jc", big=True))
    return cases


# ---------------------------------------------------------------------------
# Hexahedron bodies meeting hexahedron bodies, run on after they part
# (issue 89): two Johnson-Cook steel cubes (1 mm, 4 x 4 x 4 hexahedra, cells
# 0.25 mm, a quarter of a cell off the node planes along the strike) meeting
# at +-v0 with the centre of mass at rest, head on or offset sideways by half
# a cube, and run several contact times past their parting; the same cube
# bouncing off a cube resting on a slip face under gravity; and the
# Johnson-Cook sphere at 2 km/s into the plate of hexahedra of half a cell
# with both bodies a quarter, a third and half a cell off the node planes.
# Each is judged on the plastic bounds of issue 89 too: at most PLASTIC_CAP
# of the start at every status line and, after `rise_after`, no rise of more
# than PARTED_RISE of the start over the lowest value since. Cubes meeting
# head on may not pass through each other (PASS_THROUGH).

PLASTIC_CAP = 1.01
PARTED_RISE = 0.01
# Head on, the cubes' centres of mass may not pass each other by more than
# the error of integrating their mean velocities over the status lines:
# half a cube (the rows that hold come to 2 um past at most).
PASS_THROUGH = 0.0005

# Both bodies off the node planes along all three axes (shares of a cell),
# for the plate of hexahedra of half a cell.
OFF_PLANES = {"off%g-all" % f: ((f, f, f), (f, f, f)) for f in (0.25, 1.0 / 3.0, 0.5)}


def hex_pair(kind="hex", speed=1000.0, way="head", gravity=False, planes=False):
    """kind: "hex" hexahedron cubes (the coupled solver), "part" particle
    cubes (the explicit solver, the reference). way: "head" or "offset"
    (the upper cube half a cube along x). gravity: the lower cube rests on a
    slip z-low face under gravity along -z and the upper one strikes it at
    v0 (the rest of the rows meet at +-v0). planes: both faces on node
    planes, a cell apart (else a quarter and half a cell off them)."""
    fem = kind == "hex"
    btype, dp = ("BlockForFEM", H) if fem else ("Block", H / 2)
    dx = 0.0005 if way == "offset" else 0.0
    lo_z = 0.0 if gravity else -0.001 - H / 4
    up_z = lo_z + 0.001 + H / 2 + (0.0 if gravity else H / 4)
    if planes:
        lo_z, up_z = -0.001, H
    v_lo, v_up = (0.0, -speed) if gravity else (speed, -speed)
    bodies = (block("up", btype, "steel", dp, (dx, 0, up_z), (0.001, 0.001, 0.001), (0, 0, v_up)) +
              block("low", btype, "steel", dp, (0, 0, lo_z), (0.001, 0.001, 0.001), (0, 0, v_lo)))
    # Room for what flies off the offset cubes over the run.
    zlo, zcode = (0.0, 2) if gravity else (-0.008, 0)
    g = grid(H, (-0.004, -0.004, zlo), (0.005, 0.005, 0.006 if gravity else 0.009),
             ((0, 0), (0, 0), (zcode, 0)), 0, cutoff=1.0e-14)
    end = 6e-6 if speed < 1000.0 else 15e-6
    head, tail = solution("MUSL", 0.5, coupled=fem, hourglass=fem)
    if gravity:
        head += '<Gravity ax="0" ay="0" az="-1.0e5"/>'
    name = "hexpair-%s-jc%g-%s%s%s" % (kind, speed, way, "-gravity" if gravity else "", "-planes" if planes else "")
    contact = '<Contact enable="1" %s/>\n' % ('ContactType="1"' if fem else 'contact_type="0"')
    text = document(name, material("steel-jc", label="steel"), bodies, g, (head, tail), end, contact)
    ref = hex_pair("part", speed, way, gravity, planes) if fem else None
    c = Case(name, text, speed, 2, (0, 1) if gravity else (0, 1, 2), (0, 1) if way == "head" else (), None, ref,
             {1: 1, 2: 2}, plastic=True)
    if fem:
        c.energy_cap = PLASTIC_CAP
    if way == "head":
        # The distance of the cubes' centres at the start: the cubes may
        # not pass through each other.
        c.apart = up_z - lo_z
    # The cubes have parted by then (the particle cubes' velocities hold from
    # 1.5 us at 300 m/s and 5 us at 1 km/s on).
    c.rise_after = 2e-6 if speed < 1000.0 else 6e-6
    return c


def hex_pair_table():
    cases = []
    for speed in (300.0, 1000.0):
        for way in ("head", "offset"):
            cases.append(hex_pair("hex", speed, way))
    cases.append(hex_pair("hex", 300.0, "head", gravity=True))
    cases.append(hex_pair("hex", 2000.0, "head"))
    cases.append(hex_pair("hex", 3000.0, "head"))
    for speed in (300.0, 1000.0):
        cases.append(hex_pair("hex", speed, "head", planes=True))
    for place in OFF_PLANES:
        c = plate_case(plate="h", speed=2000.0, model="jc", cell=2.0, place=place)
        c.energy_cap = PLASTIC_CAP
        cases.append(c)
    return cases


# ---------------------------------------------------------------------------
# A hexahedron body striking a held face of the grid (the coupled solver): a
# Johnson-Cook steel bar of 1 x 1 x 4 mm (4 x 4 x 16 hexahedra, cells 0.25
# mm) moving at -v0 along z onto the z-low face at z = 0, fixed, slip or
# one-sided, its struck face on the node plane or `off` of a cell above it,
# run on past its rebound from the one-sided face. Judged on the plastic
# bounds of issue 89 as the hexahedron cubes are; the face's stop of the
# struck face layer (1/32 of the bar's energy) is the energy's one loss.

FACE_CODES = {"fixed": 1, "slip": 2, "one": 4}


def face_hex(speed=1000.0, face="slip", off=0.0):
    bodies = block("bar", "BlockForFEM", "steel", H, (0, 0, off * H), (0.001, 0.001, 0.004), (0, 0, -speed))
    g = grid(H, (-0.002, -0.002, 0.0), (0.003, 0.003, 0.012), ((0, 0), (0, 0), (FACE_CODES[face], 0)), 0,
             cutoff=1.0e-14)
    head, tail = solution("MUSL", 0.5, coupled=True, hourglass=True)
    name = "face-hex-jc%g-%s-off%g" % (speed, face, off)
    contact = '<Contact enable="1" ContactType="1"/>\n'
    text = document(name, material("steel-jc", label="steel"), bodies, g, (head, tail), 6e-6, contact)
    # A fixed face holds the bar along every axis; the others along z.
    c = Case(name, text, speed, 2, () if face == "fixed" else (0, 1), (0, 1), plastic=True)
    c.energy_cap = PLASTIC_CAP
    return c


def face_hex_table():
    return [face_hex(v, f, off) for v in (300.0, 1000.0, 2000.0, 3000.0) for f in FACE_CODES for off in (0.0, 0.4)]


# The same bar made of particles (two a cell along each axis, as the
# hexahedra turn into) in the explicit solver, onto a fixed or slip face:
# what the coupled bar becomes once all its elements have turned.

def face_part(speed=2000.0, face="fixed", scheme="MUSL", kind="regular"):
    bodies = block("bar", "Block", "steel", H / 2, (0, 0, 0), (0.001, 0.001, 0.004), (0, 0, -speed))
    g = grid(H, (-0.002, -0.002, 0.0), (0.003, 0.003, 0.012), ((0, 0), (0, 0), (FACE_CODES[face], 0)), 0,
             kind, cutoff=1.0e-14)
    name = "face-part-jc%g-%s-%s" % (speed, face, scheme) + ("-adaptive" if kind == "adaptive" else "")
    contact = '<Contact enable="1" ContactType="1"/>\n'
    text = document(name, material("steel-jc", label="steel"), bodies, g,
                    solution(scheme, 0.5, adaptive=kind == "adaptive"), 6e-6, contact)
    c = Case(name, text, speed, 2, () if face == "fixed" else (0, 1), (0, 1), plastic=True)
    c.energy_cap = PLASTIC_CAP
    return c


def face_part_table():
    return [face_part(v, f, s) for v in (1000.0, 2000.0, 3000.0) for f in ("fixed", "slip") for s in ("MUSL", "USF")] + \
        [face_part(v, "slip", "MUSL", "adaptive") for v in (2000.0, 3000.0)]


# ---------------------------------------------------------------------------
# The adaptive grid: an elastic steel block onto the fixed x-low face, as in
# examples/adaptive-impact but smaller; its twin on the regular grid of the
# finest cells is the reference.

def adaptive_case(kind="adaptive", speed=100.0, nu=0.3, factor=0.6):
    cell = (0.002 if kind == "adaptive" else 0.001) * CELLS
    side, dp, x0 = 0.006, 0.0005 * CELLS, 0.0005 * CELLS
    bodies = block("block", "Block", "m", dp, (x0, 0, 0), (side, side, side), (-speed, 0, 0))
    g = grid(cell, (0, -0.002, -0.002), (0.012, 0.008, 0.008), ((1, 0), (0, 0), (0, 0)), 0, kind)
    end = 4e-6
    name = "%s-block-face-v%g-nu%g-f%g" % (kind, speed, nu, factor)
    mat = material("steel", nu, "m")
    text = document(name, mat, bodies, g, solution("MUSL", factor, adaptive=kind == "adaptive"), end)
    if kind == "adaptive":
        ref = "regular-block-face-v%g-nu%g-f%g" % (speed, nu, factor)
    else:
        # The block meeting its mirror image head on on the same cells.
        ref = mirror_pair("mirror-block-v%g-nu%g-f%g" % (speed, nu, factor), "steel", nu, dp, x0,
                          (side, side, side), speed, cell, (0.012 - x0 - side, 0.002, 0.002), 0,
                          solution("MUSL", factor), end)
    return Case(name, text, speed, 0, (1, 2), (), None, ref, {})


def adaptive_table():
    cases = []
    for kind in ("regular", "adaptive"):
        cases.append(adaptive_case(kind))
        cases.append(adaptive_case(kind, nu=0.0))
        cases.append(adaptive_case(kind, speed=10.0))
        cases.append(adaptive_case(kind, factor=0.3))
    return cases


# ---------------------------------------------------------------------------
# Erosion: a Johnson-Cook steel sphere (d 1 mm, points 0.125 mm) down onto a
# Johnson-Cook aluminium plate (2 x 2 x 1 mm; hexahedra of 0.25 mm or
# particles of 0.125 mm) in cells of 0.25 mm with free faces far off, the
# plate, the sphere or both eroding at a plastic strain; a plate's
# hexahedra turn into particles at 0.5, so eroding at 0.3 they erode
# before they convert. Judged by laws that hold exactly: the momentum on
# every axis to 1e-8 of m v0; the energy at most 1.01 of the start at every
# status line (or 0.01 beyond the same strike without erosion, its
# reference, where the scheme's own swing goes higher), and no rise over
# its lowest before of more than EROSION_RISE beyond the reference's own
# (these strikes end as the sphere goes through or stops: the rise of the
# whole run stands for the rise after parting). The lowest energy is held
# to 0.9: the contact's dips and the GIMP plate's loss (0.945 by 2 us
# without erosion) are the schemes' own, not the erosion's. The references
# are judged as Johnson-Cook strikes with that lowest.

EROSION_RISE = 0.01
EROSION_ENERGY = (0.9, 1.01)


def erosion_material(name, label, epmax):
    text = material(name, label=label)
    if epmax > 0.0:
        text = text.replace("</Material>", '<FailureModel type="PlaStrain" epmax="%s" Erosion="1"/></Material>' %
                            num(epmax))
    return text


def erosion_case(speed, plate="h", plate_ep=0.0, proj_ep=0.0, off=0.0, gimp=0, scheme="MUSL", coupled=True):
    """plate: "h" hexahedra, "p" particles; plate_ep, proj_ep: the plastic
    strain each body erodes at (0: never); off: both bodies moved that share
    of a cell along each axis; coupled: the coupled solver, else the explicit
    one (particle plate only)."""
    assert coupled or plate == "p"
    shift = off * H
    text_m = erosion_material("steel-jc", "steel", proj_ep) + erosion_material("al-jc", "al", plate_ep)
    p = sphere("proj", "steel", H / 2, (0.001 + shift, 0.001 + shift, 0.0015625 + shift), 0.5e-3, (0, 0, -speed))
    q = block("plate", "BlockForFEM" if plate == "h" else "Block", "al", H if plate == "h" else H / 2,
              (shift, shift, shift), (0.002, 0.002, 0.001), (0, 0, 0))
    contact = '<Contact enable="1" %s/>\n' % ('ContactType="1"' if coupled else 'contact_type="0"')
    g = grid(H, (-0.003, -0.003, -0.005), (0.005, 0.005, 0.0036), ((0, 0), (0, 0), (0, 0)), gimp, cutoff=1.0e-14)
    end = 2e-6
    name = "erosion-sph-on-%s-%s-v%g-plate%g-sph%g%s%s-%s" % (
        "hex" if plate == "h" else "part", "femp" if coupled else "mpm", speed, plate_ep, proj_ep,
        "-off%g" % off if off else "", "-gimp" if gimp else "", scheme)
    text = document(name, text_m, p + q, g, solution(scheme, 0.5, coupled=coupled, hourglass=coupled), end, contact)
    ref = None
    if plate_ep > 0.0 or proj_ep > 0.0:
        ref = erosion_case(speed, plate, 0.0, 0.0, off, gimp, scheme, coupled)
    c = Case(name, text, speed, 2, (0, 1, 2), (), None, ref, {}, plastic=True)
    c.energy = (EROSION_ENERGY[0], PLASTIC_ENERGY[1])
    if ref is not None:
        c.energy = EROSION_ENERGY
        c.rise = EROSION_RISE
    return c


def erosion_table():
    cases = []
    add = cases.append
    # The plate of hexahedra, the sphere, both, eroding after the plate's
    # elements convert; at 1 km/s at a lower strain, so that they erode.
    for speed, ep in ((1000.0, 0.6), (2000.0, 1.0), (3000.0, 1.5)):
        add(erosion_case(speed, plate_ep=ep))
        add(erosion_case(speed, proj_ep=ep))
        add(erosion_case(speed, plate_ep=ep, proj_ep=ep))
    # The plate's elements eroding before they convert.
    add(erosion_case(1000.0, plate_ep=0.3))
    add(erosion_case(3000.0, plate_ep=0.3))
    add(erosion_case(2000.0, plate_ep=0.3, proj_ep=1.0))
    # Off the node planes, with GIMP.
    add(erosion_case(3000.0, plate_ep=1.5, off=0.5))
    add(erosion_case(3000.0, plate_ep=1.5, gimp=1))
    # A particle plate in the coupled solver, and in the explicit solver's
    # schemes.
    add(erosion_case(3000.0, "p", plate_ep=1.5))
    for scheme in ("USF", "MUSL"):
        add(erosion_case(3000.0, "p", plate_ep=1.5, scheme=scheme, coupled=False))
    return cases


# A soft elastic block (8 mm, Poisson 0.3) at 30 m/s onto the fixed x-low
# face: it rebounds ringing and flies on through 45 cells of the grid for
# 1.5 ms.

# ---------------------------------------------------------------------------
# Bodies of different kinds meeting in the hybrid and coupled solvers.
# "hyb-mp-*": a membrane strip (4 x 2 mm, 0.1 mm thick, in an x-y plane, of a
# sheet at 1140 kg/m3, E 3 GPa, Poisson 0.3) and a 2 mm elastic steel particle
# block, one striking the other at rest along z at 40 m/s, cells 0.5 mm,
# free faces: the total momentum is kept; the strip's beads stop on the block
# (a membrane takes no compression), their energy lost. `off` moves the strip
# off its node plane (in cells). "cubes-part-el*": two 1 mm elastic steel
# particle cubes meeting head on at +-v0, in the coupled solver beside a small
# hexahedron block far away, against the same cubes in the explicit solver.

def membrane_particles(striker="strip", off=0.0, scheme="MUSL", gimp=0, both=False):
    strip_z = 0.002 + off * 0.0005
    strip_v, block_v = (-40.0, 0.0) if striker == "strip" else (0.0, -40.0)
    if both:
        strip_v, block_v = (-40.0, 40.0) if striker == "strip" else (40.0, -40.0)
    if striker == "strip":
        strip_z = 0.00275 + off * 0.0005
        block_z = 0.0
    else:
        block_z = strip_z + 0.00075
    strip = ('<Component name="strip"><Body name="strip" type="RectangluarForMembrane" material="sheet"><Geometry '
             'x0="-0.001" y0="0.0" z0="%s" length_direction="0" length="0.004" length_dp="0.00025" '
             'width_direction="1" width="0.002" width_dp="0.00025" thickness="0.0001"/><InitialVelocity vx="0" '
             'vy="0" vz="%s"/></Body></Component>\n' % (num(strip_z), num(strip_v)))
    blk = block("block", "Block", "steel", 0.00025, (0.0, 0.0, block_z), (0.002, 0.002, 0.002), (0, 0, block_v))
    bodies = strip + blk if striker == "strip" else blk + strip
    sheet = ('<Material name="sheet"><ReferenceDensity value="1140.0"/><StrengthModel type="Elastic_2D" '
             'Young="3.0e9" Poisson="0.3"/></Material>\n')
    g = grid(0.0005, (-0.006, -0.006, -0.012), (0.008, 0.008, 0.014), ((0, 0), (0, 0), (0, 0)), gimp,
             cutoff=1.0e-14)
    name = "hyb-mp-%s-onto-%s%s-%s-off%g%s" % (striker, "block" if striker == "strip" else "strip",
                                               "-both" if both else "", scheme, off, "-gimp" if gimp else "")
    text = document(name, material("steel-el", label="steel") + sheet, bodies, g, solution(scheme, 0.6), 4e-5,
                    '<Contact enable="1" ContactType="1"/>\n')
    text = re.sub(r'print_time="[^"]*"', 'print_time="%s"' % num(5e-8), text)
    c = Case(name, text, 40.0, 2, (0, 1, 2))
    # The strip's beads stop inelastically on the block: what is lost is theirs.
    c.energy = (0.0, ELASTIC_ENERGY[1])
    return c


# "hyb-mp-block-onto-net-*", "-wide-strip-*": the same block at -40 m/s
# onto a net of cord bars (4 x 4 mm, 9 x 9 lines a cell apart on node planes
# x and y, E 3 GPa, 0.1 mm2) or a strip of 4 x 4 mm at rest, lying exactly
# on the node plane z = 2 mm: the block meets it (neither has a side there).
# "hyb-mp-strip-between-blocks-*": a strip at rest on the node plane
# z = 2.5 mm between two such blocks meeting at +-40 m/s, 0.25 mm off it.

def sheet_on_node_plane(target="net", scheme="MUSL", off=0.0):
    z = 0.002 + off * 0.0005
    if target == "net":
        sheet = ('<Component name="net"><Body name="net" type="NettyForBar" material="cord"><Geometry x0="-0.001" '
                 'y0="-0.001" z0="%s" nb_lines_x="9" nb_lines_y="9" nb_layers_z="1" internal_x="0.0005" '
                 'internal_y="0.0005" element_size_x="0.00025" element_size_y="0.00025" sectional_area="1.0e-7"/>'
                 '<InitialVelocity vx="0" vy="0" vz="0"/></Body></Component>\n' % num(z))
    else:
        if target in ("sandwich", "pair"):
            z = 0.0025 + off * 0.0005
        sheet = ('<Component name="strip"><Body name="strip" type="RectangluarForMembrane" material="sheet"><Geometry '
                 'x0="-0.001" y0="-0.001" z0="%s" length_direction="0" length="0.004" length_dp="0.00025" '
                 'width_direction="1" width="0.004" width_dp="0.00025" thickness="0.0001"/><InitialVelocity vx="0" '
                 'vy="0" vz="0"/></Body></Component>\n' % num(z))
    if target == "pair":
        sheet = ""
    if target in ("sandwich", "pair"):
        blocks = (block("up", "Block", "steel", 0.00025, (0.0, 0.0, z + 0.00025), (0.002, 0.002, 0.002),
                        (0, 0, -40.0)) +
                  block("low", "Block", "steel", 0.00025, (0.0, 0.0, z - 0.00225), (0.002, 0.002, 0.002),
                        (0, 0, 40.0)))
    else:
        blocks = block("block", "Block", "steel", 0.00025, (0.0, 0.0, z + 0.00075), (0.002, 0.002, 0.002),
                       (0, 0, -40.0))
    mats = ('<Material name="sheet"><ReferenceDensity value="1140.0"/><StrengthModel type="Elastic_2D" '
            'Young="3.0e9" Poisson="0.3"/></Material>\n<Material name="cord"><ReferenceDensity value="1140.0"/>'
            '<StrengthModel type="Elastic_1D" Young="3.0e9" Poisson="0"/></Material>\n')
    g = grid(0.0005, (-0.006, -0.006, -0.012), (0.008, 0.008, 0.014), ((0, 0), (0, 0), (0, 0)), cutoff=1.0e-14)
    names = {"net": "block-onto-net", "wide": "block-onto-wide-strip", "sandwich": "strip-between-blocks",
             "pair": "blocks-alone"}
    name = "hyb-mp-%s-%s-off%g" % (names[target], scheme, off)
    text = document(name, material("steel-el", label="steel") + mats, blocks + sheet, g, solution(scheme, 0.6), 4e-5,
                    '<Contact enable="1" ContactType="1"/>\n')
    text = re.sub(r'print_time="[^"]*"', 'print_time="%s"' % num(5e-8), text)
    if target == "sandwich":
        # Against the two blocks alone: their own contact swings above the
        # start (1.072 of it), and the strip must add nothing to that.
        c = Case(name, text, 40.0, 2, (0, 1, 2), (), None, sheet_on_node_plane("pair", scheme, off), {1: 1, 2: 2})
    else:
        c = Case(name, text, 40.0, 2, (0, 1, 2))
    if target != "pair":
        # The strip's or net's beads stop inelastically on the block: what
        # is lost is theirs (the net is 13 % of the block's mass: caught
        # whole, 1 / 1.13 = 0.885 of the energy is left).
        c.energy = (0.0, ELASTIC_ENERGY[1])
    return c


def coupled_cubes(kind="coupled", speed=1000.0, factor=0.5):
    coupled = kind == "coupled"
    up_z, lo_z = H / 4, -0.001 - H / 4
    bodies = (block("up", "Block", "steel", H / 2, (0, 0, up_z), (0.001, 0.001, 0.001), (0, 0, -speed)) +
              block("low", "Block", "steel", H / 2, (0, 0, lo_z), (0.001, 0.001, 0.001), (0, 0, speed)))
    if coupled:
        bodies += block("far", "BlockForFEM", "steel", H, (0.003, 0.003, 0.003), (0.0005, 0.0005, 0.0005), (0, 0, 0))
    g = grid(H, (-0.004, -0.004, -0.008), (0.005, 0.005, 0.009), ((0, 0), (0, 0), (0, 0)), 0, cutoff=1.0e-14)
    name = "cubes-part-el%g-%s-f%g" % (speed, kind, factor)
    contact = '<Contact enable="1" %s/>\n' % ('ContactType="1"' if coupled else 'contact_type="0"')
    text = document(name, material("steel-el", label="steel"), bodies, g,
                    solution("MUSL", factor, coupled=coupled, hourglass=coupled), 6e-6, contact)
    ref = coupled_cubes("explicit", speed, factor) if coupled else None
    return Case(name, text, speed, 2, (0, 1, 2), (0, 1), None, ref, {1: 1, 2: 2})


def coupled_blocks(striker="p", target="h", both=False):
    """Two 2 mm elastic steel blocks of particles ("p", points 0.25 mm) or
    hexahedra ("h", 0.25 mm) in the coupled solver, cells 0.5 mm, the striker
    0.75 mm above the target at -40 m/s along z onto it at rest or meeting it
    at +40 m/s; free faces."""
    kinds = {"p": "Block", "h": "BlockForFEM"}
    v_up, v_lo = (-40.0, 40.0) if both else (-40.0, 0.0)
    bodies = (block("up", kinds[striker], "steel", 0.00025, (0, 0, 0.00275), (0.002, 0.002, 0.002), (0, 0, v_up)) +
              block("low", kinds[target], "steel", 0.00025, (0, 0, 0), (0.002, 0.002, 0.002), (0, 0, v_lo)))
    g = grid(0.0005, (-0.006, -0.006, -0.012), (0.008, 0.008, 0.014), ((0, 0), (0, 0), (0, 0)), cutoff=1.0e-14)
    name = "kinds-%s-onto-%s%s-coupled" % (striker, target, "-both" if both else "")
    text = document(name, material("steel-el", label="steel"), bodies, g,
                    solution("MUSL", 0.6, coupled=True, hourglass=True), 6e-5, '<Contact enable="1" ContactType="1"/>\n')
    # A status line every 50 ns: the rebound's peaks last a few tens of steps.
    text = re.sub(r'print_time="[^"]*"', 'print_time="%s"' % num(5e-8), text)
    return Case(name, text, 40.0, 2, (0, 1, 2), (0, 1))


def kinds_table():
    cases = []
    for striker in ("strip", "block"):
        for off in (0.0, 0.25, 0.75):
            cases.append(membrane_particles(striker, off))
        cases.append(membrane_particles(striker, 0.75, both=True))
        cases.append(membrane_particles(striker, 0.75, "USF"))
        cases.append(membrane_particles(striker, 0.75, gimp=1))
    for striker, target in (("p", "p"), ("p", "h"), ("h", "p"), ("h", "h")):
        for both in (False, True):
            if both and striker == "h" and target == "p":
                continue
            cases.append(coupled_blocks(striker, target, both))
    for target in ("net", "wide", "sandwich"):
        for scheme in ("MUSL", "USF"):
            cases.append(sheet_on_node_plane(target, scheme))
    cases.append(sheet_on_node_plane("net", "MUSL", 0.25))
    return cases + [coupled_cubes(), coupled_cubes(factor=0.2)]


# ---------------------------------------------------------------------------
# Structures struck by particle blocks (the hybrid solver), "hyb-sb-*": a
# 2 mm elastic steel block (Poisson 0.3, points 0.25 mm, cells 0.5 mm)
# strikes along z, at v0, a structure at rest: a membrane strip (4 x 2 mm,
# 0.1 mm thick, the sheet of the "hyb-mp" rows), a net of cords (9 x 9 lines
# a cell apart over 4 x 4 mm) or a single cord line (4 mm along x under the
# block's middle), each wider than the block and lying in an x-y plane
# `off` cells above the node plane z = 0. The striker starts 1.5 cells from
# it, above it moving down or below it moving up. "one": nothing else;
# "two": a second block lies at rest half a cell beyond the structure, so
# that the striker presses the structure onto it; "both": that block meets
# the striker at v0 (the centre of mass at rest). contact: the hybrid
# solver's ContactType, or "one" for every body in one component. No face
# acts. A run lasts until the striker has moved 1.5 cells and then 1.5 times
# its length, or `end`.
#
# The structure's mass is a small share of a block's (the strip 1.5 %, the
# net 1.3 %, the line 0.07 %): caught by the block inelastically it takes
# no more than that share of the energy, within the elastic bounds. Struck
# by one block it must be caught: in a run that reaches its end its mean
# velocity along the strike must reach SB_CAUGHT of v0 at some status line
# (caught at 1 km/s: the net 0.65 and more, the line 0.94; a net and a line
# the block goes through 0.16 and 0.26; a line on the node plane that the
# block goes through 0.53, which this does not tell). Pressed between two
# blocks a row is judged against the same blocks with the strip out of
# their way ("far", behind the striker): the energy within 0.01 beyond
# their swing, and their velocities at the end.

SB_CELL, SB_DP, SB_BLOCK = 0.0005, 0.00025, 0.002
SB_GAP, SB_REST_GAP = 0.00075, 0.00025
SB_CAUGHT = 0.5
SB_STEEL = ('<Material name="steel"><ReferenceDensity value="7850.0"/><StrengthModel type="IsoElastic" '
            'Young="2.0e11" Poisson="0.3"/></Material>\n')
SB_CORD = ('<Material name="cord"><ReferenceDensity value="1140.0"/><StrengthModel type="Elastic_1D" Young="3.0e9" '
           'Poisson="0"/></Material>\n')
SB_SHEET = ('<Material name="sheet"><ReferenceDensity value="1140.0"/><StrengthModel type="Elastic_2D" '
            'Young="3.0e9" Poisson="0.3"/></Material>\n')


def struck_structure(kind="membrane", off=0.0, side="above", blocks="one", contact="1", scheme="MUSL", speed=40.0,
                     end=None, factor=0.6):
    zs = off * SB_CELL
    sign = -1.0 if side == "above" else 1.0  # the striker's direction along z
    if side == "above":
        striker_z, rest_z = zs + SB_GAP, zs - SB_REST_GAP - SB_BLOCK
    else:
        striker_z, rest_z = zs - SB_GAP - SB_BLOCK, zs + SB_REST_GAP
    # "far": the strip behind the striker, out of every body's way.
    z = zs - sign * (SB_GAP + SB_BLOCK + 0.0015) if kind == "far" else zs
    if kind in ("membrane", "far"):
        mat = SB_SHEET
        structure = ('<Body name="structure" type="RectangluarForMembrane" material="sheet"><Geometry x0="-0.001" '
                     'y0="0.0" z0="%s" length_direction="0" length="0.004" length_dp="0.00025" width_direction="1" '
                     'width="0.002" width_dp="0.00025" thickness="0.0001"/>' % num(z))
    elif kind == "barnet":
        structure, mat = ('<Body name="structure" type="NettyForBar" material="cord"><Geometry x0="-0.001" '
                          'y0="-0.001" z0="%s" nb_lines_x="9" nb_lines_y="9" nb_layers_z="1" internal_x="0.0005" '
                          'internal_y="0.0005" element_size_x="0.00025" element_size_y="0.00025" '
                          'sectional_area="1.0e-8"/>' % num(z)), SB_CORD
    else:
        structure, mat = ('<Body name="structure" type="LineForBar" material="cord"><Geometry nb_lines="1" '
                          'extend_direction="0" expand_direction="1" length="0.004" element_size="0.00025" '
                          'sectional_area="1.0e-8" x0="-0.001" y0="0.001" z0="%s"/>' % num(z)), SB_CORD
    structure += '<InitialVelocity vx="0" vy="0" vz="0"/></Body>'

    def steel_block(name, z0, vz):
        return ('<Body name="%s" type="Block" material="steel"><Geometry dp="%s" x0="0" y0="0" z0="%s" lx="%s" '
                'ly="%s" lz="%s"/><InitialVelocity vx="0" vy="0" vz="%s"/></Body>' %
                ((name, num(SB_DP), num(z0)) + (num(SB_BLOCK),) * 3 + (num(vz),)))
    striker = steel_block("striker", striker_z, sign * speed)
    rest = steel_block("rest", rest_z, -sign * speed if blocks == "both" else 0.0)
    # The bodies from the top down (body 1 above body 2), the strip between
    # the blocks or, far, beyond the striker.
    order = [striker] if blocks == "one" else [striker, rest]
    order.insert(1 if kind != "far" else 0, structure)
    if side == "below":
        order.reverse()
    if contact == "one":
        comps, contact_text = '<Component name="all">%s</Component>\n' % "".join(order), ""
    else:
        comps = "".join('<Component name="c%d">%s</Component>\n' % (i, p) for i, p in enumerate(order))
        contact_text = '<Contact enable="1" ContactType="%s"/>\n' % contact
    end = end or (SB_GAP + 1.5 * SB_BLOCK) / speed
    g = grid(SB_CELL, (-0.008, -0.008, -0.016), (0.010, 0.010, 0.016), ((0, 0), (0, 0), (0, 0)), cutoff=1.0e-14)
    name = "hyb-sb-%s-off%g-%s-%s-ct%s-%s-v%g%s%s" % (
        kind, off, side, blocks, contact, scheme, speed,
        "-end%gus" % (end * 1e6) if end != (SB_GAP + 1.5 * SB_BLOCK) / speed else "",
        "-f%g" % factor if factor != 0.6 else "")
    text = document(name, SB_STEEL + mat, comps, g, solution(scheme, factor), end, contact_text)
    text = re.sub(r'print_time="[^"]*"', 'print_time="%s"' % num(end / 400.0), text)
    c = Case(name, text, speed, 2, (0, 1, 2))
    bodies = {b: i + 1 for i, b in enumerate(order)}
    if kind == "far":
        pass
    elif blocks == "one":
        c.caught = (bodies[structure], sign)
    else:
        # The blocks against themselves with the strip out of their way.
        ref = struck_structure("far", off, side, blocks, contact, scheme, speed, end, factor)
        c.ref, c.ref_case = ref.name, ref
        far = {b: i + 1 for i, b in enumerate(ref.order)}
        c.ref_bodies = {bodies[striker]: far["striker"], bodies[rest]: far["rest"]}
    c.order = ["striker" if b == striker else "rest" if b == rest else "structure" for b in order]
    return c


def wide_strip(scheme="MUSL", gap=0.4):
    """A 4 x 4 x 2 mm elastic steel block (points 0.5 mm) at 40 m/s from
    above onto a soft membrane strip of 20 x 20 mm (0.5 mm thick, as heavy
    as the block) lying on a node plane (cells 1.25 mm), `gap` cells below
    the block; contact type 1, step factor 0.5, 60 us."""
    cell = 0.00125
    strip = ('<Component name="strip"><Body name="strip" type="RectangluarForMembrane" material="soft"><Geometry '
             'x0="0.000625" y0="0.000625" z0="0.005" length_direction="0" length="0.02" length_dp="0.000625" '
             'width_direction="1" width="0.02" width_dp="0.000625" thickness="0.0005"/><InitialVelocity vx="0" '
             'vy="0" vz="0"/></Body></Component>\n')
    blk = block("block", "Block", "steel", 0.0005, (0.008, 0.008, 0.005 + gap * cell), (0.004, 0.004, 0.002),
                (0, 0, -40.0))
    soft = ('<Material name="soft"><ReferenceDensity value="1000.0"/><StrengthModel type="IsoElastic" '
            'Young="1.0e8" Poisson="0.3"/></Material>\n')
    g = grid(cell, (-0.005, -0.005, -0.005), (0.025, 0.025, 0.0125), ((0, 0), (0, 0), (0, 0)), cutoff=1.0e-14)
    name = "hyb-sb-widestrip-plane-above-%s-gap%g" % (scheme, gap)
    text = document(name, SB_STEEL + soft, blk + strip, g, solution(scheme, 0.5), 6.0e-5,
                    '<Contact enable="1" ContactType="1"/>\n')
    c = Case(name, text, 40.0, 2, (0, 1, 2))
    # The strip's beads stop on the block inelastically: what is lost is
    # theirs (0.898 of the start at the end). Met, the strip's mean velocity
    # reaches 0.24 of the block's (most of it lies beyond the block); a
    # tenth tells it from a strip left at rest.
    c.energy = (0.0, ELASTIC_ENERGY[1])
    c.caught = (2, -1.0)
    c.caught_share = 0.1
    return c


def struck_table():
    s = struck_structure
    return [
        # A block from above onto a strip much wider than it, and as heavy,
        # lying on a node plane: it is met (the block went through it while
        # the strip's nodes on the plane took their mass gradient from the
        # cell above alone, the strip at rest).
        wide_strip("MUSL"),
        wide_strip("USF"),
        # A block from above onto a strip wider than it lying on a node
        # plane: it is met (the strip takes the block's velocity).
        s("membrane", 0, "above", "one", "1", "MUSL"),
        s("membrane", 0, "above", "one", "1", "USF"),
        # A strip between two blocks meeting head on half a cell off the
        # planes: the momentum is exact, the blocks rebound as they do
        # alone. At the step factor 0.2, where the blocks alone keep the
        # elastic bounds (0.86-1.06 at 0.6).
        s("membrane", 0.5, "above", "both", "1", "MUSL", factor=0.2),
        # Bars struck by one block with contact at 40 m/s: the block takes
        # them along (they were flung ahead, the energy climbing to 1.18
        # and 1.28 while the block's face points strained by the bars'
        # velocity). Bars pressed onto a second block: the energy climbs.
        s("barline", 0, "below", "one", "1", "MUSL"),
        s("barnet", 0, "below", "one", "1", "USF"),
        s("barnet", 0.25, "below", "two", "1", "MUSL"),
        # A strip, a bar line and a net in the block's own component: the
        # block carries them (the strip's light nodes under the block's face
        # points rang faster than the points' step held: the energy ran to
        # 2.74 and more and the watch stopped the runs).
        s("membrane", 0, "above", "one", "one", "MUSL"),
        s("barline", 0, "below", "one", "one", "USF"),
        s("barnet", 0.25, "below", "one", "one", "USF"),
        # Bars a quarter and half a cell above a node plane struck from
        # above at 1 km/s: the block catches them (a net and a line it went
        # through reached 0.16 and 0.26 of its speed; the caught net 0.65
        # and more, the line 0.94).
        s("barnet", 0.25, "above", "one", "1", "MUSL", 1000.0),
        s("barline", 0.25, "above", "one", "1", "MUSL", 1000.0),
        s("barline", 0.5, "above", "one", "1", "MUSL", 1000.0),
        # A strip pressed between two blocks: the energy falls, the blocks
        # do not exchange their velocities. At the step factors where the
        # blocks alone keep the elastic bounds.
        s("membrane", 0.25, "below", "two", "1", "MUSL", factor=0.3),
        s("membrane", 0.5, "above", "two", "1", "USF", factor=0.2),
        s("membrane", 0, "above", "both", "1", "MUSL", factor=0.2),
    ]


def ringing_block(scheme="MUSL", factor=0.6):
    side, dp, x0 = 0.008, 0.0005 * CELLS, 0.0005 * CELLS
    bodies = block("block", "Block", "m", dp, (x0, 0, 0), (side, side, side), (-30.0, 0, 0))
    g = grid(0.001 * CELLS, (0, -0.002, -0.002), (0.06, 0.010, 0.010), ((1, 0), (0, 0), (0, 0)))
    name = "ringing-block-%s-v30-f%g" % (scheme, factor)
    text = document(name, material("soft", 0.3, "m"), bodies, g, solution(scheme, factor), 1.5e-3)
    return Case(name, text, 30.0, 0, (), (1, 2))


def ringing_table():
    return [ringing_block(factor=f) for f in (0.6, 0.2)] + [ringing_block("USL", 0.2)] + [ringing_halves()]


# Two 4 x 8 x 8 mm elastic steel halves (Poisson 0.3) in one component
# pressed together at +-10 m/s along x across x = 7 mm, every face of both
# a quarter of a cell off the node planes (1 mm cells, two points a cell
# edge): they ring in place, and their energy must hold.

def ringing_halves(scheme="MUSL", factor=0.6, end=6.0e-5):
    s, dp = 0.00025 * CELLS, 0.0005 * CELLS
    bodies = (block("a", "Block", "m", dp, (0.003 + s, s, s), (0.004, 0.008, 0.008), (10.0, 0, 0))
              .replace("</Component>\n", "") +
              block("b", "Block", "m", dp, (0.007 + s, s, s), (0.004, 0.008, 0.008), (-10.0, 0, 0))[
                  block("b", "Block", "m", dp, (0.007 + s, s, s), (0.004, 0.008, 0.008), (-10.0, 0, 0))
                  .index("<Body"):])
    g = grid(0.001 * CELLS, (0.0, -0.002, -0.002), (0.014, 0.010, 0.010), ((0, 0), (0, 0), (0, 0)))
    name = "halves-%s-v10-off0.25-nu0.3-f%g" % (scheme, factor)
    mat = ('<Material name="m"><ReferenceDensity value="7850.0"/><StrengthModel type="IsoElastic" Young="2.0e11" '
           'Poisson="0.3"/></Material>\n')
    text = document(name, mat, bodies, g, solution(scheme, factor), end)
    return Case(name, text, 10.0, 0, (0, 1, 2))


# ---------------------------------------------------------------------------
# First contacts: a Johnson-Cook steel block (2 mm) or sphere (1 mm radius)
# 0.1 mm (within a cell: they meet in the first step) or a cell above a
# 6 x 6 x 3 mm block at rest whose top face lies on a node plane, at 3 km/s;
# cells of 1 mm, two points a cell edge; in one component or with contact
# type 0, 1 or 2; no face acts.

def first_contact(shape="block", contact="one", gap=0.1, factor=0.6, hybrid=False):
    dp = 0.0005 * CELLS
    target = ('<Body name="target" type="Block" material="m"><Geometry dp="%s" x0="0" y0="0" z0="-0.003" '
              'lx="0.006" ly="0.006" lz="0.003"/></Body>' % num(dp))
    g = gap * 1.0e-3
    if shape == "sphere":
        geo = ('type="Sphere" material="m"><Geometry dp="%s" discretization="0" x0="0.003" y0="0.003" z0="%s" '
               'Outer_Radius="0.001" Inner_Radius="0" angle="360"/>' % (num(dp), num(g + 0.001)))
    else:
        geo = ('type="Block" material="m"><Geometry dp="%s" x0="0.002" y0="0.002" z0="%s" lx="0.002" ly="0.002" '
               'lz="0.002"/>' % (num(dp), num(g)))
    proj = '<Body name="proj" %s<InitialVelocity vx="0" vy="0" vz="-3000"/></Body>' % geo
    if contact == "one":
        bodies, contact_text = '<Component name="all">%s%s</Component>\n' % (target, proj), ""
    else:
        bodies = '<Component name="t">%s</Component><Component name="p">%s</Component>\n' % (target, proj)
        contact_text = '<Contact enable="1" contact_type="%s"/>\n' % contact
    mats = material("steel-jc", label="m")
    if hybrid:
        # A membrane strip far above the bodies makes the model the hybrid
        # solver's; it takes no part.
        bodies += ('<Component name="far"><Body name="far" type="RectangluarForMembrane" material="sheet"><Geometry '
                   'x0="0" y0="0" z0="0.005" length_direction="0" length="0.002" length_dp="0.000625" '
                   'width_direction="1" width="0.002" width_dp="0.000625" thickness="0.0001"/></Body></Component>\n')
        mats += SB_SHEET
    gr = grid(0.001 * CELLS, (-0.002, -0.002, -0.008), (0.008, 0.008, 0.006), ((0, 0), (0, 0), (0, 0)))
    name = "first-%s-jc3000-%s-gap%g-f%g%s" % (shape, "one" if contact == "one" else "ct" + contact, gap, factor,
                                              "-hyb" if hybrid else "")
    text = document(name, mats, bodies, gr, solution("MUSL", factor), 2.0e-6, contact=contact_text)
    return Case(name, text, 3000.0, 2, (0, 1, 2), (0, 1), plastic=True)


def first_contact_table():
    return [first_contact(), first_contact(factor=0.3), first_contact(gap=1.0), first_contact("sphere"),
            first_contact("sphere", "1"), first_contact("block", "1", 1.0), first_contact("sphere", "0"),
            first_contact("sphere", "0", factor=0.3), first_contact("sphere", "2"),
            first_contact("sphere", "0", hybrid=True), first_contact("sphere", "0", factor=0.15, hybrid=True)]


def refine(cells_halved, factor_halved):
    """Halves every case's cells (and points and elements) and its step
    factor that many times (see CELLS, STEP)."""
    global CELLS, STEP, DX, H
    CELLS, STEP = 0.5 ** cells_halved, 0.5 ** factor_halved
    DX, H = 0.00125 * CELLS, 0.00025 * CELLS


def all_cases():
    cases = bars_table() + rebound_table() + structural_table() + fem_table() + plate_table() + adaptive_table()
    cases += hex_pair_table() + face_hex_table() + face_part_table() + erosion_table() + ringing_table()
    cases += kinds_table() + struck_table() + first_contact_table()
    seen = {}
    unique = []
    # A reference missing from the table joins it after the case.
    listed_cases = []
    for c in cases:
        listed_cases.append(c)
        if c.ref_case is not None:
            listed_cases.append(c.ref_case)
    for c in listed_cases:
        if c.name not in seen:
            seen[c.name] = c
            unique.append(c)
    return unique


# ---------------------------------------------------------------------------
# Running and judging

def read_listing(path):
    """The step listing: {column name: [values]}."""
    with open(path, errors="replace") as f:
        lines = [line.split() for line in f if line.strip()]
    if not lines:
        return {}
    head = lines[0]
    columns = {h: [] for h in head}
    for row in lines[1:]:
        if len(row) != len(head):
            continue
        try:
            values = [float(x) for x in row]
        except ValueError:
            continue
        for h, x in zip(head, values):
            columns[h].append(x)
    return columns


def run_case(args, case):
    folder = os.path.join(args.work, case.name)
    os.makedirs(folder, exist_ok=True)
    job = os.path.join(folder, case.name + ".xmp")
    with open(job, "w") as f:
        f.write(case.text)
    started = time.monotonic()
    try:
        done = subprocess.run([args.tolvapp, job], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=args.timeout)
        code, out = done.returncode, done.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired as e:
        code, out = None, (e.stdout or b"").decode("utf-8", "replace")
    seconds = time.monotonic() - started
    with open(os.path.join(folder, "console.txt"), "w") as f:
        f.write(out)
    sta = os.path.join(folder, case.name + ".sta")
    columns = read_listing(sta) if os.path.exists(sta) else {}
    return {"code": code, "seconds": seconds, "columns": columns}


def printed_step(x):
    """The step of the listing's last printed digit at x (d.dddde+XX)."""
    if x == 0.0 or not math.isfinite(x):
        return 0.0
    return 10.0 ** (math.floor(math.log10(abs(x))) - 4)


def body_count(columns):
    n = 0
    while "Body%dVelX" % (n + 1) in columns:
        n += 1
    return n


def measure(case, result):
    """The row's figures from its listing: dict of energy_min, energy_max,
    momentum, side, end_time, velocities ({body: [vx, vy, vz] at the end})."""
    cols = result["columns"]
    m = {}
    energy = cols.get("TotalEnergy", [])
    if not energy or not (energy[0] > 0.0):
        return m
    e = [x / energy[0] for x in energy]
    m["energy_min"], m["energy_max"] = min(e), max(e)
    if not all(math.isfinite(x) for x in e):
        m["energy_min"], m["energy_max"] = float("nan"), float("inf")
    m["end_time"] = cols["Time"][-1]
    mass = cols["TotalMass"][0]
    scale = mass * case.v0
    if case.free:
        # The listing prints five digits: a change within the rounding of
        # the two values is none.
        worst = 0.0
        for a in case.free:
            p = cols["TotalMem" + "XYZ"[a]]
            worst = max([worst] + [max(0.0, abs(x - p[0]) - (printed_step(x) + printed_step(p[0])) / 2) / scale
                                   for x in p])
        m["momentum"] = worst
    n = body_count(cols)
    if case.side:
        worst = 0.0
        for b in range(1, n + 1):
            for a in case.side:
                worst = max([worst] + [abs(x) / case.v0 for x in cols["Body%dVel%s" % (b, "XYZ"[a])]])
        m["side"] = worst
    m["velocities"] = {b: [cols["Body%dVel%s" % (b, a)][-1] for a in "XYZ"] for b in range(1, n + 1)}
    after = getattr(case, "rise_after", None)
    if after is not None:
        lowest, rise = float("inf"), 0.0
        for t, x in zip(cols["Time"], e):
            if t >= after:
                lowest = min(lowest, x)
                rise = max(rise, x - lowest)
        m["rise_parted"] = rise
    caught = getattr(case, "caught", None)
    if caught is not None:
        # The structure's largest mean velocity along the strike, over v0.
        b, sign = caught
        along = cols.get("Body%dVel%s" % (b, "XYZ"[case.axis]), [])
        m["caught"] = max(sign * x for x in along) / case.v0 if along else 0.0
    apart = getattr(case, "apart", None)
    if apart is not None and n >= 2:
        # How far the centres of body 1 (moving against the axis) and body 2
        # went past each other: their start distance less the approach, the
        # mean velocities integrated over the status lines (trapezoids).
        t, v1, v2 = cols["Time"], cols["Body1Vel" + "XYZ"[case.axis]], cols["Body2Vel" + "XYZ"[case.axis]]
        gap, closest = apart, apart
        for i in range(1, len(t)):
            gap += 0.5 * (v1[i] - v2[i] + v1[i - 1] - v2[i - 1]) * (t[i] - t[i - 1])
            closest = min(closest, gap)
        m["through"] = max(0.0, -closest)
    # The largest rise of the energy over its lowest before (judged where a
    # case sets rise: the erosion rows).
    m["rise"] = max(x - min(e[:i + 1]) for i, x in enumerate(e))
    return m


def nan_safe(x):
    return x if isinstance(x, float) and math.isfinite(x) else None


def judge(case, result, figures, refs, own=None):
    """(what is out of bounds, the exchange figure, the energy bounds used);
    own: the row's own bounds (RESOLUTION_OWN) in place of the common ones."""
    own = own or {}
    out = []
    code = result["code"]
    if code is None:
        out.append("timeout")
    elif code != 0:
        out.append("exit %d" % code)
    if "energy_min" not in figures:
        out.append("no listing")
        return out, None, ELASTIC_ENERGY
    lo, hi = case.energy
    ref = refs.get(case.ref) if case.ref else None
    if ref and "energy_min" in ref:
        lo = min(lo, ref["energy_min"] - REFERENCE_MARGIN)
        hi = max(hi, ref["energy_max"] + REFERENCE_MARGIN)
    lo = min(lo, own.get("energy_min", lo))
    hi = max(hi, own.get("energy_max", hi))
    if not (figures["energy_min"] >= lo and figures["energy_max"] <= hi):
        out.append("energy")
    elif case.loses is not None and not figures["energy_min"] <= 1.0 - case.loses:
        out.append("energy")
    cap = getattr(case, "energy_cap", None)
    if "energy" not in out and cap is not None and not figures["energy_max"] <= max(cap, own.get("energy_max", cap)):
        out.append("energy")
    if "rise_parted" in figures and not figures["rise_parted"] <= PARTED_RISE:
        out.append("rise after parting")
    if "through" in figures and not figures["through"] <= PASS_THROUGH:
        out.append("bodies pass through each other")
    if "caught" in figures and figures["end_time"] >= 0.99 * case.end and \
            not figures["caught"] >= getattr(case, "caught_share", SB_CAUGHT):
        out.append("block goes through the structure")
    if figures["end_time"] < 0.99 * case.end:
        out.append("ended at %.3g of %.3g s" % (figures["end_time"], case.end))
    if getattr(case, "rise", None) is not None and not figures["rise"] <= max(case.rise + (ref or {}).get("rise", 0.0),
                                                                             own.get("rise", 0.0)):
        out.append("energy rise")
    if "momentum" in figures and not figures["momentum"] <= MOMENTUM:
        out.append("momentum")
    if "side" in figures and not figures["side"] <= max(SIDEWAYS, own.get("side", SIDEWAYS)):
        out.append("sideways")
    exchange = None
    expected = dict(case.expect)
    if not expected and ref and "velocities" in ref:
        for b, rb in case.ref_bodies.items():
            if rb in ref["velocities"]:
                expected[b] = ref["velocities"][rb][case.axis]
    if expected:
        v = figures.get("velocities", {})
        exchange = 0.0
        bound = max(EXCHANGE, own.get("exchange", EXCHANGE))
        for b, want in expected.items():
            got = v.get(b, [float("nan")] * 3)[case.axis]
            exchange = max(exchange, abs(got - want) / case.v0) if math.isfinite(got) else float("inf")
            if case.within is not None and want < 0.0:
                # A row's own bound stands for the share of the reference.
                bound = own["exchange"] if "exchange" in own else min(bound, case.within * abs(want) / case.v0)
        if not exchange <= bound:
            out.append("exchange")
    return out, exchange, (lo, hi)


def listed(table, name):
    """The reason a case is listed under, or None."""
    for reason, names in table.items():
        if name in names:
            return reason
    return None


def short(reason):
    """A reason's head: "issue 66 fault 2", "not filed yet"."""
    return reason.split(":")[0].split(" (")[0]


def own_bounds(name):
    """The row's own bounds in RESOLUTION_OWN, or None."""
    for bounds in RESOLUTION_OWN.values():
        if name in bounds:
            return bounds[name]
    return None


def verdict_of(case, out, common_out=None):
    """(verdict text, fails the sweep); common_out: what is out of the
    common bounds, for a row with its own (RESOLUTION_OWN)."""
    if own_bounds(case.name) is not None:
        if out:
            return "OUT of its own bounds: " + ", ".join(out), True
        if not common_out:
            return "holds: remove it from RESOLUTION_OWN", True
        return "own at these cells: " + ", ".join(common_out), False
    own = listed(SCHEME_OWN, case.name)
    if own and out and out[0] == "exit 1":
        return "scheme (%s)" % short(own), False
    known = listed(KNOWN_OUT, case.name)
    if known and out:
        return "known (%s): %s" % (short(known), ", ".join(out)), False
    if known:
        return "holds: remove it from KNOWN_OUT (%s)" % short(known), True
    if out:
        return "OUT: " + ", ".join(out), True
    return "ok", False


def fmt(x, spec):
    if x is None:
        return "-"
    if isinstance(x, float) and not math.isfinite(x):
        return str(x)
    return spec % x


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tolvapp", default=os.path.join(ROOT, "build", "bin", "tolvapp"),
                        help="the console solver (default build/bin/tolvapp)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1, help="runs at once (default nproc)")
    parser.add_argument("--subset", choices=("all", "ci"), default="all", help="the whole sweep or the CI subset")
    parser.add_argument("--filter", help="only the cases whose name matches this regular expression (search)")
    parser.add_argument("--list", action="store_true", help="list the cases and stop")
    parser.add_argument("--write", metavar="FOLDER", help="write the input files into FOLDER and stop")
    parser.add_argument("--scrutel", metavar="PROGRAM",
                        help="check every input file with the checker PROGRAM (build/bin/Scrutel) and stop")
    parser.add_argument("--work", help="work folder (default: a new temporary folder)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds a run may take")
    parser.add_argument("--json", metavar="FILE", help="write the rows as JSON to FILE")
    parser.add_argument("--cells-halved", type=int, default=0, metavar="N",
                        help="halve every case's cells, points and elements N times (bodies keep their sizes, "
                             "placements their shares of a cell); rows are then judged on the common bounds alone")
    parser.add_argument("--factor-halved", type=int, default=0, metavar="N",
                        help="halve every case's step factor N times (judged as --cells-halved)")
    parser.add_argument("--markdown", metavar="FILE", help="write the table as markdown to FILE")
    args = parser.parse_args()
    if args.cells_halved < 0 or args.factor_halved < 0:
        parser.error("--cells-halved and --factor-halved take 0 or more")
    refine(args.cells_halved, args.factor_halved)
    refined = args.cells_halved > 0 or args.factor_halved > 0

    cases = all_cases()
    missing = [n for n in CI_SUBSET if n not in {c.name for c in cases}]
    if missing:
        print("CI_SUBSET names no case: %s" % ", ".join(missing), file=sys.stderr)
        return 2
    listed_out = [n for names in list(KNOWN_OUT.values()) + list(SCHEME_OWN.values()) + list(RESOLUTION_OWN.values())
                  for n in names if n not in {c.name for c in cases}]
    if listed_out:
        print("KNOWN_OUT, SCHEME_OWN or RESOLUTION_OWN names no case: %s" % ", ".join(listed_out), file=sys.stderr)
        return 2
    if args.subset == "ci":
        cases = [c for c in cases if c.name in CI_SUBSET]
    if args.filter:
        try:
            pattern = re.compile(args.filter)
        except re.error as e:
            parser.error("bad --filter: %s" % e)
        chosen = [c for c in cases if pattern.search(c.name)]
    else:
        chosen = list(cases)
    if args.list:
        for c in chosen:
            print("%s%s" % (c.name, "  (ci)" if c.name in CI_SUBSET else ""))
        print("%d cases" % len(chosen))
        return 0
    if args.write:
        os.makedirs(args.write, exist_ok=True)
        for c in chosen:
            with open(os.path.join(args.write, c.name + ".xmp"), "w") as f:
                f.write(c.text)
        print("%d input files written to %s" % (len(chosen), args.write))
        return 0
    if args.scrutel:
        return check_inputs(args.scrutel, chosen)
    if not os.access(args.tolvapp, os.X_OK):
        print("no console solver at %s (build it: cmake --build build --target tolvapp_console)" % args.tolvapp,
              file=sys.stderr)
        return 2
    args.tolvapp = os.path.abspath(args.tolvapp)
    # A row judged against a reference runs the reference too, and so on
    # (the adaptive grid's reference, the regular grid, has its own).
    by_name = {c.name: c for c in all_cases()}
    names = {c.name for c in chosen}
    for c in chosen:
        if c.ref and c.ref not in names and c.ref in by_name:
            chosen.append(by_name[c.ref])
            names.add(c.ref)
    chosen.sort(key=lambda c: all_cases_order(by_name, c.name))

    made = args.work is None
    args.work = args.work or tempfile.mkdtemp(prefix="orvantide-physics-")
    os.makedirs(args.work, exist_ok=True)
    started = time.monotonic()
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(run_case, args, c): c for c in chosen}
        for n, future in enumerate(concurrent.futures.as_completed(futures), 1):
            c = futures[future]
            results[c.name] = future.result()
            print("[%d/%d] %s %.1f s" % (n, len(chosen), c.name, results[c.name]["seconds"]), file=sys.stderr,
                  flush=True)
    wall = time.monotonic() - started

    figures = {c.name: measure(c, results[c.name]) for c in chosen}
    rows = []
    failed = 0
    for c in chosen:
        own = own_bounds(c.name)
        out, exchange, bounds = judge(c, results[c.name], figures[c.name], figures, own)
        common_out = judge(c, results[c.name], figures[c.name], figures)[0] if own is not None else None
        if refined:
            # The lists name the sweep's own cells and step factor.
            out = judge(c, results[c.name], figures[c.name], figures)[0]
            verdict, fails = ("OUT: " + ", ".join(out), True) if out else ("ok", False)
        else:
            verdict, fails = verdict_of(c, out, common_out)
        failed += fails
        f = figures[c.name]
        rows.append({"case": c.name, "energy_min": nan_safe(f.get("energy_min")),
                     "energy_max": nan_safe(f.get("energy_max")), "energy_bounds": list(bounds),
                     "momentum": nan_safe(f.get("momentum")), "side": nan_safe(f.get("side")),
                     "exchange": nan_safe(exchange), "reference": c.ref, "exit": results[c.name]["code"],
                     "seconds": round(results[c.name]["seconds"], 2), "verdict": verdict, "fails": bool(fails)})

    head = ("case", "E min", "E max", "mom", "side", "exch", "s", "verdict")
    table = [(r["case"], fmt(r["energy_min"], "%.4f"), fmt(r["energy_max"], "%.4f"), fmt(r["momentum"], "%.1e"),
              fmt(r["side"], "%.1e"), fmt(r["exchange"], "%.3f"), "%.1f" % r["seconds"], r["verdict"]) for r in rows]
    widths = [max(len(h), *(len(t[i]) for t in table)) if table else len(h) for i, h in enumerate(head)]
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)).rstrip())
    for t in table:
        print("  ".join(x.ljust(w) for x, w in zip(t, widths)).rstrip())
    counts = {}
    for r in rows:
        key = r["verdict"].split(":")[0].split(" (")[0]
        counts[key] = counts.get(key, 0) + 1
    summary = "%d cases in %.0f s with %d jobs: %s" % (
        len(rows), wall, args.jobs, ", ".join("%d %s" % (v, k) for k, v in sorted(counts.items())))
    if refined:
        summary += " (cells halved %d times, step factor halved %d times)" % (args.cells_halved, args.factor_halved)
    print(summary)
    bounds = ("bounds: energy %g-%g elastic, %g-%g Johnson-Cook (or %g beyond the reference's swing); momentum %g; "
              "sideways %g; exchange %g (a Johnson-Cook sphere going through: a tenth of the reference)" % (ELASTIC_ENERGY + PLASTIC_ENERGY + (REFERENCE_MARGIN, MOMENTUM, SIDEWAYS,
                                                                               EXCHANGE)))
    print(bounds)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(markdown(args, head, table, rows, counts, bounds))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"rows": rows, "wall_seconds": round(wall, 1), "jobs": args.jobs}, f, indent=1)
    if args.keep:
        print("work folder kept: %s" % args.work)
    elif made:
        shutil.rmtree(args.work, ignore_errors=True)
    else:
        for c in chosen:
            shutil.rmtree(os.path.join(args.work, c.name), ignore_errors=True)
    return 1 if failed else 0


def markdown(args, head, table, rows, counts, bounds):
    """The table as a markdown page: how it was made, the bounds, one row a
    case (without the seconds, so that two runs of the same build write the
    same page) and the reasons of the rows held apart (KNOWN_OUT,
    SCHEME_OWN, RESOLUTION_OWN with their own bounds)."""
    command = ["python3 scripts/physics-sweep.py"]
    if args.subset != "all":
        command.append("--subset " + args.subset)
    if args.filter:
        command.append("--filter '%s'" % args.filter)
    if args.cells_halved:
        command.append("--cells-halved %d" % args.cells_halved)
    if args.factor_halved:
        command.append("--factor-halved %d" % args.factor_halved)
    page = os.path.relpath(os.path.abspath(args.markdown), ROOT)
    command.append("--markdown " + (args.markdown if page.startswith("..") else page))
    seconds = head.index("s")
    cols = [h for i, h in enumerate(head) if i != seconds]
    out = ["# Physics sweep", "",
           "Written by `%s`: one row a case, judged on its step listing (the columns and bounds are described in "
           "the script's header). %d cases: %s." % (" ".join(command), len(rows),
                                                   ", ".join("%d %s" % (v, k) for k, v in sorted(counts.items()))),
           "", bounds[0].upper() + bounds[1:] + ".", "",
           "| " + " | ".join(cols) + " |", "|" + "---|" * len(cols)]
    for t in table:
        out.append("| " + " | ".join(x.replace("|", "/") for i, x in enumerate(t) if i != seconds) + " |")
    names = {r["case"] for r in rows}
    for title, table_of in (("Rows of open faults (KNOWN_OUT)", KNOWN_OUT),
                            ("Runaways that are a scheme's own (SCHEME_OWN)", SCHEME_OWN),
                            ("Rows whose figures are their cells' own (RESOLUTION_OWN)", RESOLUTION_OWN)):
        entries = [(reason, [n for n in listed_rows if n in names]) for reason, listed_rows in table_of.items()]
        entries = [(reason, listed_rows) for reason, listed_rows in entries if listed_rows]
        if not entries:
            continue
        out += ["", "## " + title]
        for reason, listed_rows in entries:
            out += ["", "- " + reason.replace("|", "/")]
            for n in listed_rows:
                own = table_of[reason][n] if isinstance(table_of[reason], dict) else None
                out.append("  - `%s`%s" % (n, " (its bounds: %s)" % ", ".join(
                    "%s %g" % (k, v) for k, v in sorted(own.items())) if own else ""))
    return "\n".join(out) + "\n"


def check_inputs(program, cases):
    """Writes each case's input into a temporary folder and checks it with
    the input checker: 0 when every file passes."""
    if not os.access(program, os.X_OK):
        print("no checker at %s" % program, file=sys.stderr)
        return 2
    refused = 0
    with tempfile.TemporaryDirectory(prefix="orvantide-physics-inputs-") as folder:
        for c in cases:
            job = os.path.join(folder, c.name + ".xmp")
            with open(job, "w") as f:
                f.write(c.text)
            done = subprocess.run([os.path.abspath(program), job], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if done.returncode != 0:
                refused += 1
                print("%s: exit %d\n%s" % (c.name, done.returncode, done.stdout.decode("utf-8", "replace")))
    print("%d input files checked, %d refused" % (len(cases), refused))
    return 1 if refused else 0


_ORDER = {}


def all_cases_order(by_name, name):
    if not _ORDER:
        for i, n in enumerate(by_name):
            _ORDER[n] = i
    return _ORDER.get(name, len(_ORDER))


if __name__ == "__main__":
    sys.exit(main())
