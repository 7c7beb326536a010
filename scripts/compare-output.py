#!/usr/bin/env python3
"""Compares two ./output files of oxlip byte for byte, apart from the CPU
times of group 4.

usage: compare-output.py FIRST SECOND --input INPUT
       compare-output.py FIRST SECOND NEV NSEL IOUT

nev, nsel and iout come from the ./input of the run (or are given).  Exit
status 0 when the files are equal, 1 with a description of the first
difference (group, record, value), 2 on bad usage, on a file that cannot be
read, or when neither file fits the layout that the parameters give.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outputfile import layout, read_input  # noqa: E402


def first_diff(a, b, start, end):
    """First byte position in [start, end) where a and b differ, or None."""
    step = 1 << 16
    for pos in range(start, end, step):
        e = min(pos + step, end)
        if a[pos:e] != b[pos:e]:
            return next(i for i in range(pos, e) if a[i] != b[i])
    return None


def show(kind, v):
    if kind == "d":
        bits = struct.unpack("<Q", struct.pack("<d", v))[0]
        return "%r (0x%016x)" % (v, bits)
    if kind == "f":
        return repr(v)
    return "%d" % v


def describe(g, pos, a, b, names):
    """The item of group g that holds byte pos, with its value in both files."""
    k, r = divmod(pos - g.offset, g.stride)
    head = g.label(k)
    if r < 4 or r >= g.size + 4:
        return "%s: record frame differs" % head
    va, vb = g.values(a, k), g.values(b, k)
    off, j = 4, 0
    for j, kind in enumerate(g.fmt):
        size = struct.calcsize(kind)
        if r < off + size:
            break
        off += size
    kind, name = g.fmt[j], g.names[j]
    lines = ["%s: %s differs" % (head, name),
             "  %s = %s in %s" % (name, show(kind, va[j]), names[0]),
             "  %s = %s in %s" % (name, show(kind, vb[j]), names[1])]
    if kind == "d" and va[j] != 0:
        lines.append("  relative difference %.2e" % (abs(vb[j] - va[j]) / abs(va[j])))
    return "\n".join(lines)


def differing_records(a, b, ga, gb):
    """Records of a group that differ, when both files lay it out alike."""
    if (ga.offset, ga.count) != (gb.offset, gb.count):
        return None
    s = ga.stride
    return sum(1 for k in range(ga.count)
               if a[ga.offset + k * s:ga.offset + (k + 1) * s]
               != b[ga.offset + k * s:ga.offset + (k + 1) * s])


def compare(a, b, nev, nsel, iout, names):
    """(exit status, message) of the comparison of the bytes a and b."""
    la, lb = layout(a, nev, nsel, iout), layout(b, nev, nsel, iout)
    params = "nev=%d, nsel=%d, iout=%d" % (nev, nsel, iout)
    common = min(len(la.groups), len(lb.groups))
    for idx in range(common):
        ga, gb = la.groups[idx], lb.groups[idx]
        if ga.name == "4":
            continue
        end = min(ga.end, gb.end)
        pos = first_diff(a, b, ga.offset, end)
        if pos is None and ga.count == gb.count:
            continue
        if pos is None:
            return 1, "group %s has %d records in %s, %d in %s" % (
                ga.name, ga.count, names[0], gb.count, names[1])
        msg = ["the files differ at " + describe(ga, pos, a, b, names)]
        counts = []
        for g1, g2 in zip(la.groups[idx:], lb.groups[idx:]):
            n = differing_records(a, b, g1, g2) if g1.name != "4" else 0
            if n is None:
                counts.append("group %s on: the layouts differ" % g1.name)
                break
            if n:
                counts.append("group %s: %d of %d" % (g1.name, n, g1.count))
        msg.append("records that differ: " + "; ".join(counts))
        return 1, "\n".join(msg)
    if la.problem and lb.problem:
        return 2, "neither file fits the layout for %s:\n  %s: %s\n  %s: %s" % (
            params, names[0], la.problem, names[1], lb.problem)
    for lay, name in ((la, names[0]), (lb, names[1])):
        if lay.problem:
            return 1, "%s: %s (layout for %s)" % (name, lay.problem, params)
    if a[la.end:] != b[lb.end:]:
        return 1, "bytes after the last record: %d in %s, %d in %s" % (
            len(a) - la.end, names[0], len(b) - lb.end, names[1])
    records = sum(g.count for g in la.groups)
    return 0, "equal apart from group 4: %d records" % records


def main(argv):
    args = argv[1:]
    try:
        if len(args) == 4 and args[2] == "--input":
            p = read_input(args[3])
            nev, nsel, iout = p["nev"], p["nsel"], p["iout"]
        elif len(args) == 5:
            nev, nsel, iout = (int(x) for x in args[2:])
        else:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    except ValueError as e:
        print("compare-output: %s" % e, file=sys.stderr)
        return 2
    data = []
    for path in args[:2]:
        try:
            with open(path, "rb") as f:
                data.append(f.read())
        except OSError as e:
            print("compare-output: %s: %s" % (path, e.strerror), file=sys.stderr)
            return 2
    status, msg = compare(data[0], data[1], nev, max(nsel, 0), iout, args[:2])
    print(msg, file=sys.stdout if status == 0 else sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
