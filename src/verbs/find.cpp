// Dyadic ?: find (first position of a value), random draws and deals from an integer on the
// left, and the secant solver when a function is on the left; also the batch find behind ?/:.
#include "verbs/find.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/random.h"
#include "core/state.h"
#include "core/workers.h"
#include "verbs/arith.h"
#include "verbs/compare.h"
#include "verbs/group.h"
#include "verbs/verbs.h"

namespace w {

namespace {

bool isAtomType(K x) { return x->t > 0; }
bool isHashIndex(K x) { return x && x->t == T_HASH; }

// Linear scans: a single lookup reads every item at most once, so nothing beats a tight loop.
I findInteger(const I* a, I n, I b) {
  for (I i = 0; i < n; i++)
    if (a[i] == b) return i;
  return n;
}

I findSymbol(const S* a, I n, S b) {
  for (I i = 0; i < n; i++)
    if (a[i] == b) return i;
  return n;
}

I findChar(const C* a, I n, C b) {
  const void* p = std::memchr(a, b, static_cast<size_t>(n));
  return p ? static_cast<const C*>(p) - a : n;
}

// Tolerant equality holds only within 1022 units in the last place (or for two NaNs), so a
// cheap distance test on the ordered bit patterns screens the items before FC decides.
inline int64_t orderedOf(F f) {
  uint64_t p;
  std::memcpy(&p, &f, sizeof p);
  return orderedBits(p);
}

inline bool nearBits(int64_t ua, int64_t ub) {
  uint64_t d = ua < ub ? static_cast<uint64_t>(ub) - static_cast<uint64_t>(ua)
                       : static_cast<uint64_t>(ua) - static_cast<uint64_t>(ub);
  return d <= 1022;
}

I findFloat(const F* a, I n, F b) {
  if (b != b) {
    for (I i = 0; i < n; i++)
      if (a[i] != a[i]) return i;
    return n;
  }
  int64_t ub = orderedOf(b);
  for (I i = 0; i < n; i++)
    if (nearBits(orderedOf(a[i]), ub) && FC(a[i], b) == 0) return i;
  return n;
}

I findIntegerTolerant(const I* a, I n, F b) {
  for (I i = 0; i < n; i++)
    if (FC(I2F(a[i]), b) == 0) return i;
  return n;
}

// The index of b in a, or a's count; -1 with the error set.
I findIndex(K a, K b) {
  if (isAtomType(a)) {
    kerr("domain");
    return -1;
  }
  I n = a->n;
  switch (a->t) {
    case -T_SYM: return b->t == T_SYM ? findSymbol(kS(a), n, Sk(b)) : n;
    case -T_CHAR: return b->t == T_CHAR ? findChar(kC(a), n, Ck(b)) : n;
    case -T_FLOAT:
      if (b->t == T_FLOAT) return findFloat(kF(a), n, Fk(b));
      if (b->t == T_INT) return findFloat(kF(a), n, I2F(Ik(b)));
      return n;
    case -T_INT:
      if (b->t == T_INT) return findInteger(kI(a), n, Ik(b));
      if (b->t == T_FLOAT) return findIntegerTolerant(kI(a), n, Fk(b));
      return n;
    case T_LIST: {
      K* items = kK(a);
      // A list paired with its hash index: the lookup in the list goes through the index.
      if (n == 2 && isHashIndex(items[1])) {
        K z = hash_find(a, b);
        if (!z) return -1;
        I i = Ik(z);
        cd(z);
        return i;
      }
      for (I i = 0; i < n; i++)
        if (matchI(items[i], b)) return i;
      return n;
    }
    default: return n;
  }
}

// The numeric items the solver accepts: integer or float atoms, vectors, or lists of such atoms.
bool isNumber(K x) { return x && (x->t == T_INT || x->t == T_FLOAT); }

bool isNumeric(K x) {
  if (!x) return false;
  if (x->t == T_INT || x->t == T_FLOAT || x->t == -T_INT || x->t == -T_FLOAT) return true;
  if (x->t != T_LIST) return false;
  for (I i = 0; i < x->n; i++)
    if (!isNumber(kK(x)[i])) return false;
  return true;
}

F numberAt(K x, I i) {
  switch (x->t) {
    case T_INT: return I2F(Ik(x));
    case T_FLOAT: return Fk(x);
    case -T_INT: return I2F(kI(x)[i]);
    case -T_FLOAT: return kF(x)[i];
    default: return numberAt(kK(x)[i], 0);
  }
}

// f applied to the float x; NaN when the call fails or gives no number. A failure inside f is
// part of the search, not an error of the line: it is neither shown nor left behind.
F applyAt(K f, F x) {
  K arg = Kf(x);
  if (!arg) return FN;
  SavedError saved;
  state.unwind.trapping = 1;
  K r = at(f, arg);
  saved.restore();
  cd(arg);
  F value = FN;
  if (r) {
    if (r->t == T_FLOAT) value = Fk(r);
    else if (r->t == T_INT) value = I2F(Ik(r));
    cd(r);
  }
  return value;
}

constexpr int SECANT_STEPS = 20;

// One root of f(x) = t by the secant method from x0 and x1; false when it does not converge.
bool secant(K f, F t, F x0, F x1, F* root) {
  F tolerance = t == 0 ? 1e-6 : std::fabs(t) * 1e-6;
  F g0 = applyAt(f, x0) - t, g1 = applyAt(f, x1) - t;
  for (int step = 0; step < SECANT_STEPS; step++) {
    F delta = (x1 - x0) / (g1 - g0) * g1;
    F x2 = x1 - delta;
    F g2 = applyAt(f, x2) - t;
    if (std::fabs(delta) < tolerance || FC(g2, 0.0) == 0) {
      *root = x2;
      return true;
    }
    x0 = x1;
    g0 = g1;
    x1 = x2;
    g1 = g2;
  }
  return false;
}

constexpr I PREFETCH_AHEAD = 16;

// Integer vectors keyed by value: an open-addressing table of first positions, the key read
// from the list through the position. It is filled from all threads at once: a thread claims
// an empty slot for its key, and a slot that holds the key keeps the least position offered,
// so every key ends with its first position whatever the order of the inserts.
struct FirstTable {
  std::vector<I> slots;  // -1 marks an empty slot
  uint64_t mask = 0;
  const I* items = nullptr;

