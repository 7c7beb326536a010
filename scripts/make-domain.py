#!/usr/bin/env python3
"""Writes oxlip's ./domain from a short description of the coarse mesh.

usage: make-domain.py SHAPE [-o DOMAIN]

SHAPE is a text file (- for standard input); DOMAIN defaults to ./domain,
and - writes to standard output.  The description, one statement a line:

  # a comment runs to the end of the line
  vertex NAME X Y              a node; X, Y plain decimals (1, -0.5, 2.5e-3)
  circle NAME CX CY R          a circle that arcs of the boundary lie on
  triangle A B C               three vertex names, in either turn
  dirichlet A B C ...          straight boundary edges A-B, B-C, ... that
                               carry the Dirichlet condition (u = 0)
  natural A B ...              straight boundary edges without condition
  dirichlet on CIRCLE A B ...  boundary edges that are arcs of CIRCLE
  natural on CIRCLE A B ...

A name is declared once, before it is used (vertices and circles share the
names; "on" is not a name).  Every edge of a triangle is either inside the
mesh (an edge of two triangles, on opposite sides of it) or on the boundary
(an edge of one triangle); every boundary edge lies on exactly one
dirichlet or natural line, and those lines name boundary edges only.  An
arc edge A-B stands for the shorter arc of its circle between A and B, so
both ends must lie on the circle and A-B must not be a diameter; the
refinements put the new nodes of such an edge on the circle.

What is written:
- nodes numbered in the order of the vertex lines;
- edges, smaller node first, numbered in the order in which the
  description first names them: a triangle line A B C names A-B, A-C, B-C,
  a boundary line its edges from left to right;
- every triangle as the edge triple (A-B, A-C, B-C) with A, B, C turned
  counterclockwise (B and C swapped when the line gives them clockwise):
  edges 1 and 2 meet at the first vertex written and edge 3 is the one
  opposite it, as in the examples.  No edge is special: the program takes
  any order and either turn, and a triangle's edges taken in another
  cyclic order (2, 3, 1 or 3, 1, 2) are refined into the same triangles,
  numbered otherwise (and so other bytes of ./output).  The turn matters
  where two edges of a triangle are bisected and one is not: the rest of
  the triangle is cut along one diagonal in one turn, the other in the
  other;
- the free nodes: every node on no Dirichlet edge;
- boundary markers: 0 inside and on natural straight edges, 1 on Dirichlet
  straight edges, k+1 on Dirichlet arcs and -(k+1) on natural arcs of the
  k-th circle line; refinement marks 0, triangle kinds 0, generations 1;
- one curve record per marker of an arc, ascending, with the circle's
  centre and radius; a mesh without arcs gets the record 1 with zeros.

A description that breaks a rule is refused with one line naming the line
of SHAPE (exit status 2), and nothing is written.  Refused besides the
rules above: bad numbers, unknown or repeated names, two vertices at one
point, a vertex of no triangle, a triangle of zero area, triangles that
overlap, a vertex on another triangle, an arc end off its circle (by more
than 1e-9 of the radius), and a triangle with an arc edge that the first
refinement would turn over (the arc bulges past its neighbours: give the
circle more vertices).
"""

import math
import re
import signal
import sys

PROG = "make-domain.py"
NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


class ShapeError(Exception):
    def __init__(self, line, msg):
        super().__init__(msg)
        self.line, self.msg = line, msg


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


