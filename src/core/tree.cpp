// Dictionaries, entries and the resolution of dotted names through the global tree, creating
// missing entries on the way when asked to.
#include "core/tree.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/dictindex.h"
#include "core/process.h"
#include "core/state.h"
#include "core/symbols.h"

namespace w {

// The global tree, changed under the execution lock.
PROCESS K KTREE = nullptr;

K DE(K d, S b) {
  if (!d || d->t != T_DICT) return nullptr;
  I i = dictFind(d, b);
  return i < 0 ? nullptr : DI(d, i);
}

K lookup(K a, S b) {
  K e = DE(a, b);
  if (e) return EV(e);
  return NIL;
}

K lookupEntryOrCreate(K* p, S k) {
  if ((*p)->t == T_DICT) {
    K e = DE(*p, k);
    if (e) return e;
  }
  // Names resolve through this dictionary, so compiled code may come to point into it.
  K e = newEntryIn(p, k);
  if (e) markNamed(*p);
  return e;
}

K newEntryIn(K* p, S k) {
  if (!*k) {
    kerr("type");
    return nullptr;
  }
  if (std::strchr(k, '.')) {
    kerr("domain");
    return nullptr;
  }
  K e = newEntry(k);
  if (!e) return nullptr;
  // Compiled code that resolved a name through this dictionary, found or not, marked it named
  // on the way; one never resolved through, or one whose names are only being found, binds
  // nothing that the new entry could make stale. Through nil, a name binds nil.
  if (p != state.compile.discoveryScope && ((*p)->t != T_DICT || ((*p)->_c & NAMED_DICTIONARY)))
    treeChanged();
  if ((*p)->t == T_NIL) {
    K d = Kd();
    if (!d) {
      cd(e);
      return nullptr;
    }
    cd(*p);
    *p = d;
  }
  if (!kap(p, &e)) {
    cd(e);
    return nullptr;
  }
  cd(e);  // the dictionary holds the only reference now
  return DI(*p, (*p)->n - 1);
}

K* lookupEVOrCreate(K* p, S k) {
  K e = lookupEntryOrCreate(p, k);
  return e ? EVP(e) : nullptr;
}

K copyLevel(K d) {
  K copy = newK(T_DICT, d->n);
  if (!copy) return nullptr;
  for (I i = 0; i < d->n; i++) {
    K e = DI(d, i), entry = newK(T_LIST, e->n);
    if (!entry) {
      cd(copy);
      return nullptr;
    }
    for (I j = 0; j < e->n; j++) kK(entry)[j] = ci(kK(e)[j]);
    kK(copy)[i] = entry;
  }
  return copy;
}

I validName(cS a) {
  size_t n = std::strlen(a);
  if (n == 0) return 1;
  if (std::isdigit(static_cast<unsigned char>(a[0]))) return 0;
  if (n == 1 && a[0] == '.') return 0;
  if (n >= 2 && a[n - 1] == '.' && a[n - 2] == '.') return 0;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(a[i]);
    if (!(std::isalnum(c) || c == '.' || c == '_')) return 0;
    if (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(a[i + 1]))) return 0;
    if (c == '.' && i + 2 < n && a[i + 1] == '.' && a[i + 2] == '.') return 0;
  }
  return 1;
}

K* denameD(K* d, cS t, I create) {
  if (!validName(t)) return nullptr;
  K* s = (!*t || *t == '.') ? &KTREE : d;
  cS p = t;
  if (*p == '.') p++;
  size_t length = std::strlen(t);
  cS end = t + length;
  if (!*t) return s;
  while (p <= end) {
    cS q = p;
    while (q < end && *q != '.') q++;
    S component = spn(p, q - p);
    if (!component) return nullptr;
    if (component[0] == '_') {
      kerr("reserved");
      return nullptr;
    }
    if ((*s)->t != T_DICT && (*s)->t != T_NIL) {
      kerr("type");
      return nullptr;
    }
    if (create && (*s)->t == T_DICT && rc(*s) > 1) {
      // A dictionary held elsewhere too is copied before a name in it may be written, so
      // the other holder keeps its value.
      K copy = copyLevel(*s);
      if (!copy) return nullptr;
      cd(*s);
      *s = copy;
      treeChanged();
    }
    if ((*s)->t == T_DICT) markNamed(*s);
    K e;
    if (create) {
      e = lookupEntryOrCreate(s, component);
      if (!e) {
        if (errorClear()) kerr("wsfull");
        return nullptr;
      }
    } else {
      e = (*s)->t == T_DICT ? DE(*s, component) : nullptr;
      if (!e) return &NIL;
    }
    // A dot followed by a dot or by the end moves into the attributes.
    if (q < end && (q + 1 == end || q[1] == '.')) {
      s = EAP(e);
      p = q + 1;
      if (p == end) return s;
      if (*p == '.') p++;
      continue;
    }
    s = EVP(e);
    if (q >= end) break;
    p = q + 1;
  }
  return s;
}

K* denameS(cS dir_string, cS t, I create) {
  if (!*t || *t == '.') return denameD(&KTREE, t, create);
  K* dir = denameD(&KTREE, dir_string, create);
  if (!dir) return nullptr;
  return denameD(dir, t, create);
}

S glueSS(cS c, cS d) {
  size_t length = std::strlen(c) + std::strlen(d) + 2;
  S r = static_cast<S>(alloc(length));
  std::snprintf(r, length, "%s.%s", c, d);
  return r;
}

K glue(K a, K b) {
  S joined = glueSS(Sk(a), Sk(b));
  S s = sp(joined);
  std::free(joined);
  return Ks(s);
}

K itemAtIndex(K a, I i) {
  switch (a->t) {
    case -T_INT: return Ki(kI(a)[i]);
    case -T_FLOAT: return Kf(kF(a)[i]);
    case -T_CHAR: return Kc(kC(a)[i]);
    case -T_SYM: return Ks(kS(a)[i]);
    case T_LIST: return ci(kK(a)[i]);
    default: return ci(a);
  }
}

}  // namespace w
