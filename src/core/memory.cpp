// Size-classed block pools, individually mapped large objects, release of dead objects and
// the memory statistics. Every object block passes through takeBlock/putBlock, the one funnel
// that the checked builds can make fail or turn into separate heap blocks.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/functions.h"
#include "core/interrupt.h"
#include "core/k.h"
#include "core/process.h"
#include "core/workers.h"

namespace w {

// Page size, set once at start-up; the tree's generation and the memory statistics, changed
// by whichever thread holds the execution lock (as is everything below).
PROCESS I PG = 4096;
PROCESS I treeGeneration = 0;
PROCESS F mUsed = 0, mMax = 0, mAlloc = 0, mMap = 0;

// The pools, their chunks and the large-block cache are [[maybe_unused]]: a build where every
// object is its own heap block does without them.
PROCESS [[maybe_unused]] static V KP[KP_MAX + 1];  // free-list heads by size class
PROCESS static I failCountdown = 0;                // checked builds: the n-th block request fails

// Pools are refilled by whole chunks so that small classes need few system calls. A fresh
// chunk is handed out from its front, block by block, rather than threaded onto the free list
// at once: only the pages actually used are ever touched (a fault each), which is most of what
// a short run costs.
static constexpr I CHUNK = 1 << 16;
PROCESS [[maybe_unused]] static char* carveNext[KP_MAX + 1];
PROCESS [[maybe_unused]] static char* carveEnd[KP_MAX + 1];

void memoryInit() {
  long p = sysconf(_SC_PAGESIZE);
  if (p > 0) PG = p;
  holdReserve();
}

void failAllocationAfter(I n) { failCountdown = n; }

static bool injectedFailure() {
  if (failCountdown > 0 && --failCountdown == 0) return true;
  return false;
}

static void noteUsed(F bytes) {
  mUsed += bytes;
  if (mUsed > mMax) mMax = mUsed;
}

// Anonymous memory. Mappings of 2 MiB or more start on a 2 MiB boundary and are asked for huge
// pages before anything touches them, so every page of them can be a huge one; the first
// `populate` bytes are faulted in ahead (by a few threads at once when there are many), which
// costs far less than a fault per page later.
static constexpr size_t HUGE_PAGE = size_t(1) << 21;

// Faulting in pages from several threads scales up to about eight: the kernel's page
// allocator is shared.
static void populatePages(char* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (!bytes) return;
  size_t page = static_cast<size_t>(PG);
  bytes = (bytes + page - 1) / page * page;
  struct Range {
    char* start;
    size_t bytes;
    size_t page;
  } range{p, bytes, page};
  Split split;
  split.minimum = static_cast<I>((size_t(8) << 20) / page);
  split.grain = static_cast<I>(HUGE_PAGE / page);
  split.parts = 8;
  split.align = split.grain;
  runParts(
      static_cast<I>(bytes / page), split,
      [](void* c, I, I begin, I end) {
        Range& r = *static_cast<Range*>(c);
        size_t from = static_cast<size_t>(begin) * r.page;
        size_t to = std::min(static_cast<size_t>(end) * r.page, r.bytes);
        madvise(r.start + from, to - from, MADV_POPULATE_WRITE);
      },
      &range);
#else
  (void)p;
  (void)bytes;
#endif
}

static V mapAnonymous(size_t length, size_t populate) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (length < HUGE_PAGE) {
    V p = mmap(nullptr, length, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    populatePages(static_cast<char*>(p), std::min(populate, length));
    return p;
  }
  size_t span = length + HUGE_PAGE;
  V m = mmap(nullptr, span, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(m);
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) &
                                          ~(HUGE_PAGE - 1));
  if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
  size_t tail = static_cast<size_t>(start + span - (aligned + length));
  if (tail) munmap(aligned + length, tail);
  madvise(aligned, length, MADV_HUGEPAGE);
  populatePages(aligned, std::min(populate, length));
  return aligned;
}

// Chunks of the classes below 16 start on a boundary of their size, so that the chunk of a free
// block is its address rounded down. They are cut from aligned reservations of several chunks,
// which keeps the trimming to one reservation in many.
static constexpr I ARENA_CHUNKS = 16;
PROCESS static char* arenaNext = nullptr;
PROCESS static char* arenaEnd = nullptr;

static I smallChunk() { return CHUNK > PG ? CHUNK : PG; }

