// Monadic `.`: run a string as source text, read the variable a symbol names, and turn a
// dictionary into its list of entries and such a list back into a dictionary.
#include <unordered_map>

#include "core/tree.h"
#include "eval/apply.h"
#include "eval/execute.h"
#include "eval/index.h"
#include "parse/primitives.h"
#include "verbs/verbs.h"

namespace w {

namespace {

// Past this many items, make finds repeated names through a hash table instead of a scan.
constexpr I LINEAR_LOOKUP_LIMIT = 16;

bool isEntryLike(K x) {
  if (!x) return false;
  if (x->t == -T_SYM) return x->n == 2;
  if (x->t != T_LIST || (x->n != 2 && x->n != 3)) return false;
  K name = kK(x)[0];
  if (!name || name->t != T_SYM) return false;
  if (x->n == 3) {
    K attributes = kK(x)[2];
    if (!attributes || (attributes->t != T_DICT && attributes->t != T_NIL)) return false;
  }
  return true;
}

}  // namespace

I makeable(K a) {
  if (!a || a->t != T_LIST) return 0;
  for (I i = 0; i < a->n; i++)
    if (!isEntryLike(kK(a)[i])) return 0;
  return 1;
}

K make(K a) {
  if (!makeable(a)) return kerr("rank");
  K d = Kd();
  if (!d) return nullptr;
  // A name given twice keeps its first place and its last value.
  std::unordered_map<S, I> places;
  bool hashed = a->n > LINEAR_LOOKUP_LIMIT;
  for (I i = 0; i < a->n; i++) {
    K x = kK(a)[i];
    S name;
    K value;
    K attributes = nullptr;
    if (x->t == -T_SYM) {
      name = kS(x)[0];
      value = Ks(kS(x)[1]);
    } else {
      name = Sk(kK(x)[0]);
      value = ci(kK(x)[1] ? kK(x)[1] : NIL);
      if (x->n == 3) attributes = kK(x)[2];
    }
    if (!value) {
      cd(d);
      return nullptr;
    }
    I place = -1;
    if (hashed) {
      auto found = places.find(name);
      if (found != places.end()) place = found->second;
    } else {
      for (I j = 0; j < d->n; j++)
        if (ES(DI(d, j)) == name) {
          place = j;
          break;
        }
    }
    K e;
    if (place >= 0) {
      e = DI(d, place);
      cd(*EVP(e));
      *EVP(e) = value;
    } else {
      e = newE(name, value);
      if (!e || !kap(&d, &e)) {
        if (e) cd(e);
        cd(d);
        return nullptr;
      }
      cd(e);  // the dictionary holds the only reference now
      e = DI(d, d->n - 1);
      if (hashed) places.emplace(name, d->n - 1);
    }
    if (attributes) {
      cd(*EAP(e));
      *EAP(e) = ci(attributes);
    }
  }
  return d;
}

K dot_monadic(K x) {
  switch (x->t) {
    case T_CHAR:
    case -T_CHAR: return KX(x);
    case T_SYM: {
      K* slot = variableSlot(x, 0);
      if (!slot) return nullptr;
      return ci(*slot ? *slot : NIL);
    }
    case T_DICT: {
      K z = newK(T_LIST, x->n);
      if (!z) return nullptr;
      for (I i = 0; i < x->n; i++) kK(z)[i] = ci(DI(x, i));
      return z;
    }
    default: break;
  }
  if (x->t == T_LIST && x->n == 1 && kK(x)[0] && kK(x)[0]->t == -T_CHAR) return kerr("valence");
  if (makeable(x)) return make(x);
  return applyToArguments(offsetDot, x);
}

}  // namespace w
