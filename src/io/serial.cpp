// Encoding values as bytes and back (rep, wrep, rrep) in the wire and file forms, and the
// reserved functions _bd and _db. Nested lists are walked with explicit stacks, so a deeply
// nested value costs heap, not C stack, in both directions.
#include "io/serial.h"

#include <cstdlib>
#include <vector>

#include "core/functions.h"
#include "core/symbols.h"
#include "eval/apply.h"
#include "parse/primitives.h"
#include "verbs/verbs.h"

namespace w {

namespace {

// The type field of a verb, past the function type: a monadic or a dyadic one, with its row.
constexpr I MONADIC_VERB_CODE = T_FUNC, DYADIC_VERB_CODE = T_FUNC + 1;

inline I headerSize(I y) { return y ? 32 : 16; }
inline bool isContainer(K x) { return x && (x->t == T_LIST || x->t == T_DICT); }
inline I addSaturated(I a, I b) { return a > II - b ? II : a + b; }

inline void put8(C* p, I v) { std::memcpy(p, &v, 8); }
inline I get8(const C* p, I swap) {
  I v;
  std::memcpy(&v, p, 8);
  return swap ? bswapI(v) : v;
}

// The dyadic assignment verb as a value: a derived verb whose code is that one row.
bool isAssignVerb(K f) {
  if (f->t != T_FUNC || f->n != KIND_DERIVED || DerivedView(f).boundArguments()) return false;
  K code = DerivedView(f).code();
  if (!code || code->n < 1) return false;
  V* items = codeItems(code);
  return items[0] == offsetColon && (code->n < 2 || !items[1]);
}

I symbolBytes(S s) { return static_cast<I>(std::strlen(s)) + 1; }

// Size of x's own encoding, leaving out the items of a list or dictionary.
I ownSize(K x, I h) {
  if (!x) return h;
  switch (x->t) {
    case T_SYM: {
      I extra = symbolBytes(Sk(x)) - 8;
      return extra > 0 ? h + extra : h;
    }
    case -T_INT:
    case -T_FLOAT: return x->n > (II - h) / 8 ? II : h + 8 * x->n;
    case -T_CHAR: return addSaturated(h, x->n + 1);
    case -T_SYM: {
      I total = h;
      for (I i = 0; i < x->n; i++) total = addSaturated(total, symbolBytes(kS(x)[i]));
      return total;
    }
    default: return h;
  }
}

// Writes x's header and own data (not a container's items); the bytes written, or 0.
I writeOne(K x, C* p, I y) {
  I h = headerSize(y), d = h - 8;
  if (y) {
    put8(p, FILE_TAG);
    put8(p + 8, 1);
  }
  C* typeField = p + d - 8;
  if (!x || x->t == T_NIL) {
    put8(typeField, T_NIL);
    put8(p + d, 0);
    return h;
  }
  put8(typeField, x->t);
  switch (x->t) {
    case T_INT: put8(p + d, Ik(x)); return h;
    case T_FLOAT: std::memcpy(p + d, kF(x), 8); return h;
    case T_CHAR:
      put8(p + d, 0);
      p[d] = Ck(x);
      return h;
    case T_SYM: {
      I length = symbolBytes(Sk(x));
      put8(p + d, 0);
      std::memcpy(p + d, Sk(x), static_cast<size_t>(length));
      return length > 8 ? h + length - 8 : h;
    }
    case T_FUNC:
      if (!isAssignVerb(x)) {
        kerr("syntax");
        return 0;
      }
      put8(typeField, DT[row(offsetColon)].arity == 1 ? MONADIC_VERB_CODE : DYADIC_VERB_CODE);
      put8(p + d, row(offsetColon));
      return h;
    default: break;
  }
  put8(p + d, x->n);
  C* data = p + h;
  switch (x->t) {
    case -T_INT:
    case -T_FLOAT: std::memcpy(data, kV(x), static_cast<size_t>(8 * x->n)); return h + 8 * x->n;
    case -T_CHAR:
      std::memcpy(data, kC(x), static_cast<size_t>(x->n));
      data[x->n] = 0;
      return h + x->n + 1;
    case -T_SYM: {
      C* q = data;
      for (I i = 0; i < x->n; i++) {
        I length = symbolBytes(kS(x)[i]);
        std::memcpy(q, kS(x)[i], static_cast<size_t>(length));
        q += length;
      }
      return h + (q - data);
    }
    default: return h;  // lists and dictionaries: their items follow
  }
}

K nonce() { return kerr("nonce"); }

// The primitive read back from a verb code: only the assignment verb is ever written.
K assignVerb(I rowValue) {
  if (rowValue != row(offsetColon)) return nonce();
  K f = Kv();
  K code = newK(-T_SYM, 2);
  if (!OOM_CD(0, f, code, KEND)) return nullptr;
  codeItems(code)[0] = offsetColon;
  DerivedView(f).code() = code;
  return f;
}

// Reads the object at p (checked against end); *used is its encoding's size. Lists and
// dictionaries come back allocated with their items still null.
K readOne(const C* p, const C* end, const C* start, I y, I swap, const VectorPlacer* placer,
          I* used) {
  I h = headerSize(y), d = h - 8;
  I left = end - p;
  if (left < h) return nonce();
  if (y && get8(p, swap) != FILE_TAG) return nonce();
  I t = get8(p + d - 8, swap);
  I n = get8(p + d, swap);
  *used = h;
  switch (t) {
    case T_INT: return Ki(n);
    case T_FLOAT: {
      F f;
      std::memcpy(&f, &n, 8);
      return Kf(f);
    }
    case T_CHAR: return Kc(p[d]);
    case T_SYM: {
      const C* name = p + d;
      const C* nul = static_cast<const C*>(std::memchr(name, 0, static_cast<size_t>(end - name)));
      if (!nul) return nonce();
      I length = nul - name + 1;
      if (length > 8) *used = h + length - 8;
      S s = sp(name);
      if (!s) return kerr("wsfull");
      return Ks(s);
    }
    case T_NIL: return _n();
    case MONADIC_VERB_CODE:
    case DYADIC_VERB_CODE: return assignVerb(n);
    case -T_INT:
    case -T_FLOAT:
    case -T_CHAR: {
      // Only a vector that large is ever received apart.
      if (placer && placer->data == Placed::Apart &&
          n >= (t == -T_CHAR ? APART_BYTES - 1 : APART_BYTES / 8)) {
        bool failed = false;
        K z = placer->place(placer->context, p, p - start, &failed);
        if (z || failed) return z;
      }
      I room = left - h - (t == -T_CHAR ? 1 : 0);
      if (n < 0 || n > (t == -T_CHAR ? room : room / 8)) return nonce();
      I bytes = t == -T_CHAR ? n : 8 * n;
      *used = h + bytes + (t == -T_CHAR ? 1 : 0);
      if (placer && placer->data == Placed::InBuffer) {
        bool failed = false;
        K z = placer->place(placer->context, p, p - start, &failed);
        if (z || failed) return z;
      }
      K z = newK(t, n);
      if (!z) return nullptr;
      if (t == -T_INT) membswpI(kV(z), p + h, bytes, swap);
      else if (t == -T_FLOAT) membswpF(kV(z), p + h, bytes, swap);
      else std::memcpy(kC(z), p + h, static_cast<size_t>(bytes));
      return z;
    }
    case -T_SYM: {
      if (n < 0 || n > left - h) return nonce();  // every name takes at least its NUL
      K z = newK(-T_SYM, n);
      if (!z) return nullptr;
      const C* q = p + h;
      for (I i = 0; i < n; i++) {
        const C* nul = static_cast<const C*>(std::memchr(q, 0, static_cast<size_t>(end - q)));
        if (!nul) {
          cd(z);
          return nonce();
        }
        S s = sp(q);
        if (!s) {
          cd(z);
          return kerr("wsfull");
        }
        kS(z)[i] = s;
        q = nul + 1;
      }
      *used = q - p;
      return z;
    }
    case T_LIST:
    case T_DICT:
      if (n < 0 || n > (left - h) / h) return nonce();  // every item takes at least a header
      return newK(t, n);
    default: return nonce();
  }
}

// The rest of the system relies on dictionary items being entries: (name; value; attributes).
bool entriesValid(K d) {
  for (I i = 0; i < d->n; i++) {
    K e = kK(d)[i];
    if (e->t != T_LIST || e->n != 3) return false;
    K* parts = kK(e);
    if (parts[0]->t != T_SYM) return false;
    if (parts[2]->t != T_NIL && parts[2]->t != T_DICT) return false;
  }
  return true;
}

struct Filling {
  K list;
  I next;
};

}  // namespace

I bswapI(I n) { return static_cast<I>(__builtin_bswap64(static_cast<uint64_t>(n))); }

void membswpI(V d, const void* s, I n, I x) {
  if (!x) {
    std::memcpy(d, s, static_cast<size_t>(n));
    return;
  }
  const C* from = static_cast<const C*>(s);
  C* to = static_cast<C*>(d);
  for (I i = 0; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, from + i, 8);
    v = __builtin_bswap64(v);
    std::memcpy(to + i, &v, 8);
  }
}