// A reservation of count aligned chunks, or null.
static char* reserveChunks(I chunk, I count) {
  size_t length = static_cast<size_t>(chunk * count), span = length + static_cast<size_t>(chunk);
  V m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(m);
  uintptr_t mask = static_cast<uintptr_t>(chunk) - 1;
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + mask) & ~mask);
  if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
  size_t tail = static_cast<size_t>(start + span - (aligned + length));
  if (tail) munmap(aligned + length, tail);
  return aligned;
}

// In bulk, reservations are runs this long, mapped and faulted in ahead like a large block:
// one fault per huge page instead of one per page, which is most of the cost of a fresh block.
static constexpr size_t BULK_RUN = size_t(32) << 20;
PROCESS static bool bulk = false;

void bulkSmallBlocks(bool on) { bulk = on; }

static V takeSmallChunk() {
  I chunk = smallChunk();
  if (arenaNext == arenaEnd && bulk && BULK_RUN % static_cast<size_t>(chunk) == 0) {
    if (V run = mapAnonymous(BULK_RUN, BULK_RUN)) {
      arenaNext = static_cast<char*>(run);
      arenaEnd = arenaNext + BULK_RUN;
    }
  }
  if (arenaNext == arenaEnd) {
    // When a reservation of many chunks is refused, one chunk may still be had.
    I count = ARENA_CHUNKS;
    char* a = reserveChunks(chunk, count);
    if (!a) a = reserveChunks(chunk, count = 1);
    if (!a) return nullptr;
    arenaNext = a;
    arenaEnd = a + chunk * count;
  }
  V c = arenaNext;
  arenaNext += chunk;
  return c;
}

// Freed large blocks are kept for reuse, a few of them and a bounded total: mapping and
// faulting in a fresh one costs more than clearing a used one. Each remembers how much of it
// has been faulted in already.
struct CachedBlock {
  V block;
  int r;
  size_t populated;
};
static constexpr int LARGE_CACHE_SLOTS = 8;
PROCESS static CachedBlock largeCache[LARGE_CACHE_SLOTS];
PROCESS static I largeCached = 0;
static constexpr I LARGE_CACHE_LIMIT = I(1) << 31;
// Whether the last large block came from a fresh mapping.
PROCESS [[maybe_unused]] static bool lastLargeFresh = true;

[[maybe_unused]] static V takeCachedBlock(int r, size_t used) {
  for (CachedBlock& c : largeCache) {
    if (!c.block || c.r != r) continue;
    V b = c.block;
    if (used > c.populated) populatePages(static_cast<char*>(b) + c.populated, used - c.populated);
    c.block = nullptr;
    largeCached -= I(1) << r;
    return b;
  }
  return nullptr;
}

// False when the cache has no room: the caller unmaps the block.
[[maybe_unused]] static bool cacheBlock(V v, int r, size_t populated) {
  I size = I(1) << r;
  if (largeCached + size > LARGE_CACHE_LIMIT) return false;
  for (CachedBlock& c : largeCache) {
    if (c.block) continue;
    c = {v, r, populated};
    largeCached += size;
    return true;
  }
  return false;
}

// A fresh chunk for class r: an aligned one for the small classes, else a mapping of the one
// block (faulted in ahead, since a block that size is filled at once).
[[maybe_unused]] static V mapChunk(int r, I chunk) {
  if (chunk == smallChunk() && (I(1) << r) < chunk) return takeSmallChunk();
  return mapAnonymous(static_cast<size_t>(chunk), static_cast<size_t>(chunk));
}

// The free blocks of the classes cut from chunks wait on a stack of their addresses; the list
// of the class holds only what the stack had no room for. Taking a block reads the stack, not
// the block, so many blocks can be taken at once by a thread that never touches them, and the
// threads that build objects in them are the only ones to bring their memory in.
struct FreeStack {
  V* blocks = nullptr;
  I count = 0;
  I room = 0;
  bool refused = false;  // the heap refused to grow it: not asked again until it is emptied
};
PROCESS static FreeStack freeStacks[SMALL_CLASS_MAX + 1];

// Room for more addresses; false when the heap has none.
static bool stackRoom(FreeStack& s, I more) {
  if (s.count + more <= s.room) return true;
  if (s.refused) return false;
  I room = std::max<I>({2 * s.room, s.count + more, 1024});
  V p = std::realloc(s.blocks, static_cast<size_t>(room) * sizeof(V));
  if (!p) {
    s.refused = true;
    return false;
  }
  s.blocks = static_cast<V*>(p);
  s.room = room;
  return true;
}

enum class GiveBack { Yes, No };

