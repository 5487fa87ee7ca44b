// JSON text to values and back: _fromjson has the reader module parse the text and makes the
// values it walks; since the text comes from outside, every fault in it is an error naming its
// byte offset. _tojson writes a value's text.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/errdetail.h"
#include "core/symbols.h"
#include "core/tree.h"
#include "sys/vectors.h"
#include "verbs/verbs.h"

#ifdef W_HAVE_SIMDJSON
#include <dlfcn.h>
#include <unistd.h>

#include "sys/jsonreader.h"
#endif

namespace w {

namespace {

// Arrays and objects nested deeper than this are refused, reading and writing, so that no text
// and no value can run the C stack out.
constexpr int JSON_DEPTH = 512;

#ifdef W_HAVE_SIMDJSON
// The reader module beside the executable (the build tree), or in ../lib/wexil from it (an
// installation); null for good when neither opens.
JsonRead reader() {
  static JsonRead read = nullptr;
  static bool tried = false;
  if (tried) return read;
  tried = true;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return nullptr;
  self[n] = 0;
  std::string folder(self, static_cast<size_t>(n));
  folder.erase(folder.rfind('/') + 1);
  for (const char* place : {"wexil-json.so", "../lib/wexil/wexil-json.so"}) {
    void* module = dlopen((folder + place).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) continue;
    read = reinterpret_cast<JsonRead>(dlsym(module, JSON_READ_SYMBOL));
    if (read) break;
    dlclose(module);
  }
  return read;
}

// Makes the values as the reader walks the text: a stack of the arrays and objects still open,
// each put into the one below it when it ends.
struct Builder {
  struct Open {
    K container;  // a general list, vector or dictionary made at its full count
    I filled = 0;
    K key = nullptr;  // the name atom of the value that comes next, in a dictionary (borrowed)
  };
  // Keys repeat across the records of a document: each distinct one is interned once and its
  // name atom shared by every entry, which a small direct-mapped cache finds by hash.
  struct Key {
    S name = nullptr;
    I length = 0;
    K atom = nullptr;  // one reference held here
  };
  static constexpr int KEYS = 1024;
  Open stack[JSON_DEPTH + 1];  // the reader refuses anything deeper
  Key keys[KEYS];
  int depth = 0;
  K result = nullptr;

  ~Builder() {
    for (int i = 0; i < depth; i++) cd(stack[i].container);
    if (result) cd(result);
    for (Key& k : keys) cd(k.atom);
  }

  bool place(K x) {  // consumes x
    if (!x) return false;
    if (depth == 0) {
      result = x;
      return true;
    }
    Open& o = stack[depth - 1];
    if (o.container->t != T_DICT) {
      kK(o.container)[o.filled++] = x;
      return true;
    }
    // A repeated key keeps its first place and its last value.
    if (K entry = DE(o.container, Sk(o.key))) {
      cd(kK(entry)[1]);
      kK(entry)[1] = x;
      return true;
    }
    // The dictionary was made with room for every field, so the entry goes straight in.
    K entry = newK(T_LIST, 3);
    if (!entry) {
      cd(x);
      return false;
    }
    kK(entry)[0] = ci(o.key);
    kK(entry)[1] = x;
    kK(entry)[2] = _n();
    kK(o.container)[o.container->n++] = entry;
    return true;
  }

  static Builder& of(void* c) { return *static_cast<Builder*>(c); }

