// The universal value: the K object header, type codes, special values, constructors,
// appenders and reference counting. Every other area builds on this header alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace w {

using I = int64_t;         // integer
using F = double;          // float
using C = char;            // character
using S = char*;           // string; interned when it is a symbol
using cS = const char*;    // string only read
using V = void*;           // untyped pointer: a compiled item, a slot, raw data
using UC = unsigned char;  // byte
using L = long;            // row indices of the primitive table

// Header of every object. The data area follows the three words directly.
struct k0 {  // K object header
  I _c;      // bits 0-7 size class of the block, bits 8-63 reference count
  I t;       // type code
  I n;       // count (kind for functions)
};
using K = k0*;  // the one value type

// Type codes.
enum : I {
  T_LIST = 0,
  T_INT = 1,
  T_FLOAT = 2,
  T_CHAR = 3,
  T_SYM = 4,
  T_DICT = 5,
  T_NIL = 6,
  T_FUNC = 7,
};

// Special values.
constexpr I IN = INT64_MIN;       // 0N
constexpr I II = INT64_MAX;       // 0I
constexpr I NII = INT64_MIN + 1;  // -0I
extern const F FN;                // 0n, a quiet NaN
extern const F FI;                // 0i
extern const I NI[7];             // the integer a special text reads as, by its code from parseNI
extern const F ni[7];             // the same for floats

// Data accessors: kI, kF, kC, kS, kK, kV the data area as integers, floats, characters,
// symbols, items or untyped words; Ik, Fk, Ck, Sk the first of them, as an atom holds it.
inline I* kI(K x) { return reinterpret_cast<I*>(x + 1); }
inline F* kF(K x) { return reinterpret_cast<F*>(x + 1); }
inline C* kC(K x) { return reinterpret_cast<C*>(x + 1); }
inline S* kS(K x) { return reinterpret_cast<S*>(x + 1); }
inline K* kK(K x) { return reinterpret_cast<K*>(x + 1); }
inline V* kV(K x) { return reinterpret_cast<V*>(x + 1); }

inline I& Ik(K x) { return *kI(x); }
inline F& Fk(K x) { return *kF(x); }
inline C& Ck(K x) { return *kC(x); }
inline S& Sk(K x) { return *kS(x); }

// Function object slots (type 7): always exactly these, whatever the count. The last two are
// not counted references: a function literal inside a body keeps in CACHE_CLOSURE the closure
// it made last, which names it in KEPT_FOR. When that closure's count falls to zero only its
// frame's values are released; the next evaluation of the literal fills the frame again and
// reuses its compiled body. The literal's release frees it, or lets it go if it is still held.
enum TYPE_SEVEN_MEMBERS : int {
  CONTeXT,
  DEPTH,
  CODE,
  LOCALS,
  PARAMS,
  CONJ,
  CACHE_WD,
  CACHE_TREE,
  CACHE_CLOSURE,
  KEPT_FOR,
  TYPE_SEVEN_SIZE
};
// What a function object is, held in its count: a compiled unit (a line, a parenthesis, a
// bracket), a derived verb, a native function from a library, a lambda, and the bodies of the
// control forms :[...], if[...], while[...] and do[...].
enum FUNCTION_KINDS : I {
  KIND_UNIT,
  KIND_DERIVED,
  KIND_NATIVE,
  KIND_LAMBDA,
  KIND_CONDITIONAL,
  KIND_IF,
  KIND_WHILE,
  KIND_DO
};
inline K& kVK(K f, int slot) {
  return reinterpret_cast<K*>(kV(f))[slot];
}  // a function object slot

// Reference count and size class. Bits 0-5 of _c hold the class; bit 6 marks a dictionary
// that has a key index beside it; bit 7 marks a dictionary that names have been resolved
// through, whose entries compiled code may point into.
constexpr I INDEXED_DICTIONARY = 64;
constexpr I NAMED_DICTIONARY = 128;
inline I rc(K x) { return static_cast<I>(static_cast<uint64_t>(x->_c) >> 8); }  // reference count
inline int kclass(K x) { return static_cast<int>(x->_c & 63); }
inline void markNamed(K d) { d->_c |= NAMED_DICTIONARY; }

// Counts changes that can make a compiled name slot stale: an entry created, or a dictionary
// that names resolve through replaced or dead. Cached function bodies compile again when it moves.
extern I treeGeneration;
inline void treeChanged() { treeGeneration++; }

// A named dictionary that dies during an evaluation keeps its entries until the outermost
// evaluation ends, so that slots compiled into the running code stay readable.
void releaseDeferred();

// Size arithmetic: element width, object size, block class. Every allocation and append asks,
// so they are inline.
inline I bp(I t) {  // bytes per element of type t
  switch (t < 0 ? -t : t) {
    case T_INT:
    case T_FLOAT: return 8;
    case T_CHAR: return 1;
    default: return static_cast<I>(sizeof(V));
  }
}
inline I sz(I t, I n) {  // bytes of an object of type t and count n
  if (t == T_FUNC) return static_cast<I>(sizeof(k0) + TYPE_SEVEN_SIZE * sizeof(V));
  if (t == T_NIL) return static_cast<I>(sizeof(k0));
  return static_cast<I>(sizeof(k0)) + n * bp(t) + ((t == T_CHAR || t == -T_CHAR) ? 1 : 0);
}
// The smallest e with 2^e >= k; -1 for 0.
inline int cl2(uint64_t k) { return k == 0 ? -1 : k == 1 ? 0 : 64 - __builtin_clzll(k - 1); }
// The size class of a block of k bytes (at least 64).
inline int lsz(I k) { return k <= 64 ? 6 : cl2(static_cast<uint64_t>(k)); }