// Takes a fresh chunk for class r to carve; false with "wsfull" when none can be had, having
// given free memory back first and tried again unless told not to.
[[maybe_unused]] static bool refillCarve(int r, GiveBack giveBack = GiveBack::Yes) {
  I size = I(1) << r;
  I chunk = size > smallChunk() ? size : smallChunk();
  V m = mapChunk(r, chunk);
  if (!m && giveBack == GiveBack::Yes && returnFreeMemory()) m = mapChunk(r, chunk);
  if (!m) {
    kerr("wsfull");
    return false;
  }
  mAlloc += static_cast<F>(chunk);
  carveNext[r] = static_cast<char*>(m);
  carveEnd[r] = carveNext[r] + chunk;
  return true;
}

// A block of class r, contents unspecified (callers clear what they use). For a large block,
// used is how much of it the object fills at once, which is faulted in ahead.
static V takeBlock(int r, I used = 0) {
  if (injectedFailure()) {
    kerr("wsfull");
    return nullptr;
  }
  I size = I(1) << r;
#ifdef W_OBJECT_HEAP
  V b = std::malloc(static_cast<size_t>(size));
  if (!b) {
    kerr("wsfull");
    return nullptr;
  }
  if (r > KP_MAX) mAlloc += static_cast<F>(size);
#else
  V b;
  if (r > KP_MAX) {
    // Mapped alone, reserving the whole power of two: growth within it needs no copy and
    // untouched pages cost nothing.
    b = takeCachedBlock(r, static_cast<size_t>(used));
    if (b) {
      lastLargeFresh = false;
    } else {
      b = mapAnonymous(static_cast<size_t>(size), static_cast<size_t>(used));
      if (!b && returnFreeMemory())
        b = mapAnonymous(static_cast<size_t>(size), static_cast<size_t>(used));
      if (!b) {
        kerr("wsfull");
        return nullptr;
      }
      mAlloc += static_cast<F>(size);
      lastLargeFresh = true;
    }
  } else {
    if (r <= SMALL_CLASS_MAX && freeStacks[r].count) {
      b = freeStacks[r].blocks[--freeStacks[r].count];
    } else if (KP[r]) {
      b = KP[r];
      KP[r] = *static_cast<V*>(b);
      *static_cast<V*>(b) = nullptr;
    } else {
      if (carveNext[r] == carveEnd[r] && !refillCarve(r)) return nullptr;
      b = carveNext[r];
      carveNext[r] += size;
    }
  }
#endif
  noteUsed(static_cast<F>(size));
  return b;
}

static void putBlock(V v, int r) {
  I size = I(1) << r;
  mUsed -= static_cast<F>(size);
#ifdef W_OBJECT_HEAP
  if (r > KP_MAX) mAlloc -= static_cast<F>(size);
  std::free(v);
#else
  if (r > KP_MAX) {
    // A large block always holds an object, whose extent has been faulted in.
    K x = static_cast<K>(v);
    size_t reached = static_cast<size_t>(std::min(sz(x->t, x->n), size));
    if (cacheBlock(v, r, reached)) return;
    if (munmap(v, static_cast<size_t>(size)) != 0) {
      kerr("munmap");
      return;
    }
    mAlloc -= static_cast<F>(size);
    return;
  }
  if (r <= SMALL_CLASS_MAX) {
    FreeStack& s = freeStacks[r];
    if (s.count < s.room || stackRoom(s, 1)) {
      s.blocks[s.count++] = v;
      return;
    }
  }
  *static_cast<V*>(v) = KP[r];
  KP[r] = v;
#endif
}

// The stacks emptied onto the lists (or, with every object its own heap block, back to the
// heap) and their arrays freed: what is given back can then be seen whole.
static void drainFreeStacks() {
  for (int r = 6; r <= SMALL_CLASS_MAX; r++) {
    FreeStack& s = freeStacks[r];
    for (I i = 0; i < s.count; i++) {
#ifdef W_OBJECT_HEAP
      std::free(s.blocks[i]);
#else
      *static_cast<V*>(s.blocks[i]) = KP[r];
      KP[r] = s.blocks[i];
#endif
    }
    std::free(s.blocks);
    s = FreeStack{};
  }
}

