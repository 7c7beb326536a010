/*
 * Runs the driver inside the test process. The constructor saves the working directory, writes
 * ./domain into a temporary directory and enters it, fills a DriverState with the input parameters
 * and derived capacities, then obtains work arrays and reads the domain. start() runs the coarse
 * level and pass() one level pass each, and the destructor returns to the saved directory. mesh_of
 * copies a driver state's mesh into a test Mesh, and dirichlet_by_edges reads a mesh's Dirichlet
 * nodes from its edge markers.
 */
#include "support/inprocess.hpp"

#include <unistd.h>

#include <climits>
#include <set>
#include <stdexcept>

namespace oxlip::testing {

InProcess::InProcess(const InputParams& p, const std::string& domain) {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) throw std::runtime_error("getcwd failed");
  cwd_ = buf;
  dir_.write("domain", domain);
  // The chdir must precede read_domain, so that the relative ./domain names the file just written.
  if (chdir(dir_.path().c_str()) != 0) throw std::runtime_error("chdir failed");
  // isel_ owns the copied selection and s.isel points into it, so isel_ must not grow while s is
  // used.
  for (long long v : p.isel) isel_.push_back(static_cast<i32>(v));
  s.nstop = static_cast<i32>(p.nstop);
  s.nmax = static_cast<i32>(p.nmax);
  // Derived capacities: nmax 1000 gives maxedge 3000, maxtri 2000, stknmax 6000 and stkemax 18000;
  // ldsub is nev times nblock.
  s.maxedge = 3 * s.nmax;
  s.maxtri = 2 * s.nmax;
  s.nev = static_cast<i32>(p.nev);
  s.ldsub = s.nev * static_cast<i32>(p.nblock);
  s.maxlev = static_cast<i32>(p.maxlev);
  s.nsel = static_cast<i32>(p.nsel);
  s.isel = isel_.data();
  s.iest = static_cast<i32>(p.iest);
  s.iout = static_cast<i32>(p.iout);
  s.nunif = static_cast<i32>(p.nunif);
  s.maxpass = static_cast<i32>(p.maxpass);
  s.nsweep0 = static_cast<i32>(p.nsweep0);
  s.nblock = static_cast<i32>(p.nblock);
  s.iprev = static_cast<i32>(p.iprev);
  s.isolv = static_cast<i32>(p.isolv);
  s.stknmax = 6 * s.nmax;
  s.stkemax = 18 * s.nmax;
  s.theta = p.theta;
  s.tolfac = p.tolfac;
  s.finfac = p.finfac;
  allocate_work(s);
  read_domain(s);
}

InProcess::~InProcess() {
  if (chdir(cwd_.c_str()) != 0) {
    // The directory of the test program is gone: nothing to go back to.
  }
}

void InProcess::start() {
  coarse_level(s);
  close_coarse(s);
}

bool InProcess::pass() { return level_pass(s); }

Mesh mesh_of(const DriverState& s) {
  Mesh m(s.nmax);
  m.nnode = s.nnode;
  m.nedge = s.nedge;
  m.ntri = s.ntri;
  m.nfree = s.nfree;
  m.npair = s.npair;
  m.curve0 = s.curve0;
  m.nslot = s.nslot;
  // Only entries 1..count are copied; the rest of m keeps what its constructor gave it.
  for (i32 n = 1; n <= s.nnode; ++n) m.xnode(n) = s.xnode(n), m.ynode(n) = s.ynode(n);
  for (i32 k = 1; k <= s.nfree; ++k) m.freelist(k) = s.freelist(k);
  const Mat<i32> en = s.edgenode_m(), ef = s.edflag_m(), te = s.triedge_m(), tf = s.trflag_m();
  const Mat<i32> np = s.newpair_m();
  for (i32 e = 1; e <= s.nedge; ++e)
    for (i32 c = 1; c <= 2; ++c) m.en()(e, c) = en(e, c), m.ef()(e, c) = ef(e, c);
  for (i32 t = 1; t <= s.ntri; ++t) {
    for (i32 c = 1; c <= 3; ++c) m.te()(t, c) = te(t, c);
    for (i32 c = 1; c <= 2; ++c) m.tf()(t, c) = tf(t, c);
  }
  for (i32 k = 1; k <= s.npair; ++k)
    for (i32 c = 1; c <= 2; ++c) m.pairs()(k, c) = np(k, c);
  // curve is resized to exactly nslot rows before the copy, because the Mesh constructor makes it
  // a single row of three.
  m.curve.reset(extent(s.nslot, 3));
  for (i32 k = 1; k <= s.nslot; ++k)
    for (i32 c = 1; c <= 3; ++c) m.curves()(k, c) = s.curve_m()(k, c);
  return m;
}

std::vector<i32> dirichlet_by_edges(const Mesh& m) {
  std::set<i32> d;
  // Marker >= 1 covers 1 and every value >= 2. The set drops nodes repeated across edges and
  // yields the rest ascending.
  for (i32 e = 1; e <= m.nedge; ++e)
    if (m.ef()(e, 1) >= 1) d.insert({m.en()(e, 1), m.en()(e, 2)});
  return {d.begin(), d.end()};
}

}  // namespace oxlip::testing
