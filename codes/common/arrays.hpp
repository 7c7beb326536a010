// 1-based views over plain storage, zero-filled owning buffers and
// uninitialised scratch buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "common/memory.hpp"

namespace oxlip {

using i32 = std::int32_t;

// One-based vector view: v(i) is base[i-1].
template <class T>
struct Vec {
  T* base = nullptr;
  Vec() = default;
  explicit Vec(T* b) : base(b) {}
  T& operator()(i32 i) const { return base[static_cast<std::ptrdiff_t>(i) - 1]; }
};

// One-based column-major matrix view with leading dimension ld:
// m(i, j) is base[(i-1) + (j-1)*ld].
template <class T>
struct Mat {
  T* base = nullptr;
  std::ptrdiff_t ld = 0;
  Mat() = default;
  Mat(T* b, i32 lead) : base(b), ld(lead) {}
  T& operator()(i32 i, i32 j) const {
    return base[(static_cast<std::ptrdiff_t>(i) - 1) + (static_cast<std::ptrdiff_t>(j) - 1) * ld];
  }
  // Pointer to the start of column j.
  T* col(i32 j) const { return base + (static_cast<std::ptrdiff_t>(j) - 1) * ld; }
};

// Heap block of n elements of `size` bytes, at least one so that it is
// never null, zero-filled or not; throws std::bad_alloc when memory is short.
inline void* obtain_elements(std::int64_t n, std::size_t size, bool zero) {
  if (n < 0) n = 0;
  if (static_cast<std::uint64_t>(n) > PTRDIFF_MAX / size) throw std::bad_alloc();
  const std::size_t k = static_cast<std::size_t>(n > 0 ? n : 1);
  void* p = obtain_memory(k * size, zero);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Zero-filled heap array of n elements (a negative extent counts as 0).
// Fresh memory comes zeroed from the system and its untouched pages stay
// unmapped, so a generous capacity costs nothing until it is used; memory
// that the heap reuses (the program keeps freed memory, common/memory.hpp)
// is cleared in full.  Throws std::bad_alloc when memory is short.
template <class T>
class Buf {
 public:
  Buf() = default;
  explicit Buf(std::int64_t n) { reset(n); }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  Buf(Buf&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  Buf& operator=(Buf&& o) noexcept {
    if (this != &o) {
      release();
      p_ = std::exchange(o.p_, nullptr);
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  ~Buf() { release(); }

  void reset(std::int64_t n) {
    release();
    p_ = static_cast<T*>(obtain_elements(n, sizeof(T), true));
    n_ = static_cast<std::ptrdiff_t>(n > 0 ? n : 0);
  }
  void release() {
    std::free(p_);
    p_ = nullptr;
    n_ = 0;
  }

  T* data() const { return p_; }
  std::ptrdiff_t size() const { return n_; }
  T& operator()(i32 i) const { return p_[static_cast<std::ptrdiff_t>(i) - 1]; }
  Vec<T> vec() const { return Vec<T>(p_); }
  Mat<T> mat(i32 ld) const { return Mat<T>(p_, ld); }

 private:
  T* p_ = nullptr;
  std::ptrdiff_t n_ = 0;
};

// Heap array of n elements left uninitialised (a negative extent counts as
// 0), for scratch whose every entry is written before it is read: a zero
// fill would touch every page of a capacity-sized array even where a call
// uses only its first rows.  Freed on destruction; throws std::bad_alloc
// when memory is short.
template <class T>
class Scratch {
 public:
  Scratch() = default;
  explicit Scratch(std::int64_t n) { reset(n); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { std::free(p_); }

  void reset(std::int64_t n) {
    std::free(p_);
    p_ = nullptr;
    p_ = static_cast<T*>(obtain_elements(n, sizeof(T), false));
  }

  T* data() const { return p_; }
  T& operator()(i32 i) const { return p_[static_cast<std::ptrdiff_t>(i) - 1]; }
  Vec<T> vec() const { return Vec<T>(p_); }
  Mat<T> mat(i32 ld) const { return Mat<T>(p_, ld); }

 private:
  T* p_ = nullptr;
};

// Extent a*b as a 64-bit count, 0 when either is negative.
inline std::int64_t extent(i32 a, i32 b = 1) {
  if (a <= 0 || b <= 0) return 0;
  return static_cast<std::int64_t>(a) * static_cast<std::int64_t>(b);
}

}  // namespace oxlip