static bool holdBlocks(const I* counts, GiveBack giveBack) {
  for (int r = 6; r <= SMALL_CLASS_MAX; r++) {
    FreeStack& s = freeStacks[r];
    if (s.count >= counts[r]) continue;
    if (!stackRoom(s, counts[r] - s.count)) {
      kerr("wsfull");
      return false;
    }
#ifdef W_OBJECT_HEAP
    (void)giveBack;
    while (s.count < counts[r]) {
      V b = std::malloc(static_cast<size_t>(1) << r);
      if (!b) {
        kerr("wsfull");
        return false;
      }
      s.blocks[s.count++] = b;
    }
#else
    for (; s.count < counts[r] && KP[r]; s.count++) {
      s.blocks[s.count] = KP[r];
      KP[r] = *static_cast<V*>(KP[r]);
    }
    // Fresh blocks are stacked from the top down, so that they are taken in the order cut.
    I size = I(1) << r, top = counts[r];
    while (s.count < top) {
      if (carveNext[r] == carveEnd[r] && !refillCarve(r, GiveBack::No)) {
        // The blocks cut already join the others; then free memory goes back and all begins
        // again.
        std::copy(s.blocks + top, s.blocks + counts[r], s.blocks + s.count);
        s.count += counts[r] - top;
        if (giveBack == GiveBack::No || !returnFreeMemory()) return false;
        return holdBlocks(counts, GiveBack::No);
      }
      for (; s.count < top && carveNext[r] < carveEnd[r]; carveNext[r] += size)
        s.blocks[--top] = carveNext[r];
    }
    s.count = counts[r];
#endif
  }
  return true;
}

bool holdFreeBlocks(const I* counts) {
  if (injectedFailure()) {
    kerr("wsfull");
    return false;
  }
  return holdBlocks(counts, GiveBack::Yes);
}

V* takeFreeBlocks(int r, I count) {
  FreeStack& s = freeStacks[r];
  s.count -= count;
  noteUsed(static_cast<F>(count << r));
  return s.blocks + s.count;
}

void repool(V v, int r) { putBlock(v, r); }

// ---- giving free memory back --------------------------------------------------------------
// Freed blocks wait on the list of their class, so memory freed in one class cannot serve
// another. When the system refuses a mapping (or an error says memory ran out) every chunk that
// is wholly free goes back to the system: the large blocks kept for reuse, every free block of
// class 16 and up (each a mapping of its own), and each small chunk all of whose blocks are on
// the free list. Nothing live moves, so this may run in the middle of any allocation.

#ifndef W_OBJECT_HEAP
static inline V& linkOf(V b) { return *static_cast<V*>(b); }

// The list sorted by address: a bottom-up merge sort on the link words, needing no memory.
static V sortedByAddress(V list) {
  for (size_t width = 1; list; width *= 2) {
    V p = list;
    list = nullptr;
    V* tail = &list;
    size_t merges = 0;
    while (p) {
      merges++;
      V q = p;
      size_t pSize = 0, qSize = width;
      while (pSize < width && q) {
        pSize++;
        q = linkOf(q);
      }
      while (pSize > 0 || (qSize > 0 && q)) {
        V e;
        bool fromQ =
            pSize == 0 ||
            (qSize > 0 && q && reinterpret_cast<uintptr_t>(q) < reinterpret_cast<uintptr_t>(p));
        if (fromQ) {
          e = q;
          q = linkOf(q);
          qSize--;
        } else {
          e = p;
          p = linkOf(p);
          pSize--;
        }
        *tail = e;
        tail = &linkOf(e);
      }
      p = q;
    }
    *tail = nullptr;
    if (merges <= 1) break;
  }
  return list;
}

// The free list of class r without the chunks all of whose blocks stand in one run of it,
// which are unmapped; the bytes given back. A list has no block twice, so a run of as many
// blocks as a chunk holds is the whole chunk.
static I returnRuns(int r, V list) {
  I size = I(1) << r, chunk = smallChunk(), perChunk = chunk / size;
  uintptr_t mask = ~(static_cast<uintptr_t>(chunk) - 1);
  // The chunk being carved counts as whole when every block cut from it so far is free.
  char* carving = carveNext[r] != carveEnd[r] ? carveEnd[r] - chunk : nullptr;
  V kept = nullptr;
  V* tail = &kept;
  I given = 0;
  while (list) {
    char* base = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(list) & mask);
    V first = list;
    I count = 0;
    V* runTail;
    do {  // the run has at least its first block
      count++;
      runTail = &linkOf(list);
      list = linkOf(list);
    } while (list && reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(list) & mask) == base);
    I whole = base == carving ? (carveNext[r] - base) / size : perChunk;
    if (count == whole && munmap(base, static_cast<size_t>(chunk)) == 0) {
      if (base == carving) carveNext[r] = carveEnd[r] = nullptr;
      mAlloc -= static_cast<F>(chunk);
      given += chunk;
      continue;
    }
    *tail = first;
    tail = runTail;
  }
  *tail = nullptr;
  KP[r] = kept;
  return given;
}

