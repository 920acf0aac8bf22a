#!/usr/bin/env python3
"""Loop CPU of one model under two solver builds, measured in pairs.

A model with a fixed time step (<TimeStep const="1" specified="DT"/>) runs
as it is (its EndTime) and again for one step (EndTime = DT). Its loop CPU
is the first run's CPU (user + system, from getrusage of the child) minus
the second's, so start-up, set-up and teardown drop out. Each pair runs
both builds, the order swapped from pair to pair, every run on the same
core (taskset -c CORE). Prints per pair the loop CPU of each build and
their ratio (B over A), then the least and the median ratio, the peak
resident memory of each build's long run, and the load average before and
after.

With --whole the runs are the model as it is only (no one-step run): the
whole run's CPU is compared, for inputs whose step is not fixed. With
--model-b, B runs another model (one build in two grids, say).

  python3 bench/paired-cpu.py A/bin/tolvapp B/bin/tolvapp MODEL.xmp
                              [--model-b MODEL_B.xmp] [--pairs 6] [--core 3]
                              [--whole] [--keep]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile


def run(solver, folder, name, core):
    """CPU seconds (user + system) and peak resident MiB of one run."""
    pid = os.fork()
    if pid == 0:
        os.chdir(folder)
        fd = os.open(os.path.join(folder, "console.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        taskset = shutil.which("taskset")
        if taskset:
            os.execv(taskset, [taskset, "-c", str(core), solver, name])
        os.execv(solver, [solver, name])
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        with open(os.path.join(folder, "console.txt")) as f:
            tail = f.read()[-600:]
        raise SystemExit(f"run of {solver} failed in {folder}:\n{tail}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("model")
    ap.add_argument("--pairs", type=int, default=6)
    ap.add_argument("--core", type=int, default=3)
    ap.add_argument("--whole", action="store_true")
    ap.add_argument("--model-b", help="the model B runs (default: MODEL)")
    ap.add_argument("--keep", action="store_true")
    o = ap.parse_args()
    solvers = [os.path.abspath(o.a), os.path.abspath(o.b)]
    models = [o.model, o.model_b or o.model]
    base = os.path.splitext(os.path.basename(o.model))[0]
    scratch = tempfile.mkdtemp(prefix="paired-cpu.")
    folders = {}
    for s in range(2):
        for variant in (["long"] if o.whole else ["long", "one"]):
            folder = os.path.join(scratch, f"{s}-{variant}")
            os.makedirs(folder)
            with open(models[s]) as f:
                text = f.read()
            body = text
            if variant == "one":
                dt = re.search(r'specified="([^"]+)"', text)
                if not dt:
                    raise SystemExit("paired-cpu: the model has no fixed time step (use --whole)")
                body = re.sub(r'(<EndTime value=")[^"]+(")', rf'\g<1>{float(dt.group(1))}\g<2>', text)
            with open(os.path.join(folder, base + ".xmp"), "w") as f:
                f.write(body)
            # Inputs the model names beside it (meshes) come along.
            src = os.path.dirname(os.path.abspath(models[s]))
            for extra in os.listdir(src):
                if extra != os.path.basename(models[s]) and os.path.isfile(os.path.join(src, extra)) \
                        and not extra.endswith((".xmp", ".sta", ".log")):
                    shutil.copy(os.path.join(src, extra), folder)
            folders[(s, variant)] = folder
    print(f"A {solvers[0]} on {models[0]}; B {solvers[1]} on {models[1]}; core {o.core}")
    print(f"load before {os.getloadavg()[0]:.2f}")
    ratios, rss, loops = [], [[], []], [[], []]
    for p in range(o.pairs):
        order = [0, 1] if p % 2 == 0 else [1, 0]
        loop = [0.0, 0.0]
        for s in order:
            cpu, peak = run(solvers[s], folders[(s, "long")], base, o.core)
            rss[s].append(peak)
            if o.whole:
                loop[s] = cpu
            else:
                one, _ = run(solvers[s], folders[(s, "one")], base, o.core)
                loop[s] = cpu - one
        ratios.append(loop[1] / loop[0])
        loops[0].append(loop[0])
        loops[1].append(loop[1])
        print(f"pair {p + 1:2d} {'AB' if order[0] == 0 else 'BA'}  A {loop[0]:8.3f} s  B {loop[1]:8.3f} s"
              f"  B/A {ratios[-1]:.3f}")
        sys.stdout.flush()
    print(f"B/A min {min(ratios):.3f} median {statistics.median(ratios):.3f} ({len(ratios)} pairs)")
    for s in range(2):
        print(f"{'AB'[s]} CPU s min {min(loops[s]):.3f} median {statistics.median(loops[s]):.3f}")
    print(f"peak MiB A {max(rss[0]):.1f} B {max(rss[1]):.1f}")
    print(f"load after {os.getloadavg()[0]:.2f}")
    if o.keep:
        print(f"scratch {scratch}")
    else:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
