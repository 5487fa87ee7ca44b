// The verb $: monadic format (values to text), dyadic padding, fixed decimals and casts. Nested
// lists are walked with explicit stacks, so depth costs no C stack.
#include "verbs/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/clone.h"
#include "core/functions.h"
#include "core/items.h"
#include "core/process.h"
#include "core/symbols.h"
#include "parse/primitives.h"

namespace w {

// Set by \p on the console's thread.
PROCESS I PP = 7;

I formatInt(C* buf, I v) {
  C digits[24];
  uint64_t m = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  int k = 0;
  do {
    digits[k++] = static_cast<C>('0' + m % 10);
    m /= 10;
  } while (m);
  I n = 0;
  if (v < 0) buf[n++] = '-';
  while (k) buf[n++] = digits[--k];
  return n;
}

// The shortest digits that read back to f, laid out as Python's repr does: plain digits for
// exponents from -4 to 15, otherwise one digit, a point and the rest with "e+XX".
static I formatShortest(C* buf, F f) {
  C digits[FLOAT_TEXT_MAX];
  std::to_chars_result r =
      std::to_chars(digits, digits + FLOAT_TEXT_MAX, f, std::chars_format::scientific);
  if (r.ec != std::errc()) return 0;
  C* e = std::find(digits, r.ptr, 'e');
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), r.ptr, exponent);
  I n = 0;
  C* d = digits;
  if (*d == '-') buf[n++] = *d++;
  C mantissa[24] = {};
  int count = 0;
  for (; d < e; d++)
    if (*d != '.') mantissa[count++] = *d;
  if (exponent < -4 || exponent >= 16) {
    buf[n++] = mantissa[0];
    if (count > 1) {
      buf[n++] = '.';
      for (int i = 1; i < count; i++) buf[n++] = mantissa[i];
    }
    buf[n++] = 'e';
    buf[n++] = exponent < 0 ? '-' : '+';
    int a = exponent < 0 ? -exponent : exponent;
    if (a >= 100) buf[n++] = static_cast<C>('0' + a / 100);
    buf[n++] = static_cast<C>('0' + a / 10 % 10);
    buf[n++] = static_cast<C>('0' + a % 10);
    return n;
  }
  if (exponent < 0) {
    buf[n++] = '0';
    buf[n++] = '.';
    for (int i = -1; i > exponent; i--) buf[n++] = '0';
    for (int i = 0; i < count; i++) buf[n++] = mantissa[i];
    return n;
  }
  for (int i = 0; i <= exponent || i < count; i++) {
    if (i == exponent + 1) buf[n++] = '.';
    buf[n++] = i < count ? mantissa[i] : '0';
  }
  return n;
}