void membswpF(V d, const void* s, I n, I x) { membswpI(d, s, n, x); }

bool wireScan(WireScan* s, const C* buffer, I have, ApartVector* found) {
  constexpr I h = 16;
  // Worked on in locals: the buffer's characters may alias anything, so the fields would be
  // read and written again at every step.
  I at = s->scanned, skip = s->skip, names = s->names, expected = s->expected;
  const I swap = s->swap, last = s->total - s->apart - h;  // last - at: what follows a header at at
  bool ended = s->ended, stopped = false;
  while (!ended && at < have) {
    if (skip > 0) {
      I part = skip < have - at ? skip : have - at;
      at += part;
      skip -= part;
      continue;
    }
    if (names > 0) {
      const C* nul =
          static_cast<const C*>(std::memchr(buffer + at, 0, static_cast<size_t>(have - at)));
      if (!nul) {
        at = have;
        break;
      }
      at = nul + 1 - buffer;
      names--;
      continue;
    }
    if (expected == 0) {
      ended = true;
      break;
    }
    if (have - at < h) break;
    const C* p = buffer + at;
    I t = get8(p, swap), n = get8(p + 8, swap);
    // What the value has left after this header; a count beyond it is the reader's to refuse.
    I left = last - at;
    expected--;
    at += h;
    if (left < 0) {
      ended = true;
      break;
    }
    switch (t) {
      case T_INT:
      case T_FLOAT:
      case T_CHAR:
      case T_NIL:
      case MONADIC_VERB_CODE:
      case DYADIC_VERB_CODE: break;
      case T_SYM:
        if (!std::memchr(p + 8, 0, 8)) names = 1;  // the name runs past the header
        break;
      case -T_SYM:
        if (n < 0 || n > left) ended = true;
        else names = n;
        break;
      case -T_INT:
      case -T_FLOAT:
      case -T_CHAR: {
        if (n < 0 || n > (t == -T_CHAR ? left - 1 : left / 8)) {
          ended = true;
          break;
        }
        I bytes = t == -T_CHAR ? n + 1 : 8 * n;
        if (bytes >= APART_BYTES) {
          *found = ApartVector{at - h, t, n, bytes};
          s->apart += bytes;
          stopped = true;
          break;
        }
        skip = bytes;
        break;
      }
      case T_LIST:
      case T_DICT:
        if (n < 0 || n > left / h) ended = true;
        else expected += n;
        break;
      default: ended = true; break;
    }
    if (stopped) break;
  }
  s->scanned = at;
  s->skip = skip;
  s->names = names;
  s->expected = expected;
  s->ended = ended;
  return stopped;
}

