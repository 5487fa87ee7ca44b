// The index of a dictionary maps each key's interned pointer to its entry's position. It is
// built at the first lookup in a dictionary large enough to need one and then follows the
// entry list lazily: entries appended since are added at the next lookup, and a list that
// shrank or whose last entry changed is indexed again. A position found is always checked
// against the entry there, so a stale index can cost a search but never give a wrong entry.
// Indexes live on the runtime heap in a table keyed by the dictionary's address; releasing a
// dictionary gives its index back without needing memory.
#include "core/dictindex.h"

#include <cstdlib>

#include "core/process.h"

namespace w {

namespace {

constexpr I INDEX_FROM = 12;  // smaller dictionaries are searched directly

// A key and its entry's position + 1; 0 marks an empty place. The key is kept here so that a
// search touches the entries only at a match.
struct Place {
  S key;
  I pos;
};

struct Index {
  K dict;
  K last;     // the entry at covered - 1 when the index last caught up
  I covered;  // entries 0 .. covered - 1 are in the table
  int bits;   // the table has 2^bits places
  I used;
  Place* table;
};

inline uint64_t mix(const void* p) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
}

inline S keyAt(K d, I pos) {
  K e = kK(d)[pos];
  if (!e || e->t != T_LIST || e->n < 1 || !kK(e)[0] || kK(e)[0]->t != T_SYM) return nullptr;
  return Sk(kK(e)[0]);
}

I scan(K d, S s) {
  K* entries = kK(d);
  for (I i = 0, n = d->n; i < n; i++) {
    K e = entries[i];
    if (e && e->n > 0 && kK(e)[0] && Sk(kK(e)[0]) == s) return i;
  }
  return -1;
}

// The owners table: open addressing on the dictionary's address.
// Changed by whichever thread holds the execution lock.
PROCESS Index** owners = nullptr;
PROCESS I ownerSize = 0, ownerFilled = 0, ownerLive = 0;  // filled counts removed places too
Index* const REMOVED = reinterpret_cast<Index*>(uintptr_t(1));

I ownerPlace(K d) {
  if (!ownerSize) return -1;
  I mask = ownerSize - 1;
  for (I h = static_cast<I>(mix(d) >> 20) & mask;; h = (h + 1) & mask) {
    Index* x = owners[h];
    if (!x) return -1;
    if (x != REMOVED && x->dict == d) return h;
  }
}

bool addOwner(Index* x) {
  if ((ownerFilled + 1) * 2 > ownerSize) {
    I size = 16;
    while (size < (ownerLive + 1) * 4) size *= 2;
    Index** table = static_cast<Index**>(std::calloc(static_cast<size_t>(size), sizeof(Index*)));
    if (!table) return false;
    for (I i = 0; i < ownerSize; i++) {
      Index* y = owners[i];
      if (!y || y == REMOVED) continue;
      I h = static_cast<I>(mix(y->dict) >> 20) & (size - 1);
      while (table[h]) h = (h + 1) & (size - 1);
      table[h] = y;
    }
    std::free(owners);
    owners = table;
    ownerSize = size;
    ownerFilled = ownerLive;
  }
  I mask = ownerSize - 1;
  I h = static_cast<I>(mix(x->dict) >> 20) & mask;
  while (owners[h] && owners[h] != REMOVED) h = (h + 1) & mask;
  if (!owners[h]) ownerFilled++;
  owners[h] = x;
  ownerLive++;
  return true;
}

Index* takeOwner(K d) {
  I h = ownerPlace(d);
  if (h < 0) return nullptr;
  Index* x = owners[h];
  owners[h] = REMOVED;
  ownerLive--;
  return x;
}

void dropIndex(Index* x) {
  std::free(x->table);
  std::free(x);
}

inline I placeOf(const Index* x, S s) { return static_cast<I>(mix(s) >> (64 - x->bits)); }

// Enters position pos (key s) unless an earlier entry has the same key: the first one wins, as
// in a search from the front.
void enter(Index* x, K d, S s, I pos) {
  I mask = (I(1) << x->bits) - 1;
  for (I h = placeOf(x, s);; h = (h + 1) & mask) {
    Place& p = x->table[h];
    if (!p.pos) {
      p = {s, pos + 1};
      x->used++;
      return;
    }
    if (p.key == s && keyAt(d, p.pos - 1) == s) return;
  }
}

// A table for at least `count` keys, at most half full; the old contents are dropped.
bool resize(Index* x, I count) {
  int bits = 4;
  while ((I(1) << bits) < 2 * count) bits++;
  Place* table = static_cast<Place*>(std::calloc(static_cast<size_t>(1) << bits, sizeof(Place)));
  if (!table) return false;
  std::free(x->table);
  x->table = table;
  x->bits = bits;
  x->used = 0;
  x->covered = 0;
  x->last = nullptr;
  return true;
}

// Brings the index in step with the entry list; false when it cannot (no memory, or an entry
// still being built), and the caller searches directly.
bool catchUp(Index* x, K d) {
  I n = d->n;
  if (x->covered > n || (x->covered > 0 && kK(d)[x->covered - 1] != x->last)) {
    if (!resize(x, n)) return false;
  }
  while (x->covered < n) {
    if (2 * (x->used + 1) > (I(1) << x->bits)) {
      // Grown by re-entering what is covered so far.
      I covered = x->covered;
      if (!resize(x, 2 * n)) return false;
      for (I i = 0; i < covered; i++) enter(x, d, keyAt(d, i), i);
      x->covered = covered;
      x->last = covered ? kK(d)[covered - 1] : nullptr;
    }
    S s = keyAt(d, x->covered);
    if (!s) return false;
    enter(x, d, s, x->covered);
    x->last = kK(d)[x->covered];
    x->covered++;
  }
  return true;
}

Index* indexOf(K d) {
  if (d->_c & INDEXED_DICTIONARY) {
    I h = ownerPlace(d);
    if (h >= 0) return owners[h];
    d->_c &= ~INDEXED_DICTIONARY;
  }
  Index* x = static_cast<Index*>(std::calloc(1, sizeof(Index)));
  if (!x) return nullptr;
  x->dict = d;
  if (!resize(x, d->n) || !addOwner(x)) {
    dropIndex(x);
    return nullptr;
  }
  d->_c |= INDEXED_DICTIONARY;
  return x;
}

}  // namespace

I dictFind(K d, S s) {
  if (d->n < INDEX_FROM) return scan(d, s);
  Index* x = indexOf(d);
  if (!x || !catchUp(x, d)) return scan(d, s);
  I mask = (I(1) << x->bits) - 1;
  for (I h = placeOf(x, s);; h = (h + 1) & mask) {
    const Place& p = x->table[h];
    if (!p.pos) return -1;
    if (p.key == s && keyAt(d, p.pos - 1) == s) return p.pos - 1;
  }
}

void dictionaryFreed(K d) {
  Index* x = takeOwner(d);
  if (x) dropIndex(x);
  d->_c &= ~INDEXED_DICTIONARY;
}

void dictionaryMoved(K from, K to) {
  Index* x = takeOwner(from);
  if (!x) {
    to->_c &= ~INDEXED_DICTIONARY;
    return;
  }
  x->dict = to;
  if (!addOwner(x)) {
    dropIndex(x);
    to->_c &= ~INDEXED_DICTIONARY;
  }
}

}  // namespace w
