// The Fortran BLAS and LAPACK routines that oxlip calls.
// Every argument is passed by reference; character lengths follow the
// gfortran convention as trailing hidden arguments.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The dot product of n entries of x and y, read with strides incx and incy; every scalar goes by
// pointer, as Fortran expects.
double ddot_(const std::int32_t* n, const double* x, const std::int32_t* incx, const double* y,
             const std::int32_t* incy);
// Computes y := a x + y in place.
void daxpy_(const std::int32_t* n, const double* a, const double* x, const std::int32_t* incx,
            double* y, const std::int32_t* incy);
void dcopy_(const std::int32_t* n, const double* x, const std::int32_t* incx, double* y,
            const std::int32_t* incy);
// The Euclidean norm, computed with scaling so that squaring very large or very small entries
// neither overflows nor underflows.
double dnrm2_(const std::int32_t* n, const double* x, const std::int32_t* incx);
void dscal_(const std::int32_t* n, const double* a, double* x, const std::int32_t* incx);

// The two trailing size_t values are the hidden lengths of jobz and uplo.
void dsygv_(const std::int32_t* itype, const char* jobz, const char* uplo, const std::int32_t* n,
            double* a, const std::int32_t* lda, double* b, const std::int32_t* ldb, double* w,
            double* work, const std::int32_t* lwork, std::int32_t* info, std::size_t jobz_len,
            std::size_t uplo_len);
void dsygvx_(const std::int32_t* itype, const char* jobz, const char* range, const char* uplo,
             const std::int32_t* n, double* a, const std::int32_t* lda, double* b,
             const std::int32_t* ldb, const double* vl, const double* vu, const std::int32_t* il,
             const std::int32_t* iu, const double* abstol, std::int32_t* m, double* w, double* z,
             const std::int32_t* ldz, double* work, const std::int32_t* lwork,
             std::int32_t* iwork, std::int32_t* ifail, std::int32_t* info, std::size_t jobz_len,
             std::size_t range_len, std::size_t uplo_len);
// On exit a holds the LU factors, ipiv the row interchanges and b the solution; info > 0 means
// U(info, info) is exactly zero.
void dgesv_(const std::int32_t* n, const std::int32_t* nrhs, double* a, const std::int32_t* lda,
            std::int32_t* ipiv, double* b, const std::int32_t* ldb, std::int32_t* info);
void dgetrf_(const std::int32_t* m, const std::int32_t* n, double* a, const std::int32_t* lda,
             std::int32_t* ipiv, std::int32_t* info);
// Solves with factors that dgetrf already made, without factoring again; a and ipiv are only read.
void dgetrs_(const char* trans, const std::int32_t* n, const std::int32_t* nrhs, const double* a,
             const std::int32_t* lda, const std::int32_t* ipiv, double* b,
             const std::int32_t* ldb, std::int32_t* info, std::size_t trans_len);
}

namespace oxlip::la {

// Thin by-reference wrappers, so that call sites read like the Fortran calls.
inline double ddot(std::int32_t n, const double* x, std::int32_t incx, const double* y,
                   std::int32_t incy) {
  // The arguments arrive by value and their addresses are passed on; the copies last until the
  // Fortran call returns.
  return ddot_(&n, x, &incx, y, &incy);
}
inline void daxpy(std::int32_t n, double a, const double* x, std::int32_t incx, double* y,
                  std::int32_t incy) {
  daxpy_(&n, &a, x, &incx, y, &incy);
}
inline void dcopy(std::int32_t n, const double* x, std::int32_t incx, double* y,
                  std::int32_t incy) {
  dcopy_(&n, x, &incx, y, &incy);
}
inline double dnrm2(std::int32_t n, const double* x, std::int32_t incx) {
  return dnrm2_(&n, x, &incx);
}
inline void dscal(std::int32_t n, double a, double* x, std::int32_t incx) {
  dscal_(&n, &a, x, &incx);
}
inline void dsygv(std::int32_t itype, char jobz, char uplo, std::int32_t n, double* a,
                  std::int32_t lda, double* b, std::int32_t ldb, double* w, double* work,
                  std::int32_t lwork, std::int32_t& info) {
  // The literal 1s are the lengths of jobz and uplo. On success w holds the eigenvalues in
  // ascending order, and with jobz 'V', a holds B-orthonormal eigenvectors; lwork -1 only asks for
  // the best work size, which comes back in work[0].
  dsygv_(&itype, &jobz, &uplo, &n, a, &lda, b, &ldb, w, work, &lwork, &info, 1, 1);
}
// The eigenpairs of A x = lambda B x with lambda in (vl, vu] (range 'V')
// or of indices il..iu (range 'I'): m of them, vectors in z.
inline void dsygvx(std::int32_t itype, char jobz, char range, char uplo, std::int32_t n,
                   double* a, std::int32_t lda, double* b, std::int32_t ldb, double vl, double vu,
                   std::int32_t il, std::int32_t iu, double abstol, std::int32_t& m, double* w,
                   double* z, std::int32_t ldz, double* work, std::int32_t lwork,
                   std::int32_t* iwork, std::int32_t* ifail, std::int32_t& info) {
  // m reports how many eigenvalues fall in the range; when info > 0, ifail lists the vectors that
  // did not converge; abstol <= 0 lets LAPACK choose its default tolerance.
  dsygvx_(&itype, &jobz, &range, &uplo, &n, a, &lda, b, &ldb, &vl, &vu, &il, &iu, &abstol, &m, w,
          z, &ldz, work, &lwork, iwork, ifail, &info, 1, 1, 1);
}
inline void dgesv(std::int32_t n, std::int32_t nrhs, double* a, std::int32_t lda,
                  std::int32_t* ipiv, double* b, std::int32_t ldb, std::int32_t& info) {
  // info 0 means success, and info -i means argument i was illegal.
  dgesv_(&n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
}
// dgesv is these two: the LU factors with partial pivoting, then the two
// triangular solves with them.
inline void dgetrf(std::int32_t m, std::int32_t n, double* a, std::int32_t lda,
                   std::int32_t* ipiv, std::int32_t& info) {
  // For an m x n matrix, ipiv receives min(m, n) row interchanges, 1-based.
  dgetrf_(&m, &n, a, &lda, ipiv, &info);
}
inline void dgetrs(char trans, std::int32_t n, std::int32_t nrhs, const double* a,
                   std::int32_t lda, const std::int32_t* ipiv, double* b, std::int32_t ldb,
                   std::int32_t& info) {
  // The trailing 1 is the length of trans: 'N' solves A x = b, while 'T' or 'C' solves with the
  // transpose.
  dgetrs_(&trans, &n, &nrhs, a, &lda, ipiv, b, &ldb, &info, 1);
}

}  // namespace oxlip::la
