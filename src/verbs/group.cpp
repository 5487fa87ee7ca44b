// Unique, group and hash indexes, each one pass over the list: open addressing with linear
// probing for numbers and general lists, a direct table for characters, and slot 2 of each
// symbol as its mark, so symbols need no table at all.
#include "verbs/group.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/process.h"
#include "core/random.h"
#include "core/symbols.h"
#include "core/workers.h"
#include "verbs/verbs.h"

namespace w {

namespace {

using uI = uint64_t;

// Drawn from the process's generator by the first operation that hashes numbers or lists, so
// that they depend only on how much was drawn before it.
PROCESS uI hcc[8];
PROCESS bool hccDrawn = false;

void drawHashConstants() {
  if (hccDrawn) return;
  for (uI& c : hcc) c = genrand64_int64();
  hccDrawn = true;
}

uint32_t symbolHash(S s) {
  return fnv1a(reinterpret_cast<const UC*>(s), static_cast<I>(std::strlen(s)));
}

// How many items ahead the random reads of a table are asked for.
constexpr I PROBE_AHEAD = 8;

// Slots for n items: the least power of two above 2n - 1, so the table is never more than half
// full.
I tableSize(I n) { return I(1) << (cl2(static_cast<uint64_t>(n)) + 1); }

K fillMinusOne(I n) {
  K z = newK(-T_INT, n);
  if (z) std::memset(kI(z), 0xFF, static_cast<size_t>(n) * sizeof(I));
  return z;
}

uint32_t hashFlat(K x) {
  I t = x->t, n = t > 0 ? 1 : x->n;
  uint32_t h = static_cast<uint32_t>(t);
  switch (t < 0 ? -t : t) {
    case T_INT:
    case T_FLOAT: {
      const uI* p = reinterpret_cast<const uI*>(kI(x));
      for (I i = 0; i < n; i++) h += hc(p[i]);
      return h;
    }
    case T_CHAR: return h + fnv1a(reinterpret_cast<const UC*>(kC(x)), n);
    case T_SYM: {
      const S* s = kS(x);
      for (I i = 0; i < n; i++) h += symbolHash(s[i]);
      return h;
    }
    case T_DICT: return 5;
    case T_NIL: return 6;
    default: return 7;
  }
}

// Nested lists still to be summed by hcode, and pairs still to be compared by KEQ. Not in state:
// the vectors own their room, which saving the state whole would copy and putting it back would
// throw away.
thread_local std::vector<K> hashPending;
thread_local std::vector<std::pair<K, K>> equalPending;

bool equalFlat(K a, K b, std::vector<std::pair<K, K>>& queue) {
  if (a->t != b->t || a->n != b->n) return false;
  I t = a->t, n = t > 0 ? 1 : a->n;
  switch (t < 0 ? -t : t) {
    case T_LIST:
      for (I i = n; i-- > 0;) queue.emplace_back(kK(a)[i], kK(b)[i]);
      return true;
    case T_INT:
    case T_FLOAT:
    case T_SYM: return a == b || std::memcmp(kI(a), kI(b), static_cast<size_t>(n) * 8) == 0;
    case T_CHAR: return a == b || std::memcmp(kC(a), kC(b), static_cast<size_t>(n)) == 0;
    case T_NIL: return true;
    default: return false;
  }
}

// Shrinks a result of d items built in an object of count n, copying it when most is unused.
K exact(K z, I d) {
  if (d == z->n) return z;
  if (2 * d >= z->n) {
    z->n = d;
    if (z->t == -T_CHAR) kC(z)[d] = 0;
    return z;
  }
  K y = newK(z->t, d);
  if (!y) {
    cd(z);
    return nullptr;
  }
  std::memcpy(kI(y), kI(z), static_cast<size_t>(d * bp(z->t)));
  z->n = 0;  // the items moved to y
  cd(z);
  return y;
}

// Open addressing over slots of a key (0 marks an empty slot) and, with a stride of 2, a value. A
// hashed table starts small and grows before it is half full, up to the size that n items
// need, so a list of few distinct values probes a table that stays in cache.
struct Table {
  K block = nullptr;
  uI* e = nullptr;
  uI mask = 0;
  I used = 0;
  I limit = 0;
  I stride = 2;
};

constexpr I FIRST_SIZE = 4096;
constexpr I NEW_ITEM = -1, NO_MEMORY = -2;

bool tableAlloc(Table& t, I size) {
  K b = newK(-T_INT, t.stride * size);
  if (!b) return false;
  t.block = b;
  t.e = reinterpret_cast<uI*>(kI(b));
  t.mask = static_cast<uI>(size - 1);
  return true;
}

void tableFree(Table& t) {
  if (t.block) cd(t.block);
  t.block = nullptr;
}

// Makes room for one more key: when the table would pass half full it grows fourfold (up to
// its limit), placing every entry again by the slot that slotOf(key, value) gives.
template <class Slot>
bool tableRoom(Table& t, Slot slotOf) {
  I size = static_cast<I>(t.mask) + 1;
  if (2 * (t.used + 1) <= size || size >= t.limit) return true;
  I grown = 4 * size;
  Table u = t;
  if (!tableAlloc(u, std::min(grown, t.limit))) return false;
  I w = t.stride;
  for (I s = 0; s < size; s++) {
    uI key = t.e[w * s];
    if (!key) continue;
    uI value = w == 2 ? t.e[2 * s + 1] : 0;
    uI p = slotOf(key, value) & u.mask;
    while (u.e[w * p]) p = (p + 1) & u.mask;
    u.e[w * p] = key;
    if (w == 2) u.e[2 * p + 1] = value;
  }
  cd(t.block);
  t = u;
  return true;
}

// The number table. Every item's 64-bit pattern is shifted right past the trailing zero bits
// common to all, leaving the key; when every key is below the size n items need, the key is
// its own slot and the table is only as large as the largest key. The pattern 0 would look like
// an empty slot, so it is kept out of the table and noted apart.
struct NumberTable {
  Table t;
  int shift = 0;
  bool direct = false;
  I zeroGroup = NEW_ITEM;
};

// Unique needs only the keys; grouping keeps each key's group beside it.
bool numberTable(K x, NumberTable& nt, bool grouping) {
  I n = x->n;
  const uI* p = reinterpret_cast<const uI*>(kI(x));
  uI o = 0;
  for (I i = 0; i < n; i++) o |= p[i];
  nt.shift = o ? __builtin_ctzll(o) : 0;
  I limit = tableSize(n);
  nt.direct = (o >> nt.shift) < static_cast<uI>(limit);
  I size = nt.direct ? I(1) << cl2((o >> nt.shift) + 1) : std::min(limit, FIRST_SIZE);
  nt.t.limit = nt.direct ? size : limit;
  nt.t.stride = grouping ? 2 : 1;
  return tableAlloc(nt.t, size);
}

// The group of an earlier equal item; or NEW_ITEM after recording this one with group g.
inline I numberFind(NumberTable& nt, uI pattern, I g) {
  if (!pattern) {
    if (nt.zeroGroup != NEW_ITEM) return nt.zeroGroup;
    nt.zeroGroup = g;
    return NEW_ITEM;
  }
  Table& t = nt.t;
  if (!nt.direct && !tableRoom(t, [](uI key, uI) { return static_cast<uI>(hc(key)); }))
    return NO_MEMORY;
  uI k = pattern >> nt.shift;
  uI s = (nt.direct ? k : hc(k)) & t.mask;
  I w = t.stride;
  for (; t.e[w * s]; s = (s + 1) & t.mask)
    if (t.e[w * s] == k) return w == 2 ? static_cast<I>(t.e[2 * s + 1]) : 0;
  t.e[w * s] = k;
  if (w == 2) t.e[2 * s + 1] = static_cast<uI>(g);
  t.used++;
  return NEW_ITEM;
}

// The list table: the key is the item itself, the value its hash (high half) and its group
// (low half), so most mismatches cost no comparison and a match needs no further lookup.
struct ListTable {
  Table t;
};

bool listTable(I n, ListTable& lt) {
  // Group numbers share a word with the hash; no list that fits in memory has 2^32 items.
  if (n >= (I(1) << 32) - 1) {
    kerr("wsfull");
    return false;
  }
  I limit = tableSize(n);
  lt.t.limit = limit;
  return tableAlloc(lt.t, std::min(limit, FIRST_SIZE));
}

inline I listFind(ListTable& lt, K item, I g) {
  Table& t = lt.t;
  if (!tableRoom(t, [](uI, uI value) { return value >> 32; })) return NO_MEMORY;
  uint32_t h = hcode(item);
  uI s = h & t.mask;
  for (; t.e[2 * s]; s = (s + 1) & t.mask) {
    uI v = t.e[2 * s + 1];
    if (static_cast<uint32_t>(v >> 32) == h && KEQ(reinterpret_cast<K>(t.e[2 * s]), item))
      return static_cast<I>(v & 0xFFFFFFFFu);
  }
  t.e[2 * s] = reinterpret_cast<uI>(item);
  t.e[2 * s + 1] = (static_cast<uI>(h) << 32) | static_cast<uI>(g);
  t.used++;
  return NEW_ITEM;
}

K symbolRange(K x) {
  I n = x->n;
  const S* s = kS(x);
  K z = newK(-T_SYM, n);
  if (!z) return nullptr;
  S* r = kS(z);
  I d = 0;
  for (I i = 0; i < n; i++) slot(s[i], 2) = 0;
  for (I i = 0; i < n; i++) {
    I& mark = slot(s[i], 2);
    if (!mark) {
      mark = -1;
      r[d++] = s[i];
    }
  }
  for (I j = 0; j < d; j++) slot(r[j], 2) = 0;
  return exact(z, d);
}

K charRange(K x) {
  I n = x->n;
  K z = newK(-T_CHAR, n);
  if (!z) return nullptr;
  const UC* c = reinterpret_cast<const UC*>(kC(x));
  bool seen[256] = {false};
  I d = 0;
  for (I i = 0; i < n; i++)
    if (!seen[c[i]]) {
      seen[c[i]] = true;
      kC(z)[d++] = static_cast<C>(c[i]);
    }
  return exact(z, d);
}

K numberRange(K x) {
  I n = x->n;
  drawHashConstants();
  NumberTable nt;
  if (!numberTable(x, nt, false)) return nullptr;
  K z = newK(x->t, n);
  if (!z) {
    tableFree(nt.t);
    return nullptr;
  }
  const uI* p = reinterpret_cast<const uI*>(kI(x));
  uI* r = reinterpret_cast<uI*>(kI(z));
  I d = 0;
  for (I i = 0; i < n; i++) {
    I q = numberFind(nt, p[i], 0);
    if (q == NEW_ITEM) r[d++] = p[i];
    if (q == NO_MEMORY) {
      tableFree(nt.t);
      cd(z);
      return nullptr;
    }
  }
  tableFree(nt.t);
  return exact(z, d);
}

K listRange(K x) {
  I n = x->n;
  drawHashConstants();
  ListTable lt;
  if (!listTable(n, lt)) return nullptr;
  K z = newK(T_LIST, n);
  if (!z) {
    tableFree(lt.t);
    return nullptr;
  }
  const K* items = kK(x);
  I d = 0;
  for (I i = 0; i < n; i++) {
    I q = listFind(lt, items[i], 0);
    if (q == NEW_ITEM) kK(z)[d++] = ci(items[i]);
    if (q == NO_MEMORY) {
      z->n = d;
      cd(z);
      tableFree(lt.t);
      return nullptr;
    }
  }
  tableFree(lt.t);
  z->n = d;  // the unused tail holds no items
  if (2 * d >= n) return z;
  K y = newK(T_LIST, d);
  if (!y) {
    cd(z);
    return nullptr;
  }
  std::memcpy(kK(y), kK(z), static_cast<size_t>(d) * sizeof(K));
  z->n = 0;
  cd(z);
  return y;
}

// Per-item group numbers g and per-group counts c, both of count n.
bool groupVectors(I n, K* g, K* c) {
  *g = newK(-T_INT, n);
  *c = newK(-T_INT, n);
  return OOM_CD(0, *g, *c, KEND);
}

K symbolGroup(K x) {
  I n = x->n;
  const S* s = kS(x);
  K g, c;
  if (!groupVectors(n, &g, &c)) return nullptr;
  I* gi = kI(g);
  I* counts = kI(c);
  I groups = 0;
  for (I i = 0; i < n; i++) slot(s[i], 2) = 0;
  for (I i = 0; i < n; i++) {
    I& q = slot(s[i], 2);
    if (!q) q = ++groups;
    gi[i] = q - 1;
    counts[q - 1]++;
  }
  for (I i = 0; i < n; i++) slot(s[i], 2) = 0;
  return groupI(g, c, groups);
}

K charGroup(K x) {
  I n = x->n;
  const UC* b = reinterpret_cast<const UC*>(kC(x));
  K g, c;
  if (!groupVectors(n, &g, &c)) return nullptr;
  I* gi = kI(g);
  I* counts = kI(c);
  I groups = 0;
  I number[256] = {0};
  for (I i = 0; i < n; i++) {
    I& q = number[b[i]];
    if (!q) q = ++groups;
    gi[i] = q - 1;
    counts[q - 1]++;
  }
  return groupI(g, c, groups);
}

// Numbers each item by the first occurrence of its value, through the table find gives.
template <class Table, class Item, class Find>
K groupThrough(I n, Table& table, const Item* items, Find find) {
  K g, c;
  if (!groupVectors(n, &g, &c)) {
    tableFree(table.t);
    return nullptr;
  }
  I* gi = kI(g);
  I* counts = kI(c);
  I groups = 0;
  for (I i = 0; i < n; i++) {
    I q = find(table, items[i], groups);
    if (q == NO_MEMORY) {
      tableFree(table.t);
      cd(g);
      cd(c);
      return nullptr;
    }
    if (q == NEW_ITEM) q = groups++;
    gi[i] = q;
    counts[q]++;
  }
  tableFree(table.t);
  return groupI(g, c, groups);
}

K numberGroup(K x) {
  drawHashConstants();
  NumberTable nt;
  if (!numberTable(x, nt, true)) return nullptr;
  return groupThrough(x->n, nt, reinterpret_cast<const uI*>(kI(x)), numberFind);
}

K listGroup(K x) {
  drawHashConstants();
  ListTable lt;
  if (!listTable(x->n, lt)) return nullptr;
  return groupThrough(x->n, lt, kK(x), listFind);
}

}  // namespace

uint32_t fnv1a(const UC* x, I n) {
  uint32_t h = 2166136261u;
  for (I i = 0; i < n; i++) h = (h ^ x[i]) * 16777619u;
  return h;
}

// Keyed by the drawn constants, then mixed by multiplication so that every input bit reaches
// the low bits the tables index by: shift-and-add rounds alone leave runs of neighbouring
// integers in neighbouring slots, which linear probing turns into long clusters.
uint32_t hc(uint64_t u) {
  u = (u ^ hcc[0]) + hcc[1];
  u ^= u >> 33;
  u *= 0xFF51AFD7ED558CCDull;
  u ^= u >> 33;
  u *= 0xC4CEB9FE1A85EC53ull;
  u ^= u >> 33;
  return static_cast<uint32_t>(u) ^ static_cast<uint32_t>(u >> 32);
}

// A list's hash is the sum of its items', so nested lists are summed in any order.
uint32_t hcode(K x) {
  if (!x) return 0;
  if (x->t != T_LIST) return hashFlat(x);
  std::vector<K>& stack = hashPending;
  size_t base = stack.size();
  uint32_t h = 0;
  K y = x;
  for (;;) {
    const K* items = kK(y);
    for (I i = 0, n = y->n; i < n; i++) {
      K e = items[i];
      if (e->t == T_LIST) stack.push_back(e);
      else h += hashFlat(e);
    }
    if (stack.size() == base) return h;
    y = stack.back();
    stack.pop_back();
  }
}

I KEQ(K a, K b) {
  if (!a || !b) return 0;
  if (a->t != T_LIST || b->t != T_LIST) return equalFlat(a, b, equalPending) ? 1 : 0;
  std::vector<std::pair<K, K>>& queue = equalPending;
  size_t base = queue.size();
  bool same = equalFlat(a, b, queue);
  while (same && queue.size() > base) {
    std::pair<K, K> p = queue.back();
    queue.pop_back();
    same = equalFlat(p.first, p.second, queue);
  }
  queue.resize(base);
  return same ? 1 : 0;
}

K groupI(K x, K y, I n) {
  K z = newK(T_LIST, n);
  if (!z) {
    cd(x);
    cd(y);
    return nullptr;
  }
  I* count = kI(y);
  for (I j = 0; j < n; j++) {
    K v = newK(-T_INT, count[j]);
    if (!v) {
      cd(z);
      cd(x);
      cd(y);
      return nullptr;
    }
    kK(z)[j] = v;
    count[j] = 0;
  }
  const I* g = kI(x);
  for (I i = 0, m = x->n; i < m; i++) {
    I q = g[i];
    kI(kK(z)[q])[count[q]++] = i;
  }
  cd(x);
  cd(y);
  return z;
}

K range(K x) {
  if (!x) return nullptr;
  if (x->t > 0) return kerr("rank");
  switch (x->t) {
    case -T_SYM: return symbolRange(x);
    case -T_CHAR: return charRange(x);
    case T_LIST: return listRange(x);
    default:
      // Integer and float vectors, and others of integer items such as hash indexes.
      return numberRange(x);
  }
}

K group(K x) {
  if (!x) return nullptr;
  if (x->t > 0) return kerr("rank");
  if (x->n == 0) return newK(T_LIST, 0);
  switch (x->t) {
    case -T_SYM: return symbolGroup(x);
    case -T_CHAR: return charGroup(x);
    case T_LIST: return listGroup(x);
    default: return numberGroup(x);
  }
}

K _hash(K x) {
  if (!x) return nullptr;
  if (x->t > 0) return kerr("rank");
  drawHashConstants();
  I n = x->n;
  if (x->t == -T_CHAR) {
    K z = fillMinusOne(256);
    if (!z) return nullptr;
    const UC* c = reinterpret_cast<const UC*>(kC(x));
    for (I i = n; i-- > 0;) kI(z)[c[i]] = i;
    z->t = T_HASH;
    return z;
  }
  I size = tableSize(n);
  K z = fillMinusOne(size);
  if (!z) return nullptr;
  I* h = kI(z);
  uI mask = static_cast<uI>(size - 1);
  // Each index goes in at the end of its probe unless an equal item is met first, so the
  // first occurrence of every value is the one found.
  auto insert = [&](uI s, auto equal, I i) {
    for (s &= mask; h[s] >= 0; s = (s + 1) & mask)
      if (equal(h[s])) return;
    h[s] = i;
  };
  if (x->t == -T_SYM) {
    const S* s = kS(x);
    for (I i = 0; i < n; i++)
      insert(
          symbolHash(s[i]), [&](I j) { return s[j] == s[i]; }, i);
  } else if (x->t == T_LIST) {
    // The items' hashes, kept so that most occupied slots are passed without a comparison.
    K hashes = newK(-T_INT, (n + 1) / 2);
    if (!hashes) {
      cd(z);
      return nullptr;
    }
    const K* items = kK(x);
    uint32_t* hs = reinterpret_cast<uint32_t*>(kI(hashes));
    for (I i = 0; i < n; i++) {
      hs[i] = hcode(items[i]);
      insert(
          hs[i], [&](I j) { return hs[j] == hs[i] && KEQ(items[j], items[i]) != 0; }, i);
    }
    cd(hashes);
  } else {
    // The slots and the items they name are visited in random order: asking for them some
    // items ahead hides the wait.
    const uI* p = reinterpret_cast<const uI*>(kI(x));
    for (I i = 0; i < n; i++) {
      if (i + 2 * PROBE_AHEAD < n) __builtin_prefetch(h + (hc(p[i + 2 * PROBE_AHEAD]) & mask), 1);
      if (i + PROBE_AHEAD < n) {
        I j = h[hc(p[i + PROBE_AHEAD]) & mask];
        if (j >= 0) __builtin_prefetch(p + j);
      }
      insert(
          hc(p[i]), [&](I j) { return p[j] == p[i]; }, i);
    }
  }
  z->t = T_HASH;
  return z;
}

// The position that a probe of a hash index from slot s finds for a list of n items: the
// first slot naming an item that `equal` accepts, or n at an empty slot. The index may not be
// the one built from the list, so every slot read is checked against the list's count and a
// probe gives up after visiting every slot.
template <class Equal>
static I probeIndex(const I* slots, uint64_t mask, I n, uint64_t s, Equal equal) {
  s &= mask;
  for (uint64_t step = 0; step <= mask; step++, s = (s + 1) & mask) {
    I j = slots[s];
    if (j < 0) return n;
    if (j < n && equal(j)) return j;
  }
  return n;
}

K hash_find(K a, K b) {
  if (!a || !b) return nullptr;
  if (a->t != T_LIST || a->n != 2) return kerr("domain");
  K x = kK(a)[0], h = kK(a)[1];
  if (x->t > 0 || h->t != T_HASH) return kerr("domain");
  I n = x->n, size = h->n;
  const I* slots = kI(h);
  if (x->t == -T_CHAR) {
    if (b->t != T_CHAR || size != 256) return Ki(n);
    I j = slots[static_cast<UC>(Ck(b))];
    return Ki(j >= 0 && j < n ? j : n);
  }
  if (x->t != T_LIST && b->t != -x->t) return Ki(n);
  if (size == 0 || (size & (size - 1))) return Ki(n);
  if (x->t != -T_SYM) drawHashConstants();
  uI mask = static_cast<uI>(size - 1);
  auto probe = [&](uI s, auto equal) { return probeIndex(slots, mask, n, s, equal); };
  I r;
  if (x->t == -T_SYM) {
    S s = Sk(b);
    r = probe(symbolHash(s), [&](I j) { return kS(x)[j] == s; });
  } else if (x->t == T_LIST) {
    r = probe(hcode(b), [&](I j) { return KEQ(kK(x)[j], b) != 0; });
  } else {
    uI bits = static_cast<uI>(Ik(b));
    r = probe(hc(bits), [&](I j) { return static_cast<uI>(kI(x)[j]) == bits; });
  }
  return Ki(r);
}

// hash_find for every item of the vector b at once, as an integer vector; null without an
// error to decline (a general list on either side, or no valid pair), so that the caller
// looks the items up one by one. The probes only read, so long query lists are split between
// threads.
K hash_find_each(K a, K b) {
  if (!a || !b || a->t != T_LIST || a->n != 2 || b->t >= 0) return nullptr;
  K x = kK(a)[0], h = kK(a)[1];
  if (x->t < -T_SYM || x->t >= 0 || h->t != T_HASH) return nullptr;
  I n = x->n, size = h->n, m = b->n;
  K z = newKraw(-T_INT, m);
  if (!z) return nullptr;
  I* out = kI(z);
  const I* slots = kI(h);
  if (b->t != x->t || (x->t != -T_CHAR && (size == 0 || (size & (size - 1))))) {
    std::fill_n(out, m, n);
    return z;
  }
  if (x->t == -T_CHAR) {
    const UC* q = reinterpret_cast<const UC*>(kC(b));
    bool full = size == 256;
    parallelFor(m, [=](I begin, I end) {
      for (I j = begin; j < end; j++) {
        I i = full ? slots[q[j]] : -1;
        out[j] = i >= 0 && i < n ? i : n;
      }
    });
    return z;
  }
  if (x->t != -T_SYM) drawHashConstants();
  uI mask = static_cast<uI>(size - 1);
  auto probe = [=](uI s, auto equal) { return probeIndex(slots, mask, n, s, equal); };
  if (x->t == -T_SYM) {
    const S* items = kS(x);
    const S* q = kS(b);
    parallelFor(m, [=](I begin, I end) {
      for (I j = begin; j < end; j++)
        out[j] = probe(symbolHash(q[j]), [&](I i) { return items[i] == q[j]; });
    });
  } else {
    const uI* items = reinterpret_cast<const uI*>(kI(x));
    const uI* q = reinterpret_cast<const uI*>(kI(b));
    // Each probe reads a slot and then the item it names, both in random places: the slot is
    // asked for some queries ahead and its item a few queries later, when the slot has come.
    parallelFor(m, [=](I begin, I end) {
      for (I j = begin; j < end; j++) {
        if (j + 2 * PROBE_AHEAD < end)
          __builtin_prefetch(slots + (hc(q[j + 2 * PROBE_AHEAD]) & mask));
        if (j + PROBE_AHEAD < end) {
          I i = slots[hc(q[j + PROBE_AHEAD]) & mask];
          if (i >= 0 && i < n) __builtin_prefetch(items + i);
        }
        out[j] = probe(hc(q[j]), [&](I i) { return items[i] == q[j]; });
      }
    });
  }
  return z;
}

}  // namespace w
