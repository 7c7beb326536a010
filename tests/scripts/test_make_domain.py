"""scripts/make-domain.py: the examples' descriptions give their ./domain
byte for byte, the half disk runs, and broken descriptions are refused with
their line named."""

import os
import unittest

from common import EXAMPLES, Scratch, run_example, script
import outputfile

SQUARE = """\
vertex a 0 0
vertex b 1 0
vertex c 1 1
vertex d 0 1
triangle a b c
triangle a c d
dirichlet a b c d a
"""

DISK = """\
circle rim 0 0 1
vertex o 0 0
vertex p 1 0
vertex q 0 1
vertex r -1 0
vertex s 0 -1
triangle o p q
triangle o q r
triangle o r s
triangle o s p
dirichlet on rim p q r s p
"""

# Two triangles that cross like a star, no corner of one inside the other.
STAR = """\
vertex a 0 0
vertex b 2 0
vertex c 1 1.7
vertex d 0 1.1
vertex e 2 1.1
vertex f 1 -0.6
triangle a b c
triangle d e f
natural a b c a
natural d e f d
"""

# Vertex m halfway along the edge a-b of the first triangle.
HANGING = """\
vertex a 0 0
vertex b 2 0
vertex c 1 1
vertex m 1 0
vertex e 1 -1
triangle a b c
triangle a m e
triangle m b e
natural a b c a
natural a m b e a
"""

# One triangle outside a hole: its arc of 120 degrees bulges past the
# midpoints of the triangle's other two edges.
BULGE = """\
circle hole 0 0 1
vertex p 1 0
vertex q -0.5 0.8660254037844386
vertex c 0.65 1.1258330249197702
triangle p q c
natural on hole p q
natural q c p
"""


def edit(text, line, new):
    """text with line `line` (from 1) replaced by `new` (None: removed;
    a list: inserted before it)."""
    lines = text.split("\n")
    if isinstance(new, list):
        lines[line - 1:line - 1] = new
    elif new is None:
        del lines[line - 1]
    else:
        lines[line - 1] = new
    return "\n".join(lines)


# (case, description, line named, what the message says)
REFUSED = [
    ("bad number", edit(SQUARE, 2, "vertex b 1,0 0"), 2, "'1,0' is not a number"),
    ("not finite", edit(SQUARE, 2, "vertex b nan 0"), 2, "'nan' is not a number"),
    ("vertex fields", edit(SQUARE, 2, "vertex b 1"), 2, "vertex takes a name and two coordinates"),
    ("unknown statement", edit(SQUARE, 5, "square a b c"), 5, "unknown statement 'square'"),
    ("unknown vertex", edit(SQUARE, 6, "triangle a c e"), 6, "e is no vertex declared above"),
    ("used before declared", edit(SQUARE, 1, ["triangle a b c"]), 1,
     "a is no vertex declared above"),
    ("name declared again", edit(SQUARE, 5, ["vertex a 2 2"]), 5, "the name a is declared again"),
    ("circle as vertex", edit(SQUARE, 5, ["circle a 0 0 1"]), 5, "the name a is declared again"),
    ("reserved name", edit(SQUARE, 1, ["vertex on 3 3"]), 1, "'on' cannot be a name"),
    ("vertex on a vertex", edit(SQUARE, 5, ["vertex e 1 1"]), 5,
     "vertex e is at the point of vertex c (line 3)"),
    ("vertex of no triangle", edit(SQUARE, 5, ["vertex e 5 5"]), 5,
     "vertex e is a corner of no triangle"),
    ("vertex twice in a triangle", edit(SQUARE, 6, "triangle a c a"), 6,
     "the triangle names a vertex twice"),
    ("zero area", edit(SQUARE, 5, ["vertex e 2 0", "triangle a b e"]), 6,
     "triangle a b e has zero area"),
    ("edge of three triangles", edit(SQUARE, 7, ["vertex e 2 0.5", "triangle a e c"]), 8,
     "edge a-c is in a third triangle (lines 5, 6, 8)"),
    ("triangles on one side", edit(SQUARE, 6, "triangle a b d"), 6,
     "this triangle and the one of line 5 lie on the same side of their edge a-b"),
    ("crossing triangles", STAR, 8, "this triangle overlaps the one of line 7"),
    ("hanging vertex", HANGING, 6, "vertex m (line 4) lies on an edge of this triangle"),
    ("vertex inside", edit(SQUARE, 7, ["vertex e 0.6 0.3", "vertex f 3 0", "vertex g 3 1",
                                       "triangle e f g", "natural e f g e"]), 5,
     "vertex e (line 7) lies inside this triangle"),
    ("boundary edge on no line", edit(SQUARE, 7, "dirichlet a b c d"), 6,
     "edge a-d is on the boundary but on no dirichlet or natural line"),
    ("line edge of no triangle", SQUARE + "natural b d\n", 8, "b-d is no edge of a triangle"),
    ("line edge inside", SQUARE + "natural c a\n", 8, "c-a is inside the mesh"),
    ("edge on two lines", SQUARE + "natural b a\n", 8, "edge b-a is on the boundary line 7"),
    ("short chain", edit(SQUARE, 7, "dirichlet a"), 7, "dirichlet takes a chain of at least two"),
    ("chain repeats", edit(SQUARE, 7, "dirichlet a b b c d a"), 7, "the chain repeats vertex b"),
    ("unknown circle", edit(DISK, 11, "dirichlet on moon p q r s p"), 11,
     "moon is no circle declared above"),
    ("radius", edit(DISK, 1, "circle rim 0 0 0"), 1, "the radius of circle rim is not positive"),
    ("arc end off its circle", edit(DISK, 4, "vertex q 0 1.000001"), 11,
     "vertex q is off circle rim"),
    ("arc of half the circle", "circle rim 0 0 1\nvertex e 1 0\nvertex n 0 1\nvertex w -1 0\n"
     "triangle e n w\nnatural e n w\ndirichlet on rim w e\n", 7,
     "the arc w-e spans half of circle rim"),
    ("arc bulging too far", BULGE, 5,
     "the first refinement turns this triangle over: its arc p-q bulges too far; "
     "give circle hole more vertices"),
    ("no triangle", "vertex a 0 0\n# nothing else\n", 3, "the description has no triangle"),
]


