#!/usr/bin/env python3
"""Draws the final mesh and eigenfunctions of a finished oxlip run.

usage: plot-output.py [DIR] [-o FILE.png] [--pairs I,J,...]

Reads DIR/input and DIR/output (DIR defaults to .) and writes one PNG
(default DIR/output.png): the final mesh, then one panel per eigenpair
asked for, the eigenvector's nodal values as colour over the triangles
(blue negative, red positive, white 0; the sign of an eigenvector is
arbitrary).  --pairs takes eigenpair numbers 1 to nev; by default the
selected pairs (isel of ./input) are drawn, or pair 1 when nsel is 0.

The mesh and the eigenvectors are in ./output only when the run had iout
at least 2; otherwise the script says so and exits with status 2, as it does
on bad arguments and on a file that cannot be read.  Needs numpy and
matplotlib (Debian: python3-numpy, python3-matplotlib).
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outputfile import OutputError, read  # noqa: E402

PROG = "plot-output.py"


def usage(msg=None):
    head = __doc__.strip().split("\n\n")[1]
    if msg:
        print("%s: %s\n%s" % (PROG, msg, head), file=sys.stderr)
        return 2
    print(__doc__.strip())
    return 0


def parse(args):
    """(directory, png path or None, pairs or None); raises ValueError."""
    directory, png, pairs = None, None, None
    k = 0
    while k < len(args):
        a = args[k]
        if a in ("-o", "--pairs"):
            if k + 1 == len(args):
                raise ValueError("%s needs a value" % a)
            if a == "-o":
                png = args[k + 1]
            else:
                try:
                    pairs = [int(p) for p in args[k + 1].split(",")]
                except ValueError:
                    raise ValueError("--pairs takes numbers separated by commas: %r" % args[k + 1])
            k += 2
        elif a.startswith("-") or directory is not None:
            raise ValueError("unexpected argument %r" % a)
        else:
            directory = a
            k += 1
    return directory or ".", png, pairs


def draw(r, pairs, png):
    """Writes the mesh and the eigenvectors `pairs` of the run r to png."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np
    from matplotlib.collections import LineCollection
    from matplotlib.tri import Triangulation

    from outputfile import vertices

    x, y = r["xnode"], r["ynode"]
    tri = Triangulation(x, y, vertices(r) - 1)
    panels = 1 + len(pairs)
    ncol = min(panels, 3)
    nrow = math.ceil(panels / ncol)
    fig, axes = plt.subplots(nrow, ncol, figsize=(4.2 * ncol, 3.8 * nrow), squeeze=False)
    axes = axes.ravel()
    for ax in axes[panels:]:
        ax.set_axis_off()

    en = r["edgenode"] - 1
    segments = np.stack([np.stack([x[en[:, 0]], y[en[:, 0]]], axis=1),
                         np.stack([x[en[:, 1]], y[en[:, 1]]], axis=1)], axis=1)
    width = min(0.8, max(0.05, 40.0 / math.sqrt(max(len(en), 1))))
    ax = axes[0]
    ax.add_collection(LineCollection(segments, linewidths=width, colors="k", rasterized=True))
    ax.set_title("mesh: %d nodes, %d triangles" % (r["nnode"], r["ntri"]), fontsize=10)

    # Gouraud shading up to a few hundred thousand triangles, one colour per
    # triangle (the mean of its corners) beyond.
    shading = "gouraud" if r["ntri"] <= 300000 else "flat"
    for ax, i in zip(axes[1:], pairs):
        u = r["evec"][i - 1]
        top = float(np.abs(u).max()) or 1.0
        pc = ax.tripcolor(tri, u, shading=shading, cmap="RdBu_r", vmin=-top, vmax=top,
                          rasterized=True)
        fig.colorbar(pc, ax=ax, shrink=0.8)
        ax.set_title("pair %d: lambda = %.8g" % (i, r["ritz"][i - 1]), fontsize=10)
    for ax in axes[:panels]:
        ax.set_aspect("equal")
        ax.set_xlim(x.min(), x.max())
        ax.set_ylim(y.min(), y.max())
        ax.margins(0.02)
        ax.tick_params(labelsize=8)
    fig.tight_layout()
    fig.savefig(png, dpi=100)
    plt.close(fig)


def main(argv):
    args = argv[1:]
    if any(a in ("-h", "--help") for a in args):
        return usage()
    try:
        directory, png, pairs = parse(args)
    except ValueError as e:
        return usage(str(e))
    try:
        import matplotlib  # noqa: F401
        import numpy  # noqa: F401
    except ImportError as e:
        print("%s: needs numpy and matplotlib (Debian: python3-numpy, python3-matplotlib): %s"
              % (PROG, e), file=sys.stderr)
        return 2
    try:
        r = read(directory)
    except (OutputError, OSError) as e:
        text = str(e) if isinstance(e, OutputError) else "%s: %s" % (e.filename, e.strerror)
        print("%s: %s" % (PROG, text), file=sys.stderr)
        return 2
    if r["iout"] < 2:
        print("%s: %s holds no mesh and no eigenvectors: the run had iout %d, they need "
              "iout >= 2" % (PROG, os.path.join(directory, "output"), r["iout"]),
              file=sys.stderr)
        return 2
    if pairs is None:
        pairs = list(r["isel"]) or [1]
    bad = [i for i in pairs if not 1 <= i <= r["nev"]]
    if bad:
        return usage("pair %d is not among the run's eigenpairs 1 to %d" % (bad[0], r["nev"]))
    png = png or os.path.join(directory, "output.png")
    try:
        draw(r, pairs, png)
    except OSError as e:
        print("%s: %s: %s" % (PROG, png, e.strerror), file=sys.stderr)
        return 2
    print("%s: mesh and pairs %s drawn" % (png, ", ".join(str(i) for i in pairs)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
