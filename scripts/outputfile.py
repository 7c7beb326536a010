#!/usr/bin/env python3
"""Reader of oxlip's ./output, and a summary of a finished run.

usage: outputfile.py [DIR]

Reads DIR/input and DIR/output (DIR defaults to .) and prints the counts of
the final mesh, the eigenvalues and, level by level, the nodes, the free
nodes, lambda(1) and the squared estimates of the selected pairs.  A file
that does not fit the layout that DIR/input gives is refused with one line
naming the group and record where it breaks (exit status 2).

Imported, read(DIR) or read_output(OUTPUT, INPUT) returns every record group
by name, as numpy arrays where numpy is installed and as lists otherwise:

  nnode nedge ntri nlev ndir   counts of group 1 (integers)
  nev nsel iout isel nstep     from ./input, nstep = lvstep(nlev)
  ritz                         nev eigenvalues of the last dense solve
  lvnode lvfree lvstep lvtime  one entry per level
  ritzhist                     nev x nstep: eigenvalue i after solve s
  lvest lvtol lvres            nsel x nlev, row k for selected pair k
  triedge                      ntri x 3 edge numbers          (iout >= 2)
  edgenode                     nedge x 2 node numbers         (iout >= 2)
  xnode ynode                  nnode coordinates              (iout >= 2)
  evec                         nev x nnode eigenvectors       (iout >= 2)
  dirlist                      ndir Dirichlet nodes           (iout >= 2)
  trflag                       ntri x 2 kind, generation      (iout >= 3)
  freelist                     free nodes                     (iout >= 4)
  edflag                       nedge x 2 marker, mark         (iout >= 4)

Node, edge and triangle numbers are the file's, counted from 1; indices
into the arrays count from 0 (ritzhist[i - 1][s - 1] is eigenvalue i after
solve s).  vertices(r) gives the three nodes of every triangle.  The
layout itself (record framing, group offsets) is layout(); the integer and
real parameters of ./input are read_input().  Standard library, numpy
optional.

./output is a sequence of records, each a 4-byte little-endian length N, N
bytes of payload and N again.  The records fall into groups of equal-sized
records; their counts follow from nev, nsel and iout of ./input, from the
counts of group 1 and from the last record of group 3.
"""

import math
import os
import re
import signal
import struct
import sys
from array import array

try:
    import numpy as np
except ImportError:  # plain lists then
    np = None

# Group name, payload item types ('i' int32, 'd' double, 'f' float32), item
# names, index names of a record (outer loop first) and the iout that adds it.
GROUPS = [
    ("1", "iiiii", ("nnode", "nedge", "ntri", "nlev", "ndir"), (), 0),
    ("2", "d", ("ritz",), ("i",), 0),
    ("3", "iii", ("lvnode", "lvfree", "lvstep"), ("l",), 0),
    ("4", "f", ("lvtime",), ("l",), 0),
    ("5", "d", ("ritzhist",), ("i", "s"), 0),
    ("6", "ddd", ("lvest", "lvtol", "lvres"), ("k", "l"), 0),
    ("7a", "iii", ("triedge1", "triedge2", "triedge3"), ("t",), 2),
    ("7b", "ii", ("edgenode1", "edgenode2"), ("e",), 2),
    ("7c", "dd", ("xnode", "ynode"), ("n",), 2),
    ("7d", "d", ("evec",), ("i", "n"), 2),
    ("7e", "i", ("dirlist",), ("k",), 2),
    ("8", "ii", ("trflag1", "trflag2"), ("t",), 3),
    ("9a", "i", ("freelist",), ("k",), 4),
    ("9b", "ii", ("edflag1", "edflag2"), ("e",), 4),
]


class Group:
    """`count` records of `size` payload bytes from byte `offset` on."""

    def __init__(self, name, fmt, names, index, offset, count, extents):
        self.name, self.fmt, self.names, self.index = name, fmt, names, index
        self.size = struct.calcsize("<" + fmt)
        self.offset, self.count, self.extents = offset, count, extents

    @property
    def stride(self):
        return self.size + 8

    @property
    def end(self):
        return self.offset + self.count * self.stride

    def where(self, k):
        """Index names and values of record k (0-based), e.g. 'i=2, s=3'."""
        parts, rest = [], k
        for name, extent in reversed(list(zip(self.index, self.extents))):
            parts.append("%s=%d" % (name, rest % extent + 1))
            rest //= extent
        return ", ".join(reversed(parts))

    def label(self, k):
        """'group G, record K (index values)' of record k (0-based)."""
        where = self.where(k)
        return "group %s, record %d%s" % (self.name, k + 1, " (%s)" % where if where else "")

    def values(self, data, k):
        """Payload items of record k."""
        return struct.unpack_from("<" + self.fmt, data, self.offset + k * self.stride + 4)


