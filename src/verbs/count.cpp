// The verb `#`: count, and on the left an integer atom (cyclic take) or an integer vector
// (reshape into nested lists, items taken cyclically in row-major order).
#include <algorithm>
#include <vector>

#include "core/clone.h"
#include "core/workers.h"
#include "verbs/shape.h"
#include "verbs/verbs.h"

namespace w {

namespace {

constexpr I DIMENSION_LIMIT = 50000000;

// Fills n slots of z from `at` with the fill value of z's type (general lists get nil).
bool fillEmpty(K z, I at, I n) {
  switch (z->t) {
    case -T_CHAR: std::memset(kC(z) + at, ' ', static_cast<size_t>(n)); return true;
    case -T_SYM: {
      K s = fillAtom(T_SYM);
      if (!s) return false;
      std::fill_n(kS(z) + at, n, Sk(s));
      cd(s);
      return true;
    }
    case T_LIST:
      for (I i = 0; i < n; i++) kK(z)[at + i] = _n();
      return true;
    default: return true;  // zeros are already there
  }
}

// Fills n slots of z from `at` with the atom y repeated (a dictionary, nil or function is
// shared by every slot).
void fillAtomValue(K z, I at, K y, I n) {
  switch (z->t) {
    case T_LIST:
      for (I i = 0; i < n; i++) kK(z)[at + i] = ci(y);
      break;
    case -T_CHAR: std::memset(kC(z) + at, Ck(y), static_cast<size_t>(n)); break;
    default: {  // I, F and S move as 8-byte bits
      I* to = kI(z) + at;
      I v = Ik(y);
      parallelFor(n, [=](I begin, I end) { std::fill(to + begin, to + end, v); });
      break;
    }
  }
}

// Fills n slots of z from `at` with y's items taken cyclically from *position, which moves
// on past them. Typed vectors copy one period, then double what is already there.
void fillCyclic(K z, I at, K y, I n, I* position) {
  I count = y->n, p = *position;
  *position = static_cast<I>((static_cast<uint64_t>(p) + static_cast<uint64_t>(n)) %
                             static_cast<uint64_t>(count));
  if (y->t == T_LIST) {
    K* to = kK(z) + at;
    K* from = kK(y);
    for (I i = 0; i < n; i++) {
      to[i] = ci(from[p]);
      if (++p == count) p = 0;
    }
    return;
  }
  I head = std::min(n, count - p);
  copyItems(z, at, y, p, head);
  if (head == n) return;
  I period = std::min(n - head, p);
  copyItems(z, at + head, y, 0, period);
  I done = head + period;
  if (done == n) return;
  // z[at .. at+count) now holds one whole period; copy the growing prefix onto what follows.
  I width = bp(z->t);
  char* base = reinterpret_cast<char*>(kV(z)) + at * width;
  while (done < n) {
    I chunk = std::min(done, n - done);
    std::memcpy(base + done * width, base, static_cast<size_t>(chunk * width));
    done += chunk;
  }
}

// The element type of the leaves built from y: its vector type, or a general list.
I leafType(K y) {
  if (y->t < 0) return y->t;
  return VAT(y->t) ? -y->t : T_LIST;
}

// n slots of z from `at`, taken from y as take and reshape do: y's items cyclically from
// *position, an atom repeated, or fill values when y is empty.
bool fillFrom(K z, I at, K y, I n, I* position) {
  if (y->t > 0) {
    fillAtomValue(z, at, y, n);
    return true;
  }
  if (!y->n) return fillEmpty(z, at, n);
  fillCyclic(z, at, y, n, position);
  return true;
}

// One node of a reshape at the given level: a filled leaf at the last level or for a zero
// dimension, otherwise a general list whose items are still null.
K reshaper(const std::vector<I>& dims, K y, I level, I* position) {
  I n = dims[static_cast<size_t>(level)];
  bool leaf = level + 1 == static_cast<I>(dims.size()) || n == 0;
  if (!leaf) return newK(T_LIST, n);
  K z = newK(leafType(y), n);
  if (z && !fillFrom(z, 0, y, n, position)) {
    cd(z);
    return nullptr;
  }
  return z;
}

}  // namespace

K count(K x) { return Ki(countI(x)); }

K take_reshape(K a, K b) {
  if (a->t == T_INT) return take(a, b);
  if (a->t == -T_INT) return reshape(a, b);
  if (a->t <= 0 && !a->n) return first(b);
  return kerr("int");
}

K take(K a, K b) {
  I n = Ik(a);
  if (n == IN) return kerr("wsfull");
  I m = n < 0 ? -n : n;
  I type = leafType(b);
  if (!fitsMemory(static_cast<F>(m) * static_cast<F>(bp(type)))) return nullptr;
  // An atom fills every slot of a vector, so only lists and cyclic takes need clearing first.
  K z = b->t > 0 && type != T_LIST ? newKraw(type, m) : newK(type, m);
  if (!z) return nullptr;
  I count = countI(b), start = 0;
  if (n < 0 && b->t <= 0 && count) {
    I r = n % count;
    start = r < 0 ? r + count : 0;
  }
  if (!fillFrom(z, 0, b, m, &start)) {
    cd(z);
    return nullptr;
  }
  return b->t == T_LIST ? demoteToVector(z) : z;
}

// Built top-down with a stack of the lists still being filled, so the leaves are made in
// row-major order (the cyclic position runs across all of them) and depth costs no C stack.
// Every node is stored into its parent as soon as it exists, so releasing the root on a
// failure releases everything built so far.
K reshape(K a, K b) {
  I rank = a->n;
  if (!rank) return first(b);
  const I* d = kI(a);
  uint64_t product = 1;
  for (I i = 0; i < rank; i++) {
    // Dimensions below -1 have no meaning; they are refused like those that are too large.
    if (d[i] > DIMENSION_LIMIT || d[i] < -1) return kerr("limit");
    product *= static_cast<uint64_t>(d[i]);
  }
  I p = static_cast<I>(product);
  I f = 0;
  if (p) {
    f = countI(b) / p;
    if (f < 0) f = -f;
  }
  std::vector<I> dims(static_cast<size_t>(rank));
  for (I i = 0; i < rank; i++) dims[static_cast<size_t>(i)] = d[i] == -1 ? f : d[i];

  // The bytes of the whole result: every list node and leaf, level by level.
  F bytes = 0, nodes = 1, leafWidth = static_cast<F>(bp(leafType(b)));
  for (I i = 0; i < rank; i++) {
    F n = static_cast<F>(dims[static_cast<size_t>(i)]);
    bool leaf = i + 1 == rank || n == 0;
    bytes += nodes * (static_cast<F>(sizeof(k0)) + n * (leaf ? leafWidth : 8));
    if (leaf) break;
    nodes *= n;
  }
  if (!fitsMemory(bytes)) return nullptr;

  I position = 0;
  K root = reshaper(dims, b, 0, &position);
  if (!root) return nullptr;
  struct Pending {
    K list;
    I level;
    I next;
  };
  std::vector<Pending> stack;
  if (rank > 1 && dims[0]) stack.push_back({root, 0, 0});
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next == top.list->n) {
      stack.pop_back();
      continue;
    }
    I level = top.level + 1;
    K child = reshaper(dims, b, level, &position);
    if (!child) {
      cd(root);
      return nullptr;
    }
    kK(top.list)[top.next++] = child;
    if (level + 1 < rank && child->n) stack.push_back({child, level, 0});
  }
  return root;
}

}  // namespace w