  static uint64_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    return k;
  }

  void insert(I i) {
    I key = items[i];
    for (uint64_t h = mix(static_cast<uint64_t>(key)) & mask;; h = (h + 1) & mask) {
      std::atomic_ref<I> slot(slots[h]);
      I seen = slot.load(std::memory_order_relaxed);
      if (seen < 0) {
        if (slot.compare_exchange_strong(seen, i, std::memory_order_relaxed)) return;
        // Claimed meanwhile: seen is now the claimer's position.
      }
      if (items[seen] != key) continue;
      while (i < seen && !slot.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {}
      return;
    }
  }

  void build(const I* a, I n) {
    uint64_t size = 16;
    while (size < static_cast<uint64_t>(n) * 2) size <<= 1;
    mask = size - 1;
    items = a;
    slots.assign(size, -1);
    FirstTable* t = this;
    // The slots are read in random order: asking for one some items ahead hides the wait.
    parallelFor(n, [=](I begin, I end) {
      for (I i = begin; i < end; i++) {
        if (i + PREFETCH_AHEAD < end)
          __builtin_prefetch(&t->slots[mix(static_cast<uint64_t>(a[i + PREFETCH_AHEAD])) & t->mask],
                             1);
        t->insert(i);
      }
    });
  }

  void prefetch(I k) const { __builtin_prefetch(&slots[mix(static_cast<uint64_t>(k)) & mask]); }

  I lookup(I k, I missing) const {
    for (uint64_t h = mix(static_cast<uint64_t>(k)) & mask;; h = (h + 1) & mask) {
      I p = slots[h];
      if (p < 0) return missing;
      if (items[p] == k) return p;
    }
  }
};

// Integers spread over a range not much wider than their count: the first position of every
// value in a table indexed by the value itself. The table is filled from all threads at once;
// each slot keeps the least index offered to it, so the result is the same in any order.
constexpr I DIRECT_SPREAD = 4;
constexpr int32_t ABSENT = INT32_MAX;

enum class Direct { Done, Unsuited, Failed };

Direct findDirect(const I* a, I n, const I* b, I m, I* out) {
  if (n >= ABSENT) return Direct::Unsuited;
  I lo = minIntegers(a, n, a[0]), hi = maxIntegers(a, n, a[0]);
  uint64_t range = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
  if (range >= static_cast<uint64_t>(DIRECT_SPREAD * n) + 64) return Direct::Unsuited;
  I size = static_cast<I>(range) + 1;
  K block = newKraw(-T_INT, (size + 1) / 2);
  if (!block) return Direct::Failed;
  int32_t* first = reinterpret_cast<int32_t*>(kI(block));
  parallelFor(size, [=](I begin, I end) { std::fill(first + begin, first + end, ABSENT); });
  uint64_t low = static_cast<uint64_t>(lo);
  parallelFor(n, [=](I begin, I end) {
    for (I i = begin; i < end; i++) {
      if (i + PREFETCH_AHEAD < end)
        __builtin_prefetch(first + (static_cast<uint64_t>(a[i + PREFETCH_AHEAD]) - low), 1);
      std::atomic_ref<int32_t> slot(first[static_cast<uint64_t>(a[i]) - low]);
      int32_t seen = slot.load(std::memory_order_relaxed);
      while (i < seen && !slot.compare_exchange_weak(seen, static_cast<int32_t>(i),
                                                     std::memory_order_relaxed)) {}
    }
  });
  parallelFor(m, [=](I begin, I end) {
    for (I j = begin; j < end; j++) {
      if (j + PREFETCH_AHEAD < end) {
        uint64_t ahead = static_cast<uint64_t>(b[j + PREFETCH_AHEAD]) - low;
        if (ahead < static_cast<uint64_t>(size)) __builtin_prefetch(first + ahead);
      }
      uint64_t v = static_cast<uint64_t>(b[j]) - low;
      int32_t p = v < static_cast<uint64_t>(size) ? first[v] : ABSENT;
      out[j] = p == ABSENT ? n : p;
    }
  });
  cd(block);
  return Direct::Done;
}

// Floats: the distinct bit patterns in order, each with its first position. Tolerant equality
// spans a window of ordered patterns, so a lookup searches the window and lets FC decide.
void findFloats(const F* a, I n, const F* b, I m, I* out) {
  std::vector<std::pair<int64_t, I>> sorted(static_cast<size_t>(n));
  I nanAt = n;
  for (I i = 0; i < n; i++) {
    sorted[i] = {orderedOf(a[i]), i};
    if (a[i] != a[i] && nanAt == n) nanAt = i;
  }
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const auto& x, const auto& y) { return x.first == y.first; }),
               sorted.end());
  const auto* table = &sorted;
  parallelFor(m, [=](I begin, I end) {
    for (I j = begin; j < end; j++) {
      F v = b[j];
      if (v != v) {
        out[j] = nanAt;
        continue;
      }
      int64_t ub = orderedOf(v);
      int64_t low = ub < INT64_MIN + 1022 ? INT64_MIN : ub - 1022;
      auto it = std::lower_bound(table->begin(), table->end(), std::pair<int64_t, I>{low, -1});
      I best = n;
      for (; it != table->end() && (it->first <= ub || nearBits(it->first, ub)); ++it) {
        F candidate = a[it->second];
        if (it->second < best && FC(candidate, v) == 0) best = it->second;
      }
      out[j] = best;
    }
  });
}