class Mesh:
    """The description, read and checked."""

    def __init__(self):
        self.names = {}     # name -> ("vertex", index) or ("circle", index)
        self.xy = []        # vertex coordinates
        self.points = {}    # coordinates -> vertex
        self.vline = []     # line of each vertex
        self.vname = []
        self.circles = []   # (cx, cy, r, name)
        self.tris = []      # (a, b, c) counterclockwise, line
        self.edges = {}     # (low, high) -> edge number from 0
        self.edge_tris = []  # triangles of each edge (indices into tris)
        self.piece = []      # (marker, line) of each edge, or None
        self.piece_lines = []  # (line, edges) of each boundary line

    def edge(self, a, b):
        key = (min(a, b), max(a, b))
        if key not in self.edges:
            self.edges[key] = len(self.edges)
            self.edge_tris.append([])
            self.piece.append(None)
        return self.edges[key]

    def ename(self, a, b):
        return "%s-%s" % (self.vname[a], self.vname[b])

    # Reading ------------------------------------------------------------

    def number(self, line, text):
        if not NUMBER.fullmatch(text):
            raise ShapeError(line, "%r is not a number (write e.g. 1, -0.5, 2.5e-3)" % text)
        return float(text) + 0.0

    def declare(self, line, name, kind, index):
        if name == "on" or not name:
            raise ShapeError(line, "%r cannot be a name" % name)
        if name in self.names:
            raise ShapeError(line, "the name %s is declared again" % name)
        self.names[name] = (kind, index)

    def vertex(self, line, name):
        kind = self.names.get(name, (None,))[0]
        if kind != "vertex":
            raise ShapeError(line, "%s is no vertex declared above" % name
                             if kind is None else "%s is a circle, not a vertex" % name)
        return self.names[name][1]

    def statement(self, line, words):
        key, args = words[0], words[1:]
        if key == "vertex":
            if len(args) != 3:
                raise ShapeError(line, "vertex takes a name and two coordinates")
            x, y = (self.number(line, t) for t in args[1:])
            j = self.points.get((x, y))
            if j is not None:
                raise ShapeError(line, "vertex %s is at the point of vertex %s (line %d)"
                                 % (args[0], self.vname[j], self.vline[j]))
            self.declare(line, args[0], "vertex", len(self.xy))
            self.points[(x, y)] = len(self.xy)
            self.xy.append((x, y))
            self.vline.append(line)
            self.vname.append(args[0])
        elif key == "circle":
            if len(args) != 4:
                raise ShapeError(line, "circle takes a name, the centre's two coordinates and "
                                 "the radius")
            cx, cy, r = (self.number(line, t) for t in args[1:])
            if not r > 0:
                raise ShapeError(line, "the radius of circle %s is not positive" % args[0])
            self.declare(line, args[0], "circle", len(self.circles))
            self.circles.append((cx, cy, r, args[0]))
        elif key == "triangle":
            if len(args) != 3:
                raise ShapeError(line, "triangle takes three vertex names")
            a, b, c = (self.vertex(line, n) for n in args)
            if len({a, b, c}) < 3:
                raise ShapeError(line, "the triangle names a vertex twice")
            pa, pb, pc = self.xy[a], self.xy[b], self.xy[c]
            area = cross(pa, pb, pc)
            longest = max(math.dist(pa, pb), math.dist(pb, pc), math.dist(pc, pa))
            if abs(area) <= 1e-12 * longest * longest:
                raise ShapeError(line, "triangle %s has zero area" % " ".join(args))
            if area < 0:
                b, c = c, b
            t = len(self.tris)
            self.tris.append(((a, b, c), line))
            for p, q in ((a, b), (a, c), (b, c)):
                e = self.edge(p, q)
                self.edge_tris[e].append(t)
                if len(self.edge_tris[e]) > 2:
                    lines = [self.tris[s][1] for s in self.edge_tris[e]]
                    raise ShapeError(line, "edge %s is in a third triangle (lines %s)"
                                     % (self.ename(p, q), ", ".join(map(str, lines))))
        elif key in ("dirichlet", "natural"):
            circle = None
            if args[:1] == ["on"]:
                if len(args) < 2:
                    raise ShapeError(line, "%s on takes a circle name" % key)
                kind, circle = self.names.get(args[1], (None, None))
                if kind != "circle":
                    raise ShapeError(line, "%s is no circle declared above" % args[1])
                args = args[2:]
            if len(args) < 2:
                raise ShapeError(line, "%s takes a chain of at least two vertex names" % key)
            nodes = [self.vertex(line, n) for n in args]
            if circle is None:
                marker = 1 if key == "dirichlet" else 0
            else:
                marker = (circle + 2) if key == "dirichlet" else -(circle + 2)
            edges = []
            for p, q in zip(nodes, nodes[1:]):
                if p == q:
                    raise ShapeError(line, "the chain repeats vertex %s" % self.vname[p])
                e = self.edge(p, q)
                if self.piece[e] is not None:
                    raise ShapeError(line, "edge %s is on the boundary line %d already"
                                     % (self.ename(p, q), self.piece[e][1]))
                if circle is not None:
                    self.check_arc(line, p, q, self.circles[circle])
                self.piece[e] = (marker, line, p, q)
                edges.append((p, q))
            self.piece_lines.append((line, edges))
        else:
            raise ShapeError(line, "unknown statement %r (vertex, circle, triangle, dirichlet "
                             "or natural)" % key)

    def check_arc(self, line, p, q, circle):
        cx, cy, r, name = circle
        for v in (p, q):
            d = math.hypot(self.xy[v][0] - cx, self.xy[v][1] - cy)
            if abs(d - r) > 1e-9 * r:
                raise ShapeError(line, "vertex %s is off circle %s: %.17g from its centre, radius "
                                 "%.17g" % (self.vname[v], name, d, r))
        mx = (self.xy[p][0] + self.xy[q][0]) * 0.5 - cx
        my = (self.xy[p][1] + self.xy[q][1]) * 0.5 - cy
        if math.hypot(mx, my) <= 1e-9 * r:
            raise ShapeError(line, "the arc %s spans half of circle %s: split it by a vertex"
                             % (self.ename(p, q), name))

    # Checks of the whole mesh -------------------------------------------

    def check(self, last_line):
        if not self.tris:
            raise ShapeError(last_line, "the description has no triangle")
        used = set(v for t, _ in self.tris for v in t)
        for v in range(len(self.xy)):
            if v not in used:
                raise ShapeError(self.vline[v], "vertex %s is a corner of no triangle"
                                 % self.vname[v])
        for (p, q), e in self.edges.items():
            ts = self.edge_tris[e]
            if len(ts) == 2:
                (t1, l1), (t2, l2) = self.tris[ts[0]], self.tris[ts[1]]
                o1 = next(v for v in t1 if v not in (p, q))
                o2 = next(v for v in t2 if v not in (p, q))
                s1 = cross(self.xy[p], self.xy[q], self.xy[o1])
                s2 = cross(self.xy[p], self.xy[q], self.xy[o2])
                if (s1 > 0) == (s2 > 0):
                    raise ShapeError(l2, "this triangle and the one of line %d lie on the same "
                                     "side of their edge %s: they overlap" % (l1, self.ename(p, q)))
        for line, edges in self.piece_lines:
            for p, q in edges:
                n = len(self.edge_tris[self.edges[(min(p, q), max(p, q))]])
                if n == 0:
                    raise ShapeError(line, "%s is no edge of a triangle" % self.ename(p, q))
                if n == 2:
                    raise ShapeError(line, "%s is inside the mesh (an edge of two triangles)"
                                     % self.ename(p, q))
        for t, line in self.tris:
            a, b, c = t
            for p, q in ((a, b), (a, c), (b, c)):
                e = self.edges[(min(p, q), max(p, q))]
                if len(self.edge_tris[e]) == 1 and self.piece[e] is None:
                    raise ShapeError(line, "edge %s is on the boundary but on no dirichlet or "
                                     "natural line" % self.ename(p, q))
        self.check_overlaps()
        self.check_first_refinement()

    def check_overlaps(self):
        """Vertices inside or on other triangles, and triangles whose
        interiors meet, found through a grid of cells about a triangle's
        size."""
        xs = [p[0] for p in self.xy]
        ys = [p[1] for p in self.xy]
        size = max(max(xs) - min(xs), max(ys) - min(ys))
        eps = 1e-9 * size
        boxes = []
        for t, _ in self.tris:
            px = [self.xy[v][0] for v in t]
            py = [self.xy[v][1] for v in t]
            boxes.append((min(px), min(py), max(px), max(py)))
        sizes = sorted(max(b[2] - b[0], b[3] - b[1]) for b in boxes)
        h = max(sizes[len(sizes) // 2], size / 1000)
        x0, y0 = min(xs), min(ys)

        def cells(b):
            i0, i1 = int((b[0] - x0) / h), int((b[2] - x0) / h)
            j0, j1 = int((b[1] - y0) / h), int((b[3] - y0) / h)
            return [(i, j) for i in range(i0, i1 + 1) for j in range(j0, j1 + 1)]

        grid = {}
        for k, b in enumerate(boxes):
            for c in cells(b):
                grid.setdefault(c, []).append(k)
        for v, p in enumerate(self.xy):
            for k in grid.get((int((p[0] - x0) / h), int((p[1] - y0) / h)), ()):
                t, line = self.tris[k]
                if v in t:
                    continue
                a, b, c = (self.xy[u] for u in t)
                d = [cross(a, b, p) / math.dist(a, b), cross(b, c, p) / math.dist(b, c),
                     cross(c, a, p) / math.dist(c, a)]
                if min(d) >= -eps:
                    raise ShapeError(line, "vertex %s (line %d) lies %s this triangle"
                                     % (self.vname[v], self.vline[v],
                                        "inside" if min(d) > eps else "on an edge of"))
        seen = set()
        for members in grid.values():
            for i in range(len(members)):
                for j in range(i + 1, len(members)):
                    k, m = sorted((members[i], members[j]))
                    if (k, m) in seen:
                        continue
                    seen.add((k, m))
                    if self.overlap(self.tris[k][0], self.tris[m][0], eps):
                        raise ShapeError(self.tris[m][1], "this triangle overlaps the one of "
                                         "line %d" % self.tris[k][1])

    def overlap(self, t1, t2, eps):
        """True when the interiors of the two triangles meet (no edge of
        either separates them by more than eps)."""
        p1 = [self.xy[v] for v in t1]
        p2 = [self.xy[v] for v in t2]
        for poly in (p1, p2):
            for k in range(3):
                a, b = poly[k], poly[(k + 1) % 3]
                n = (b[1] - a[1], a[0] - b[0])
                ln = math.hypot(*n)
                s1 = [(q[0] * n[0] + q[1] * n[1]) / ln for q in p1]
                s2 = [(q[0] * n[0] + q[1] * n[1]) / ln for q in p2]
                if min(max(s1), max(s2)) - max(min(s1), min(s2)) <= eps:
                    return False
        return True

    def new_node(self, p, q):
        """Where the first refinement puts the node of edge p-q."""
        x = (self.xy[p][0] + self.xy[q][0]) * 0.5
        y = (self.xy[p][1] + self.xy[q][1]) * 0.5
        marker = self.piece[self.edges[(min(p, q), max(p, q))]]
        if marker is None or abs(marker[0]) < 2:
            return x, y
        cx, cy, r, _ = self.circles[abs(marker[0]) - 2]
        dx, dy = x - cx, y - cy
        s = r / math.sqrt(dx * dx + dy * dy)
        return dx * s + cx, dy * s + cy

    def check_first_refinement(self):
        for (a, b, c), line in self.tris:
            arcs = [(p, q) for p, q in ((a, b), (b, c), (c, a))
                    if abs((self.piece[self.edges[(min(p, q), max(p, q))]] or (0,))[0]) >= 2]
            if not arcs:
                continue
            A, B, C = (self.xy[v] for v in (a, b, c))
            mab, mbc, mca = self.new_node(a, b), self.new_node(b, c), self.new_node(c, a)
            children = ((A, mab, mca), (B, mbc, mab), (C, mca, mbc), (mab, mbc, mca))
            if any(cross(*child) <= 0 for child in children):
                p, q = arcs[0]
                marker, _, p, q = self.piece[self.edges[(min(p, q), max(p, q))]]
                raise ShapeError(line, "the first refinement turns this triangle over: its arc "
                                 "%s bulges too far; give circle %s more vertices"
                                 % (self.ename(p, q), self.circles[abs(marker) - 2][3]))

    # Writing ------------------------------------------------------------

    def domain(self):
        nnode, nedge, ntri = len(self.xy), len(self.edges), len(self.tris)
        dirichlet = set()
        for (p, q), e in self.edges.items():
            m = self.piece[e]
            if m is not None and (m[0] == 1 or m[0] >= 2):
                dirichlet.update((p, q))
        free = [v + 1 for v in range(nnode) if v not in dirichlet]
        curves = sorted({m[0] for m in self.piece if m is not None and abs(m[0]) >= 2})
        records = [(m, self.circles[abs(m) - 2][:3]) for m in curves] or [(1, (0.0, 0.0, 0.0))]
        out = ["%10d  nodes" % nnode, "%10d  edges" % nedge, "%10d  triangles" % ntri,
               "%10d  free nodes" % len(free), "%10d  curve records" % len(records)]
        out += ["%25.15E" % p[0] for p in self.xy]
        out += ["%25.15E" % p[1] for p in self.xy]
        out += ["%10d" % v for v in free]
        out += ["%10d" % m for m, _ in records]
        out += ["%25.15E%25.15E%25.15E" % c for _, c in records]
        order = sorted(self.edges.items(), key=lambda kv: kv[1])
        out += ["%10d%10d" % (p + 1, q + 1) for (p, q), _ in order]
        out += ["%10d%10d" % ((self.piece[e] or (0,))[0], 0) for _, e in order]
        for (a, b, c), _ in self.tris:
            out.append("%10d%10d%10d" % tuple(self.edges[(min(p, q), max(p, q))] + 1
                                              for p, q in ((a, b), (a, c), (b, c))))
        out += ["%10d%10d" % (0, 1)] * ntri
        return "\n".join(out) + "\n"


def make(text):
    """./domain of the description `text`; raises ShapeError."""
    mesh = Mesh()
    line = 0
    for line, raw in enumerate(text.split("\n"), 1):
        words = raw.split("#", 1)[0].split()
        if words:
            mesh.statement(line, words)
    mesh.check(line)
    return mesh.domain()


def main(argv):
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    args = argv[1:]
    if any(a in ("-h", "--help") for a in args):
        print(__doc__.strip())
        return 0
    shape, target = None, "domain"
    k = 0
    try:
        while k < len(args):
            if args[k] == "-o":
                if k + 1 == len(args):
                    raise ValueError("-o needs a file name")
                target = args[k + 1]
                k += 2
            elif shape is None and (args[k] == "-" or not args[k].startswith("-")):
                shape = args[k]
                k += 1
            else:
                raise ValueError("unexpected argument %r" % args[k])
        if shape is None:
            raise ValueError("no SHAPE given")
    except ValueError as e:
        print("%s: %s\nusage: make-domain.py SHAPE [-o DOMAIN]   (-h for the format)"
              % (PROG, e), file=sys.stderr)
        return 2
    try:
        text = sys.stdin.read() if shape == "-" else open(shape, encoding="utf-8").read()
    except (OSError, UnicodeDecodeError) as e:
        print("%s: %s: %s" % (PROG, shape, getattr(e, "strerror", None) or e), file=sys.stderr)
        return 2
    try:
        domain = make(text)
    except ShapeError as e:
        print("%s: %s:%d: %s" % (PROG, "<stdin>" if shape == "-" else shape, e.line, e.msg),
              file=sys.stderr)
        return 2
    if target == "-":
        sys.stdout.write(domain)
        return 0
    try:
        with open(target, "w", encoding="ascii") as f:
            f.write(domain)
    except OSError as e:
        print("%s: %s: %s" % (PROG, target, e.strerror), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