// Blocks freed together mostly stand together on the list, so one pass over it as it is finds
// most free chunks; only when it finds none is the list sorted, which finds them all.
static I returnSmallChunks(int r) {
  I given = returnRuns(r, KP[r]);
  if (!given && KP[r]) given = returnRuns(r, sortedByAddress(KP[r]));
  return given;
}
#endif

// Address space held back for the console. A computation stopped for running out of memory may
// still hold most of it (a suspended call's values), leaving no room to read, compile and print
// the next line; the reserve is given up when running out is reported, and taken again once
// there is room for it twice over.
static constexpr size_t RESERVE = size_t(4) << 20;
PROCESS static V reserve = nullptr;
#ifndef W_OBJECT_HEAP
PROCESS static F usedAtFailedHold = HUGE_VAL;

static V probeReserve() {
  V m = mmap(nullptr, 2 * RESERVE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  munmap(static_cast<char*>(m) + RESERVE, RESERVE);
  return m;
}
#endif

void holdReserve() {
#ifndef W_OBJECT_HEAP
  if (reserve) return;
  reserve = probeReserve();
  // Free chunks may fill the address space: given back once memory in use has fallen since.
  if (!reserve && mUsed + static_cast<F>(RESERVE) < usedAtFailedHold && returnFreeMemory())
    reserve = probeReserve();
  usedAtFailedHold = reserve ? HUGE_VAL : mUsed;
#endif
}

void memoryRanOut() {
  returnFreeMemory();
  if (reserve && munmap(reserve, RESERVE) == 0) reserve = nullptr;
}

I returnFreeMemory() {
  I given = 0;
  drainFreeStacks();
#ifndef W_OBJECT_HEAP
  // The chunks of the current reservation not handed out yet were never counted.
  if (arenaNext != arenaEnd && munmap(arenaNext, static_cast<size_t>(arenaEnd - arenaNext)) == 0) {
    given += arenaEnd - arenaNext;
    arenaNext = arenaEnd = nullptr;
  }
  for (CachedBlock& c : largeCache) {
    if (!c.block) continue;
    I size = I(1) << c.r;
    if (munmap(c.block, static_cast<size_t>(size)) != 0) continue;
    mAlloc -= static_cast<F>(size);
    largeCached -= size;
    given += size;
    c.block = nullptr;
  }
  for (int r = 6; r <= KP_MAX; r++) {
    I size = I(1) << r;
    if (size < smallChunk()) {
      given += returnSmallChunks(r);
      continue;
    }
    V kept = nullptr;
    for (V b = KP[r]; b;) {
      V next = linkOf(b);
      if (munmap(b, static_cast<size_t>(size)) == 0) {
        mAlloc -= static_cast<F>(size);
        given += size;
      } else {
        linkOf(b) = kept;
        kept = b;
      }
      b = next;
    }
    KP[r] = kept;
  }
#endif
  return given;
}

// Objects living in a mapped data file sit 8 bytes past a page boundary; they are unmapped
// whole rather than returned to a pool.
// The mapping of such an object reserves room for its whole size class after the 8-byte file
// header, so it can grow in place; all of it goes back.
static bool isMappedFileObject(K x) {
  return (reinterpret_cast<uintptr_t>(x) & (static_cast<uintptr_t>(PG) - 1)) == 8;
}

I spareBytes(K x) {
  if (isMappedFileObject(x)) return 0;
  I room = (I(1) << kclass(x)) - sz(x->t, x->n);
  return room > 0 ? room : 0;
}

static void unmapFileObject(K x) {
  I length = sz(x->t, x->n) + 8;
  I mapped = (I(1) << kclass(x)) + 8;
  if (mapped < length) mapped = length;
  mapped = (mapped + PG - 1) / PG * PG;
  mMap -= static_cast<F>(length);
  mUsed -= static_cast<F>(length);
  // Registered by its first file-backed page, whatever its length has become since.
  removeMappedRegion(reinterpret_cast<char*>(x) - 8 + PG);
  if (munmap(reinterpret_cast<char*>(x) - 8, static_cast<size_t>(mapped)) != 0) kerr("munmap");
}

void dictionaryFreed(K d);
void dictionaryMoved(K from, K to);

static void freeObject(K x) {
  if (x->t == T_DICT && (x->_c & INDEXED_DICTIONARY)) dictionaryFreed(x);
  if (isMappedFileObject(x)) {
    unmapFileObject(x);
    return;
  }
  putBlock(x, kclass(x));
}

enum class Clear { Data, None };

// A block of the smallest class cleared past its header (word by word, cheaper than a call).
static inline void clearSmallest(K x) {
  I* words = reinterpret_cast<I*>(x);
  for (int i = 3; i < 8; i++) words[i] = 0;
}

static K allocateSlow(I t, I n, Clear clear);

// The header of a new object of class r; a string whose data is not cleared still ends in a NUL.
static inline K headed(K x, I t, I n, int r, Clear clear) {
  if (clear == Clear::None && (t == T_CHAR || t == -T_CHAR)) kC(x)[n] = 0;
  x->_c = 256 + r;
  x->t = t;
  x->n = n;
  return x;
}

// Most objects are small and their pool has a free block: taken here without a call.
[[gnu::always_inline]] inline K allocateObject(I t, I n, Clear clear) {
#ifndef W_OBJECT_HEAP
  constexpr uint64_t SMALL_COUNT = 4096;  // well inside the pooled classes
  if (static_cast<uint64_t>(n) < SMALL_COUNT && t != T_NIL && failCountdown <= 0) {
    I k = sz(t, n);
    int r = lsz(k);
    // As takeBlock takes them, from the class's stack; its list and fresh blocks out of line.
    if (r <= SMALL_CLASS_MAX && freeStacks[r].count) [[likely]] {
      V b = freeStacks[r].blocks[--freeStacks[r].count];
      noteUsed(static_cast<F>(I(1) << r));
      K x = static_cast<K>(b);
      if (clear == Clear::Data) {
        if (r == 6) clearSmallest(x);
        else std::memset(x + 1, 0, static_cast<size_t>(k) - sizeof(k0));
      }
      return headed(x, t, n, r, clear);
    }
  }
#endif
  return allocateSlow(t, n, clear);
}

[[gnu::noinline]] static K allocateSlow(I t, I n, Clear clear) {
  if (n == II || n < 0) {
    kerr("wsfull");
    return nullptr;
  }
  if (n > (II - 64) / 8) {
    kerr("wsfull");
    return nullptr;
  }
  if (t == T_NIL) n = 0;
  I k = sz(t, n);
  int r = lsz(k);
  if (r > 62) {
    kerr("wsfull");
    return nullptr;
  }
  K x = static_cast<K>(takeBlock(r, k));
  if (!x) return nullptr;
  if (clear == Clear::Data) {
#ifdef W_OBJECT_HEAP
    std::memset(x, 0, static_cast<size_t>(k));
#else
    // A fresh mapping is already zero; other blocks are cleared as far as the object reaches
    // (the smallest word by word).
    if (r == 6) {
      clearSmallest(x);
    } else if (r <= KP_MAX || !lastLargeFresh) {
      std::memset(x + 1, 0, static_cast<size_t>(k) - sizeof(k0));
    }
#endif
  }
  return headed(x, t, n, r, clear);
}

K newK(I t, I n) { return allocateObject(t, n, Clear::Data); }

K newAtom(I t) {
#ifndef W_OBJECT_HEAP
  // The smallest class straight from its pool, as allocateObject would give it.
  FreeStack& s = freeStacks[6];
  if (s.count && failCountdown <= 0) {
    V b = s.blocks[--s.count];
    noteUsed(64);
    K x = static_cast<K>(b);
    clearSmallest(x);
    x->_c = 256 + 6;
    x->t = t;
    x->n = 1;
    return x;
  }
#endif
  return newK(t, 1);
}
K newKraw(I t, I n) { return allocateObject(t, n, Clear::None); }

bool blockHeld(I t, I n) {
#ifdef W_OBJECT_HEAP
  (void)t;
  (void)n;
  return false;
#else
  if (n < 0 || n > (II - 64) / 8) return false;
  int r = lsz(sz(t, n));
  if (r > 62) return false;
  if (r <= SMALL_CLASS_MAX && freeStacks[r].count) return true;
  if (r <= KP_MAX) return KP[r] || carveNext[r] != carveEnd[r];
  for (const CachedBlock& c : largeCache)
    if (c.block && c.r == r) return true;
  return false;
#endif
}

void mrc(K x, I c) { x->_c = (c << 8) | lsz(sz(x->t, x->n)); }

// Blocks of class 16 and up each have a mapping of their own, so growing one moves its pages
// rather than copying them, and faults in only the new part. Null when that does not apply (or
// the kernel declines): the caller takes a new block instead, unless remapRefused says the
// request itself failed.
PROCESS static bool remapRefused = false;

static K remapBlock(K x, int r, int r2) {
  remapRefused = false;
#if defined(W_OBJECT_HEAP) || !defined(MREMAP_MAYMOVE)
  (void)x;
  (void)r;
  (void)r2;
  return nullptr;
#else
  if (r < 16 || (I(1) << r) < PG || isMappedFileObject(x)) return nullptr;
  if (injectedFailure()) {
    kerr("wsfull");
    remapRefused = true;
    return nullptr;
  }
  size_t size = size_t(1) << r, size2 = size_t(1) << r2;
  char* from = reinterpret_cast<char*>(x);
  bool aligned = size2 < HUGE_PAGE || (reinterpret_cast<uintptr_t>(from) & (HUGE_PAGE - 1)) == 0;
  V m = aligned ? mremap(from, size, size2, 0) : MAP_FAILED;
  if (m == MAP_FAILED) {
    // Somewhere else: a reservation on the alignment a fresh mapping of that size gets,
    // which the pages then replace.
    V place = mapAnonymous(size2, 0);
    if (!place) return nullptr;
    m = mremap(from, size, size2, MREMAP_MAYMOVE | MREMAP_FIXED, place);
    if (m == MAP_FAILED) {
      munmap(place, size2);
      return nullptr;
    }
  }
  char* to = static_cast<char*>(m);
  if (size2 >= HUGE_PAGE) madvise(to, size2, MADV_HUGEPAGE);
  // A pooled block is handed out faulted in throughout; a large one as far as it is used.
  if (r2 <= KP_MAX) populatePages(to + size, size2 - size);
  mAlloc += static_cast<F>(size2 - size);
  noteUsed(static_cast<F>(size2 - size));
  return reinterpret_cast<K>(to);
#endif
}

static I expand(K* p, I n, Clear clear) {
  K x = *p;
  if (n < 0 || n > (II - 64) / 8) {
    kerr("wsfull");
    return 0;
  }
  I have = sz(x->t, x->n);
  I need = sz(x->t, n);
  int r = kclass(x);
  if (need <= (I(1) << r)) {
    if (need > have && clear == Clear::Data)
      std::memset(reinterpret_cast<char*>(x) + have, 0, static_cast<size_t>(need - have));
    return 1;
  }
  int r2 = lsz(need);
  if (K y = remapBlock(x, r, r2)) {
    if (clear == Clear::Data)
      std::memset(reinterpret_cast<char*>(y) + have, 0, static_cast<size_t>(need - have));
    y->_c = (y->_c & ~I(63)) | r2;
    if (y != x && y->t == T_DICT && (y->_c & INDEXED_DICTIONARY)) dictionaryMoved(x, y);
    *p = y;
    return 1;
  }
  if (remapRefused) return 0;
  K y = static_cast<K>(takeBlock(r2, need));
  if (!y) return 0;
  std::memcpy(y, x, static_cast<size_t>(have));
  if (clear == Clear::Data)
    std::memset(reinterpret_cast<char*>(y) + have, 0, static_cast<size_t>(need - have));
  y->_c = (x->_c & ~I(63)) | r2;
  if (x->t == T_DICT && (x->_c & INDEXED_DICTIONARY)) dictionaryMoved(x, y);
  if (isMappedFileObject(x)) unmapFileObject(x);
  else putBlock(x, r);
  *p = y;
  return 1;
}

I kexpander(K* p, I n) { return expand(p, n, Clear::Data); }
I kexpanderRaw(K* p, I n) { return expand(p, n, Clear::None); }

V newN() {
  V b = takeBlock(6);
  if (b) std::memset(b, 0, 64);
  return b;
}

void freeN(V v) { putBlock(v, 6); }

V alloc(size_t size) {
  V p = std::calloc(1, size ? size : 1);
  if (!p) {
    std::fputs("out of memory\n", stderr);
    std::exit(1);
  }
  return p;
}

// Release. An object whose count reaches zero lets go of its items (a function of its slots
// CODE to CACHE_TREE; CONTeXT, DEPTH and the closure links are not counted). Items that die
// with it and hold items of their own wait on a work list threaded through their own headers: a
// dead object's count is zero, so its _c carries the next pointer above the low byte (user-space
// addresses fit in 56 bits), and releasing a value of any size or depth needs no memory and no
// C stack.
static inline void chain(K& head, K x) {
  x->_c = static_cast<I>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(head)) << 8) |
                         (static_cast<uint64_t>(x->_c) & 255));
  head = x;
}

