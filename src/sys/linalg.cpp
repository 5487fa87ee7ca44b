// Linear least squares through a singular value decomposition: a _lsq b, the matrix inverse
// and the matrix product. With BLAS and LAPACK at hand, float matrices go to them; the
// decomposition below and the language definitions built on _dot stay the general path.
#include <cmath>

#include "core/workers.h"
#include "sys/kdef.h"
#include "verbs/arith.h"
#include "verbs/verbs.h"

#ifdef W_HAVE_BLAS
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <cblas.h>
#include <lapack.h>
#endif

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

static F withSign(F magnitude, F sign) {
  return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// The steps of the Golub-Reinsch decomposition below. Each reads the row-major matrices
// through these views: a is m x n, v is n x n.
struct Rows {
  F* p;
  I n;
  F& operator()(I i, I j) const { return p[i * n + j]; }
};

// Householder reduction of a to bidiagonal form: the diagonal goes to w, the superdiagonal to
// t (t[0] is 0), and the reflections stay in a. Returns the largest |w[i]| + |t[i]|, against
// which the later steps judge an element negligible.
static F bidiagonalise(F* a, I m, I n, F* w, F* t) {
  Rows A{a, n};
  F g = 0, scale = 0, anorm = 0, s, f, h;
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
  return anorm;
}

// The right-hand transformations, accumulated into v from the reflections left in a's rows.
static void accumulateRight(F* a, I n, F* v, const F* t) {
  Rows A{a, n}, Vm{v, n};
  F g = 0, s;
  I l = n;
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
}

// The left-hand transformations, accumulated in place: a becomes U.
static void accumulateLeft(F* a, I m, I n, const F* w) {
  Rows A{a, n};
  F g, s, f;
  for (I i = n - 1; i >= 0; i--) {
    I l = i + 1;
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
}

// w[nm] is negligible: cancels t[l] .. t[k] by rotations applied to the columns of U.
static void cancelSuperdiagonal(F* a, I m, I n, F* w, F* t, I l, I nm, I k, F anorm) {
  Rows A{a, n};
  F c = 0, s = 1, f, g, h, y, z;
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

// One implicitly shifted QR sweep over rows l .. k of the bidiagonal form, the shift taken
// from its bottom 2 x 2 minor; the rotations are applied to U and V too.
static void qrSweep(F* a, I m, I n, F* w, F* v, F* t, I l, I k) {
  Rows A{a, n}, Vm{v, n};
  F z = w[k], x = w[l], c, s, f, g, h, y;
  I nm = k - 1;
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

// Diagonalisation of the bidiagonal form, one singular value at a time from the last. t[0] is
// always 0, so the search for a negligible superdiagonal element ends at l = 0 at the latest.
static void diagonalise(F* a, I m, I n, F* w, F* v, F* t, F anorm) {
  Rows Vm{v, n};
  for (I k = n - 1; k >= 0; k--) {
    for (int its = 1; its <= 30; its++) {
      bool split = true;
      I nm = 0, l;
      for (l = k; l >= 0; l--) {
        nm = l - 1;
        if (l == 0 || std::fabs(t[l]) + anorm == anorm) {
          split = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (split) cancelSuperdiagonal(a, m, n, w, t, l, nm, k, anorm);
      if (l == k) {
        F z = w[k];
        if (z < 0.0) {
          w[k] = -z;
          for (I j = 0; j < n; j++) Vm(j, k) = -Vm(j, k);
        }
        break;
      }
      qrSweep(a, m, n, w, v, t, l, k);
    }
  }
}

// Golub-Reinsch decomposition of the m x n row-major matrix a (m >= n) into U diag(w) V':
// a is overwritten by U, v (n x n, row-major) receives V, and t (n doubles) is work space.
// Householder bidiagonalisation, accumulation of both transformations, then implicitly
// shifted QR on the bidiagonal form, at most 30 sweeps per singular value.
static void svdcmp(F* a, I m, I n, F* w, F* v, F* t) {
  F anorm = bidiagonalise(a, m, n, w, t);
  accumulateRight(a, n, v, t);
  accumulateLeft(a, m, n, w);
  diagonalise(a, m, n, w, v, t, anorm);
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

#ifdef W_HAVE_BLAS
namespace {

// The routines taken from OpenBLAS, typed by its own headers.
struct Library {
  decltype(&cblas_dgemm) dgemm;
  decltype(&LAPACK_dgelsd) dgelsd;
  decltype(&LAPACK_dgetrf) dgetrf;
  decltype(&LAPACK_dgecon_base) dgecon;
  decltype(&LAPACK_dgetrs_base) dgetrs;
  decltype(&LAPACK_dlange_base) dlange;
};

// OpenBLAS gives each of its threads a buffer of its own, about 128 MB of address space, and
// retries for ever when one cannot be had: under a limit on address space, fewer threads, one
// per 512 MB of the limit.
int blasThreads() {
  int n = static_cast<int>(workerThreads());
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    rlim_t room = limit.rlim_cur / (rlim_t{512} << 20);
    n = std::max(1, std::min(n, static_cast<int>(std::min<rlim_t>(room, 1024))));
  }
  return n;
}

// Opened at the first call that can use it, never closed; null for good when it cannot be
// opened or lacks a routine. Its threads follow the interpreter's own count, so
// WEXL_THREADS=1 keeps a product on one core too; they are started when it is opened, so the
// count is set in its environment first (unless the user set it).
const Library* library() {
  static Library lib;
  static int state = 0;  // 0 not tried, 1 open, -1 unavailable
  if (state) return state > 0 ? &lib : nullptr;
  state = -1;
  int threads = blasThreads();
  setenv("OPENBLAS_NUM_THREADS", std::to_string(threads).c_str(), 0);
  void* h = dlopen("libopenblas.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!h) h = dlopen(W_OPENBLAS_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!h) return nullptr;
  auto take = [h](auto& f, cS name) {
    f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(h, name));
    return f != nullptr;
  };
  void (*setThreads)(int) = nullptr;
  if (!take(lib.dgemm, "cblas_dgemm") || !take(lib.dgelsd, "dgelsd_") ||
      !take(lib.dgetrf, "dgetrf_") || !take(lib.dgecon, "dgecon_") ||
      !take(lib.dgetrs, "dgetrs_") || !take(lib.dlange, "dlange_"))
    return nullptr;
  if (take(setThreads, "openblas_set_num_threads")) setThreads(threads);
  state = 1;
  return &lib;
}

// Rows of a general list of numeric vectors, all of count columns, copied as doubles one after
// the other into out (row-major; read column-major it is the transpose). False when a value is
// not finite: LAPACK's iterations are not bounded for those, the built-in decomposition's are.
bool copyRows(K x, I columns, F* out) {
  F check = 0;
  for (I i = 0; i < x->n; i++) {
    K row = kK(x)[i];
    F* o = out + i * columns;
    if (row->t == -T_FLOAT) {
      const F* v = kF(row);
      for (I j = 0; j < columns; j++) o[j] = v[j];
    } else {
      const I* v = kI(row);
      for (I j = 0; j < columns; j++) o[j] = I2F(v[j]);
    }
    for (I j = 0; j < columns; j++) check += o[j] * 0.0;  // NaN once any value is NaN or infinite
  }
  return check == 0.0;
}

// A general list of rows float vectors of count columns, from a row-major block. Adding zero
// turns the negative zeros the factorisations leave into the zeros the decomposition gives.
[[nodiscard]] K floatRows(const F* data, I rows, I columns) {
  K z = newK(T_LIST, rows);
  if (!z) return nullptr;
  for (I i = 0; i < rows; i++) {
    K row = newKraw(-T_FLOAT, columns);
    if (!row) {
      cd(z);
      return nullptr;
    }
    const F* d = data + i * columns;
    F* o = kF(row);
    for (I j = 0; j < columns; j++) o[j] = d[j] + 0.0;
    kK(z)[i] = row;
  }
  return z;
}

// x a non-empty general list of numeric vectors of one non-zero count: its rows and columns,
// and whether any row holds floats.
bool numericMatrix(K x, I& rows, I& columns, bool& anyFloat) {
  if (x->t != T_LIST || x->n == 0) return false;
  rows = x->n;
  columns = kK(x)[0]->n;
  anyFloat = false;
  if (columns == 0) return false;
  for (I i = 0; i < rows; i++) {
    K row = kK(x)[i];
    if ((row->t != -T_INT && row->t != -T_FLOAT) || row->n != columns) return false;
    anyFloat |= row->t == -T_FLOAT;
  }
  return true;
}

// a _lsq b by LAPACK's divide-and-conquer decomposition, which drops the same singular values
// (those at most TOL of the largest). The arguments are checked already. When the library is
// missing or gives up (it does on NaN) it sets declined, and the built-in decomposition
// answers instead.
[[nodiscard]] K lapackLeastSquares(K a, K b, I m, I p, bool& declined) {
  const Library* lib = library();
  declined = true;
  if (!lib) return nullptr;
  bool many = a->t == T_LIST;
  I rhs = many ? a->n : 1, ldb = p > m ? p : m;
  lapack_int lm = static_cast<lapack_int>(p), ln = static_cast<lapack_int>(m),
             lr = static_cast<lapack_int>(rhs), lldb = static_cast<lapack_int>(ldb), rank = 0,
             info = 0;
  lapack_int query = -1, iquery = 0;
  F tolerance = TOL, size = 0;
  lib->dgelsd(&lm, &ln, &lr, nullptr, &lm, nullptr, &lldb, nullptr, &tolerance, &rank, &size,
              &query, &iquery, &info);
  if (info != 0) return nullptr;
  lapack_int lwork = static_cast<lapack_int>(size) + 1;
  I iwork = iquery > 1 ? iquery : 1;
  declined = false;
  K block = newKraw(-T_FLOAT, p * m + ldb * rhs + m + lwork);
  K integers = newKraw(-T_INT, iwork / 2 + 1);  // room for iwork lapack_ints
  if (!block || !integers) {
    if (block) cd(block);
    if (integers) cd(integers);
    return nullptr;
  }
  F* A = kF(block);  // column j is b[j]
  F* B = A + p * m;  // column h is the h-th right-hand side, zeros below row p
  F* S = B + ldb * rhs;
  F* work = S + m;
  bool finite = copyRows(b, p, A);
  F check = 0;
  for (I h = 0; h < rhs; h++) {
    K v = many ? kK(a)[h] : a;
    F* o = B + h * ldb;
    for (I i = 0; i < p; i++) o[i] = v->t == -T_FLOAT ? kF(v)[i] : I2F(kI(v)[i]);
    for (I i = 0; i < p; i++) check += o[i] * 0.0;
    for (I i = p; i < ldb; i++) o[i] = 0;
  }
  if (!finite || check != 0.0) {
    declined = true;
    cd(block);
    cd(integers);
    return nullptr;
  }
  lib->dgelsd(&lm, &ln, &lr, A, &lm, B, &lldb, S, &tolerance, &rank, work, &lwork,
              reinterpret_cast<lapack_int*>(kI(integers)), &info);
  K z = nullptr;
  declined = info != 0;
  if (!declined) {
    if (!many) {
      z = newKraw(-T_FLOAT, m);
      if (z)
        for (I j = 0; j < m; j++) kF(z)[j] = B[j];
    } else {
      z = newK(T_LIST, rhs);
      for (I h = 0; z && h < rhs; h++) {
        K row = newKraw(-T_FLOAT, m);
        if (!row) {
          cd(z);
          z = nullptr;
          break;
        }
        for (I j = 0; j < m; j++) kF(row)[j] = B[h * ldb + j];
        kK(z)[h] = row;
      }
    }
  }
  cd(block);
  cd(integers);
  return z;
}

// The inverse of a square matrix through its LU factors, when the estimated condition keeps
// the inverse within what the decomposition would give; otherwise (or without the library) it
// sets declined, and the least-squares path answers (the pseudo-inverse for a singular matrix).
[[nodiscard]] K lapackInverse(K x, I n, bool& declined) {
  const Library* lib = library();
  declined = true;
  if (!lib) return nullptr;
  declined = false;
  // The factors, the identity that the solve turns into the inverse (the library's solve is
  // faster than its in-place inverse, more so on many threads), and the estimate's work space.
  K block = newKraw(-T_FLOAT, 2 * n * n + 4 * n);
  K integers = newKraw(-T_INT, n + 1);  // room for 2n lapack_ints: pivots, then the estimate's
  if (!block || !integers) {
    if (block) cd(block);
    if (integers) cd(integers);
    return nullptr;
  }
  F* A = kF(block);
  F* B = A + n * n;
  F* work = B + n * n;
  auto* ipiv = reinterpret_cast<lapack_int*>(kI(integers));
  lapack_int* iwork = ipiv + n;
  // Read column-major this is x's transpose, whose inverse read row-major is x's.
  if (!copyRows(x, n, A)) {
    declined = true;
    cd(block);
    cd(integers);
    return nullptr;
  }
  for (I i = 0; i < n * n; i++) B[i] = 0;
  for (I i = 0; i < n; i++) B[i * n + i] = 1;
  lapack_int ln = static_cast<lapack_int>(n), info = 0;
  F norm = lib->dlange("1", &ln, &ln, A, &ln, work, 1), rcond = 0;
  if (std::isfinite(norm)) lib->dgetrf(&ln, &ln, A, &ln, ipiv, &info);
  if (std::isfinite(norm) && info == 0)
    lib->dgecon("1", &ln, A, &ln, &norm, &rcond, work, iwork, &info, 1);
  declined = !std::isfinite(norm) || info != 0 || !(rcond >= TOL);
  if (!declined) lib->dgetrs("N", &ln, &ln, A, &ln, ipiv, B, &ln, &info, 1);
  declined = declined || info != 0;
  K z = declined ? nullptr : floatRows(B, n, n);
  cd(block);
  cd(integers);
  return z;
}

// x _mul y for matrices with a float among them, by one dgemm; declined without the library.
// A row of the product is a float vector when its row of x or any row of y is; an integer row
// (every factor an integer) is summed in integers, which wrap as _dot's do.
[[nodiscard]] K blasProduct(K x, K y, I m, I k, I n, bool floatY, bool& declined) {
  const Library* lib = library();
  declined = !lib;
  if (!lib) return nullptr;
  K block = newKraw(-T_FLOAT, m * k + k * n + m * n);
  if (!block) return nullptr;
  F* A = kF(block);
  F* B = A + m * k;
  F* C = B + k * n;
  (void)copyRows(x, k, A);  // a product of any values ends
  (void)copyRows(y, n, B);
  lib->dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, static_cast<blasint>(m),
             static_cast<blasint>(n), static_cast<blasint>(k), 1.0, A, static_cast<blasint>(k), B,
             static_cast<blasint>(n), 0.0, C, static_cast<blasint>(n));
  K z = floatRows(C, m, n);
  cd(block);
  for (I i = 0; z && !floatY && i < m; i++) {
    K row = kK(x)[i];
    if (row->t != -T_INT) continue;
    K sums = newK(-T_INT, n);
    if (!sums) {
      cd(z);
      return nullptr;
    }
    auto* out = reinterpret_cast<uint64_t*>(kI(sums));
    for (I j = 0; j < k; j++) {
      uint64_t f = static_cast<uint64_t>(kI(row)[j]);
      const I* v = kI(kK(y)[j]);
      for (I c = 0; c < n; c++) out[c] += f * static_cast<uint64_t>(v[c]);
    }
    cd(kK(z)[i]);
    kK(z)[i] = sums;
  }
  return z;
}

}  // namespace
#endif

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

#ifdef W_HAVE_BLAS
  bool declined = false;
  K solved = lapackLeastSquares(a, b, m, p, declined);
  if (!declined) return solved;
#endif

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

// The inverse and the product of integer matrices, and of anything that is not a matrix, are
// defined in the language.
K _inv(K a) {
#ifdef W_HAVE_BLAS
  I rows, columns;
  bool anyFloat;
  if (a && numericMatrix(a, rows, columns, anyFloat) && rows == columns) {
    bool declined = false;
    K z = lapackInverse(a, rows, declined);
    if (!declined) return z;
  }
#endif
  return kdefApply(KDEF_INV, a);
}

K _mul(K a, K b) {
#ifdef W_HAVE_BLAS
  I m, k, k2, n;
  bool floatA, floatB;
  if (a && b && numericMatrix(a, m, k, floatA) && numericMatrix(b, k2, n, floatB) && k == k2 &&
      (floatA || floatB)) {
    bool declined = false;
    K z = blasProduct(a, b, m, k, n, floatB, declined);
    if (!declined) return z;
  }
#endif
  return kdefApply(KDEF_MUL, a, b);
}

}  // namespace w
