"""scripts/outputfile.py: the groups read from real result files, the
summary of a run, and files that do not fit their ./input."""

import glob
import os
import unittest

import numpy as np

from common import RESULTS, Scratch, run_example, script
import outputfile


def check_groups(test, r):
    """Every group has the extents that the counts give, and the values
    that belong together agree."""
    nev, nsel, nlev, nstep = r["nev"], r["nsel"], r["nlev"], r["nstep"]
    test.assertEqual(r["ritz"].shape, (nev,))
    for name in ("lvnode", "lvfree", "lvstep", "lvtime"):
        test.assertEqual(r[name].shape, (nlev,), name)
    test.assertEqual(nstep, r["lvstep"][-1])
    test.assertEqual(r["ritzhist"].shape, (nev, nstep))
    np.testing.assert_array_equal(r["ritzhist"][:, -1], r["ritz"])
    for name in ("lvest", "lvtol", "lvres"):
        test.assertEqual(r[name].shape, (nsel, nlev), name)
    test.assertTrue((r["lvtol"][:, 0] == 0).all() and (r["lvres"][:, 0] == 0).all())
    if r["iout"] < 2:
        with test.assertRaisesRegex(KeyError, "iout >= 2"):
            r["evec"]
        return
    nnode, nedge, ntri, ndir = r["nnode"], r["nedge"], r["ntri"], r["ndir"]
    test.assertEqual(r["triedge"].shape, (ntri, 3))
    test.assertEqual(r["edgenode"].shape, (nedge, 2))
    test.assertEqual((r["xnode"].shape, r["ynode"].shape), ((nnode,), (nnode,)))
    test.assertEqual(r["evec"].shape, (nev, nnode))
    test.assertEqual(r["dirlist"].shape, (ndir,))
    test.assertTrue(1 <= r["triedge"].min() and r["triedge"].max() <= nedge)
    test.assertTrue((r["edgenode"][:, 0] < r["edgenode"][:, 1]).all())
    test.assertTrue((r["evec"][:, r["dirlist"] - 1] == 0).all())
    v = outputfile.vertices(r)
    test.assertEqual(v.shape, (ntri, 3))
    test.assertTrue(((v[:, 0] != v[:, 1]) & (v[:, 1] != v[:, 2]) & (v[:, 0] != v[:, 2])).all())
    # Edge 3 joins the other ends of edges 1 and 2.
    e3 = r["edgenode"][r["triedge"][:, 2] - 1]
    np.testing.assert_array_equal(np.sort(e3, axis=1), np.sort(v[:, 1:], axis=1))
    if r["iout"] >= 3:
        test.assertEqual(r["trflag"].shape, (ntri, 2))
        test.assertTrue(np.isin(r["trflag"][:, 0], [0, 1, 2, 3]).all())
    if r["iout"] >= 4:
        test.assertEqual(r["edflag"].shape, (nedge, 2))
        np.testing.assert_array_equal(np.sort(np.concatenate([r["freelist"], r["dirlist"]])),
                                      np.arange(1, nnode + 1))


