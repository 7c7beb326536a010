#!/usr/bin/python3
"""The discrete problem of a finished oxlip run, solved once on its final mesh.

Reads the final mesh of ./output (iout >= 2: triangles as edge triples,
edges, coordinates, Dirichlet list), assembles linear-element stiffness and
consistent mass independently of oxlip, keeps the free nodes and solves for
the nev smallest eigenvalues by shift-invert at 0 (ARPACK with a sparse LU).

usage: sparse_solve.py solve OUTPUT INPUT    eigenvalues and times of one file
       sparse_solve.py header [MD]           the header of the benchmark table
       sparse_solve.py row DIR LABEL SPARSEMAX [MD]
                                             one row of it for the run in DIR
DIR holds the run's input, output, stdout, stderr, its exit status in rc and
the report of /usr/bin/time -v in time.txt.  The sparse solve is skipped
when the final mesh has more than SPARSEMAX nodes (it grows faster than
linearly).  MD, when given, is a file that receives the same table in
Markdown, a row at a time.  Needs Debian's python3-numpy and python3-scipy.
"""

import os
import sys
import time

import numpy as np
import scipy.sparse as sp
from scipy.linalg import eigh
from scipy.sparse.linalg import eigsh

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from outputfile import read_input, read_output, vertices  # noqa: E402


def read_result(path, params):
    """Final ritz values and mesh of a result file."""
    r = read_output(path, params=params)
    if r["iout"] < 2:
        raise ValueError("%s holds no mesh: the run needs iout >= 2" % path)
    return {
        "nlev": r["nlev"],
        "lvnode": r["lvnode"],
        "ritz": r["ritz"],
        "tri": vertices(r) - 1,
        "xy": np.stack([r["xnode"], r["ynode"]], axis=1),
        "dirlist": r["dirlist"] - 1,
    }


def assemble(mesh):
    """Stiffness and mass on the free nodes, compressed by columns."""
    xy = mesh["xy"]
    # Vertices: the one shared by edges 1 and 2, the other end of edge 1,
    # the other end of edge 2.
    p = tuple(mesh["tri"][:, j] for j in range(3))
    x1, x2, x3 = (xy[q, 0] for q in p)
    y1, y2, y3 = (xy[q, 1] for q in p)
    t = np.abs((x2 - x1) * (y1 - y3) - (x1 - x3) * (y2 - y1))
    e = (np.stack([x3 - x2, y3 - y2]), np.stack([x1 - x3, y1 - y3]), np.stack([x2 - x1, y2 - y1]))
    rows, cols, kv, mv = [], [], [], []
    for i in range(3):
        for j in range(3):
            rows.append(p[i])
            cols.append(p[j])
            kv.append((e[i] * e[j]).sum(axis=0) / (2 * t))
            mv.append(t / 12 if i == j else t / 24)
    n = len(xy)
    rows, cols = np.concatenate(rows), np.concatenate(cols)
    k = sp.coo_matrix((np.concatenate(kv), (rows, cols)), shape=(n, n)).tocsr()
    m = sp.coo_matrix((np.concatenate(mv), (rows, cols)), shape=(n, n)).tocsr()
    free = np.setdiff1d(np.arange(n), mesh["dirlist"])
    return k[free][:, free].tocsc(), m[free][:, free].tocsc()


def solve(output, params, mesh=None):
    """Eigenvalues, CPU seconds of assembly and solve, and the mesh read."""
    mesh = mesh if mesh is not None else read_result(output, params)
    t0 = time.process_time()
    k, m = assemble(mesh)
    t1 = time.process_time()
    nev = params["nev"]
    if k.shape[0] > 2 * nev + 20:
        vals = eigsh(k, k=nev, M=m, sigma=0, which="LM", return_eigenvectors=False)
    else:  # too few free nodes for ARPACK: a dense solve
        vals = eigh(k.toarray(), m.toarray(), eigvals_only=True)[:nev]
    t2 = time.process_time()
    return np.sort(vals), t1 - t0, t2 - t1, mesh


def table_sums(stdout):
    """Sums of the ref, evp and est columns and the total cpu time of a run."""
    sums, total, in_table = [0.0, 0.0, 0.0], float("nan"), False
    for line in stdout.splitlines():
        if line.startswith(" level"):
            in_table = True
        elif "total cpu time:" in line:
            total = float(line.split(":")[1])
        elif in_table and len(line) >= 84 and line[1:6].strip().isdigit():
            for c, (lo, hi) in enumerate(((57, 66), (66, 75), (75, 84))):
                field = line[lo:hi].strip()
                sums[c] += float(field) if field and "*" not in field else 0.0
    return sums, total


