"""Layout of oxlip's ./output and the values of ./input that it depends on.

./output is a sequence of records, each a 4-byte little-endian length N, N
bytes of payload and N again.  The records fall into groups of equal-sized
records; their counts follow from nev, nsel and iout of ./input, from the
counts of group 1 and from the last record of group 3.  Standard library only.
"""

import math
import struct
import sys
from array import array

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


def read_input(path):
    """Integer parameters of an ./input file by name (reals are left out)."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")

    def i10(k):
        if k >= len(lines):
            raise ValueError("%s: ends before record %d" % (path, k + 1))
        text = lines[k][:10].replace(" ", "")
        try:
            return int(text) if text else 0
        except ValueError:
            raise ValueError("%s: record %d is not an integer: %r" % (path, k + 1, lines[k][:10]))

    p = {}
    for k, name in enumerate(("nstop", "nmax", "maxlev", "nev", "nsel")):
        p[name] = i10(k)
    nsel = max(p["nsel"], 0)
    p["isel"] = [i10(5 + k) for k in range(nsel)]
    rest = ("theta", "iest", "isolv", "iout", "nunif", "tolfac", "finfac",
            "maxpass", "nsweep0", "nblock", "iprev")
    for k, name in enumerate(rest):
        if name not in ("theta", "tolfac", "finfac"):
            p[name] = i10(5 + nsel + k)
    return p
