// Constructors, appenders, the all-or-nothing release check and the special values.
#include <cmath>
#include <cstdarg>
#include <limits>

#include "core/functions.h"
#include "core/k.h"
#include "core/process.h"

namespace w {

const F FN = std::numeric_limits<F>::quiet_NaN();
const F FI = std::numeric_limits<F>::infinity();
// Each null and infinity reads back as the value whose printed text it is: 0n, the float
// null, is the integer null too.
const I NI[7] = {0, IN, NII, II, IN, NII, II};
const F ni[7] = {0.0, FN, -FI, FI, FN, -FI, FI};

// Made once by start-up.
PROCESS K NIL = nullptr;
PROCESS K KFIXED = nullptr;
PROCESS S d_ = nullptr;
PROCESS S LS = nullptr;
PROCESS S IFP[3] = {nullptr, nullptr, nullptr};

K _n() { return ci(NIL); }

K Ki(I x) {
  K z = newAtom(T_INT);
  if (z) Ik(z) = x;
  return z;
}
K Kf(F x) {
  K z = newAtom(T_FLOAT);
  if (z) Fk(z) = x;
  return z;
}
K Kc(C x) {
  K z = newAtom(T_CHAR);
  if (z) Ck(z) = x;
  return z;
}
K Ks(S x) {
  if (!x) return nullptr;
  K z = newAtom(T_SYM);
  if (z) Sk(z) = x;
  return z;
}
K Kd() { return newK(T_DICT, 0); }
K Kn() { return newK(T_NIL, 0); }

K Kv() {
  K z = newK(T_FUNC, KIND_DERIVED);
  if (!z) return nullptr;
  // Every kind starts from this: its directory, and the two dictionaries a lambda fills (the
  // other kinds keep their constants or captured values in the first).
  FunctionView v(z);
  v.setDirectory(d_);
  K& locals = v.slot(LOCALS);
  K& params = v.slot(PARAMS);
  locals = Kd();
  params = Kd();
  if (!locals || !params) {
    cd(z);
    return nullptr;
  }
  return z;
}

K newE(S s, K k) {
  K e = newK(T_LIST, 3);
  K name = Ks(s);
  K attributes = _n();
  if (!OOM_CD(0, e, name, k, attributes, KEND)) return nullptr;
  kK(e)[0] = name;
  kK(e)[1] = k;
  kK(e)[2] = attributes;
  return e;
}

K newEntry(S s) {
  K v = _n();
  if (!v) return nullptr;
  return newE(s, v);
}

// With g zero and no null argument, nothing is released and 1 comes back; otherwise the non-null
// arguments are released and 0 comes back. The list must end with KEND, because a null is an
// ordinary argument here.
I OOM_CD(I g, ...) {
  va_list args;
  bool anyNull = false;
  va_start(args, g);
  for (K x = va_arg(args, K); x != KEND; x = va_arg(args, K))
    if (!x) anyNull = true;
  va_end(args);
  if (!g && !anyNull) return 1;
  va_start(args, g);
  for (K x = va_arg(args, K); x != KEND; x = va_arg(args, K))
    if (x) cd(x);
  va_end(args);
  return 0;
}

K kapn(K* a, V v, I n) {
  if (!a || !*a || n <= 0) return nullptr;
  K x = *a;
  I t = x->t;
  if (t == T_FUNC) return nullptr;
  if (t == T_NIL) {
    K z = newK(T_LIST, n);
    if (!z) return nullptr;
    for (I i = 0; i < n; i++) kK(z)[i] = _n();
    cd(x);
    *a = z;
    return z;
  }
  I m = x->n;
  if (!kexpander(a, m + n)) return nullptr;
  x = *a;
  switch (t < 0 ? -t : t) {
    case T_LIST:
    case T_DICT: {
      K* from = static_cast<K*>(v);
      for (I i = 0; i < n; i++) kK(x)[m + i] = ci(from[i]);
      break;
    }
    case T_INT: std::memcpy(kI(x) + m, v, static_cast<size_t>(n) * sizeof(I)); break;
    case T_FLOAT: std::memcpy(kF(x) + m, v, static_cast<size_t>(n) * sizeof(F)); break;
    case T_CHAR:
      std::memcpy(kC(x) + m, v, static_cast<size_t>(n));
      kC(x)[m + n] = 0;
      break;
    case T_SYM: std::memcpy(kS(x) + m, v, static_cast<size_t>(n) * sizeof(S)); break;
  }
  x->n = m + n;
  if (t >= T_INT && t <= T_SYM && x->n > 1) x->t = -t;
  return x;
}

K kap(K* a, V v) { return kapn(a, v, 1); }

}  // namespace w
