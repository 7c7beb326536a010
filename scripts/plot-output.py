#!/usr/bin/env python3
"""Draws the final mesh and eigenfunctions of a finished oxlip run.

usage: plot-output.py [DIR] [-o FILE.png] [--pairs I,J,...] [--dpi N]

Reads DIR/input and DIR/output (DIR defaults to .) and writes one PNG
(default DIR/output.png): the final mesh, then one panel per eigenpair
asked for, the eigenvector's nodal values as colour over the triangles
(blue negative, red positive, white 0; the sign of an eigenvector is
arbitrary).  --pairs takes eigenpair numbers 1 to nev; by default the
selected pairs (isel of ./input) are drawn, or pair 1 when nsel is 0.
Each panel is about 4 by 4 inches, at --dpi dots per inch (default 100);
the image is stored with a palette of 256 colours where Pillow is installed
(it comes with matplotlib).

The mesh and the eigenvectors are in ./output only when the run had iout
at least 2; otherwise the script says so and exits with status 2, as it does
on bad arguments and on a file that cannot be read.  Needs numpy and
matplotlib (Debian: python3-numpy, python3-matplotlib).
"""

import io
import math
import os
import signal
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
    """(directory, png path or None, pairs or None, dpi); raises ValueError."""
    directory, png, pairs, dpi = None, None, None, 100
    k = 0
    while k < len(args):
        a = args[k]
        if a in ("-o", "--pairs", "--dpi"):
            if k + 1 == len(args):
                raise ValueError("%s needs a value" % a)
            if a == "-o":
                png = args[k + 1]
            elif a == "--dpi":
                try:
                    dpi = int(args[k + 1])
                except ValueError:
                    dpi = 0
                if not 10 <= dpi <= 1000:
                    raise ValueError("--dpi takes a number from 10 to 1000: %r" % args[k + 1])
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
    return directory or ".", png, pairs, dpi


# Beyond this many triangles an eigenvector is drawn as an image of pixels
# sampled from the triangles, as matplotlib's own shading spends a Python
# object on every triangle.
RASTER_TRIANGLES = 100000


def raster(np, x, y, tri, u, box, shape):
    """Image (rows from the bottom) of the piecewise linear function u on
    the triangles `tri` over box = (x0, x1, y0, y1): the mean of the values
    at points spread over each triangle, about two per pixel and edge; NaN
    where no triangle lies."""
    x0, x1, y0, y1 = box
    ny, nx = shape
    px, py = (x - x0) * (nx / (x1 - x0)), (y - y0) * (ny / (y1 - y0))
    ex = px[tri] - px[tri[:, [1, 2, 0]]]
    ey = py[tri] - py[tri[:, [1, 2, 0]]]
    longest = np.sqrt(ex * ex + ey * ey).max(axis=1)
    k = np.maximum(np.ceil(2 * longest), 1).astype(np.int64)
    total = np.zeros(nx * ny)
    count = np.zeros(nx * ny)
    for kk in np.unique(k):
        sel = tri[k == kk]
        # Centroids of the kk*kk subtriangles of a kk-fold subdivision.
        i, j = np.meshgrid(np.arange(kk), np.arange(kk), indexing="ij")
        up = i + j < kk
        down = i + j < kk - 1
        a = np.concatenate([(i[up] + 1 / 3) / kk, (i[down] + 2 / 3) / kk])
        b = np.concatenate([(j[up] + 1 / 3) / kk, (j[down] + 2 / 3) / kk])
        w = np.stack([a, b, 1 - a - b])  # 3 x points
        sx, sy, su = (v[sel] @ w for v in (px, py, u))
        ix = np.clip(sx.astype(np.int64), 0, nx - 1)
        iy = np.clip(sy.astype(np.int64), 0, ny - 1)
        cell = (iy * nx + ix).ravel()
        total += np.bincount(cell, weights=su.ravel(), minlength=nx * ny)
        count += np.bincount(cell, minlength=nx * ny)
    with np.errstate(invalid="ignore", divide="ignore"):
        return (total / count).reshape(ny, nx)