// Below this many comparisons a plain scan per item is cheaper than building a table.
constexpr I SCAN_WORK = 4096;

}  // namespace

K find(K a, K b) {
  I i = findIndex(a, b);
  return i < 0 ? nullptr : Ki(i);
}

K qrand(K a, K b) {
  if (a->t != T_INT || (b->t != T_INT && b->t != T_FLOAT)) return kerr("int");
  I n = Ik(a);
  if (b->t == T_FLOAT) {
    if (n == IN) return kerr("wsfull");
    I count = n < 0 ? -n : n;
    K z = newK(-T_FLOAT, count);
    if (!z) return nullptr;
    drawFloats(kF(z), count, Fk(b));
    return z;
  }
  I N = Ik(b);
  if (n < 0) {
    // A deal: |n| distinct values, so the range must hold them (0N's magnitude never fits).
    if (n == IN || -n > N) return kerr("length");
    K z = newK(-T_INT, -n);
    if (!z) return nullptr;
    deal(kI(z), -n, N);
    return z;
  }
  if (N < 0) return kerr("domain");
  K z = newK(-T_INT, n);
  if (!z) return nullptr;
  drawIntegers(kI(z), n, N);
  return z;
}

K what(K x, K y) {
  if (x->t == T_FUNC) return what_triadic(x, y, nullptr);
  if (x->t != T_INT) return find(x, y);
  if (isAtomType(y)) return qrand(x, y);
  if (y->n == 0) return take_reshape(x, y);
  K count = Ki(y->n);
  if (!count) return nullptr;
  K indices = qrand(x, count);
  cd(count);
  if (!indices) return nullptr;
  K z = at(y, indices);
  cd(indices);
  return z;
}

