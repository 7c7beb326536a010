// End of a run: total time, mesh checks and the result file ./output.
#include <cstdio>

#include "common/format.hpp"
#include "driver/count/evcount.hpp"
#include "driver/io/console.hpp"
#include "driver/io/outfile.hpp"
#include "driver/cputime.hpp"
#include "driver/state.hpp"
#include "mesh/mesh.hpp"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "./output is written in the machine's byte order, which must be little-endian"
#endif

namespace oxlip {

namespace {

// A Ritz value as the file keeps it: a zero is +0, whatever its sign (the
// eigenvalue 0 of a mesh part without a Dirichlet node can come out of the
// dense solve as -0); every other value keeps its bits.
double ritz_value(double v) { return v == 0.0 ? 0.0 : v; }

}  // namespace

void write_output(DriverState& s) {
  const Mat<double> lvest = s.lvest_m(), lvtol = s.lvtol_m(), lvres = s.lvres_m();
  for (i32 k = 1; k <= s.nsel; ++k) {
    lvtol(1, k) = 0.0;
    lvres(1, k) = 0.0;
  }
  RecordWriter w("./output");
  w.put(s.nnode).put(s.nedge).put(s.ntri).put(s.nlev).put(s.ndir).end_record();
  for (i32 i = 1; i <= s.nev; ++i) w.put(ritz_value(s.ritz(i))).end_record();
  for (i32 l = 1; l <= s.nlev; ++l) w.put(s.lvnode(l)).put(s.lvfree(l)).put(s.lvstep(l)).end_record();
  for (i32 l = 1; l <= s.nlev; ++l) w.put(s.lvtime(l)).end_record();
  const Mat<double> hist = s.ritzhist_m();
  for (i32 i = 1; i <= s.nev; ++i)
    for (i32 st = 1; st <= s.nstep; ++st) w.put(ritz_value(hist(st, i))).end_record();
  for (i32 k = 1; k <= s.nsel; ++k)
    for (i32 l = 1; l <= s.nlev; ++l) w.put(lvest(l, k)).put(lvtol(l, k)).put(lvres(l, k)).end_record();

  if (s.iout > 1) {
    const Mat<i32> te = s.triedge_m(), en = s.edgenode_m();
    for (i32 t = 1; t <= s.ntri; ++t) w.put(te(t, 1)).put(te(t, 2)).put(te(t, 3)).end_record();
    for (i32 e = 1; e <= s.nedge; ++e) w.put(en(e, 1)).put(en(e, 2)).end_record();
    for (i32 n = 1; n <= s.nnode; ++n) w.put(s.xnode(n)).put(s.ynode(n)).end_record();
    const Mat<double> evec = s.evec_m();
    for (i32 i = 1; i <= s.nev; ++i)
      for (i32 n = 1; n <= s.nnode; ++n) w.put(evec(n, i)).end_record();
    for (i32 k = 1; k <= s.ndir; ++k) w.put(s.dirlist(k)).end_record();
  }
  if (s.iout > 2) {
    const Mat<i32> tf = s.trflag_m();
    for (i32 t = 1; t <= s.ntri; ++t) w.put(tf(t, 1)).put(tf(t, 2)).end_record();
  }
  if (s.iout > 3) {
    for (i32 k = 1; k <= s.nfree; ++k) w.put(s.freelist(k)).end_record();
    const Mat<i32> ef = s.edflag_m();
    for (i32 e = 1; e <= s.nedge; ++e) w.put(ef(e, 1)).put(ef(e, 2)).end_record();
  }
  w.close();
}

void end_of_run(DriverState& s) {
  s.t4 = cputime();
  put_line(line_total(s.t4 - s.t0));
  ept(s.edgenode.data(), s.maxedge, s.nedge);
  trt(s.triedge.data(), s.edgenode.data(), s.maxedge, s.maxtri, s.nedge, s.ntri);
  std::fflush(stdout);
  write_output(s);
  report_unconverged(s);
  eigencount(s);
}

}  // namespace oxlip