class RealRuns(unittest.TestCase):
    def test_stored_results_read_in_full(self):
        cases = sorted(glob.glob(os.path.join(RESULTS, "*", "input")))
        self.assertTrue(cases)
        for inp in cases:
            case = os.path.dirname(inp)
            for name in ("output", "output-i386"):
                with self.subTest(case=os.path.basename(case), file=name):
                    check_groups(self, outputfile.read_output(os.path.join(case, name), inp))

    def test_lists_without_numpy_hold_the_same_values(self):
        case = os.path.join(RESULTS, "disk-natural-est4")
        arrays = outputfile.read(case)
        saved, outputfile.np = outputfile.np, None
        try:
            lists = outputfile.read(case)
            tri = outputfile.vertices(lists)
        finally:
            outputfile.np = saved
        self.assertEqual(arrays.keys(), lists.keys())
        for key, value in arrays.items():
            with self.subTest(group=key):
                if isinstance(value, np.ndarray):
                    self.assertIsInstance(lists[key], list)
                    self.assertEqual(np.asarray(lists[key]).tolist(), value.tolist())
                else:
                    self.assertEqual(lists[key], value)
        self.assertEqual(tri, outputfile.vertices(arrays).tolist())

    def test_fresh_run_with_every_group_and_its_summary(self):
        with Scratch() as d:
            status, out, err = run_example(d, "square", iout=4)
            self.assertEqual(status, 0, err)
            r = outputfile.read(d)
            check_groups(self, r)
            status, summary, err = script("outputfile.py", d)
            self.assertEqual((status, err), (0, ""))
        lines = summary.splitlines()
        self.assertEqual(lines[0], "nodes %d, edges %d, triangles %d, levels %d, Dirichlet nodes %d"
                         % (r["nnode"], r["nedge"], r["ntri"], r["nlev"], r["ndir"]))
        ev = lines[2:2 + r["nev"]]
        np.testing.assert_allclose([float(s.split()[1]) for s in ev], r["ritz"], rtol=1e-14)
        self.assertEqual([i for i, s in enumerate(ev, 1) if s.endswith("selected")], r["isel"])
        rows = lines[3 + r["nev"]:]
        self.assertEqual(len(rows), r["nlev"])
        # The level, node, free-node and lambda(1) columns of the program's
        # own table, which rounds lambda(1) to 9 decimals.
        table = [s.split()[:4] for s in out.splitlines() if s[:6].strip().isdigit()]
        self.assertEqual(len(table), r["nlev"])
        for row, prog in zip(rows, table):
            f = row.split()
            self.assertEqual(f[:3], prog[:3])
            self.assertAlmostEqual(float(f[3]), float(prog[3]), places=8)
            est = [float(x) for x in f[4:4 + r["nsel"]]]
            l = int(f[0]) - 1
            np.testing.assert_allclose(est, r["lvest"][:, l], rtol=1e-4)


class Refused(unittest.TestCase):
    """Broken files: one line on standard error naming the place, status 2."""

    def test_broken_files_named_with_the_place(self):
        case = os.path.join(RESULTS, "lshape-est2")  # iout 2
        with open(os.path.join(case, "output"), "rb") as f:
            data = f.read()
        with open(os.path.join(case, "input")) as f:
            text = f.read()
        r = outputfile.read(case)
        g = outputfile.layout(data, r["nev"], r["nsel"], r["iout"]).group("7d")
        cut = g.offset + 5 * g.stride + 3
        bad_frame = bytearray(data)
        bad_frame[g.offset + 2 * g.stride] = 9
        cases = [
            ("truncated", data[:cut], text,
             "the file ends in group 7d, at record 6 of %d" % g.count),
            ("frame", bytes(bad_frame), text, "group 7d, record 3 (i=1, n=3): frame of 9 bytes"),
            ("trailing", data + b"\0" * 12, text, "12 bytes after the last record of group 7e"),
            ("empty", b"", text, "the file ends in group 1, at record 1 of 1"),
            ("other iout", data, text.replace("         2  iout", "         4  iout"),
             "the file ends in group 8"),
        ]
        for name, content, inp, place in cases:
            with self.subTest(name), Scratch() as d:
                with open(os.path.join(d, "output"), "wb") as f:
                    f.write(content)
                with open(os.path.join(d, "input"), "w") as f:
                    f.write(inp)
                status, out, err = script("outputfile.py", d)
                self.assertEqual((status, out), (2, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(os.path.join(d, "output") + ": " + place, err)

    def test_missing_files_and_bad_arguments(self):
        with Scratch() as d:
            status, out, err = script("outputfile.py", d)
            self.assertEqual((status, out), (2, ""))
            self.assertEqual(err, "outputfile.py: %s: No such file or directory\n"
                             % os.path.join(d, "input"))
        for args in (["a", "b"], ["-x"]):
            with self.subTest(args=args):
                status, out, err = script("outputfile.py", *args)
                self.assertEqual((status, out), (2, ""))
                self.assertTrue(err.startswith("usage: outputfile.py [DIR]"), err)
        status, out, err = script("outputfile.py", "-h")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("\nusage: outputfile.py [DIR]\n", out)


if __name__ == "__main__":
    unittest.main()