static inline K unchain(K& head) {
  K x = head;
  head = reinterpret_cast<K>(static_cast<uintptr_t>(static_cast<uint64_t>(x->_c) >> 8));
  x->_c &= 255;
  return x;
}

static inline bool isNamed(K x) { return x->t == T_DICT && (x->_c & NAMED_DICTIONARY); }

static inline bool holdsItems(K x) {
  return ((x->t == T_LIST || x->t == T_DICT) && x->n > 0) || x->t == T_FUNC;
}

// Named dictionaries that died during an evaluation: their entries stay readable until the
// outermost evaluation ends. The list is grown ahead of need; when it cannot grow, the
// dictionary is kept for good instead, which costs memory but never correctness.
PROCESS static K* deferred = nullptr;
PROCESS static size_t deferredCount = 0, deferredRoom = 0;

static void defer(K d) {
  treeChanged();
  if (deferredCount == deferredRoom) {
    size_t room = deferredRoom ? 2 * deferredRoom : 16;
    V p = std::realloc(deferred, room * sizeof(K));
    if (!p) {
      d->_c += 256;  // never released
      return;
    }
    deferred = static_cast<K*>(p);
    deferredRoom = room;
  }
  deferred[deferredCount++] = d;
}

// One reference less for the item z of a dead object; z waits on the work list when it dies
// holding items, and is freed at once when it holds none.
static inline void letGo(K& head, K z) {
  if (z->_c >= 512) {
    z->_c -= 256;
    return;
  }
  z->_c -= 256;
  if (holdsItems(z) || isNamed(z)) chain(head, z);
  else freeObject(z);
}