I rep(K x, I y) {
  I h = headerSize(y);
  if (!isContainer(x)) return ownSize(x, h);
  std::vector<K> todo{x};
  I total = 0;
  while (!todo.empty()) {
    K z = todo.back();
    todo.pop_back();
    total = addSaturated(total, ownSize(z, h));
    if (isContainer(z))
      for (I i = 0; i < z->n; i++) todo.push_back(kK(z)[i]);
  }
  return total;
}

I wrep(K x, V v, I y) {
  C* p = static_cast<C*>(v);
  if (!isContainer(x)) return writeOne(x, p, y);
  // Depth first, items pushed last to first so that they come off in order.
  std::vector<K> todo{x};
  while (!todo.empty()) {
    K z = todo.back();
    todo.pop_back();
    I m = writeOne(z, p, y);
    if (!m) return 0;
    p += m;
    if (isContainer(z))
      for (I i = z->n; i-- > 0;) todo.push_back(kK(z)[i]);
  }
  return p - static_cast<C*>(v);
}

namespace {

// Vector data of at least this many bytes goes to the sink directly rather than through the
// buffer, when it can: the kernel's copy out of a source whose address differs from its file
// offset modulo a cache line runs at a third of the speed, so such data is staged in pieces
// that stay in cache, each placed in the buffer at its file offset's alignment.
constexpr I DIRECT_BYTES = I(1) << 16;
constexpr I STAGE_BYTES = I(1) << 21;
constexpr I STAGE_PIECE = I(1) << 21;
constexpr I LINE = 64;

struct Stage {
  ByteSink sink;
  V context;
  C* buffer;  // STAGE_BYTES + LINE bytes
  I pad;      // where the staged bytes start: the file offset of the first one, modulo LINE
  I used;
  I total;
  bool flush() {
    if (used && !sink(context, buffer + pad, used)) return false;
    total += used;
    used = 0;
    pad = total & (LINE - 1);
    return true;
  }
  bool copy(const C* p, I n) {
    while (n > 0) {
      if (used == STAGE_BYTES && !flush()) return false;
      I part = n < STAGE_BYTES - used ? n : STAGE_BYTES - used;
      std::memcpy(buffer + pad + used, p, static_cast<size_t>(part));
      used += part;
      p += part;
      n -= part;
    }
    return true;
  }
  bool put(const C* p, I n) {
    if (n < DIRECT_BYTES) return (used + n <= STAGE_BYTES || flush()) && copy(p, n);
    if (((reinterpret_cast<uintptr_t>(p) - static_cast<uintptr_t>(total + used)) & (LINE - 1)) ==
        0) {
      if (!flush() || !sink(context, p, n)) return false;
      total += n;
      pad = total & (LINE - 1);
      return true;
    }
    // Staged writes end on piece boundaries of the file, so that its page cache is built of
    // whole large pages, which map back fast.
    while (n > 0) {
      I room = STAGE_PIECE - ((total + used) & (STAGE_PIECE - 1));
      if (room > STAGE_BYTES - used) room = STAGE_BYTES - used;
      I part = n < room ? n : room;
      if (!copy(p, part)) return false;
      p += part;
      n -= part;
      if (used == STAGE_BYTES || ((total + used) & (STAGE_PIECE - 1)) == 0) {
        if (!flush()) return false;
      }
    }
    return true;
  }
};

bool isNumberOrCharVector(K x) { return x->t == -T_INT || x->t == -T_FLOAT || x->t == -T_CHAR; }

// One object's own encoding (not a container's items) through the stage.
bool streamOne(K z, I y, Stage* s) {
  I h = headerSize(y);
  if (z && (isNumberOrCharVector(z) || z->t == -T_SYM)) {
    C header[32];
    if (y) {
      put8(header, FILE_TAG);
      put8(header + 8, 1);
    }
    put8(header + h - 16, z->t);
    put8(header + h - 8, z->n);
    if (!s->put(header, h)) return false;
    if (z->t == -T_SYM) {
      for (I i = 0; i < z->n; i++)
        if (!s->put(kS(z)[i], symbolBytes(kS(z)[i]))) return false;
      return true;
    }
    I bytes = z->t == -T_CHAR ? z->n + 1 : 8 * z->n;  // a string's NUL is its own
    return s->put(kC(z), bytes);
  }
  C own[64];
  I size = ownSize(z, h);
  if (size <= static_cast<I>(sizeof own)) {
    if (!writeOne(z, own, y)) return false;
    return s->put(own, size);
  }
  // A long symbol name runs past the header.
  C* p = static_cast<C*>(std::malloc(static_cast<size_t>(size)));
  if (!p) {
    kerr("wsfull");
    return false;
  }
  bool ok = writeOne(z, p, y) && s->put(p, size);
  std::free(p);
  return ok;
}

}  // namespace