class Examples(unittest.TestCase):
    def test_descriptions_give_the_examples_domain(self):
        for example in ("square", "disk", "lshape", "halfdisk"):
            with self.subTest(example), Scratch() as d:
                target = os.path.join(d, "domain")
                status, out, err = script("make-domain.py",
                                          os.path.join(EXAMPLES, example, "shape"), "-o", target)
                self.assertEqual((status, out, err), (0, "", ""))
                with open(target) as f, open(os.path.join(EXAMPLES, example, "domain")) as g:
                    self.assertEqual(f.read(), g.read())

    def test_either_turn_of_a_triangle_and_standard_streams(self):
        with open(os.path.join(EXAMPLES, "disk", "shape")) as f:
            shape = f.read()
        turned = "\n".join("triangle %s %s %s" % (w[1], w[3], w[2]) if w[:1] == ["triangle"]
                           else s for s, w in ((s, s.split()) for s in shape.split("\n")))
        self.assertNotEqual(turned, shape)
        status, out, err = script("make-domain.py", "-", "-o", "-", stdin=turned)
        self.assertEqual((status, err), (0, ""))
        with open(os.path.join(EXAMPLES, "disk", "domain")) as f:
            self.assertEqual(out, f.read())

    def test_default_target_and_half_disk_eigenvalues(self):
        with Scratch() as d:
            status, out, err = script("make-domain.py",
                                      os.path.join(EXAMPLES, "halfdisk", "shape"), cwd=d)
            self.assertEqual((status, out, err), (0, "", ""))
            with open(os.path.join(d, "domain")) as f:
                status, _, err = run_example(d, "halfdisk", domain=f.read())
            self.assertEqual(status, 0, err)
            r = outputfile.read(d)
        # j(0,1)^2 and j(1,1)^2: the discrete values lie above them, the
        # polygon lying inside the half disk.
        for k, exact in ((0, 2.404825557695773 ** 2), (1, 3.831705970207512 ** 2)):
            self.assertGreater(r["ritz"][k], exact)
            self.assertLess(r["ritz"][k], exact * 1.005)
        self.assertGreaterEqual(r["nnode"], 2000)