def process_times(report):
    """Peak resident memory in bytes, user and system CPU seconds from a
    report of /usr/bin/time -v."""
    found = {}
    keys = {"Maximum resident set size": "rss", "User time (seconds)": "user",
            "System time (seconds)": "sys"}
    for line in report.splitlines():
        for key, name in keys.items():
            if key in line:
                found[name] = float(line.split(":")[1])
    return (found["rss"] * 1024 if "rss" in found else None, found.get("user"), found.get("sys"))


COLUMNS = [("run", "%-26s"), ("levels", "%6s"), ("nodes", "%8s"), ("stack", "%5s"),
           ("cpu s", "%7s"), ("sys %", "%5s"), ("us/node", "%7s"), ("ref s", "%7s"),
           ("evp s", "%7s"), ("est s", "%7s"), ("B/node", "%6s"), ("solve s", "%7s"),
           ("run/solve", "%9s"), ("max rel diff", "%12s"), ("eigenvalues", "%s")]

MD_HEADER = ["domain", "nev", "theta", "nstop", "levels", "final nodes", "stacked / final",
             "CPU s", "system %", "µs per node", "peak bytes per node", "sparse solve s",
             "run / solve", "eigenvalues of the final level"]


def header(md=None):
    line = "  ".join(fmt % name for name, fmt in COLUMNS)
    if md:
        with open(md, "w") as f:
            f.write("| " + " | ".join(MD_HEADER) + " |\n|" + "---|" * len(MD_HEADER) + "\n")
    return line + "\n" + "-" * len(line)


def row(rundir, label, sparse_max, md=None):
    def text(name):
        with open(os.path.join(rundir, name), errors="replace") as f:
            return f.read()

    rc = int(text("rc"))
    if rc != 0:
        err = (text("stderr").strip().splitlines() or ["no message"])[-1]
        return "%-26s  run failed with exit status %d: %s" % (label, rc, err)
    params = read_input(os.path.join(rundir, "input"))
    sums, _ = table_sums(text("stdout"))
    rss, user, system = process_times(text("time.txt"))
    total = user + system
    mesh = read_result(os.path.join(rundir, "output"), params)
    nodes = len(mesh["xy"])
    stack = mesh["lvnode"].sum() / nodes
    ritz = mesh["ritz"][: params["nev"]]
    solve_s, ratio, rel = "skipped", "-", "-"
    if nodes <= sparse_max:
        vals, _, t_solve, _ = solve(None, params, mesh)
        solve_s = "%.2f" % t_solve
        ratio = "%.2f" % (total / t_solve) if t_solve > 0 else "-"
        rel = "%.1e" % np.max(np.abs(ritz - vals) / np.abs(vals))
    eig = " ".join("%.9f" % v for v in ritz)
    cells = [label, mesh["nlev"], nodes, "%.1f" % stack, "%.2f" % total,
             "%.0f" % (100 * system / total), "%.1f" % (total / nodes * 1e6),
             "%.2f" % sums[0], "%.2f" % sums[1], "%.2f" % sums[2],
             "%.0f" % (rss / nodes) if rss else "?", solve_s, ratio, rel, eig]
    if md:
        domain, nev, theta, nstop = label.split()
        md_cells = [domain, nev.split("=")[1], theta.split("=")[1], nstop, mesh["nlev"], nodes,
                    cells[3], cells[4], cells[5], cells[6], cells[10], solve_s, ratio,
                    ", ".join("%.9f" % v for v in ritz)]
        with open(md, "a") as f:
            f.write("| " + " | ".join(str(c) for c in md_cells) + " |\n")
    return "  ".join(fmt % v for (_, fmt), v in zip(COLUMNS, cells))


def main(argv):
    if len(argv) in (2, 3) and argv[1] == "header":
        print(header(*argv[2:]))
    elif len(argv) in (5, 6) and argv[1] == "row":
        print(row(argv[2], argv[3], float(argv[4]), *argv[5:]), flush=True)
    elif len(argv) == 4 and argv[1] == "solve":
        params = read_input(argv[3])
        vals, t_asm, t_solve, mesh = solve(argv[2], params)
        print("nodes %d, free %d" % (len(mesh["xy"]), len(mesh["xy"]) - len(mesh["dirlist"])))
        print("assembly %.3f s, solve %.3f s (CPU)" % (t_asm, t_solve))
        for i, (v, r) in enumerate(zip(vals, mesh["ritz"])):
            print("%3d  %.15g  ritz %.15g  rel diff %.1e" % (i + 1, v, r, abs(r - v) / abs(v)))
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