def draw(r, pairs, png, dpi=100):
    """Writes the mesh and the eigenvectors `pairs` of the run r to png."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np
    from matplotlib.tri import Triangulation
    from mpl_toolkits.axes_grid1 import make_axes_locatable

    from outputfile import vertices

    x, y = r["xnode"], r["ynode"]
    tri = Triangulation(x, y, vertices(r) - 1)
    panels = 1 + len(pairs)
    ncol = min(panels, 3)
    nrow = math.ceil(panels / ncol)
    box = (x.min(), x.max(), y.min(), y.max())
    span = max(box[1] - box[0], box[3] - box[2])
    # Panels of 3.6 inches along the domain's longer side, and room for the
    # title, the ticks and the colour bar.
    aspect = min(max((box[3] - box[2]) / (box[1] - box[0]), 0.25), 4.0)
    pw, ph = (3.6, 3.6 * aspect) if aspect <= 1 else (3.6 / aspect, 3.6)
    fig, axes = plt.subplots(nrow, ncol, figsize=((pw + 1.2) * ncol, (ph + 0.8) * nrow),
                             squeeze=False)
    axes = axes.ravel()
    for ax in axes[panels:]:
        ax.set_axis_off()
    for ax in axes[:panels]:
        ax.set_aspect("equal")
        ax.set_xlim(box[0], box[1])
        ax.set_ylim(box[2], box[3])
        ax.tick_params(labelsize=8)
    # Every panel gets a colour bar beside it, the mesh an empty one, so
    # that all panels have one size.
    bars = [make_axes_locatable(ax).append_axes("right", size="5%", pad=0.08)
            for ax in axes[:panels]]
    bars[0].set_axis_off()

    # All edges as one polyline broken by NaNs: one path, however many.
    en = r["edgenode"] - 1
    gap = np.full(len(en), np.nan)
    px = np.stack([x[en[:, 0]], x[en[:, 1]], gap], axis=1).ravel()
    py = np.stack([y[en[:, 0]], y[en[:, 1]], gap], axis=1).ravel()
    width = min(0.8, max(0.05, 40.0 / math.sqrt(max(len(en), 1))))
    ax = axes[0]
    ax.plot(px, py, "-", color="k", linewidth=width, rasterized=True)
    ax.set_title("mesh: %d nodes, %d triangles" % (r["nnode"], r["ntri"]), fontsize=10)

    side = 4 * dpi  # pixels along the longer side of a panel
    shape = (max(int(side * (box[3] - box[2]) / span), 1),
             max(int(side * (box[1] - box[0]) / span), 1))
    for ax, bar, i in zip(axes[1:], bars[1:], pairs):
        u = r["evec"][i - 1]
        top = float(np.abs(u).max()) or 1.0
        style = dict(cmap="RdBu_r", vmin=-top, vmax=top)
        if r["ntri"] > RASTER_TRIANGLES:
            pc = ax.imshow(raster(np, x, y, tri.triangles, u, box, shape), origin="lower",
                           extent=box, interpolation="nearest", **style)
        else:
            pc = ax.tripcolor(tri, u, shading="gouraud", rasterized=True, **style)
        fig.colorbar(pc, cax=bar)
        bar.tick_params(labelsize=8)
        ax.set_title("pair %d: lambda = %.8g" % (i, r["ritz"][i - 1]), fontsize=10)
    fig.tight_layout()
    buf = io.BytesIO()
    fig.savefig(buf, dpi=dpi, format="png")
    plt.close(fig)
    data = buf.getvalue()
    try:  # a palette of 256 colours: a third of the bytes
        from PIL import Image
        im = Image.open(io.BytesIO(data)).convert("RGB")
        buf = io.BytesIO()
        im.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(
            buf, format="png", optimize=True)
        data = buf.getvalue()
    except (ImportError, AttributeError):
        pass
    with open(png, "wb") as f:
        f.write(data)


def main(argv):
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    args = argv[1:]
    if any(a in ("-h", "--help") for a in args):
        return usage()
    try:
        directory, png, pairs, dpi = parse(args)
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
        draw(r, pairs, png, dpi)
    except OSError as e:
        print("%s: %s: %s" % (PROG, png, e.strerror), file=sys.stderr)
        return 2
    print("%s: mesh and pairs %s drawn" % (png, ", ".join(str(i) for i in pairs)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