  static bool integer(void* c, int64_t v) {
    Builder& b = of(c);
    if (b.depth) {
      Open& o = b.stack[b.depth - 1];
      if (o.container->t == -T_INT) {
        kI(o.container)[o.filled++] = v;
        return true;
      }
      if (o.container->t == -T_FLOAT) {
        kF(o.container)[o.filled++] = static_cast<F>(v);
        return true;
      }
    }
    return b.place(Ki(v));
  }
  static bool real(void* c, double v) {
    Builder& b = of(c);
    if (b.depth && b.stack[b.depth - 1].container->t == -T_FLOAT) {
      Open& o = b.stack[b.depth - 1];
      kF(o.container)[o.filled++] = v;
      return true;
    }
    return b.place(Kf(v));
  }
  static bool string(void* c, const char* text, size_t length) {
    K z = newKraw(-T_CHAR, static_cast<I>(length));
    if (z && length) std::memcpy(kC(z), text, length);
    return of(c).place(z);
  }
  static bool null(void* c) { return of(c).place(_n()); }
  static bool beginArray(void* c, size_t count, int kind) {
    I type = kind == JSON_INTEGERS ? -T_INT : kind == JSON_FLOATS ? -T_FLOAT : T_LIST;
    K z =
        type == T_LIST ? newK(T_LIST, static_cast<I>(count)) : newKraw(type, static_cast<I>(count));
    return push(c, z);
  }
  static bool beginObject(void* c, size_t count) {
    // Room for every field; the count grows as entries go in (fewer when keys repeat).
    K z = newKraw(T_DICT, static_cast<I>(count));
    if (z) z->n = 0;
    return push(c, z);
  }
  static bool push(void* c, K z) {
    Builder& b = of(c);
    if (!z) return false;
    if (b.depth > JSON_DEPTH) {
      cd(z);
      return false;
    }
    b.stack[b.depth++] = Open{z};
    return true;
  }
  static bool key(void* c, const char* text, size_t length) {
    Builder& b = of(c);
    // The symbol ends at the first NUL, as interning has it.
    I n = static_cast<I>(strnlen(text, length));
    uint64_t h = 14695981039346656037ull;
    for (I i = 0; i < n; i++) h = (h ^ static_cast<UC>(text[i])) * 1099511628211ull;
    Key& k = b.keys[h & (KEYS - 1)];
    if (!k.atom || k.length != n || std::memcmp(k.name, text, static_cast<size_t>(n)) != 0) {
      S name = spn(text, n);
      K atom = name ? Ks(name) : nullptr;
      if (!atom) return false;
      cd(k.atom);
      k = Key{name, n, atom};
    }
    b.stack[b.depth - 1].key = k.atom;
    return true;
  }
  static bool end(void* c) {
    Builder& b = of(c);
    K done = b.stack[--b.depth].container;
    return b.place(done);
  }
};

// Texts this long make enough objects that their pages are best faulted in by runs.
constexpr I BULK_TEXT = I(1) << 21;

struct BulkBlocks {
  bool on;
  explicit BulkBlocks(bool wanted) : on(wanted) {
    if (on) bulkSmallBlocks(true);
  }
  ~BulkBlocks() {
    if (on) bulkSmallBlocks(false);
  }
};
#endif

// Writing.

// The length of the well-formed UTF-8 sequence that starts with the byte s[0] (0x80 or more)
// within n bytes, or 0: no overlong forms, surrogates or code points past U+10FFFF.
I utf8Sequence(const UC* s, I n) {
  UC c = s[0];
  I length = c >= 0xc2 && c <= 0xdf   ? 2
             : c >= 0xe0 && c <= 0xef ? 3
             : c >= 0xf0 && c <= 0xf4 ? 4
                                      : 0;
  if (!length || length > n) return 0;
  // The second byte's range is narrower after the leads that could start a form outside Unicode.
  UC low = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
  UC high = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
  if (s[1] < low || s[1] > high) return 0;
  for (I k = 2; k < length; k++)
    if (s[k] < 0x80 || s[k] > 0xbf) return 0;
  return length;
}

void writeString(TextOut& out, const char* s, I n) {
  static const char hex[] = "0123456789abcdef";
  out.add('"');
  I plain = 0;  // start of the run of characters that need no escape
  for (I i = 0; i < n; i++) {
    UC c = static_cast<UC>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
    if (c >= 0x80) {
      // Valid UTF-8 goes out as it is; any other byte is read as Latin-1 and escaped, so that
      // the text stays valid JSON whatever bytes the string holds.
      I length = utf8Sequence(reinterpret_cast<const UC*>(s) + i, n - i);
      if (length) {
        i += length - 1;
        continue;
      }
    }
    out.add(s + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out.add("\\\"", 2); break;
      case '\\': out.add("\\\\", 2); break;
      case '\n': out.add("\\n", 2); break;
      case '\r': out.add("\\r", 2); break;
      case '\t': out.add("\\t", 2); break;
      case '\b': out.add("\\b", 2); break;
      case '\f': out.add("\\f", 2); break;
      default: {
        char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.add(escape, 6);
      }
    }
  }
  out.add(s + plain, n - plain);
  out.add('"');
}

void writeInt(TextOut& out, I v) {
  if (v == IN) {
    out.add("null");
    return;
  }
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  out.add(buffer, end - buffer);
}

// The shortest text that reads back as the same double, with a point or an exponent so that it
// reads back as a float; JSON has no NaN or infinities, so those are null.
void writeFloat(TextOut& out, F v) {
  if (!std::isfinite(v)) {
    out.add("null");
    return;
  }
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  size_t length = static_cast<size_t>(end - buffer);
  out.add(buffer, static_cast<I>(length));
  if (!std::memchr(buffer, '.', length) && !std::memchr(buffer, 'e', length)) out.add(".0", 2);
}

bool writeValue(TextOut& out, K x, int depth) {
  if (depth > JSON_DEPTH) {
    kerrDetail("stack", "a value nested deeper than %d", JSON_DEPTH);
    return false;
  }
  switch (x->t) {
    case T_NIL: out.add("null"); return true;
    case T_INT: writeInt(out, Ik(x)); return true;
    case T_FLOAT: writeFloat(out, Fk(x)); return true;
    case T_CHAR: writeString(out, kC(x), 1); return true;
    case T_SYM: writeString(out, Sk(x), static_cast<I>(std::strlen(Sk(x)))); return true;
    case -T_CHAR: writeString(out, kC(x), x->n); return true;
    case -T_INT:
    case -T_FLOAT:
    case -T_SYM:
    case T_LIST: {
      out.add('[');
      for (I i = 0; i < x->n; i++) {
        if (i) out.add(',');
        if (x->t == -T_INT) writeInt(out, kI(x)[i]);
        else if (x->t == -T_FLOAT) writeFloat(out, kF(x)[i]);
        else if (x->t == -T_SYM) writeString(out, kS(x)[i], static_cast<I>(std::strlen(kS(x)[i])));
        else if (!writeValue(out, kK(x)[i], depth + 1)) return false;
      }
      out.add(']');
      return true;
    }
    case T_DICT: {
      out.add('{');
      for (I i = 0; i < x->n; i++) {
        if (i) out.add(',');
        K entry = kK(x)[i];
        writeString(out, ES(entry), static_cast<I>(std::strlen(ES(entry))));
        out.add(':');
        if (!writeValue(out, EV(entry), depth + 1)) return false;
      }
      out.add('}');
      return true;
    }
    default: kerrDetail("type", "a function has no JSON text"); return false;
  }
}

}  // namespace

K _fromjson(K x) {
  if (x->t != -T_CHAR && x->t != T_CHAR) return kerr("type");
#ifdef W_HAVE_SIMDJSON
  JsonRead read = reader();
  if (!read)
    return kerrDetail("nyi", "JSON needs wexil-json.so, beside w or in ../lib/wexil from it");
  I n = x->t == T_CHAR ? 1 : x->n;
  BulkBlocks bulk(n >= BULK_TEXT);
  Builder b;
  JsonBuilder calls{&b,
                    Builder::integer,
                    Builder::real,
                    Builder::string,
                    Builder::null,
                    Builder::beginArray,
                    Builder::beginObject,
                    Builder::key,
                    Builder::end};
  char message[200] = "";
  long long offset = -1;
  // The string's NUL and the rest of its block may be read too, which spares the reader a copy.
  size_t readable = static_cast<size_t>(n + 1 + spareBytes(x));
  switch (read(kC(x), static_cast<size_t>(n), readable, JSON_DEPTH, &calls, message, sizeof message,
               &offset)) {
    case JSON_DONE: {
      K z = b.result;
      b.result = nullptr;
      return z;
    }
    case JSON_FAULT:
      if (offset >= 0) return kerrDetail("parse", "JSON at byte %lld: %s", offset, message);
      return kerrDetail("parse", "JSON: %s", message);
    case JSON_STOPPED: return nullptr;  // the builder's allocation failed, and said so
    default: return kerr("wsfull");
  }
#else
  return kerrDetail("nyi", "JSON needs simdjson (libsimdjson-dev) when w is built");
#endif
}

K _tojson(K x) {
  TextOut out;
  if (!writeValue(out, x, 0)) return nullptr;
  return out.take();
}

}  // namespace w