// Memory pools and their statistics (bytes).
extern I PG;                         // the page size
extern F mUsed, mMax, mAlloc, mMap;  // in use by objects, its peak, taken from the system, mapped
constexpr int KP_MAX = 26;           // largest pooled class; larger objects are mapped alone

[[nodiscard]] K newK(I t, I n);  // type t, count n, data cleared
[[nodiscard]] K newAtom(I t);    // newK(t, 1) for an atom of type t, the quick way
// As newK for a vector of numbers, characters or symbols whose every element the caller
// writes at once: the data is not cleared (a string still gets its NUL).
[[nodiscard]] K newKraw(I t, I n);
// Whether the block an object of type t and count n needs is one the process holds already (freed
// and kept for reuse), so that taking it commits no memory the process does not have.
bool blockHeld(I t, I n);
// Small blocks in bulk, for objects built by threads that must not call the allocator (it is
// not thread-safe). The allocating thread makes sure of counts[r] free blocks of each class r
// from 6 to SMALL_CLASS_MAX (holdFreeBlocks: false with "wsfull" when memory ran out, nothing
// taken), then takes them (takeFreeBlocks, which cannot fail, at most the counts held in all):
// count addresses, to be used from the last down. They stay readable until this thread next
// releases a block or holds more; a block then holds an object once another thread builds it.
constexpr int SMALL_CLASS_MAX = 15;
[[nodiscard]] bool holdFreeBlocks(const I* counts);
[[nodiscard]] V* takeFreeBlocks(int r, I count);
// A character vector of length n, as newKraw makes it, in the block b of class r taken with
// takeFreeBlocks; any thread. Its bytes are the caller's to write.
inline K placeCharVector(V b, int r, I n) {
  K x = static_cast<K>(b);
  x->_c = 256 + r;
  x->t = -T_CHAR;
  x->n = n;
  reinterpret_cast<C*>(x + 1)[n] = 0;
  return x;
}
// Counts are shallow: an object's count is the number of its direct holders, and a container
// lets go of its items only when it is freed itself.
inline K ci(K x) {  // one more reference; returns x
  if (x) x->_c += 256;
  return x;
}
K releaseLast(K x);
inline K cd(K x) {  // one reference less; frees at zero; x while alive, null once freed
  if (!x) return x;
  if (x->_c >= 512) {
    x->_c -= 256;
    return x;
  }
  return releaseLast(x);
}
void mrc(K x, I c);  // sets x's reference count to c, keeping its size class
[[nodiscard]] I kexpander(K* p, I n);
// As kexpander for data the caller writes at once: the room past x's count is not cleared.
[[nodiscard]] I kexpanderRaw(K* p, I n);
void repool(V v, int r);
[[nodiscard]] V newN();  // a block for a symbol-table node (freeN gives it back)
void freeN(V v);
[[nodiscard]] V alloc(size_t size);  // runtime heap; "out of memory" and exit on failure
void memoryInit();
// Gives every wholly free chunk of the pools back to the system; the bytes given back.
I returnFreeMemory();
// The console's reserve of address space: memoryRanOut gives it up, with every free chunk, once
// running out of memory has been reported; holdReserve takes it again when there is room.
void memoryRanOut();
void holdReserve();
// While on, fresh small chunks come from large huge-page runs faulted in ahead, for code about
// to make millions of small objects at once (a JSON reader); off, each page is faulted as used.
void bulkSmallBlocks(bool on);
// Bytes of x's block past its data (and a string's NUL) that may be read; 0 for an object
// mapped from a file, whose block may end before its class does.
I spareBytes(K x);

// Checked builds: make the n-th block request from now on fail (0 turns it off).
void failAllocationAfter(I n);

// Constructors: count 1, zeroed data, null with "wsfull" on failure.
[[nodiscard]] K Ki(I x);         // integer atom
[[nodiscard]] K Kf(F x);         // float atom
[[nodiscard]] K Kc(C x);         // character atom
[[nodiscard]] K Ks(S x);         // symbol atom; x interned
[[nodiscard]] K Kd();            // empty dictionary
[[nodiscard]] K Kn();            // a new nil (most code wants the shared one, _n())
[[nodiscard]] K Kv();            // empty function object
[[nodiscard]] K newEntry(S s);   // dictionary entry (s; nil; nil)
[[nodiscard]] K newE(S s, K k);  // entry (s; k; nil); consumes k
// Append one element, or n, that v points at (a K for lists and dictionaries, the data for
// vectors) to *a in place; *a may move. Returns *a, or null on failure.
K kap(K* a, V v);
K kapn(K* a, V v, I n);
// Releases every listed value when g is set or one of them is null; the list ends at KEND.
#define KEND (reinterpret_cast<K>(~static_cast<uintptr_t>(0)))
I OOM_CD(I g, ...);

// The shared nil and the process-lifetime holders.
extern K NIL;          // the one shared nil
extern K KFIXED;       // holds the values that live for the process
[[nodiscard]] K _n();  // one more reference to NIL

// Errors: set the thread's error word (core/state.h) and its unwinding to Error, return null.
K kerr(cS s);

// Directory symbol, empty symbol and implicit parameter names.
extern S d_;      // the current directory's name
extern S LS;      // the empty symbol, the name of anonymous entries
extern S IFP[3];  // x, y and z interned

}  // namespace w