K unwritableFunction(K x) {
  std::vector<K> todo{x};
  while (!todo.empty()) {
    K z = todo.back();
    todo.pop_back();
    if (!z) continue;
    if (z->t == T_FUNC && !isAssignVerb(z)) return z;
    if (isContainer(z))
      for (I i = z->n; i-- > 0;) todo.push_back(kK(z)[i]);
  }
  return nullptr;
}

I wrepStream(K x, I y, ByteSink sink, V context) {
  C* block = static_cast<C*>(
      std::aligned_alloc(static_cast<size_t>(LINE), static_cast<size_t>(STAGE_BYTES + LINE)));
  if (!block) {
    kerr("wsfull");
    return -1;
  }
  Stage s{sink, context, block, 0, 0, 0};
  std::vector<K> todo{x};
  bool ok = true;
  while (ok && !todo.empty()) {
    K z = todo.back();
    todo.pop_back();
    ok = streamOne(z, y, &s);
    if (ok && isContainer(z))
      for (I i = z->n; i-- > 0;) todo.push_back(kK(z)[i]);
  }
  ok = ok && s.flush();
  std::free(block);
  return ok ? s.total : -1;
}

K rrepPlaced(V v, V aft, I* b, I y, I x, const VectorPlacer* placer) {
  const C* start = static_cast<const C*>(v);
  const C* end = static_cast<const C*>(aft);
  if (!start || end < start) return nonce();
  const C* p = start;
  std::vector<Filling> open;
  K root = nullptr;
  for (;;) {
    I used = 0;
    K z = readOne(p, end, start, y, x, placer, &used);
    if (!z) {
      cd(root);
      return nullptr;
    }
    // Stored at once, so releasing the root on failure releases everything read.
    if (open.empty()) root = z;
    else {
      Filling& f = open.back();
      kK(f.list)[f.next++] = z;
    }
    p += used;
    if (isContainer(z) && z->n > 0) open.push_back({z, 0});
    while (!open.empty() && open.back().next == open.back().list->n) {
      K done = open.back().list;
      open.pop_back();
      if (done->t == T_DICT && !entriesValid(done)) {
        cd(root);
        return nonce();
      }
    }
    if (open.empty()) break;
  }
  if (b) *b += p - start;
  return root;
}

K rrep(V v, V aft, I* b, I y, I x) { return rrepPlaced(v, aft, b, y, x, nullptr); }

K _bd(K x) {
  I s = rep(x, WIRE_FORM);
  if (s > II - 64) return kerr("wsfull");
  K z = newK(-T_CHAR, s + 16);
  if (!z) return nullptr;
  C* p = kC(z);
  p[0] = 1;
  put8(p + 8, s);
  if (!wrep(x, p + 16, WIRE_FORM)) {
    cd(z);
    return nullptr;
  }
  return z;
}

K _db(K x) {
  if (x->t != -T_CHAR) return kerr("type");
  if (x->n < 16) return kerr("length");
  const C* p = kC(x);
  I swap = p[0] != 1;
  I body = x->n - 16;
  // The size is the sender's: taken as it stands, or byte-reversed from a machine of the
  // other byte order.
  I size = get8(p + 8, 0);
  if (size != body && !(swap && bswapI(size) == body)) return kerr("length");
  I used = 0;
  return rrep(const_cast<C*>(p + 16), const_cast<C*>(p + x->n), &used, WIRE_FORM, swap);
}

}  // namespace w
