// The restructuring verbs other than take, drop and enumerate: first, last, reverse, where,
// shape, enlist, join, flip, rotate, dictionary building and the dispatcher of dyadic `!`.
// The shared helpers of the shape verbs (fill atoms, item copies, the size check) live here too.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/symbols.h"
#include "core/tree.h"
#include "verbs/arith.h"
#include "verbs/shape.h"
#include "verbs/verbs.h"

namespace w {

namespace {

// Copies one element of width 8 or 1 bytes; every 8-byte type (I, F, S) moves as raw bits.
inline void copyElement(K z, I at, const void* from, I width) {
  if (width == 8) std::memcpy(reinterpret_cast<char*>(kV(z)) + at * 8, from, 8);
  else kC(z)[at] = *static_cast<const C*>(from);
}

// Where element i of an atom, a vector or (when it is an atom) a general-list item sits.
inline const void* elementAddress(K x, I i, I width) {
  if (x->t > 0) return kV(x);
  if (x->t == T_LIST) return kV(kK(x)[i]);
  return reinterpret_cast<const char*>(kV(x)) + i * width;
}

// The type that item l of a flipped list contributes to row i: a vector its own type, an atom
// its negated type, a general list the negated type of its item i when that is a plain atom.
inline I rowContribution(K item, I i) {
  if (item->t < 0) return item->t;
  if (item->t > 0) return -item->t;
  K e = kK(item)[i];
  return e && VAT(e->t) ? -e->t : 0;
}

// Flip of a rectangular list of n vectors of one type and count m: each row is made once and
// filled in blocks of columns, so both the reads and the writes stay within a few cache lines.
K flipVectors(K x, I m) {
  I n = x->n, t = kK(x)[0]->t;
  K z = newK(T_LIST, m);
  if (!z) return nullptr;
  for (I i = 0; i < m; i++)
    if (!(kK(z)[i] = newK(t, n))) {
      cd(z);
      return nullptr;
    }
  constexpr I BLOCK = 32;
  K* items = kK(x);
  K* rows = kK(z);
  for (I l0 = 0; l0 < n; l0 += BLOCK) {
    I l1 = std::min(n, l0 + BLOCK);
    if (t == -T_CHAR) {
      for (I i = 0; i < m; i++) {
        C* row = kC(rows[i]);
        for (I l = l0; l < l1; l++) row[l] = kC(items[l])[i];
      }
    } else {
      for (I i = 0; i < m; i++) {
        I* row = kI(rows[i]);
        for (I l = l0; l < l1; l++) row[l] = kI(items[l])[i];
      }
    }
  }
  return z;
}

}  // namespace

K fillAtom(I t) {
  switch (t) {
    case T_INT: return Ki(0);
    case T_FLOAT: return Kf(0.0);
    case T_CHAR: return Kc(' ');
    case T_SYM: {
      S empty = LS ? LS : sp("");
      return empty ? Ks(empty) : nullptr;
    }
    default: return _n();
  }
}

bool fitsMemory(F bytes) {
  static F physical = [] {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<F>(pages) * static_cast<F>(size) : 140737488355328.0;
  }();
  if (bytes <= physical) return true;
  kerr("wsfull");
  return false;
}

void copyItems(K z, I at, K y, I from, I n) {
  if (n <= 0) return;
  if (y->t == T_LIST) {
    K* to = kK(z) + at;
    K* source = kK(y) + from;
    for (I i = 0; i < n; i++) to[i] = ci(source[i]);
    return;
  }
  I width = bp(y->t);
  std::memcpy(reinterpret_cast<char*>(kV(z)) + at * width,
              reinterpret_cast<const char*>(kV(y)) + from * width, static_cast<size_t>(n * width));
}

K first(K x) {
  if (x->t > 0) return ci(x);
  if (!x->n) return fillAtom(-x->t);
  if (x->t == T_LIST) return kK(x)[0] ? ci(kK(x)[0]) : _n();
  return itemAtIndex(x, 0);
}

K last(K x) {
  if (x->t > 0) return ci(x);
  if (!x->n) return fillAtom(-x->t);
  if (x->t == T_LIST) return kK(x)[x->n - 1] ? ci(kK(x)[x->n - 1]) : _n();
  return itemAtIndex(x, x->n - 1);
}

// A new object even when x is held once: the caller may still hold x (a constant of compiled
// code, say), so reversing in place would change a value someone else can see.
K reverse(K x) {
  if (x->t > 0) return ci(x);
  I n = x->n;
  K z = newK(x->t, n);
  if (!z) return nullptr;
  switch (x->t) {
    case T_LIST: {
      K* from = kK(x);
      K* to = kK(z);
      for (I i = 0; i < n; i++) to[i] = ci(from[n - 1 - i]);
      break;
    }
    case -T_CHAR: std::reverse_copy(kC(x), kC(x) + n, kC(z)); break;
    default: std::reverse_copy(kI(x), kI(x) + n, kI(z)); break;
  }
  return z;
}

K reverseInPlace(K x) {
  I n = x->n;
  switch (x->t) {
    case T_LIST: std::reverse(kK(x), kK(x) + n); break;
    case -T_CHAR: std::reverse(kC(x), kC(x) + n); break;
    default: std::reverse(kI(x), kI(x) + n); break;
  }
  return x;
}

K where(K x) {
  if (x->t <= 0 && !x->n) return newK(-T_INT, 0);
  if (x->t != T_INT && x->t != -T_INT) return kerr("int");
  I n = countI(x);
  const I* counts = kI(x);
  I total = 0;
  for (I i = 0; i < n; i++) {
    I c = counts[i];
    if (c == II) return kerr("int");
    if (c > 0 && __builtin_add_overflow(total, c, &total)) return kerr("wsfull");
  }
  if (!fitsMemory(static_cast<F>(total) * 8)) return nullptr;
  K z = newK(-T_INT, total);
  if (!z) return nullptr;
  I* out = kI(z);
  for (I i = 0; i < n; i++)
    if (counts[i] > 0) out = std::fill_n(out, counts[i], i);
  return z;
}

namespace {

// Checks every node of a against the candidate shape p and returns how many of its levels
// hold: a node at level i must be a vector or list of count p[i], a vector ends the levels
// below it, and the first level where some node disagrees ends the shape. The walk keeps its
// own stack and skips whatever lies at or below a level already known to disagree.
I shapeCheck(K a, const std::vector<I>& p) {
  I limit = static_cast<I>(p.size());
  struct Node {
    K node;
    I level;
  };
  std::vector<Node> stack{{a, 0}};
  while (!stack.empty()) {
    Node top = stack.back();
    stack.pop_back();
    K node = top.node;
    I i = top.level;
    if (i >= limit) continue;
    if (!node || node->t > 0 || node->n != p[static_cast<size_t>(i)]) {
      limit = i;
      continue;
    }
    if (node->t < 0) {
      if (i + 1 < limit) limit = i + 1;
      continue;
    }
    if (i + 1 >= limit || !node->n) continue;
    for (I j = 0; j < node->n; j++) stack.push_back({kK(node)[j], i + 1});
  }
  return limit;
}

}  // namespace

// The candidate shape is the counts along the first-item path, down through general lists
// and into the first vector reached.
K shape(K x) {
  std::vector<I> p;
  for (K y = x; y && y->t <= 0; y = kK(y)[0]) {
    p.push_back(y->n);
    if (y->t < 0 || !y->n) break;
  }
  I levels = p.empty() ? 0 : shapeCheck(x, p);
  K z = newK(-T_INT, levels);
  if (z && levels) std::memcpy(kI(z), p.data(), static_cast<size_t>(levels) * sizeof(I));
  return z;
}

K enlist(K x) {
  if (VAT(x->t)) {
    K z = newK(-x->t, 1);
    if (z) std::memcpy(kV(z), kV(x), static_cast<size_t>(bp(x->t)));
    return z;
  }
  K z = newK(T_LIST, 1);
  if (z) kK(z)[0] = ci(x);
  return z;
}

// An empty operand takes the other's type, and atoms and vectors of one kind make a vector;
// everything else is a general list of the items of both.
K join(K x, K y) {
  I xk = countI(x), yk = countI(y);
  I ax = x->t < 0 ? -x->t : x->t, ay = y->t < 0 ? -y->t : y->t;
  I zt = xk > 0 && (yk == 0 || ax == ay) ? -ax : xk == 0 ? -ay : 0;
  K z = newK(VAT(-zt) ? zt : T_LIST, xk + yk);
  if (!z) return nullptr;
  if (VAT(-zt)) {
    I width = bp(zt);
    char* to = reinterpret_cast<char*>(kV(z));
    std::memcpy(to, kV(x), static_cast<size_t>(xk * width));
    std::memcpy(to + xk * width, kV(y), static_cast<size_t>(yk * width));
    return z;
  }
  I at = 0;
  for (K operand : {x, y}) {
    if (operand->t == T_LIST) {
      copyItems(z, at, operand, 0, operand->n);
    } else if (operand->t > 0) {
      kK(z)[at] = ci(operand);
    } else {
      for (I i = 0; i < operand->n; i++)
        if (!(kK(z)[at + i] = itemAtIndex(operand, i))) {
          cd(z);
          return nullptr;
        }
    }
    at += countI(operand);
  }
  return z;
}

K flip(K x) {
  if (x->t != T_LIST || !x->n) return ci(x);
  I n = x->n;
  K* items = kK(x);
  I lastSource = -1;
  for (I l = n; l-- > 0;)
    if (items[l]->t <= 0) {
      lastSource = l;
      break;
    }
  if (lastSource < 0) return ci(x);
  I m = items[lastSource]->n;
  bool sameVectors = true;
  for (I l = 0; l < n; l++) {
    K item = items[l];
    if (item->t <= 0 && item->n != m) return kerr("length");
    if (item->t != items[0]->t || item->t >= 0) sameVectors = false;
  }
  if (sameVectors) return flipVectors(x, m);
  K z = newK(T_LIST, m);
  if (!z) return nullptr;
  for (I i = 0; i < m; i++) {
    I rowType = rowContribution(items[0], i);
    for (I l = 1; l < n && rowType; l++)
      if (rowContribution(items[l], i) != rowType) rowType = 0;
    K row;
    if (VAT(-rowType)) {
      row = newK(rowType, n);
      if (row) {
        I width = bp(rowType);
        for (I l = 0; l < n; l++) copyElement(row, l, elementAddress(items[l], i, width), width);
      }
    } else {
      row = newK(T_LIST, n);
      for (I l = 0; row && l < n; l++)
        if (!(kK(row)[l] = itemAtIndex(items[l], i))) {
          cd(row);
          row = nullptr;
        }
    }
    if (!(kK(z)[i] = row)) {
      cd(z);
      return nullptr;
    }
  }
  return z;
}

K rotate(K a, K b) {
  I count = b->n;
  K z = newK(b->t, count);
  if (!z || !count) return z;
  I r = Ik(a) % count;
  if (r < 0) r += count;
  copyItems(z, 0, b, r, count - r);
  copyItems(z, count - r, b, 0, r);
  return z;
}

K makeDictionary(K k, K v) {
  I n = countI(k);
  K z = newK(T_DICT, n);
  if (!z) return nullptr;
  for (I i = 0; i < n; i++) {
    S key = k->t > 0 ? Sk(k) : kS(k)[i];
    if (!(kK(z)[i] = newE(key, itemAtIndex(v, i)))) {
      cd(z);
      return nullptr;
    }
  }
  return z;
}

K rotate_mod(K a, K b) {
  if (b->t >= T_CHAR) return kerr("type");
  // Symbol keys take the items of any list or vector of their count as the values.
  if ((a->t == T_SYM || a->t == -T_SYM) && b->t <= 0 && b->t >= -T_SYM && countI(a) == b->n)
    return makeDictionary(a, b);
  if (a->t == T_INT && b->t <= 0) return rotate(a, b);
  if (b->t == T_INT || b->t == T_FLOAT) return mod(a, b);
  return kerr("int");
}

}  // namespace w
