// A tiny native library for the case file of 2: — functions that only hand back one of their
// arguments, so they need nothing from the interpreter but the object header.
#include "core/k.h"

using w::K;

// What the library exports, found by name when the interpreter loads it.
extern "C" {
K wx_same(K a);
K wx_pick(K a, K b);
K wx_last(K, K, K, K, K, K, K g);
}

// One more reference to an atom or vector (counting is shallow for those).
static K hold(K x) {
  x->_c += 256;
  return x;
}

extern "C" K wx_same(K a) { return hold(a); }
extern "C" K wx_pick(K a, K b) { return hold(a->t == w::T_INT && w::Ik(a) ? b : a); }
extern "C" K wx_last(K, K, K, K, K, K, K g) { return hold(g); }
