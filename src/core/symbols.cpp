// The symbol table: interning into an AVL tree under a head node (Knuth's balanced insertion),
// and the walks over the two scratch counters that sit in front of every interned text.
#include "core/symbols.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/process.h"

namespace w {

// The symbol table, grown under the execution lock.
PROCESS N SYMBOLS = nullptr;
PROCESS I ns = 0;

// The AVL height is below 1.45 log2(nodes), so 128 directions cover any table that fits in memory.
static constexpr int MAX_PATH = 128;

void symbolsInit() {
  // Interned pointers must stay canonical for the whole process, so a second call keeps the table.
  if (SYMBOLS) return;
  SYMBOLS = static_cast<N>(newN());
  if (!SYMBOLS) {
    std::fputs("out of memory\n", stderr);
    std::exit(1);
  }
}

// Byte-wise order of the first len characters of s (which hold no NUL) against the text k.
static inline int compare(cS s, size_t len, cS k) {
  int c = std::strncmp(s, k, len);
  if (c) return c;
  return k[len] ? -1 : 0;
}

// A node whose text is a fresh copy: two zeroed scratch words, the characters, a NUL.
// The node comes first so that a failure leaves no string behind.
static N newNode(cS s, size_t len) {
  N q = static_cast<N>(newN());
  if (!q) return nullptr;
  char* m = static_cast<char*>(alloc(len + 17));
  std::memset(m, 0, 16);
  std::memcpy(m + 16, s, len);
  m[16 + len] = 0;
  q->k = m + 16;
  ns++;
  return q;
}

// Links the node q, whose text the tree does not hold yet, into the tree under head.
static void link(N head, N q) {
  cS s = static_cast<cS>(q->k);
  size_t len = std::strlen(s);
  q->b = 0;
  q->c[0] = q->c[1] = nullptr;
  N p = head->c[1];
  if (!p) {
    head->c[1] = q;
    return;
  }
  // Search, remembering the deepest node with a nonzero balance (the rebalancing point) and
  // its parent, and the directions taken below it.
  N t = head, top = p;
  unsigned char dir[MAX_PATH];
  int depth = 0;
  for (;;) {
    int c = compare(s, len, static_cast<cS>(p->k));
    if (c == 0) return;
    int d = c > 0;
    dir[depth++] = static_cast<unsigned char>(d);
    N next = p->c[d];
    if (!next) {
      p->c[d] = q;
      break;
    }
    if (next->b) {
      t = p;
      top = next;
      depth = 0;
    }
    p = next;
  }
  // The nodes strictly between the rebalancing point and the new node lean the way taken.
  int a = dir[0] ? 1 : -1;
  N r = top->c[dir[0]];
  p = r;
  for (int i = 1; p != q; i++) {
    p->b = dir[i] ? 1 : -1;
    p = p->c[dir[i]];
  }
  if (top->b == 0) {
    top->b = a;
    return;
  }
  if (top->b == -a) {
    top->b = 0;
    return;
  }
  int in = a > 0, out = !in;  // child index toward a, and away from it
  N root;
  if (r->b == a) {  // single rotation
    top->c[in] = r->c[out];
    r->c[out] = top;
    top->b = r->b = 0;
    root = r;
  } else {  // double rotation: r leans away from a, so it has that child
    N m = r->c[out];
    r->c[out] = m->c[in];  // NOLINT(clang-analyzer-core.NullDereference): see above
    m->c[in] = r;
    top->c[in] = m->c[out];
    m->c[out] = top;
    top->b = m->b == a ? -a : 0;
    r->b = m->b == -a ? a : 0;
    m->b = 0;
    root = m;
  }
  t->c[top == t->c[1]] = root;
}

// A hash index over the tree answers lookups without walking it; the tree stays the ordered
// record that the scratch walks need. A new text goes into the index at once and into the tree
// only when an ordered walk next needs it, in the order the texts came, so the tree has the
// same shape as if each had been linked at once. The index and the texts still to be linked
// live in the spare words of the head node's 64-byte block, so they belong to exactly one
// table; a zeroed head builds the index on first use.
struct IndexEntry {
  uint64_t hash;
  S text;  // null marks a free place
};
struct Head {
  Node node;
  IndexEntry* lookup;
  uint64_t capacity;  // a power of two, kept at most half filled
  uint64_t filled;
  N pending;  // newest first, chained through c[1]
};
static_assert(sizeof(Head) <= 64, "the head must fit its node block");

static inline Head* headOf(N x) { return reinterpret_cast<Head*>(x); }

static inline uint64_t hashOf(cS s, size_t len) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < len; i++) h = (h ^ static_cast<UC>(s[i])) * 1099511628211ull;
  return h ^ (h >> 29);
}

static void indexPlace(Head* h, uint64_t hash, S text) {
  uint64_t mask = h->capacity - 1, i = hash & mask;
  while (h->lookup[i].text) i = (i + 1) & mask;
  h->lookup[i] = {hash, text};
  h->filled++;
}