K what_triadic(K f, K y, K z) {
  if (!f || !y) return kerr("valence");
  if (f->t != T_FUNC) return kerr("type");
  if (!isNumeric(y) || (z && !isNumeric(z))) return kerr("type");
  bool yList = !isAtomType(y), zList = z && !isAtomType(z);
  if (yList && zList && y->n != z->n) return kerr("length");
  if ((y->t == T_LIST && y->n == 0) || (zList && z->n == 0)) return newK(T_LIST, 0);
  if (yList && y->n == 0) return newK(-T_FLOAT, 0);
  I ny = yList ? y->n : 1, nz = zList ? z->n : 1;
  I count = std::max(ny, z ? nz : 0);
  bool atom = !yList && !zList;
  K result = atom ? Kf(0) : newK(-T_FLOAT, count);
  if (!result) return nullptr;
  F* out = kF(result);
  for (I i = 0; i < count; i++) {
    F t = numberAt(y, i % ny);
    F x0 = 0.9998, x1 = 0.9999;
    if (z) {
      F s = numberAt(z, i % nz);
      x0 = 0.9999 * s;
      x1 = s;
    }
    if (!secant(f, t, x0, x1, out + i)) {
      cd(result);
      return kerr("limit");
    }
  }
  return result;
}

K findEach(K a, K b) {
  if (isAtomType(a) || isAtomType(b) || b->n == 0) return nullptr;
  if (a->t == T_LIST && a->n == 2 && isHashIndex(kK(a)[1])) return hash_find_each(a, b);
  I n = a->n, m = b->n;
  bool numericA = a->t == -T_INT || a->t == -T_FLOAT, numericB = b->t == -T_INT || b->t == -T_FLOAT;
  bool sameKind = a->t == b->t || (numericA && numericB);
  if (a->t == T_LIST || b->t == T_LIST || a->t == T_HASH) return nullptr;
  K z = newK(-T_INT, m);
  if (!z) return nullptr;
  I* out = kI(z);
  if (!sameKind) {
    std::fill_n(out, m, n);
    return z;
  }
  bool scan = n < 16 || n * m <= SCAN_WORK;
  switch (a->t) {
    case -T_CHAR: {
      I first[256];
      std::fill_n(first, 256, n);
      for (I i = n - 1; i >= 0; i--) first[static_cast<UC>(kC(a)[i])] = i;
      for (I j = 0; j < m; j++) out[j] = first[static_cast<UC>(kC(b)[j])];
      return z;
    }
    case -T_SYM:
    case -T_INT:
      if (a->t == -T_INT && b->t == -T_FLOAT) break;
      if (scan) {
        const I* x = kI(a);
        const I* q = kI(b);
        parallelFor(m, [=](I begin, I end) {
          for (I j = begin; j < end; j++) out[j] = findInteger(x, n, q[j]);
        });
      } else {
        Direct direct = a->t == -T_SYM ? Direct::Unsuited : findDirect(kI(a), n, kI(b), m, out);
        if (direct == Direct::Done) return z;
        if (direct == Direct::Failed) {
          cd(z);
          return nullptr;
        }
        FirstTable table;
        table.build(kI(a), n);
        const FirstTable* t = &table;
        const I* q = kI(b);
        parallelFor(m, [=](I begin, I end) {
          for (I j = begin; j < end; j++) {
            if (j + PREFETCH_AHEAD < end) t->prefetch(q[j + PREFETCH_AHEAD]);
            out[j] = t->lookup(q[j], n);
          }
        });
      }
      return z;
    default: break;
  }
  // The float cases, including an integer list searched for floats and the reverse: integers
  // compare with floats as doubles.
  std::vector<F> convertedA, convertedB;
  const F* fa = a->t == -T_FLOAT ? kF(a) : nullptr;
  const F* fb = b->t == -T_FLOAT ? kF(b) : nullptr;
  if (!fa) {
    convertedA.resize(static_cast<size_t>(n));
    for (I i = 0; i < n; i++) convertedA[i] = I2F(kI(a)[i]);
    fa = convertedA.data();
  }
  if (!fb) {
    convertedB.resize(static_cast<size_t>(m));
    for (I j = 0; j < m; j++) convertedB[j] = I2F(kI(b)[j]);
    fb = convertedB.data();
  }
  if (scan) {
    parallelFor(m, [=](I begin, I end) {
      for (I j = begin; j < end; j++) out[j] = findFloat(fa, n, fb[j]);
    });
  } else {
    findFloats(fa, n, fb, m, out);
  }
  return z;
}

}  // namespace w
