// Linear least squares through a singular value decomposition: a _lsq b. The matrix
// inverse and product are language definitions built on it and on _dot.
#include <cmath>

#include "sys/kdef.h"
#include "verbs/verbs.h"

namespace w {

// Singular values below this fraction of the largest are dropped, which gives the
// minimum-norm solution for singular and rank-deficient systems.
constexpr F TOL = 1e-6;

// sqrt(u*u + v*v) without overflow or destructive underflow.
static F radius(F u, F v) {
  F au = std::fabs(u), av = std::fabs(v);
  if (au > av) {
    F q = av / au;
    return au * std::sqrt(1.0 + q * q);
  }
  if (av == 0.0) return 0.0;
  F q = au / av;
  return av * std::sqrt(1.0 + q * q);
}

static F withSign(F magnitude, F sign) { return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

// Golub-Reinsch decomposition of the m x n row-major matrix a (m >= n) into U diag(w) V':
// a is overwritten by U, v (n x n, row-major) receives V, and t (n doubles) is work space.
// Householder bidiagonalisation, accumulation of both transformations, then implicitly
// shifted QR on the bidiagonal form, at most 30 sweeps per singular value.
static void svdcmp(F* a, I m, I n, F* w, F* v, F* t) {
  auto A = [a, n](I i, I j) -> F& { return a[i * n + j]; };
  auto Vm = [v, n](I i, I j) -> F& { return v[i * n + j]; };
  F g = 0, scale = 0, anorm = 0, s, f, h, c, x, y, z;
  I l = 0;
  for (I i = 0; i < n; i++) {
    l = i + 1;
    t[i] = scale * g;
    g = s = scale = 0;
    for (I k = i; k < m; k++) scale += std::fabs(A(k, i));
    if (scale != 0.0) {
      for (I k = i; k < m; k++) {
        A(k, i) /= scale;
        s += A(k, i) * A(k, i);
      }
      f = A(i, i);
      g = -withSign(std::sqrt(s), f);
      h = f * g - s;
      A(i, i) = f - g;
      for (I j = l; j < n; j++) {
        s = 0;
        for (I k = i; k < m; k++) s += A(k, i) * A(k, j);
        f = s / h;
        for (I k = i; k < m; k++) A(k, j) += f * A(k, i);
      }
      for (I k = i; k < m; k++) A(k, i) *= scale;
    }
    w[i] = scale * g;
    g = s = scale = 0;
    if (i != n - 1) {
      for (I k = l; k < n; k++) scale += std::fabs(A(i, k));
      if (scale != 0.0) {
        for (I k = l; k < n; k++) {
          A(i, k) /= scale;
          s += A(i, k) * A(i, k);
        }
        f = A(i, l);
        g = -withSign(std::sqrt(s), f);
        h = f * g - s;
        A(i, l) = f - g;
        for (I k = l; k < n; k++) t[k] = A(i, k) / h;
        for (I j = l; j < m; j++) {
          s = 0;
          for (I k = l; k < n; k++) s += A(j, k) * A(i, k);
          for (I k = l; k < n; k++) A(j, k) += s * t[k];
        }
        for (I k = l; k < n; k++) A(i, k) *= scale;
      }
    }
    F norm = std::fabs(w[i]) + std::fabs(t[i]);
    if (norm > anorm) anorm = norm;
  }

  // Right-hand transformations.
  for (I i = n - 1; i >= 0; i--) {
    if (i < n - 1) {
      if (g != 0.0) {
        // Two divisions rather than one product keep small values from underflowing.
        for (I j = l; j < n; j++) Vm(j, i) = (A(i, j) / A(i, l)) / g;
        for (I j = l; j < n; j++) {
          s = 0;
          for (I k = l; k < n; k++) s += A(i, k) * Vm(k, j);
          for (I k = l; k < n; k++) Vm(k, j) += s * Vm(k, i);
        }
      }
      for (I j = l; j < n; j++) Vm(i, j) = Vm(j, i) = 0;
    }
    Vm(i, i) = 1;
    g = t[i];
    l = i;
  }

  // Left-hand transformations.
  for (I i = n - 1; i >= 0; i--) {
    l = i + 1;
    g = w[i];
    for (I j = l; j < n; j++) A(i, j) = 0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (I j = l; j < n; j++) {
        s = 0;
        for (I k = l; k < m; k++) s += A(k, i) * A(k, j);
        f = (s / A(i, i)) * g;
        for (I k = i; k < m; k++) A(k, j) += f * A(k, i);
      }
      for (I j = i; j < m; j++) A(j, i) *= g;
    } else {
      for (I j = i; j < m; j++) A(j, i) = 0;
    }
    A(i, i) += 1;
  }

  // Diagonalisation of the bidiagonal form. t[0] is always 0, so the search for a
  // negligible superdiagonal element ends at l = 0 at the latest.
  for (I k = n - 1; k >= 0; k--) {
    for (int its = 1; its <= 30; its++) {
      bool split = true;
      I nm = 0;
      for (l = k; l >= 0; l--) {
        nm = l - 1;
        if (l == 0 || std::fabs(t[l]) + anorm == anorm) {
          split = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (split) {
        // w[nm] is negligible: cancel t[l] by rotations.
        c = 0;
        s = 1;
        for (I i = l; i <= k; i++) {
          f = s * t[i];
          t[i] = c * t[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          h = radius(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (I j = 0; j < m; j++) {
            y = A(j, nm);
            z = A(j, i);
            A(j, nm) = y * c + z * s;
            A(j, i) = z * c - y * s;
          }
        }
      }
      z = w[k];
      if (l == k) {
        if (z < 0.0) {
          w[k] = -z;
          for (I j = 0; j < n; j++) Vm(j, k) = -Vm(j, k);
        }
        break;
      }
      // Shift from the bottom 2 x 2 minor, then one QR sweep.
      x = w[l];
      nm = k - 1;
      y = w[nm];
      g = t[nm];
      h = t[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = radius(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + withSign(g, f))) - h)) / x;
      c = s = 1;
      for (I j = l; j <= nm; j++) {
        I i = j + 1;
        g = t[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = radius(f, h);
        t[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (I jj = 0; jj < n; jj++) {
          x = Vm(jj, j);
          z = Vm(jj, i);
          Vm(jj, j) = x * c + z * s;
          Vm(jj, i) = z * c - x * s;
        }
        z = radius(f, h);
        w[j] = z;
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (I jj = 0; jj < m; jj++) {
          y = A(jj, j);
          z = A(jj, i);
          A(jj, j) = y * c + z * s;
          A(jj, i) = z * c - y * s;
        }
      }
      t[l] = 0;
      t[k] = f;
      w[k] = x;
    }
  }
}

static bool numericVector(K x) { return x->t == -T_INT || x->t == -T_FLOAT; }
static F itemF(K x, I i) { return x->t == -T_INT ? static_cast<F>(kI(x)[i]) : kF(x)[i]; }

// z for one right-hand side h of count p, from the decomposition u, w, v of m columns.
// h counts as extended with zeros to the rows of u, so only its first p rows are read.
[[nodiscard]] static K solve(K h, const F* u, const F* w, const F* v, F* t, I m, I p) {
  K z = newK(-T_FLOAT, m);
  if (!z) return nullptr;
  for (I l = 0; l < m; l++) {
    F s = 0;
    if (w[l] != 0.0) {
      for (I i = 0; i < p; i++) s += itemF(h, i) * u[i * m + l];
      s /= w[l];
    }
    t[l] = s;
  }
  F* out = kF(z);
  for (I j = 0; j < m; j++) {
    F s = 0;
    for (I l = 0; l < m; l++) s += v[j * m + l] * t[l];
    out[j] = s;
  }
  return z;
}

K _lsq(K a, K b) {
  if (b->t != T_LIST || (a->t != T_LIST && !numericVector(a))) return kerr("type");
  if (a->n == 0 || b->n == 0 || kK(b)[0]->n == 0) return kerr("length");
  I m = b->n, p = kK(b)[0]->n;
  for (I j = 0; j < m; j++) {
    K column = kK(b)[j];
    if (!numericVector(column)) return kerr("type");
    if (column->n != p) return kerr("length");
  }
  if (a->t != T_LIST) {
    if (a->n != p) return kerr("length");
  } else {
    for (I i = 0; i < a->n; i++) {
      K h = kK(a)[i];
      if (!numericVector(h)) return kerr("type");
      if (h->n != p) return kerr("length");
    }
  }

  // One block holds u (r x m, the items of b as columns over zero rows), w, v and t.
  I r = p > m ? p : m;
  K work = newK(-T_FLOAT, r * m + m + m * m + m);
  if (!work) return nullptr;
  F* u = kF(work);
  F* w = u + r * m;
  F* v = w + m;
  F* t = v + m * m;
  for (I j = 0; j < m; j++) {
    K column = kK(b)[j];
    for (I i = 0; i < p; i++) u[i * m + j] = itemF(column, i);
  }
  svdcmp(u, r, m, w, v, t);

  F wmax = 0;
  for (I j = 0; j < m; j++)
    if (w[j] > wmax) wmax = w[j];
  for (I j = 0; j < m; j++)
    if (w[j] < TOL * wmax) w[j] = 0;

  K result;
  if (a->t != T_LIST) {
    result = solve(a, u, w, v, t, m, p);
  } else {
    result = newK(T_LIST, a->n);
    for (I i = 0; result && i < a->n; i++) {
      K z = solve(kK(a)[i], u, w, v, t, m, p);
      if (!z) {
        cd(result);
        result = nullptr;
      } else {
        kK(result)[i] = z;
      }
    }
  }
  cd(work);
  return result;
}

// The inverse and the matrix product are defined in the language.
K _inv(K a) { return kdefApply(KDEF_INV, a); }
K _mul(K a, K b) { return kdefApply(KDEF_MUL, a, b); }

}  // namespace w