static void indexTree(Head* h, N x) {
  for (; x; x = x->c[1]) {
    if (x->k) {
      S text = static_cast<S>(x->k);
      indexPlace(h, hashOf(text, std::strlen(text)), text);
    }
    indexTree(h, x->c[0]);
  }
}

// Rebuilds the index from the tree with room for at least `wanted` texts.
static void reindex(Head* h, uint64_t wanted) {
  std::free(h->lookup);
  h->capacity = 256;  // a page: the index grows by doubling as a session names more
  while (h->capacity < 2 * wanted) h->capacity *= 2;
  h->lookup = static_cast<IndexEntry*>(alloc(h->capacity * sizeof(IndexEntry)));
  h->filled = 0;
  indexTree(h, &h->node);
}

// Doubles the index, moving the old places over with their hashes rather than walking the tree.
static void grow(Head* h) {
  IndexEntry* old = h->lookup;
  uint64_t oldCapacity = h->capacity;
  h->capacity = 2 * oldCapacity;
  h->lookup = static_cast<IndexEntry*>(alloc(h->capacity * sizeof(IndexEntry)));
  h->filled = 0;
  for (uint64_t i = 0; i < oldCapacity; i++)
    if (old[i].text) indexPlace(h, old[i].hash, old[i].text);
  std::free(old);
}

// Links the pending texts of the table under head, oldest first.
static void flush(N head) {
  Head* h = headOf(head);
  N list = h->pending, oldest = nullptr;
  h->pending = nullptr;
  while (list) {  // reversed in place: the chain is the only record of the order
    N next = list->c[1];
    list->c[1] = oldest;
    oldest = list;
    list = next;
  }
  while (oldest) {
    N next = oldest->c[1];
    link(head, oldest);
    oldest = next;
  }
}

void symbolsFlush() { flush(SYMBOLS); }

static S intern(cS s, size_t len) {
  Head* h = headOf(SYMBOLS);
  if (!h->lookup) reindex(h, 0);
  uint64_t hash = hashOf(s, len), mask = h->capacity - 1;
  for (uint64_t i = hash & mask; h->lookup[i].text; i = (i + 1) & mask)
    if (h->lookup[i].hash == hash && compare(s, len, h->lookup[i].text) == 0)
      return h->lookup[i].text;
  N q = newNode(s, len);
  if (!q) return nullptr;
  S text = static_cast<S>(q->k);
  q->c[1] = h->pending;
  h->pending = q;
  if (2 * (h->filled + 1) > h->capacity) grow(h);
  indexPlace(h, hash, text);
  return text;
}

void symbolsFree(N x) {
  if (!x) return;
  if (!x->k) {
    flush(x);
    std::free(headOf(x)->lookup);
  } else std::free(static_cast<char*>(x->k) - 16);
  symbolsFree(x->c[0]);
  symbolsFree(x->c[1]);
  freeN(x);
}

S sp(cS k) {
  if (!k) return nullptr;
  return intern(k, std::strlen(k));
}

S spn(cS s, I n) {
  if (!s) return nullptr;
  return intern(s, static_cast<size_t>(strlenn(s, n)));
}

S strdupn(cS s, I k) {
  size_t length = k > 0 ? static_cast<size_t>(k) : 0;
  S d = static_cast<S>(alloc(length + 1));
  if (length) std::memcpy(d, s, length);
  d[length] = 0;
  return d;
}

I strlenn(cS s, I k) {
  if (k <= 0) return 0;
  return static_cast<I>(strnlen(s, static_cast<size_t>(k)));
}

I SC(cS a, cS b) {
  if (a == b) return 0;
  if (!a || !b) return a ? 1 : -1;
  int c = std::strcmp(a, b);
  return (c > 0) - (c < 0);
}

void ssI(N x, int y, I z) {
  if (x == SYMBOLS) flush(x);
  for (; x; x = x->c[1]) {
    if (x->k) slot(static_cast<S>(x->k), y) = z;
    ssI(x->c[0], y, z);
  }
}

void setS(int y, I z) { ssI(SYMBOLS, y, z); }

// Counts become starting positions: each nonzero slot takes the running total, which then
// grows by the old count. The head node carries no text and is skipped.
static inline I place(N x, int y, I z) {
  if (!x->k) return z;
  I& c = slot(static_cast<S>(x->k), y);
  if (!c) return z;
  I count = c;
  c = z;
  return z + count;
}

I wleft(N x, int y, I z) {
  if (x == SYMBOLS) flush(x);
  for (; x; x = x->c[1]) {
    z = wleft(x->c[0], y, z);
    z = place(x, y, z);
  }
  return z;
}

I wright(N x, int y, I z) {
  if (x == SYMBOLS) flush(x);
  for (; x; x = x->c[0]) {
    z = wright(x->c[1], y, z);
    z = place(x, y, z);
  }
  return z;
}

}  // namespace w