# A quarter of the annulus 1 < r < 2: Dirichlet on the outer arc and the
# straight sides, natural on the inner arc.
QUARTER = """\
circle outer 0 0 2
circle inner 0 0 1
vertex a0 1 0
vertex a45 0.7071067811865476 0.7071067811865476
vertex a90 0 1
vertex b0 2 0
vertex b45 1.4142135623730951 1.4142135623730951
vertex b90 0 2
triangle a0 b0 b45
triangle a0 b45 a45
triangle a45 b45 b90
triangle a45 b90 a90
dirichlet on outer b0 b45 b90
natural on inner a90 a45 a0
dirichlet a0 b0
dirichlet b90 a90
"""


class Arcs(unittest.TestCase):
    def test_markers_and_curve_records_of_two_circles(self):
        status, domain, err = script("make-domain.py", "-", "-o", "-", stdin=QUARTER)
        self.assertEqual((status, err), (0, ""))
        rec = domain.split("\n")
        self.assertEqual([int(s[:10]) for s in rec[:5]], [6, 9, 4, 1, 2])
        self.assertEqual(rec[17], "%10d" % 2)  # the free node: a45
        self.assertEqual(rec[18:20], ["%10d" % -3, "%10d" % 2])
        self.assertEqual(rec[20:22], ["%25.15E" % 0 * 2 + "%25.15E" % r for r in (1, 2)])
        edges = [tuple(int(s[k:k + 10]) for k in (0, 10)) for s in rec[22:31]]
        markers = dict(zip(edges, (int(s[:10]) for s in rec[31:40])))
        self.assertEqual(markers, {(1, 4): 1, (4, 5): 2, (1, 5): 0, (2, 5): 0, (1, 2): -3,
                                   (5, 6): 2, (2, 6): 0, (3, 6): 1, (2, 3): -3})
        with Scratch() as d:
            status, out, err = run_example(d, "disk", domain=domain)
            self.assertEqual(status, 0, err)
            self.assertIn(" all triangles checked\n", out)


class Refused(unittest.TestCase):
    def test_broken_descriptions_named_by_line(self):
        for name, text, line, msg in REFUSED:
            with self.subTest(name), Scratch() as d:
                shape = os.path.join(d, "shape")
                with open(shape, "w") as f:
                    f.write(text)
                status, out, err = script("make-domain.py", shape, cwd=d)
                self.assertEqual((status, out), (2, ""), err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("make-domain.py: %s:%d: %s" % (shape, line, msg)),
                                err)
                self.assertFalse(os.path.exists(os.path.join(d, "domain")))

    def test_the_bulging_arc_turns_the_program_over_too(self):
        # The mesh that the refusal above protects from: the same triangle
        # with the arc's marker, written by hand, stops the run.
        domain = "\n".join([
            "%10d" % n for n in (3, 3, 1, 3, 1)] + [
            "%25.15E" % v for v in (1.0, -0.5, 0.65, 0.0, 0.8660254037844386, 1.1258330249197702)]
            + ["%10d" % n for n in (1, 2, 3)] + ["%10d" % -2, "%25.15E" % 0.0 * 2 + "%25.15E" % 1.0]
            + ["%10d%10d" % e for e in ((1, 2), (1, 3), (2, 3))]
            + ["%10d%10d" % (-2, 0), "%10d%10d" % (0, 0), "%10d%10d" % (0, 0)]
            + ["%10d%10d%10d" % (1, 2, 3), "%10d%10d" % (0, 1)]) + "\n"
        with Scratch() as d:
            status, out, err = run_example(d, "disk", domain=domain)
        self.assertEqual(status, 1, out + err)
        self.assertIn("turned a triangle over", err)

    def test_bad_arguments(self):
        for args, msg in (([], "no SHAPE given"), (["a", "b"], "unexpected argument 'b'"),
                          (["a", "-o"], "-o needs a file name")):
            with self.subTest(args=args):
                status, out, err = script("make-domain.py", *args)
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(err, "make-domain.py: %s\nusage: make-domain.py SHAPE "
                                 "[-o DOMAIN]   (-h for the format)\n" % msg)
        status, out, err = script("make-domain.py", "/nonexistent/shape")
        self.assertEqual((status, out, err),
                         (2, "", "make-domain.py: /nonexistent/shape: No such file or directory\n"))


if __name__ == "__main__":
    unittest.main()
