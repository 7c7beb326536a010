// Hat functions and edge bubbles of one triangle, evaluated pointwise from
// barycentric coordinates and integrated by a 7-point rule of degree 5, so
// that the tests reach the element couplings by a route of their own.
#pragma once

#include <array>
#include <cmath>

namespace oxlip::esttest {

struct Pt {
  double x, y;
};

// Quadrature on the triangle p[0], p[1], p[2]; the integrand f receives the
// barycentric coordinates and returns one value.
class Element {
 public:
  Element(Pt p1, Pt p2, Pt p3) : p_{p1, p2, p3} {
    const double j11 = p2.x - p1.x, j12 = p3.x - p1.x;
    const double j21 = p2.y - p1.y, j22 = p3.y - p1.y;
    const double det = j11 * j22 - j12 * j21;
    area_ = std::fabs(det) / 2;
    // Rows of the inverse Jacobian are the gradients of l2 and l3.
    g_[1] = {j22 / det, -j12 / det};
    g_[2] = {-j21 / det, j11 / det};
    g_[0] = {-g_[1].x - g_[2].x, -g_[1].y - g_[2].y};
  }
  double area() const { return area_; }
  const Pt& grad(int i) const { return g_[i]; }

  template <class F>
  double integrate(F f) const {
    const double r = std::sqrt(15.0);
    const double a = (6 - r) / 21, b = (6 + r) / 21;
    const double wa = (155 - r) / 1200, wb = (155 + r) / 1200;
    double s = 9.0 / 40 * f(std::array<double, 3>{1.0 / 3, 1.0 / 3, 1.0 / 3});
    s += wa *
         (f(std::array<double, 3>{a, a, 1 - 2 * a}) + f(std::array<double, 3>{a, 1 - 2 * a, a}) +
          f(std::array<double, 3>{1 - 2 * a, a, a}));
    s += wb *
         (f(std::array<double, 3>{b, b, 1 - 2 * b}) + f(std::array<double, 3>{b, 1 - 2 * b, b}) +
          f(std::array<double, 3>{1 - 2 * b, b, b}));
    return s * area_;
  }

  // Bubble of the edge opposite vertex k: 4 l_i l_j, and its gradient.
  static double bubble(int k, const std::array<double, 3>& l) {
    return 4 * l[(k + 1) % 3] * l[(k + 2) % 3];
  }
  Pt bubble_grad(int k, const std::array<double, 3>& l) const {
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    return {4 * (l[i] * g_[j].x + l[j] * g_[i].x), 4 * (l[i] * g_[j].y + l[j] * g_[i].y)};
  }

  // a(phi_i, b_k), a(b_k, b_m), (phi_i, b_k) and a(phi_i, phi_j), (phi_i, phi_j).
  double a_hat_bubble(int i, int k) const {
    return integrate([&](const std::array<double, 3>& l) {
      const Pt gb = bubble_grad(k, l);
      return g_[i].x * gb.x + g_[i].y * gb.y;
    });
  }
  double a_bubble_bubble(int k, int m) const {
    return integrate([&](const std::array<double, 3>& l) {
      const Pt u = bubble_grad(k, l), v = bubble_grad(m, l);
      return u.x * v.x + u.y * v.y;
    });
  }
  double m_hat_bubble(int i, int k) const {
    return integrate([&](const std::array<double, 3>& l) { return l[i] * bubble(k, l); });
  }
  double a_hat_hat(int i, int j) const { return area_ * (g_[i].x * g_[j].x + g_[i].y * g_[j].y); }
  double m_hat_hat(int i, int j) const {
    return integrate([&](const std::array<double, 3>& l) { return l[i] * l[j]; });
  }

 private:
  std::array<Pt, 3> p_;
  std::array<Pt, 3> g_;
  double area_;
};

}  // namespace oxlip::esttest