// A closure kept by its literal whose count reached zero: the values of its frame go, the rest
// stays for the literal. False when the frame is held elsewhere too: the closure then dies whole.
static bool emptyKeptClosure(K& head, K x) {
  K frame = LambdaView(x).frame();
  if (frame && (frame->t != T_DICT || rc(frame) != 1)) return false;
  for (I i = 0, n = frame ? frame->n : 0; i < n; i++) {
    K* slot = &kK(kK(frame)[i])[1];
    if (K z = *slot) {
      *slot = nullptr;
      letGo(head, z);
    }
  }
  return true;
}

// Frees x, whose count has just reached zero, and everything that dies with it.
static void releaseDead(K x) {
  K head = nullptr;
  for (;;) {
    if (isNamed(x)) {
      defer(x);
    } else if (x->t == T_FUNC && x->n == KIND_LAMBDA && LambdaView(x).keptBy() &&
               emptyKeptClosure(head, x)) {
      // kept, empty, for the literal's next evaluation
    } else {
      if (holdsItems(x)) {
        K* items = kK(x);
        I from = 0, to = x->n;
        if (x->t == T_FUNC) {
          from = CODE, to = CACHE_CLOSURE;
          // Only lambdas keep closures or are kept by their literal.
          if (x->n == KIND_LAMBDA) {
            LambdaView f(x);
            if (K literal = f.keptBy()) LambdaView(literal).keptClosure() = nullptr;
            if (K kept = f.keptClosure()) {
              // The literal's closure dies with it unless it is held; then it lives on as any
              // other.
              LambdaView(kept).keptBy() = nullptr;
              if (rc(kept) == 0) chain(head, kept);
            }
          }
        }
        for (I i = to; i-- > from;)
          if (K z = items[i]) letGo(head, z);
      }
      freeObject(x);
    }
    if (!head) return;
    x = unchain(head);
  }
}

K releaseLast(K x) {
  x->_c -= 256;
  if (rc(x) > 0) return x;
#ifndef W_OBJECT_HEAP
  // The commonest death: an atom or vector that holds no objects, in a pooled block.
  int r = kclass(x);
  if (x->t != T_LIST && x->t != T_DICT && x->t != T_FUNC && r <= KP_MAX && !isMappedFileObject(x)) {
    // As putBlock gives them back: on the class's stack while it has room, else on its list.
    mUsed -= static_cast<F>(I(1) << r);
    if (r <= SMALL_CLASS_MAX && freeStacks[r].count < freeStacks[r].room) [[likely]] {
      freeStacks[r].blocks[freeStacks[r].count++] = x;
    } else {
      *reinterpret_cast<V*>(x) = KP[r];
      KP[r] = x;
    }
    return nullptr;
  }
#endif
  releaseDead(x);
  return nullptr;
}

void releaseDeferred() {
  while (deferredCount) {
    K d = deferred[--deferredCount];
    d->_c = (d->_c & ~NAMED_DICTIONARY) + 256;  // one last reference, given up now
    cd(d);
  }
}

}  // namespace w
