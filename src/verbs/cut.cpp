// The verb `_` with a left operand: an integer atom drops items from the front or the back,
// an integer vector cuts the right operand into pieces at ascending positions.
#include "core/clone.h"
#include "verbs/shape.h"
#include "verbs/verbs.h"

namespace w {

namespace {

// The items from..from+n of the general list y as a piece: a vector when there are some and
// all are atoms of one type with a vector form, otherwise a general list of them.
K listPiece(K y, I from, I n) {
  K* items = kK(y) + from;
  I t = n && items[0] ? VAT(items[0]->t) : 0;
  for (I i = 1; t && i < n; i++)
    if (!items[i] || items[i]->t != t) t = 0;
  K z = newK(t ? -t : T_LIST, n);
  if (!z) return nullptr;
  if (!t) {
    copyItems(z, 0, y, from, n);
    return z;
  }
  if (t == T_CHAR) {
    for (I i = 0; i < n; i++) kC(z)[i] = Ck(items[i]);
  } else {
    for (I i = 0; i < n; i++) kI(z)[i] = Ik(items[i]);  // I, F and S move as 8-byte bits
  }
  return z;
}

}  // namespace

K drop_cut(K a, K b) {
  if (a->t != T_INT && a->t != -T_INT) return kerr("int");
  if (a->t == T_INT) return drop(a, b);
  if (b->t > 0) return kerr("int");
  return cut(a, b);
}

K drop(K a, K b) {
  if (b->t > 0) return ci(b);
  I n = Ik(a), count = b->n;
  // A count of 0N has no magnitude to drop; it is refused like a take of 0N.
  if (n == IN) return kerr("wsfull");
  I magnitude = n < 0 ? -n : n;
  I kept = magnitude >= count ? 0 : count - magnitude;
  I from = n > 0 ? count - kept : 0;
  K z = newK(b->t, kept);
  if (!z) return nullptr;
  copyItems(z, 0, b, from, kept);
  return b->t == T_LIST ? demoteToVector(z) : z;
}

K cut(K a, K b) {
  I pieces = a->n, count = b->n;
  const I* p = kI(a);
  for (I i = 0; i < pieces; i++)
    if (p[i] < 0 || (i && p[i] < p[i - 1])) return kerr("domain");
  if (pieces && p[pieces - 1] > count) return kerr("length");
  K z = newK(T_LIST, pieces);
  if (!z) return nullptr;
  for (I i = 0; i < pieces; i++) {
    I from = p[i], to = i + 1 < pieces ? p[i + 1] : count;
    K piece;
    if (b->t == T_LIST) {
      piece = listPiece(b, from, to - from);
    } else {
      piece = newK(b->t, to - from);
      if (piece) copyItems(piece, 0, b, from, to - from);
    }
    if (!(kK(z)[i] = piece)) {
      cd(z);
      return nullptr;
    }
  }
  return z;
}

}  // namespace w
