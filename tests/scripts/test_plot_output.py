"""scripts/plot-output.py: an example's run drawn into a PNG; runs whose
./output holds no mesh and bad pair numbers are refused."""

import os
import unittest

import matplotlib
matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import numpy as np  # noqa: E402

from common import SCRIPTS, Scratch, run_example, script  # noqa: E402
import importlib.util  # noqa: E402
import outputfile  # noqa: E402

found = importlib.util.spec_from_file_location("plot_output",
                                               os.path.join(SCRIPTS, "plot-output.py"))
plot_output = importlib.util.module_from_spec(found)
found.loader.exec_module(plot_output)


class Plot(unittest.TestCase):
    def test_example_drawn_into_a_png(self):
        with Scratch() as d:
            status, _, err = run_example(d, "lshape")
            self.assertEqual(status, 0, err)
            cases = [([], "output.png", "1, 2"),
                     (["-o", os.path.join(d, "pairs.png"), "--pairs", "4,1,3"], "pairs.png",
                      "4, 1, 3")]
            for args, png, pairs in cases:
                with self.subTest(args=args):
                    status, out, err = script("plot-output.py", d, *args)
                    self.assertEqual((status, err), (0, ""))
                    path = os.path.join(d, png)
                    self.assertEqual(out, "%s: mesh and pairs %s drawn\n" % (path, pairs))
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
                    image = matplotlib.image.imread(path)
                    # Two panels side by side, or four in two rows.
                    self.assertGreater(image.shape[1], 800)
                    self.assertGreater(image.shape[0], 300)
                    rgb = image[..., :3]
                    # Black mesh lines, and colours of both signs (pairs 2 to 4 have both).
                    self.assertGreater((rgb.sum(axis=2) < 0.3).mean(), 0.01)
                    red = (rgb[..., 0] > 0.6) & (rgb[..., 2] < 0.4)
                    blue = (rgb[..., 2] > 0.6) & (rgb[..., 0] < 0.4)
                    self.assertGreater(red.mean(), 0.01)
                    self.assertGreater(blue.mean(), 0.01)
                    self.assertGreater(len(np.unique(rgb.reshape(-1, 3), axis=0)), 100)

    def test_large_meshes_drawn_from_pixels(self):
        # The L shape's run, its eigenvectors drawn as sampled pixels; the
        # linear function x sampled so shows x at each pixel, and nothing
        # over the missing quarter (0, 1) x (-1, 0).
        with Scratch() as d:
            status, _, err = run_example(d, "lshape")
            self.assertEqual(status, 0, err)
            r = outputfile.read(d)
            tri = outputfile.vertices(r) - 1
            n = 200
            z = plot_output.raster(np, r["xnode"], r["ynode"], tri, r["xnode"],
                                   (-1.0, 1.0, -1.0, 1.0), (n, n))
            centre = -1 + (np.arange(n) + 0.5) * (2 / n)
            cx, cy = np.meshgrid(centre, centre)
            missing = (cx > 0) & (cy < 0)
            self.assertTrue(np.isnan(z[missing]).all())
            self.assertFalse(np.isnan(z[~missing]).any())
            self.assertLess(np.abs(z[~missing] - cx[~missing]).max(), 1 / n)
            saved, plot_output.RASTER_TRIANGLES = plot_output.RASTER_TRIANGLES, 0
            try:
                png = os.path.join(d, "pixels.png")
                plot_output.draw(r, [2], png, dpi=50)
            finally:
                plot_output.RASTER_TRIANGLES = saved
            rgb = matplotlib.image.imread(png)[..., :3]
            self.assertGreater(((rgb[..., 0] > 0.6) & (rgb[..., 2] < 0.4)).mean(), 0.01)
            self.assertGreater(((rgb[..., 2] > 0.6) & (rgb[..., 0] < 0.4)).mean(), 0.01)

    def test_refused_without_mesh_or_with_bad_pairs(self):
        with Scratch() as d:
            status, _, err = run_example(d, "square", iout=1)
            self.assertEqual(status, 0, err)
            status, out, err = script("plot-output.py", d)
            self.assertEqual((status, out), (2, ""))
            self.assertEqual(err, "plot-output.py: %s holds no mesh and no eigenvectors: the "
                             "run had iout 1, they need iout >= 2\n" % os.path.join(d, "output"))
            self.assertFalse(os.path.exists(os.path.join(d, "output.png")))
            status, _, err = run_example(d, "square")
            self.assertEqual(status, 0, err)
            for args, msg in ((["--pairs", "5"], "pair 5 is not among the run's eigenpairs 1 to 4"),
                              (["--pairs", "0"], "pair 0 is not among the run's eigenpairs 1 to 4"),
                              (["--pairs", "1,x"], "--pairs takes numbers separated by commas"),
                              (["-o"], "-o needs a value"),
                              (["--dpi", "5"], "--dpi takes a number from 10 to 1000"),
                              ([d], "unexpected argument")):
                with self.subTest(args=args):
                    status, out, err = script("plot-output.py", d, *args)
                    self.assertEqual((status, out), (2, ""))
                    self.assertTrue(err.startswith("plot-output.py: " + msg), err)
                    self.assertIn("usage: plot-output.py [DIR]", err)
            self.assertFalse(os.path.exists(os.path.join(d, "output.png")))


if __name__ == "__main__":
    unittest.main()