class Layout:
    """Groups of a file, as far as its framing holds; `problem` says where it broke."""

    def __init__(self, groups, problem, end, counts):
        self.groups, self.problem, self.end = groups, problem, end
        self.counts = counts  # nev, nsel, the counts of group 1 and nstep

    def group(self, name):
        return next((g for g in self.groups if g.name == name), None)


def _bad_frame(data, g):
    """(record, length found) of the first frame of g that is not `size`, or None."""
    words = array("i")
    words.frombytes(memoryview(data)[g.offset:g.end])
    if sys.byteorder == "big":
        words.byteswap()
    w = g.stride // 4
    if words[0::w].count(g.size) == g.count and words[w - 1::w].count(g.size) == g.count:
        return None
    for k in range(g.count):
        for n in (words[k * w], words[k * w + w - 1]):
            if n != g.size:
                return k, n
    return None


def layout(data, nev, nsel, iout):
    """Layout of the bytes `data` of a result file for nev, nsel and iout of ./input."""
    groups, pos, c = [], 0, {"nev": nev, "nsel": nsel}
    extents = {  # the record count of a group is their product
        "1": lambda: (),
        "2": lambda: (nev,),
        "3": lambda: (c["nlev"],),
        "4": lambda: (c["nlev"],),
        "5": lambda: (nev, c["nstep"]),
        "6": lambda: (nsel, c["nlev"]),
        "7a": lambda: (c["ntri"],),
        "7b": lambda: (c["nedge"],),
        "7c": lambda: (c["nnode"],),
        "7d": lambda: (nev, c["nnode"]),
        "7e": lambda: (c["ndir"],),
        "8": lambda: (c["ntri"],),
        "9a": lambda: (c["nnode"] - c["ndir"],),
        "9b": lambda: (c["nedge"],),
    }
    problem = None
    for name, fmt, names, index, need in GROUPS:
        if need and iout < need:
            continue
        ext = extents[name]()
        if any(n < 0 for n in ext):
            problem = "group %s: negative count in %s" % (name, ext)
            break
        count = math.prod(ext)
        g = Group(name, fmt, names, index, pos, count, ext)
        if g.end > len(data):
            k = (len(data) - pos) // g.stride
            problem = "the file ends in group %s, at record %d of %d" % (name, k + 1, count)
            break
        bad = _bad_frame(data, g) if count else None
        if bad is not None:
            problem = "%s: frame of %d bytes, %d expected" % (g.label(bad[0]), bad[1], g.size)
            break
        groups.append(g)
        pos = g.end
        if name == "1":
            c.update(zip(names, g.values(data, 0)))
        elif name == "3":
            c["nstep"] = g.values(data, count - 1)[2] if count else 0
    return Layout(groups, problem, pos, c)


def _f10(text):
    """Value of an F10.5 field: blanks ignored, without a decimal point the
    last five digits are the fraction; None when the field is no number."""
    m = re.fullmatch(r"([+-]?)(\d*)(\.?)(\d*)(?:[EeDd]([+-]?\d+)|([+-]\d+))?",
                     text.replace(" ", ""))
    if m is None or not (m.group(2) or m.group(4)):
        return 0.0 if not text.strip() else None
    sign, whole, point, frac, e1, e2 = m.groups()
    digits = whole + frac
    scale = len(frac) if point else 5
    value = int(digits) * 10.0 ** -scale if digits else 0.0
    exp = int(e1 or e2 or 0)
    return float("%s%.17ge%d" % (sign, value, exp)) if exp else (-value if sign == "-" else value)


