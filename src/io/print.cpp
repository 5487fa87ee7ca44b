// The value printer. One walk with an explicit stack of frames serves the console and the
// complete text form, so a value nested a million levels deep prints without deep C recursion.
// Output goes through one buffer that is flushed to stdio or appended to the target vector.
#include "io/print.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/functions.h"
#include "core/items.h"
#include "eval/signal.h"
#include "parse/primitives.h"
#include "verbs/format.h"
#include "verbs/verbs.h"

namespace w {

namespace {

constexpr C BQ = '`';
constexpr I CONSOLE_DEPTH = 19;   // deeper levels show as "..." on the console
constexpr I CONSOLE_ITEMS = 501;  // items of one list, vector or string shown on the console
// Indentation stops growing at this depth: a value nested n levels deep would otherwise print
// about n*n/2 blanks, more than memory holds for a few hundred thousand levels. Blanks do not
// change what the text reads back as.
constexpr I INDENT_MAX = 64;

struct Out {
  K* target;  // null: standard output
  bool console;
  bool lost;  // an append to the target failed
  I length;
  C buffer[8192];
};

void flush(Out& o) {
  if (!o.length) return;
  if (!o.target) std::fwrite(o.buffer, 1, static_cast<size_t>(o.length), stdout);
  else if (!kapn(o.target, o.buffer, o.length)) o.lost = true;
  o.length = 0;
}

void put(Out& o, const C* s, I n) {
  if (n <= 0) return;
  if (o.length + n > static_cast<I>(sizeof o.buffer)) {
    flush(o);
    if (n > static_cast<I>(sizeof o.buffer)) {
      if (!o.target) std::fwrite(s, 1, static_cast<size_t>(n), stdout);
      else if (!kapn(o.target, const_cast<C*>(s), n)) o.lost = true;
      return;
    }
  }
  std::memcpy(o.buffer + o.length, s, static_cast<size_t>(n));
  o.length += n;
}

// Room for n more bytes (n at most the buffer size); the caller advances o.length.
inline C* room(Out& o, I n) {
  if (o.length + n > static_cast<I>(sizeof o.buffer)) flush(o);
  return o.buffer + o.length;
}

inline void putChar(Out& o, C c) {
  if (o.length == static_cast<I>(sizeof o.buffer)) flush(o);
  o.buffer[o.length++] = c;
}

inline void putText(Out& o, cS s) { put(o, s, static_cast<I>(std::strlen(s))); }

void spaces(Out& o, I n) {
  while (n > 0) {
    I k = n < 256 ? n : 256;
    C* p = room(o, k);
    std::memset(p, ' ', static_cast<size_t>(k));
    o.length += k;
    n -= k;
  }
}

// ---- atoms and vectors ---------------------------------------------------------------

inline void putInt(Out& o, I v) {
  C* p = room(o, 24);
  if (v == IN) {
    p[0] = '0';
    p[1] = 'N';
    o.length += 2;
    return;
  }
  if (v == NII) {
    std::memcpy(p, "-0I", 3);
    o.length += 3;
    return;
  }
  if (v == II) {
    p[0] = '0';
    p[1] = 'I';
    o.length += 2;
    return;
  }
  o.length += formatInt(p, v);
}

// Writes one float; returns true when it was an ordinary number whose text needs ".0".
inline bool putFloat(Out& o, F f) {
  C* p = room(o, FLOAT_TEXT_MAX);
  if (std::isnan(f)) {
    p[0] = '0';
    p[1] = 'n';
    o.length += 2;
    return false;
  }
  if (std::isinf(f)) {
    if (f < 0) {
      std::memcpy(p, "-0i", 3);
      o.length += 3;
    } else {
      p[0] = '0';
      p[1] = 'i';
      o.length += 2;
    }
    return false;
  }
  I k = formatG(p, f);
  o.length += k;
  for (I i = 0; i < k; i++)
    if (p[i] == '.' || p[i] == 'e') return false;
  return true;
}

void putChars(Out& o, const C* s, I n) {
  putChar(o, '"');
  I shown = o.console && n > CONSOLE_ITEMS ? CONSOLE_ITEMS : n;
  I i = 0;
  while (i < shown) {
    // Copy a run of characters that stand for themselves in one piece.
    I j = i;
    while (j < shown) {
      UC c = static_cast<UC>(s[j]);
      if (c < 32 || c > 126 || c == '"' || c == '\\') break;
      j++;
    }
    put(o, s + i, j - i);
    if (j == shown) break;
    UC c = static_cast<UC>(s[j]);
    C* p = room(o, 4);
    p[0] = '\\';
    switch (c) {
      case '"':
        p[1] = '"';
        o.length += 2;
        break;
      case '\\':
        p[1] = '\\';
        o.length += 2;
        break;
      case 8:
        p[1] = 'b';
        o.length += 2;
        break;
      case 9:
        p[1] = 't';
        o.length += 2;
        break;
      case 10:
        p[1] = 'n';
        o.length += 2;
        break;
      case 13:
        p[1] = 'r';
        o.length += 2;
        break;
      default:
        p[1] = static_cast<C>('0' + ((c >> 6) & 7));
        p[2] = static_cast<C>('0' + ((c >> 3) & 7));
        p[3] = static_cast<C>('0' + (c & 7));
        o.length += 4;
    }
    i = j + 1;
  }
  if (shown < n) put(o, "...", 3);
  putChar(o, '"');
}

void putName(Out& o, S s) {
  putChar(o, BQ);
  if (simpleString(s)) {
    putText(o, s);
    return;
  }
  // A quote or a backslash in the name is escaped, so that the name reads back; other bytes
  // are written as they are.
  putChar(o, '"');
  for (cS p = s; *p; p++) {
    if (*p == '"' || *p == '\\') putChar(o, '\\');
    putChar(o, *p);
  }
  putChar(o, '"');
}

inline bool tableIndex(V p) {
  I v = static_cast<I>(reinterpret_cast<intptr_t>(p));
  return v >= 0 && v <= static_cast<I>(DT_SIZE);
}

// A symbol vector holding compiled items (a code vector): the items that are not names are
// dumped to standard output whatever the target, for debugging the compiler.
void dumpItem(Out& o, S* items, I i, I n) {
  if (!o.target) flush(o);
  V p = items[i];
  if (reinterpret_cast<intptr_t>(p) >= 0) {
    std::printf("%p ", p);
    if (!p) std::printf(" ");
    if (i + 1 < n && tableIndex(items[i + 1])) std::printf("\n");
  } else {
    // Such addresses are never mapped on a 64-bit host, so the slot is not read.
    std::printf("\n%p ", p);
  }
}

void putVector(Out& o, K a) {
  I n = a->n;
  I shown = o.console && n > CONSOLE_ITEMS ? CONSOLE_ITEMS : n;
  switch (-a->t) {
    case T_INT: {
      if (!n) {
        put(o, "!0", 2);
        return;
      }
      const I* v = kI(a);
      for (I i = 0; i < shown; i++) {
        if (i) putChar(o, ' ');
        putInt(o, v[i]);
      }
      break;
    }
    case T_FLOAT: {
      if (!n) {
        put(o, "0#0.0", 5);
        return;
      }
      const F* v = kF(a);
      bool point = false;
      for (I i = 0; i < shown; i++) {
        if (i) putChar(o, ' ');
        point = putFloat(o, v[i]);
      }
      if (point && shown == n) put(o, ".0", 2);
      break;
    }
    case T_CHAR: putChars(o, kC(a), n); return;
    case T_SYM: {
      if (!n) {
        put(o, "0#`", 3);
        return;
      }
      S* v = kS(a);
      for (I i = 0; i < shown; i++) {
        if (i) putChar(o, ' ');
        if (isNameItem(v[i])) putName(o, v[i]);
        else dumpItem(o, v, i, n);
      }
      break;
    }
    default: return;
  }
  if (shown < n) put(o, " ...", 4);
}

void putAtom(Out& o, K a) {
  switch (a->t) {
    case T_INT: putInt(o, Ik(a)); break;
    case T_FLOAT:
      if (putFloat(o, Fk(a))) put(o, ".0", 2);
      break;
    case T_CHAR: putChars(o, kC(a), 1); break;
    case T_SYM:
      if (isNameItem(Sk(a))) putName(o, Sk(a));
      break;
    default: break;
  }
}

// The text of a primitive-table row inside a derived verb.
void putRow(Out& o, L r) {
  const TR& row = DT[r];
  if (r >= DT_SPECIAL_VERB_OFFSET) {
    if (!row.text) return;
    putText(o, row.text);
    I k = static_cast<I>(std::strlen(row.text));
    if (k && row.text[k - 1] == ':' && row.arity == 1) putChar(o, ':');
  } else if (row.adverbClass != 0) {
    putChar(o, ac[(r - DT_ADVERB_OFFSET) % 3]);
    if (row.adverbClass != 1) putChar(o, ':');
  } else if (row.arity != 0 && r >= DT_VERB_OFFSET) {
    putChar(o, vc[(r - DT_VERB_OFFSET) / 2]);
    if (row.arity != 2) putChar(o, ':');
  }
}

// ---- the walk ------------------------------------------------------------------------

enum FrameKind : uint8_t { LIST_ITEMS, FUNCTION_CODE, FUNCTION_CONJ, FUNCTION_CLOSE };

struct Frame {
  K a;  // borrowed: the list, dictionary or function being printed
  I d;  // depth of the list (its items print one deeper) or of the function
  I i;  // next item or code index
  I vdep;
  uint8_t kind;
  uint8_t multiline;
  uint8_t open;  // an opening bracket was printed and needs its closing one
  C close;
};

struct Walk {
  Out* o;
  Frame* frames;
  I count;
  I capacity;
  bool full;  // the frame stack could not grow: the rest is not printed
  Frame inlineFrames[32];
};

Frame* push(Walk& w) {
  if (w.count == w.capacity) {
    I capacity = w.capacity * 2;
    Frame* f;
    if (w.frames == w.inlineFrames) {
      f = static_cast<Frame*>(std::malloc(static_cast<size_t>(capacity) * sizeof(Frame)));
      if (f) std::memcpy(f, w.frames, static_cast<size_t>(w.count) * sizeof(Frame));
    } else {
      f = static_cast<Frame*>(
          std::realloc(w.frames, static_cast<size_t>(capacity) * sizeof(Frame)));
    }
    if (!f) {
      w.full = true;
      return nullptr;
    }
    w.frames = f;
    w.capacity = capacity;
  }
  return &w.frames[w.count++];
}

// A list is shown one item per line when any item is a non-empty list or vector, a string
// (even an empty one) or a dictionary.
bool multiline(K a) {
  K* items = kK(a);
  for (I i = 0, n = a->n; i < n; i++) {
    K y = items[i];
    if (y && ((y->t <= 0 && (y->n != 0 || y->t == -T_CHAR)) || y->t == T_DICT)) return true;
  }
  return false;
}

void startFunction(Walk& w, K a, I d, I vdep, I b) {
  Out& o = *w.o;
  bool open = vdep != 0;
  C close = b ? ']' : ')';
  if (open) putChar(o, b ? '[' : '(');
  I kind = a->n;
  if (kind == KIND_NATIVE) {
    if (open) putChar(o, close);
    return;
  }
  if (kind == KIND_LAMBDA) {
    K text = LambdaView(a).text();
    putChar(o, '{');
    if (text && text->t == -T_CHAR) put(o, kC(text), text->n);
    else if (text && text->t == T_CHAR) putChar(o, Ck(text));
    putChar(o, '}');
  }
  Frame* f = push(w);
  if (!f) return;
  *f = Frame{a,
             d,
             0,
             vdep,
             static_cast<uint8_t>(kind == KIND_DERIVED ? FUNCTION_CODE : FUNCTION_CONJ),
             0,
             static_cast<uint8_t>(open),
             close};
}

// Prints what a needs before its parts and pushes a frame when it has parts.
void start(Walk& w, K a, I d, I x, I vdep, I b) {
  if (!a || w.full) return;
  Out& o = *w.o;
  if (x && d > 0) spaces(o, d < INDENT_MAX ? d : INDENT_MAX);
  if (o.console && d > CONSOLE_DEPTH) {
    put(o, "...", 3);
    return;
  }
  I t = a->t;
  if (t == T_DICT) {
    putChar(o, '.');
    d++;
  }
  if (t == T_LIST || t == T_DICT) {
    I n = a->n;
    if (n == 1) putChar(o, ',');
    C close = b ? ']' : ')';
    bool open = n != 1;
    if (open) putChar(o, b ? '[' : '(');
    if (!n) {
      putChar(o, close);
      return;
    }
    Frame* f = push(w);
    if (!f) return;
    *f = Frame{a,
               d,
               0,
               0,
               LIST_ITEMS,
               static_cast<uint8_t>(!b && multiline(a)),
               static_cast<uint8_t>(open),
               close};
    return;
  }
  if (t < 0) {
    if (a->n == 1) putChar(o, ',');
    putVector(o, a);
    return;
  }
  if (t == T_FUNC) {
    startFunction(w, a, d, vdep, b);
    return;
  }
  putAtom(o, a);
}

// Advances the top frame by one part; parts that are values go through start.
void step(Walk& w) {
  Out& o = *w.o;
  Frame& f = w.frames[w.count - 1];
  K a = f.a;
  switch (f.kind) {
    case LIST_ITEMS: {
      I n = a->n;
      if (f.i >= n) break;
      I i = f.i++;
      if (i) putChar(o, f.multiline ? '\n' : ';');
      if (o.console && i == CONSOLE_ITEMS) {
        put(o, "...", 3);
        break;
      }
      I d = f.d + 1, x = f.multiline ? i : 0;
      start(w, kK(a)[i], d, x, 0, 0);  // may move the frames
      return;
    }
    case FUNCTION_CODE: {
      K code = DerivedView(a).code();
      if (code && code->t == -T_SYM) {
        V* items = kV(code);
        while (f.i < code->n) {
          V p = items[f.i++];
          if (!p) {
            f.i = code->n;
            break;
          }
          if (isRow(p)) {
            putRow(o, row(p));
            continue;
          }
          I d = f.d + 1, vdep = f.vdep + 1;
          start(w, *static_cast<K*>(p), d, 0, vdep, 0);  // may move the frames
          return;
        }
      }
      f.kind = FUNCTION_CONJ;
      return;
    }
    case FUNCTION_CONJ: {
      f.kind = FUNCTION_CLOSE;
      // A projection shows its bound arguments, a bracket application its argument list.
      K conj = isUnitKind(a->n) ? UnitView(a).bracketArguments() : CallableView(a).boundArguments();
      if (conj) {
        I d = f.d + 1;
        start(w, conj, d, 0, 0, 1);  // may move the frames
      }
      return;
    }
    case FUNCTION_CLOSE: break;
  }
  // The frame is done: close it and pop.
  Frame& g = w.frames[w.count - 1];
  if (g.open) putChar(o, g.close);
  w.count--;
}

void printTo(Out& o, K a, I d, I x, I vdep, I b) {
  Walk w;
  w.o = &o;
  w.frames = w.inlineFrames;
  w.count = 0;
  w.capacity = static_cast<I>(sizeof w.inlineFrames / sizeof w.inlineFrames[0]);
  w.full = false;
  start(w, a, d, x, vdep, b);
  while (w.count > 0 && !w.full) step(w);
  if (w.frames != w.inlineFrames) std::free(w.frames);
  flush(o);
}

inline bool isDigit(C c) { return c >= '0' && c <= '9'; }
inline bool isLetter(C c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

I needspt0(F f) {
  if (std::isnan(f) || std::isinf(f)) return 0;
  C buf[FLOAT_TEXT_MAX];
  I k = formatG(buf, f);
  for (I i = 0; i < k; i++)
    if (buf[i] == '.' || buf[i] == 'e') return 0;
  return 1;
}

I simpleString(cS a) {
  I n = static_cast<I>(std::strlen(a));
  if (!n) return 1;
  if (isDigit(a[0])) return 0;
  if (n == 1 && a[0] == '.') return 0;
  if (n >= 2 && a[n - 1] == '.' && a[n - 2] == '.') return 0;
  I dots = 0;
  for (I i = 0; i < n; i++) {
    C c = a[i];
    if (!isLetter(c) && !isDigit(c) && c != '.' && c != '_') return 0;
    if (c == '.') {
      if (isDigit(a[i + 1])) return 0;
      if (++dots == 3) return 0;
    } else {
      dots = 0;
    }
  }
  return 1;
}

void printAtDepth(V u, K a, I d, I x, I vdep, I b) {
  Out o;
  o.target = static_cast<K*>(u);
  o.console = !u;
  o.lost = false;
  o.length = 0;
  printTo(o, a, d, x, vdep, b);
}

K show(K a) {
  printAtDepth(nullptr, a, 0, 0, 0, 0);
  if (a && a->t != T_NIL) std::fputc('\n', stdout);
  return a;
}

K tr_st(K a) {
  if (fBreak[0] == 't' && a && a->t != T_NIL) show(a);
  return ci(a);
}

void splitprint(V u, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  if (!u) {
    std::vfprintf(stdout, fmt, args);
    va_end(args);
    return;
  }
  C small[512];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n > 0 && n < static_cast<int>(sizeof small)) {
    (void)kapn(static_cast<K*>(u), small, n);
  } else if (n > 0) {
    C* big = static_cast<C*>(std::malloc(static_cast<size_t>(n) + 1));
    if (big) {
      std::vsnprintf(big, static_cast<size_t>(n) + 1, fmt, again);
      (void)kapn(static_cast<K*>(u), big, n);
      std::free(big);
    }
  }
  va_end(again);
}

K repr(K a) {
  K z = newK(-T_CHAR, 0);
  if (!z) return nullptr;
  Out o;
  o.target = &z;
  o.console = false;
  o.lost = false;
  o.length = 0;
  printTo(o, a, 0, 0, 0, 0);
  if (o.lost) {
    cd(z);
    return kerr("wsfull");
  }
  return z;
}

bool standardOutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

// The two small numbered verbs of the printer: 4: gives a value's type code and 5: its
// complete printed form.
K _4m(K a) { return Ki(a->t); }

K _5m(K a) { return repr(a); }

}  // namespace w