I formatG(C* buf, F f) {
  if (PP == 0 && std::isfinite(f)) return formatShortest(buf, f);
  int precision = PP < 0 ? 0 : PP > 40 ? 40 : static_cast<int>(PP);
  // A whole number below 10^precision is printed by "%g" as plain digits.
  static const F limits[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                               1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  int p = precision ? precision : 1;
  if (p <= 18 && std::fabs(f) < limits[p] && f == std::trunc(f)) {
    if (f == 0) {
      if (std::signbit(f)) {
        buf[0] = '-';
        buf[1] = '0';
        return 2;
      }
      buf[0] = '0';
      return 1;
    }
    return formatInt(buf, static_cast<I>(f));
  }
  // to_chars with a precision is specified as printf's "%.*g" and is several times faster.
  std::to_chars_result r =
      std::to_chars(buf, buf + FLOAT_TEXT_MAX, f, std::chars_format::general, precision);
  if (r.ec == std::errc()) return r.ptr - buf;
  int k = std::snprintf(buf, FLOAT_TEXT_MAX, "%.*g", precision, f);
  return k < 0 ? 0 : k >= FLOAT_TEXT_MAX ? FLOAT_TEXT_MAX - 1 : k;
}

namespace {

// A growable stack of frames that starts inside the caller's frame.
template <class T, int INLINE>
struct Stack {
  T* data;
  I count;
  I capacity;
  T inlineData[INLINE];

  Stack() : data(inlineData), count(0), capacity(INLINE) {}
  ~Stack() {
    if (data != inlineData) std::free(data);
  }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  bool push(const T& x) {
    if (count == capacity) {
      I grown = capacity * 2;
      T* d;
      if (data == inlineData) {
        d = static_cast<T*>(std::malloc(static_cast<size_t>(grown) * sizeof(T)));
        if (d)
          std::memcpy(static_cast<void*>(d), inlineData, static_cast<size_t>(count) * sizeof(T));
      } else {
        d = static_cast<T*>(
            std::realloc(static_cast<void*>(data), static_cast<size_t>(grown) * sizeof(T)));
      }
      if (!d) return false;
      data = d;
      capacity = grown;
    }
    data[count++] = x;
    return true;
  }
  T& top() { return data[count - 1]; }
};

[[nodiscard]] K text(const C* s, I n) {
  K z = newK(-T_CHAR, n);
  if (z && n) std::memcpy(kC(z), s, static_cast<size_t>(n));
  return z;
}

// ---- monadic $ -------------------------------------------------------------------------

// The text of one primitive row inside a derived verb.
I rowText(L r, C* buf) {
  const TR& row = DT[r];
  if (r >= DT_SPECIAL_VERB_OFFSET) {
    if (!row.text) return 0;
    I n = static_cast<I>(std::strlen(row.text));
    std::memcpy(buf, row.text, static_cast<size_t>(n));
    return n;
  }
  if (row.adverbClass != 0) {
    buf[0] = ac[(r - DT_ADVERB_OFFSET) % 3];
    if (row.adverbClass != 1) {
      buf[1] = ':';
      return 2;
    }
    return 1;
  }
  if (row.arity != 0 && r >= DT_VERB_OFFSET) {
    buf[0] = vc[(r - DT_VERB_OFFSET) / 2];
    if (row.arity == 1) {
      buf[1] = ':';
      return 2;
    }
    return 1;
  }
  return 0;
}

[[nodiscard]] K functionText(K f) {
  if (f->n == KIND_LAMBDA) {
    K code = LambdaView(f).text();
    const C* body = "";
    I n = 0;
    if (code && code->t == -T_CHAR) {
      body = kC(code);
      n = code->n;
    } else if (code && code->t == T_CHAR) {
      body = kC(code);
      n = 1;
    }
    K z = newK(-T_CHAR, n + 2);
    if (!z) return nullptr;
    kC(z)[0] = '{';
    std::memcpy(kC(z) + 1, body, static_cast<size_t>(n));
    kC(z)[n + 1] = '}';
    return z;
  }
  if (f->n != KIND_DERIVED) return kerr("type");
  K code = DerivedView(f).code();
  // Only primitive items contribute; captured nouns and operands do not.
  I length = 0;
  C buf[64];
  if (code && code->t == -T_SYM) {
    V* items = kV(code);
    for (I i = 0; i < code->n && items[i]; i++)
      if (isRow(items[i])) length += rowText(row(items[i]), buf);
  }
  K z = newK(-T_CHAR, length);
  if (!z) return nullptr;
  if (length) {
    C* out = kC(z);
    V* items = kV(code);
    for (I i = 0; i < code->n && items[i]; i++)
      if (isRow(items[i])) out += rowText(row(items[i]), out);
  }
  return z;
}

// $ of anything but a general list.
[[nodiscard]] K formatLeaf(K a) {
  C buf[FLOAT_TEXT_MAX];
  if (!a) return newK(-T_CHAR, 0);
  switch (a->t) {
    case -T_CHAR: return ci(a);
    case T_CHAR: return text(kC(a), 1);
    case T_FUNC: return functionText(a);
    case T_NIL: return newK(-T_CHAR, 0);
    case T_DICT: return text(".(..)", 5);
    case T_SYM: {
      cS s = isNameItem(Sk(a)) ? Sk(a) : "";
      return text(s, static_cast<I>(std::strlen(s)));
    }
    case T_FLOAT: return text(buf, formatG(buf, Fk(a)));
    case T_INT: return text(buf, formatInt(buf, Ik(a)));
    case -T_INT:
    case -T_FLOAT:
    case -T_SYM: {
      I n = a->n;
      K z = newK(T_LIST, n);
      if (!z) return nullptr;
      for (I i = 0; i < n; i++) {
        K s;
        if (a->t == -T_INT) s = text(buf, formatInt(buf, kI(a)[i]));
        else if (a->t == -T_FLOAT) s = text(buf, formatG(buf, kF(a)[i]));
        else {
          cS name = isNameItem(kS(a)[i]) ? kS(a)[i] : "";
          s = text(name, static_cast<I>(std::strlen(name)));
        }
        if (!s) {
          cd(z);
          return nullptr;
        }
        kK(z)[i] = s;
      }
      return z;
    }
    default: return kerr("type");
  }
}

struct FormatFrame {
  K from;  // borrowed
  K to;    // held by its parent (or the result)
  I i;
};

// ---- dyadic $ --------------------------------------------------------------------------

// An atom taken out of a typed vector without allocating. It lives outside the pools and is
// never released; the leaf operations only read their arguments.
struct Atom {
  k0 h;
  union {
    I i;
    F f;
    S s;
  } v;
};

inline K asK(Atom& a) { return reinterpret_cast<K>(&a); }

// Lists for pairing: general lists and vectors; a string is one text.
inline bool isList(K x) { return x && x->t <= 0 && x->t != -T_CHAR; }

K itemOf(K x, I i, Atom& tmp) {
  if (x->t == T_LIST) return kK(x)[i];
  tmp.h._c = I(1) << 40;
  tmp.h.t = -x->t;
  tmp.h.n = 1;
  switch (x->t) {
    case -T_INT: tmp.v.i = kI(x)[i]; break;
    case -T_FLOAT: tmp.v.f = kF(x)[i]; break;
    default: tmp.v.s = kS(x)[i]; break;
  }
  return asK(tmp);
}

// |w| characters: s right-aligned (w > 0) or left-aligned (w < 0) in blanks, or all asterisks
// when s does not fit.
[[nodiscard]] K padChars(I w, const C* s, I n) {
  if (w == IN) return kerr("domain");
  I m = w < 0 ? -w : w;
  K z = newK(-T_CHAR, m);
  if (!z) return nullptr;
  C* out = kC(z);
  if (n > m) {
    std::memset(out, '*', static_cast<size_t>(m));
  } else if (w > 0) {
    std::memset(out, ' ', static_cast<size_t>(m - n));
    std::memcpy(out + m - n, s, static_cast<size_t>(n));
  } else {
    std::memcpy(out, s, static_cast<size_t>(n));
    std::memset(out + n, ' ', static_cast<size_t>(m - n));
  }
  return z;
}

inline F intToFloat(I v) {
  if (v == IN) return FN;
  if (v == II) return FI;
  if (v == NII) return -FI;
  return static_cast<F>(v);
}

// f$b for a number b: the first decimal of |f| is the number of decimals, fixed notation for
// f >= 0 and exponent notation otherwise, padded to the width f rounded.
[[nodiscard]] K decimals(F f, K b) {
  if (std::isnan(f) || std::fabs(f) >= 1e15) return kerr("domain");
  F v = b->t == T_FLOAT ? Fk(b) : intToFloat(Ik(b));
  int digits = static_cast<int>(std::llround(std::fabs(f) * 10) % 10);
  I width = std::llround(f);
  C buf[512];  // the widest "%.9f" of a double is about 320 characters
  int k = std::snprintf(buf, sizeof buf, f >= 0 ? "%.*f" : "%.*e", digits, v);
  if (k < 0) return kerr("domain");
  return padChars(width, buf, k);
}

[[nodiscard]] K dollarLeaf(K a, K b) {
  if (!a || !b) return kerr("type");
  if (a->t == T_INT && Ik(a) != 0) {
    K s = format(b);
    if (!s) return nullptr;
    K z = padChars(Ik(a), kC(s), s->n);
    cd(s);
    return z;
  }
  if (a->t == T_FLOAT && (b->t == T_INT || b->t == T_FLOAT)) return decimals(Fk(a), b);
  if (b->t != T_CHAR && b->t != -T_CHAR) return kerr("type");
  if (a->t == T_SYM && isNameItem(Sk(a)) && !Sk(a)[0]) {
    S s = spn(kC(b), b->n);
    return s ? Ks(s) : nullptr;
  }
  if (a->t == T_INT) return formKiCS(kC(b));
  if (a->t == T_FLOAT) return formKfCS(kC(b));
  return kerr("type");
}

struct DollarFrame {
  K a, b;  // borrowed, unless the matching flag says the operand is the atom held here
  K out;
  K* slot;  // where out is held, so that a finished list of atoms can become a vector
  I i, n;
  bool aHeld, bHeld;
  Atom aAtom, bAtom;
};

inline K operandA(DollarFrame& f) { return f.aHeld ? asK(f.aAtom) : f.a; }
inline K operandB(DollarFrame& f) { return f.bHeld ? asK(f.bAtom) : f.b; }

}  // namespace

K format(K a) {
  if (!a || a->t != T_LIST) return formatLeaf(a);
  K root = newK(T_LIST, a->n);
  if (!root) return nullptr;
  Stack<FormatFrame, 16> stack;
  if (!stack.push({a, root, 0})) {
    cd(root);
    return kerr("wsfull");
  }
  while (stack.count) {
    FormatFrame& f = stack.top();
    if (f.i == f.from->n) {
      stack.count--;
      continue;
    }
    I i = f.i++;
    K item = kK(f.from)[i];
    K out = f.to;
    if (item && item->t == T_LIST) {
      K child = newK(T_LIST, item->n);
      if (!child) {
        cd(root);
        return nullptr;
      }
      kK(out)[i] = child;
      if (!stack.push({item, child, 0})) {
        cd(root);
        return kerr("wsfull");
      }
      continue;
    }
    K s = formatLeaf(item);
    if (!s) {
      cd(root);
      return nullptr;
    }
    kK(out)[i] = s;
  }
  return root;
}

K dollar(K a, K b) {
  if (!a || !b) return kerr("type");
  bool la = isList(a), lb = isList(b);
  if (!la && !lb) return dollarLeaf(a, b);
  if (la && lb && a->n != b->n) return kerr("length");
  K root = newK(T_LIST, la ? a->n : b->n);
  if (!root) return nullptr;
  Stack<DollarFrame, 8> stack;
  DollarFrame first{};
  first.a = a;
  first.b = b;
  first.out = root;
  first.slot = &root;
  first.n = root->n;
  if (!stack.push(first)) {
    cd(root);
    return kerr("wsfull");
  }
  while (stack.count) {
    DollarFrame& f = stack.top();
    if (f.i == f.n) {
      // Casts of a list of texts give vectors (0$("1";"22") is 1 22), as literals do.
      K* slot = f.slot;
      stack.count--;
      if (!(*slot = demoteToVector(*slot))) {
        if (slot != &root) cd(root);
        return nullptr;
      }
      continue;
    }
    I i = f.i++;
    K fa = operandA(f), fb = operandB(f);
    Atom ta, tb;
    bool aHeld = f.aHeld, bHeld = f.bHeld;
    K ai = fa, bi = fb;
    if (isList(fa)) {
      ai = itemOf(fa, i, ta);
      aHeld = ai == asK(ta);
    }
    if (isList(fb)) {
      bi = itemOf(fb, i, tb);
      bHeld = bi == asK(tb);
    }
    bool lai = isList(ai), lbi = isList(bi);
    if (!lai && !lbi) {
      K r = dollarLeaf(ai, bi);
      if (!r) {
        cd(root);
        return nullptr;
      }
      kK(f.out)[i] = r;
      continue;
    }
    if (lai && lbi && ai->n != bi->n) {
      cd(root);
      return kerr("length");
    }
    K child = newK(T_LIST, lai ? ai->n : bi->n);
    if (!child) {
      cd(root);
      return nullptr;
    }
    kK(f.out)[i] = child;
    // Held atoms are copied by value: the push may move the frames.
    DollarFrame next{};
    next.a = ai;
    next.b = bi;
    next.out = child;
    next.slot = &kK(f.out)[i];
    next.n = child->n;
    next.aHeld = aHeld;
    next.bHeld = bHeld;
    if (aHeld) next.aAtom = *reinterpret_cast<Atom*>(ai);
    if (bHeld) next.bAtom = *reinterpret_cast<Atom*>(bi);
    if (!stack.push(next)) {
      cd(root);
      return kerr("wsfull");
    }
  }
  return root;
}

// ---- text to number ----------------------------------------------------------------------

K formKiCS(cS s) {
  if (!s) return kerr("domain");
  I ok;
  I v = parseInt(s, static_cast<I>(std::strlen(s)), &ok);
  return ok ? Ki(v) : kerr("domain");
}

K formKfCS(cS s) {
  if (!s) return kerr("domain");
  I ok;
  F v = parseFloat(s, static_cast<I>(std::strlen(s)), &ok);
  return ok ? Kf(v) : kerr("domain");
}

S CSK(K x) {
  if (!x) return nullptr;
  if (x->t == T_SYM) return isNameItem(Sk(x)) ? Sk(x) : nullptr;
  if (x->t == T_CHAR || x->t == -T_CHAR) return kC(x);
  return nullptr;
}

}  // namespace w