def read_input(path):
    """Parameters of an ./input file by name: the integers, isel, and the
    reals theta, tolfac and finfac."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")

    def field(k):
        if k >= len(lines):
            raise ValueError("%s: ends before record %d" % (path, k + 1))
        return lines[k][:10]

    def i10(k):
        text = field(k).replace(" ", "")
        try:
            return int(text) if text else 0
        except ValueError:
            raise ValueError("%s: record %d is not an integer: %r" % (path, k + 1, lines[k][:10]))

    def f10(k):
        v = _f10(field(k))
        if v is None:
            raise ValueError("%s: record %d is not a real: %r" % (path, k + 1, lines[k][:10]))
        return v

    p = {}
    for k, name in enumerate(("nstop", "nmax", "maxlev", "nev", "nsel")):
        p[name] = i10(k)
    nsel = max(p["nsel"], 0)
    p["isel"] = [i10(5 + k) for k in range(nsel)]
    rest = ("theta", "iest", "isolv", "iout", "nunif", "tolfac", "finfac",
            "maxpass", "nsweep0", "nblock", "iprev")
    for k, name in enumerate(rest):
        read = f10 if name in ("theta", "tolfac", "finfac") else i10
        p[name] = read(5 + nsel + k)
    return p


class OutputError(ValueError):
    """A result file that cannot be read, or does not fit its ./input."""


class Output(dict):
    """Record groups of a result file by name (see the module's doc)."""

    def __missing__(self, key):
        for name, fmt, names, index, need in GROUPS:
            if key in _ARRAYS.get(name, ()) and need > self.get("iout", 0):
                raise KeyError("%s is written with iout >= %d; this run has iout %d"
                               % (key, need, self["iout"]))
        raise KeyError(key)


# Arrays made from each group: name -> (items of the record, shape).  A
# shape names extents: the record count of the group is their product; "m"
# is the number of items when they form the columns of one array.
_ARRAYS = {
    "2": {"ritz": ((0,), ("nev",))},
    "3": {"lvnode": ((0,), ("nlev",)), "lvfree": ((1,), ("nlev",)),
          "lvstep": ((2,), ("nlev",))},
    "4": {"lvtime": ((0,), ("nlev",))},
    "5": {"ritzhist": ((0,), ("nev", "nstep"))},
    "6": {"lvest": ((0,), ("nsel", "nlev")), "lvtol": ((1,), ("nsel", "nlev")),
          "lvres": ((2,), ("nsel", "nlev"))},
    "7a": {"triedge": ((0, 1, 2), ("ntri", "m"))},
    "7b": {"edgenode": ((0, 1), ("nedge", "m"))},
    "7c": {"xnode": ((0,), ("nnode",)), "ynode": ((1,), ("nnode",))},
    "7d": {"evec": ((0,), ("nev", "nnode"))},
    "7e": {"dirlist": ((0,), ("ndir",))},
    "8": {"trflag": ((0, 1), ("ntri", "m"))},
    "9a": {"freelist": ((0,), ("nfree",))},
    "9b": {"edflag": ((0, 1), ("nedge", "m"))},
}


def _columns(data, g):
    """The items of the records of group g, one sequence per item."""
    if np is not None:
        kinds = {"i": "<i4", "d": "<f8", "f": "<f4"}
        fields = [("head", "<i4")] + [("v%d" % j, kinds[c]) for j, c in enumerate(g.fmt)]
        rec = np.frombuffer(data, dtype=np.dtype(fields + [("tail", "<i4")]),
                            count=g.count, offset=g.offset) if g.count else None
        return [rec["v%d" % j].astype(kinds[c][1:]) if g.count else
                np.zeros(0, kinds[c][1:]) for j, c in enumerate(g.fmt)]
    rows = struct.iter_unpack("<i%si" % g.fmt, memoryview(data)[g.offset:g.end])
    cols = list(zip(*rows)) if g.count else [()] * (len(g.fmt) + 2)
    return [list(c) for c in cols[1:-1]]


def _shaped(cols, items, shape, n):
    """One array of the columns `items`, in the extents `shape`."""
    if np is not None:
        if "m" in shape:
            return np.stack([cols[j] for j in items], axis=1)
        return cols[items[0]].reshape(tuple(n[s] for s in shape))
    if "m" in shape:
        return [list(r) for r in zip(*(cols[j] for j in items))]
    c = cols[items[0]]
    if len(shape) == 1:
        return c
    w = n[shape[1]]
    return [c[k * w:(k + 1) * w] for k in range(n[shape[0]])]


def read_output(path, input_path=None, params=None):
    """Every record group of the result file `path` by name.  nev, nsel and
    iout come from `params` (a dict as read_input gives) or from the ./input
    at `input_path` (default: `input` beside the file).  Raises OutputError
    naming the file and the place where it does not fit, OSError when a
    file cannot be read."""
    if params is None:
        if input_path is None:
            input_path = os.path.join(os.path.dirname(path) or ".", "input")
        try:
            params = read_input(input_path)
        except ValueError as e:
            raise OutputError(str(e))
    with open(path, "rb") as f:
        data = f.read()
    nev, nsel, iout = params["nev"], max(params["nsel"], 0), params["iout"]
    lay = layout(data, nev, nsel, iout)
    if lay.problem is None and lay.end != len(data):
        last = lay.groups[-1].name if lay.groups else "1"
        lay.problem = "%d bytes after the last record of group %s" % (len(data) - lay.end, last)
    if lay.problem:
        raise OutputError("%s: %s (layout for nev=%d, nsel=%d, iout=%d)"
                          % (path, lay.problem, nev, nsel, iout))
    r = Output(nev=nev, nsel=nsel, iout=iout, isel=list(params.get("isel", [])[:nsel]),
               input=params)
    n = dict(lay.counts)
    n["nfree"] = n["nnode"] - n["ndir"]
    r.update((k, n[k]) for k in ("nnode", "nedge", "ntri", "nlev", "ndir", "nstep"))
    for g in lay.groups[1:]:
        cols = _columns(data, g)
        for name, (items, shape) in _ARRAYS[g.name].items():
            r[name] = _shaped(cols, items, shape, n)
    return r


def read(directory="."):
    """read_output of DIR/output with DIR/input."""
    return read_output(os.path.join(directory, "output"), os.path.join(directory, "input"))


def vertices(r):
    """The nodes of every triangle, ntri rows: the node shared by edges 1 and
    2, the other end of edge 1, the other end of edge 2 (numbers from 1)."""
    te, en = r["triedge"], r["edgenode"]
    if np is not None:
        e1, e2 = en[te[:, 0] - 1], en[te[:, 1] - 1]
        a, b, c, d = e1[:, 0], e1[:, 1], e2[:, 0], e2[:, 1]
        shared = np.where((a == c) | (a == d), a, b)
        return np.stack([shared, np.where(shared == a, b, a),
                         np.where(shared == c, d, c)], axis=1)
    rows = []
    for t in te:
        a, b = en[t[0] - 1]
        c, d = en[t[1] - 1]
        s = a if a in (c, d) else b
        rows.append([s, b if s == a else a, d if s == c else c])
    return rows


def summary(r):
    """Text of the summary of a run."""
    out = ["nodes %d, edges %d, triangles %d, levels %d, Dirichlet nodes %d"
           % (r["nnode"], r["nedge"], r["ntri"], r["nlev"], r["ndir"])]
    if r["nlev"] > 0 and r["nnode"] != r["lvnode"][-1]:
        out.append("the mesh is the refinement that stopped the level loop, beyond level %d;"
                   " its eigenvectors are not solved on it" % r["nlev"])
    out.append("eigenvalues (nev %d):" % r["nev"])
    sel = set(r["isel"])
    for i, v in enumerate(r["ritz"], 1):
        out.append("%6d  %22.15g%s" % (i, v, "  selected" if i in sel else ""))
    head = "%5s %10s %10s %18s" % ("level", "nodes", "free", "lambda(1)")
    head += "".join(" %12s" % ("est^2(%d)" % i) for i in r["isel"]) + " %8s" % "cpu s"
    out.append(head)
    hist = r["ritzhist"]
    for l in range(r["nlev"]):
        s = r["lvstep"][l]
        lam = "%18.10f" % hist[0][s - 1] if r["nev"] > 0 and 1 <= s <= r["nstep"] else "%18s" % "-"
        row = "%5d %10d %10d %s" % (l + 1, r["lvnode"][l], r["lvfree"][l], lam)
        row += "".join(" %12.4e" % r["lvest"][k][l] for k in range(r["nsel"]))
        out.append(row + " %8.2f" % r["lvtime"][l])
    return "\n".join(out)


def main(argv):
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    args = argv[1:]
    if args and args[0] in ("-h", "--help"):
        print("\n\n".join(__doc__.strip().split("\n\n")[:2]))
        return 0
    if len(args) > 1 or (args and args[0].startswith("-")):
        print("usage: outputfile.py [DIR]   (summary of the run in DIR, default .)",
              file=sys.stderr)
        return 2
    directory = args[0] if args else "."
    try:
        r = read(directory)
    except (OutputError, OSError) as e:
        text = str(e) if isinstance(e, OutputError) else "%s: %s" % (e.filename, e.strerror)
        print("outputfile.py: %s" % text, file=sys.stderr)
        return 2
    print(summary(r))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
