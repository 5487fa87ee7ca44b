// Grading. Integer, float and short-string lists become unsigned keys sorted by counting or
// radix passes; characters and symbols are counted; other general lists are merge sorted by KC.
#include "verbs/grade.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/symbols.h"
#include "core/workers.h"
#include "verbs/compare.h"
#include "verbs/verbs.h"

namespace w {

namespace {

using uI = uint64_t;

K identity(I n) {
  K z = newK(-T_INT, n);
  if (!z) return nullptr;
  I* p = kI(z);
  for (I i = 0; i < n; i++) p[i] = i;
  return z;
}

// The index sorts take a strict "comes before" test on two indices. An index moves ahead only
// of indices it strictly precedes, which keeps equal items in their order.
template <class Before>
void insertGrade(I* z, I n, Before before) {
  for (I j = 1; j < n; j++) {
    I e = z[j], i = j;
    for (; i > 0 && before(e, z[i - 1]); i--) z[i] = z[i - 1];
    z[i] = e;
  }
}

// Sorts z[0 .. n-1]; y is scratch for half of it. Runs of up to 7 go to insertion sort.
template <class Before>
void doMergeGrade(I* z, I* y, I n, Before before) {
  if (n <= 7) {
    insertGrade(z, n, before);
    return;
  }
  I m = n / 2;
  doMergeGrade(z, y, m, before);
  doMergeGrade(z + m, y, n - m, before);
  if (!before(z[m], z[m - 1])) return;  // the halves are already in order
  std::memcpy(y, z, static_cast<size_t>(m) * sizeof(I));
  // The write position never passes the right half's read position.
  I i = 0, j = m, k = 0;
  while (i < m && j < n) z[k++] = before(z[j], y[i]) ? z[j++] : y[i++];
  while (i < m) z[k++] = y[i++];
}

// Counting sort of keys in [0, v].
K distributionGrade(const uI* k, I n, uI v) {
  K z = newK(-T_INT, n), c = newK(-T_INT, static_cast<I>(v) + 1);
  if (!OOM_CD(0, z, c, KEND)) return nullptr;
  I* count = kI(c);
  for (I i = 0; i < n; i++) count[k[i]]++;
  I total = 0;
  for (uI b = 0; b <= v; b++) {
    I t = count[b];
    count[b] = total;
    total += t;
  }
  I* r = kI(z);
  for (I i = 0; i < n; i++) r[count[k[i]]++] = i;
  cd(c);
  return z;
}

// Least-significant-digit radix sort of keys in [0, v]; k is a private copy and is reused as a
// key buffer. The significant bits are split evenly into digits of at most 8 bits: 256 buckets
// keep every pass's scatter targets in the caches, where wider digits thrash them and cost
// more than the passes they save. A pass whose digit is the same in every key is skipped.
//
// The list is cut into a fixed number of consecutive parts. Each pass counts the digits of
// every part, gives each (bucket, part) pair its run of positions in bucket order and then part
// order, and scatters the parts at once: every part keeps its order and the parts follow each
// other, so the result is the stable order whatever thread ran which part.
constexpr int DIGIT_BITS = 8;
constexpr int SHORT_RANGE_BITS = 12;
constexpr I RADIX_PART_MIN = I(1) << 16;
constexpr I RADIX_PARTS = 16;

struct Radix {
  I n = 0;
  I parts = 1;
  I bounds[RADIX_PARTS + 1];
  int width = 0;
  I buckets = 0;
  uI mask = 0;
  I* counts = nullptr;  // parts x buckets for the pass being run
};

// body(q) for every part q, on the pool when there are several.
template <class Body>
void forEachPart(const Radix& r, Body&& body) {
  Split split;
  split.minimum = 2;
  split.grain = 1;
  split.parts = r.parts;
  split.align = 1;
  split.choice = Choice::Always;
  using B = std::remove_reference_t<Body>;
  struct Call {
    B* body;
  } call{&body};
  runParts(
      r.parts, split,
      [](void* c, I, I begin, I end) {
        for (I q = begin; q < end; q++) (*static_cast<Call*>(c)->body)(q);
      },
      &call);
}

void countDigits(const Radix& r, const uI* keys, int shift) {
  forEachPart(r, [&](I q) {
    I* c = r.counts + q * r.buckets;
    std::fill_n(c, r.buckets, 0);
    for (I i = r.bounds[q], e = r.bounds[q + 1]; i < e; i++) c[(keys[i] >> shift) & r.mask]++;
  });
}

// Running starts over buckets, and within a bucket over parts.
void startPositions(const Radix& r) {
  I total = 0;
  for (I b = 0; b < r.buckets; b++)
    for (I q = 0; q < r.parts; q++) {
      I& c = r.counts[q * r.buckets + b];
      I t = c;
      c = total;
      total += t;
    }
}

// One pass: a null is means the identity order; a null kd marks the last pass, which writes
// the indices as the result's integers.
template <class Index>
void scatter(const Radix& r, const uI* ks, const Index* is, uI* kd, Index* id, I* result,
             int shift) {
  forEachPart(r, [&](I q) {
    I* c = r.counts + q * r.buckets;
    uI mask = r.mask;
    I i = r.bounds[q], e = r.bounds[q + 1];
    if (!kd) {
      if (is)
        for (; i < e; i++) result[c[(ks[i] >> shift) & mask]++] = static_cast<I>(is[i]);
      else
        for (; i < e; i++) result[c[(ks[i] >> shift) & mask]++] = i;
      return;
    }
    for (; i < e; i++) {
      uI key = ks[i];
      I p = c[(key >> shift) & mask]++;
      kd[p] = key;
      id[p] = is ? is[i] : static_cast<Index>(i);
    }
  });
}

template <class Index>
K radixPasses(Radix& r, uI* k, const I* hist, int passes, const int* live, int q, K z) {
  I n = r.n;
  K k2 = nullptr, i1 = nullptr, i2 = nullptr;
  I indexWords = (n * static_cast<I>(sizeof(Index)) + 7) / 8;
  if (q > 1) {
    k2 = newKraw(-T_INT, n);
    i1 = newKraw(-T_INT, indexWords);
    i2 = q > 2 ? newKraw(-T_INT, indexWords) : nullptr;
    if (!k2 || !i1 || (q > 2 && !i2)) {
      OOM_CD(1, k2, i1, i2, KEND);
      return nullptr;
    }
  }
  uI* keys[2] = {k, k2 ? reinterpret_cast<uI*>(kI(k2)) : nullptr};
  Index* indexes[2] = {i1 ? reinterpret_cast<Index*>(kI(i1)) : nullptr,
                       i2 ? reinterpret_cast<Index*>(kI(i2)) : nullptr};
  const Index* from = nullptr;
  for (int j = 0; j < q; j++) {
    int shift = live[j] * r.width;
    // Every pass's counts were taken at the start, part by part. Later passes read the keys in
    // a new order, so their parts must be counted again; a single part is the whole list.
    if (j == 0 || r.parts == 1)
      for (I part = 0; part < r.parts; part++)
        std::copy_n(hist + (part * passes + live[j]) * r.buckets, r.buckets,
                    r.counts + part * r.buckets);
    else countDigits(r, keys[j % 2], shift);
    startPositions(r);
    bool last = j + 1 == q;
    Index* to = last ? nullptr : indexes[j % 2];
    scatter<Index>(r, keys[j % 2], from, last ? nullptr : keys[(j + 1) % 2], to, kI(z), shift);
    from = to;
  }
  OOM_CD(1, k2, i1, i2, KEND);
  return z;
}

K radixGrade(uI* k, I n, uI v) {
  int bits = 64 - __builtin_clzll(v);
  // A short range is sorted in one pass: a counting sort whose counting is split by parts.
  int widest = bits <= SHORT_RANGE_BITS ? bits : DIGIT_BITS;
  int passes = (bits + widest - 1) / widest;
  Radix r;
  r.n = n;
  r.width = (bits + passes - 1) / passes;
  r.buckets = I(1) << r.width;
  r.mask = static_cast<uI>(r.buckets - 1);
  r.parts = std::max<I>(1, std::min<I>({RADIX_PARTS, workerThreads(), n / RADIX_PART_MIN}));
  for (I q = 0; q <= r.parts; q++) {
    I b = q * (n / r.parts) + std::min(q, n % r.parts);
    r.bounds[q] = q == r.parts ? n : b - b % 8;
  }
  // Counts of every digit in every part at once: the first pass uses them as they are, and
  // their totals show which digits are the same in every key.
  K z = newKraw(-T_INT, n), h = newK(-T_INT, r.parts * passes * r.buckets),
    c = newK(-T_INT, r.parts * r.buckets);
  if (!OOM_CD(0, z, h, c, KEND)) return nullptr;
  I* hist = kI(h);
  forEachPart(r, [&](I q) {
    I* base = hist + q * passes * r.buckets;
    for (I i = r.bounds[q], e = r.bounds[q + 1]; i < e; i++) {
      uI key = k[i];
      for (int p = 0; p < passes; p++)
        base[p * r.buckets + static_cast<I>((key >> (p * r.width)) & r.mask)]++;
    }
  });
  int live[64], q = 0;  // the passes whose digit varies
  for (int p = 0; p < passes; p++) {
    I b = static_cast<I>((k[0] >> (p * r.width)) & r.mask), total = 0;
    for (I part = 0; part < r.parts; part++) total += hist[(part * passes + p) * r.buckets + b];
    if (total != n) live[q++] = p;
  }
  r.counts = kI(c);
  K result = n < (I(1) << 32) ? radixPasses<uint32_t>(r, k, hist, passes, live, q, z)
                              : radixPasses<uI>(r, k, hist, passes, live, q, z);
  cd(h);
  cd(c);
  if (!result) cd(z);
  return result;
}

// Keys in [0, v], v > 0, ascending wanted (descending callers have reversed the keys).
K gradeKeys(uI* k, I n, uI v) {
  if (n <= 6) {
    K z = identity(n);
    if (z) insertGrade(kI(z), n, [k](I a, I b) { return k[a] < k[b]; });
    return z;
  }
  if (v <= 67108863 && 2 * v < static_cast<uI>(9 * n + 18)) {
    if (v < (uI(1) << SHORT_RANGE_BITS) && n >= 2 * RADIX_PART_MIN && workerThreads() > 1)
      return radixGrade(k, n, v);
    return distributionGrade(k, n, v);
  }
  if (n < 256) {
    K z = identity(n), y = newK(-T_INT, n);
    if (!OOM_CD(0, z, y, KEND)) return nullptr;
    doMergeGrade(kI(z), kI(y), n, [k](I a, I b) { return k[a] < k[b]; });
    cd(y);
    return z;
  }
  return radixGrade(k, n, v);
}

// Keys from signed values s[i] in [lo, hi], written over s: the offset from the low end, or
// from the high end when descending, so that an ascending sort of the keys is the grade.
K gradeSigned(K buffer, I n, int64_t lo, int64_t hi, I r) {
  uI* k = reinterpret_cast<uI*>(kI(buffer));
  uI v = static_cast<uI>(hi) - static_cast<uI>(lo);
  if (v == 0) return identity(n);
  uI low = static_cast<uI>(lo), high = static_cast<uI>(hi);
  if (r == UP)
    parallelFor(n, [=](I begin, I end) {
      for (I i = begin; i < end; i++) k[i] -= low;
    });
  else
    parallelFor(n, [=](I begin, I end) {
      for (I i = begin; i < end; i++) k[i] = high - k[i];
    });
  return gradeKeys(k, n, v);
}

// Integers order as themselves; floats by their ordered bits, exactly, with both zeros equal
// and every NaN below everything.
K numberGrade(K x, I r) {
  I n = x->n;
  if (n < 2) return identity(n);
  K b = newKraw(-T_INT, n);
  if (!b) return nullptr;
  int64_t* s = kI(b);
  int64_t los[MAX_PARTS], his[MAX_PARTS];
  bool isFloat = x->t == -T_FLOAT;
  const F* f = kF(x);
  const I* a = kI(x);
  I parts = parallelParts(n, [=, &los, &his](I part, I begin, I end) {
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    if (isFloat) {
      for (I i = begin; i < end; i++) {
        uI bits;
        std::memcpy(&bits, f + i, sizeof bits);
        int64_t v = f[i] != f[i] ? INT64_MIN : orderedBits(bits);
        s[i] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    } else {
      for (I i = begin; i < end; i++) {
        s[i] = a[i];
        lo = std::min(lo, a[i]);
        hi = std::max(hi, a[i]);
      }
    }
    los[part] = lo;
    his[part] = hi;
  });
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (I p = 0; p < parts; p++) {
    lo = std::min(lo, los[p]);
    hi = std::max(hi, his[p]);
  }
  K z = gradeSigned(b, n, lo, hi, r);
  cd(b);
  return z;
}

// Bytes count as unsigned.
K charGrade(K x, I r) {
  I n = x->n;
  K z = newK(-T_INT, n);
  if (!z) return nullptr;
  const UC* c = reinterpret_cast<const UC*>(kC(x));
  UC flip = r == UP ? 0 : 255;
  I count[256] = {0};
  for (I i = 0; i < n; i++) count[c[i] ^ flip]++;
  I total = 0;
  for (int b = 0; b < 256; b++) {
    I t = count[b];
    count[b] = total;
    total += t;
  }
  I* p = kI(z);
  for (I i = 0; i < n; i++) p[count[c[i] ^ flip]++] = i;
  return z;
}

// Counting in symbol-text order, with slot 2 of each symbol as its counter. When the vector is
// large next to the symbol table, an in-order walk of the table turns counts into starts;
// otherwise only the distinct symbols are sorted, so the cost does not grow with the table.
// Either way every slot touched is left at 0.
K symGrade(K x, I r) {
  I n = x->n;
  if (n < 2) return identity(n);
  const S* s = kS(x);
  K z = newK(-T_INT, n);
  if (!z) return nullptr;
  if (ns <= 8 * n) {
    setS(2, 0);
    for (I i = 0; i < n; i++) slot(s[i], 2)++;
    if (r == UP) wleft(SYMBOLS, 2, 0);
    else wright(SYMBOLS, 2, 0);
  } else {
    K d = newK(-T_INT, n);
    if (!d) {
      cd(z);
      return nullptr;
    }
    S* distinct = reinterpret_cast<S*>(kI(d));
    I m = 0;
    for (I i = 0; i < n; i++) slot(s[i], 2) = 0;
    for (I i = 0; i < n; i++)
      if (slot(s[i], 2)++ == 0) distinct[m++] = s[i];
    if (r == UP) std::sort(distinct, distinct + m, [](S a, S b) { return std::strcmp(a, b) < 0; });
    else std::sort(distinct, distinct + m, [](S a, S b) { return std::strcmp(a, b) > 0; });
    I total = 0;
    for (I j = 0; j < m; j++) {
      I& c = slot(distinct[j], 2);
      I t = c;
      c = total;
      total += t;
    }
    cd(d);
  }
  I* p = kI(z);
  for (I i = 0; i < n; i++) p[slot(s[i], 2)++] = i;
  for (I i = 0; i < n; i++) slot(s[i], 2) = 0;
  return z;
}

// Characters and strings of at most 8 bytes, none of them zero, packed first byte highest and
// ordered as unsigned keys: by bytes, a proper prefix first. Between strings this is KC's
// order; a character sorts as the one-byte string here, though KC puts every string first.
// Null when some item does not fit (nothing is allocated then).
K shortStringGrade(K x, I r, bool* fits) {
  I n = x->n;
  const K* items = kK(x);
  *fits = false;
  for (I i = 0; i < n; i++) {
    K e = items[i];
    if ((e->t != -T_CHAR && e->t != T_CHAR) || e->n > 8 ||
        std::memchr(kC(e), 0, static_cast<size_t>(e->n)))
      return nullptr;
  }
  *fits = true;
  K b = newK(-T_INT, n);
  if (!b) return nullptr;
  uI* k = reinterpret_cast<uI*>(kI(b));
  uI lo = UINT64_MAX, hi = 0;
  for (I i = 0; i < n; i++) {
    K e = items[i];
    const UC* c = reinterpret_cast<const UC*>(kC(e));
    uI key = 0;
    for (I j = 0; j < e->n; j++) key |= static_cast<uI>(c[j]) << (56 - 8 * j);
    k[i] = key;
    lo = std::min(lo, key);
    hi = std::max(hi, key);
  }
  // The unsigned keys are shifted into signed order for the shared offsetting.
  constexpr uI top = uI(1) << 63;
  for (I i = 0; i < n; i++) k[i] ^= top;
  K z = gradeSigned(b, n, static_cast<int64_t>(lo ^ top), static_cast<int64_t>(hi ^ top), r);
  cd(b);
  return z;
}

K mergeGrade(K x, I r) {
  I n = x->n;
  if (n < 2) return identity(n);
  bool fits;
  K z = shortStringGrade(x, r, &fits);
  if (fits) return z;
  z = identity(n);
  K y = newK(-T_INT, n);
  if (!OOM_CD(0, z, y, KEND)) return nullptr;
  const K* items = kK(x);
  if (r == UP)
    doMergeGrade(kI(z), kI(y), n, [items](I a, I b) { return KC(items[a], items[b]) < 0; });
  else doMergeGrade(kI(z), kI(y), n, [items](I a, I b) { return KC(items[a], items[b]) > 0; });
  cd(y);
  return z;
}

// KC without descending: 2 means both are general lists of one nonzero count, to be compared
// item by item.
I kcFlat(K a, K b) {
  if (a == b) return 0;
  if (!a || !b) return a ? 1 : -1;
  I ta = a->t, tb = b->t;
  if (ta != tb) return ta < tb ? -1 : 1;
  I na = a->n, nb = b->n;
  if (ta == T_CHAR || ta == -T_CHAR) {
    int c = std::memcmp(kC(a), kC(b), static_cast<size_t>(std::min(na, nb)));
    if (c) return c < 0 ? -1 : 1;
    return na < nb ? -1 : (na > nb ? 1 : 0);
  }
  if (na != nb) return na < nb ? -1 : 1;
  switch (ta) {
    case T_LIST: return na ? 2 : 0;
    case T_DICT:
    case T_NIL:
    case T_FUNC: return 0;
    case T_SYM:
    case -T_SYM: {
      const S* x = kS(a);
      const S* y = kS(b);
      for (I i = 0; i < na; i++)
        if (x[i] != y[i]) {
          I c = SC(x[i], y[i]);
          if (c) return c;
        }
      return 0;
    }
    case T_FLOAT:
    case -T_FLOAT: {
      const F* x = kF(a);
      const F* y = kF(b);
      for (I i = 0; i < na; i++) {
        I c = FC(x[i], y[i]);
        if (c) return c;
      }
      return 0;
    }
    default: {
      const I* x = kI(a);
      const I* y = kI(b);
      for (I i = 0; i < na; i++)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
      return 0;
    }
  }
}

struct Frame {
  K a, b;
  I i;
};
// Lists being compared by KC, deepest last; nested calls share it through a base index. Not in
// state: the vector owns its room, which saving the state whole would copy and putting it back
// would throw away.
thread_local std::vector<Frame> kcPending;

}  // namespace

I KC(K a, K b) {
  I c = kcFlat(a, b);
  if (c != 2) return c;
  std::vector<Frame>& stack = kcPending;
  size_t base = stack.size();
  stack.push_back({a, b, 0});
  I result = 0;
  while (stack.size() > base) {
    Frame& f = stack.back();
    if (f.i == f.a->n) {
      stack.pop_back();
      continue;
    }
    K p = kK(f.a)[f.i], q = kK(f.b)[f.i];
    f.i++;
    c = kcFlat(p, q);
    if (c == 2) {
      stack.push_back({p, q, 0});
    } else if (c) {
      result = c;
      break;
    }
  }
  stack.resize(base);
  return result;
}

K grade_updown(K x, I r) {
  if (!x) return nullptr;
  if (x->t > 0) return kerr("rank");
  switch (x->t) {
    case -T_SYM: return symGrade(x, r);
    case -T_CHAR: return charGrade(x, r);
    case T_LIST: return mergeGrade(x, r);
    default:
      // Integer and float vectors, and vectors of other codes (such as hash indexes), whose
      // items are integers.
      return numberGrade(x, r);
  }
}

K grade_up(K x) { return grade_updown(x, UP); }
K grade_down(K x) { return grade_updown(x, DOWN); }

}  // namespace w
