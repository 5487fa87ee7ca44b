// String search and matching: _ss finds the non-overlapping occurrences of a pattern with
// wildcards and classes, _sm matches shell-style patterns, _ssr replaces what _ss finds.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/clone.h"
#include "core/state.h"
#include "sys/kdef.h"
#include "verbs/verbs.h"

namespace w {

namespace {

// One text or pattern: the characters of a string, a character atom or a symbol's name.
struct Text {
  const UC* s;
  I n;
  bool symbol;
  bool string;  // a character vector, whose count may be 0
};

bool isText(K x) { return x && (x->t == T_CHAR || x->t == -T_CHAR || x->t == T_SYM); }
bool isTextOrList(K x) {
  return x->t == T_LIST || x->t == T_CHAR || x->t == -T_CHAR || x->t == T_SYM || x->t == -T_SYM;
}
bool isList(K x) { return x->t == T_LIST || x->t == -T_SYM; }

Text symbolText(S s) {
  return {reinterpret_cast<const UC*>(s), static_cast<I>(std::strlen(s)), true, false};
}

Text textOf(K x) {
  if (x->t == T_SYM) return symbolText(Sk(x));
  return {reinterpret_cast<const UC*>(kC(x)), x->n, false, x->t == -T_CHAR};
}

// Item i of a list, or the value itself when it is not a list; false for an item of another type.
bool itemText(K x, I i, Text* t) {
  if (x->t == -T_SYM) {
    *t = symbolText(kS(x)[i]);
    return true;
  }
  if (x->t == T_LIST) x = kK(x)[i];
  if (!isText(x)) return false;
  *t = textOf(x);
  return true;
}

// Characters up to the first NUL: how patterns and the texts of _sm are read.
I untilNul(const Text& t) {
  const void* z = std::memchr(t.s, 0, static_cast<size_t>(t.n));
  return z ? static_cast<const UC*>(z) - t.s : t.n;
}

using One = K (*)(const Text& text, const Text& pattern);

// One text against one pattern, each text of a list against one pattern, one text against
// each pattern, or pairwise; a list of results is demoted.
K overTexts(K a, K b, One one) {
  if (!isTextOrList(a) || !isTextOrList(b)) return kerr("type");
  bool aList = isList(a), bList = isList(b);
  if (aList && bList && a->n != b->n) return kerr("length");
  Text text, pattern;
  if (!aList && !bList) {
    itemText(a, 0, &text);
    itemText(b, 0, &pattern);
    return one(text, pattern);
  }
  I n = aList ? a->n : b->n;
  K z = newK(T_LIST, n);
  if (!z) return nullptr;
  for (I i = 0; i < n; i++) {
    if (!itemText(a, aList ? i : 0, &text) || !itemText(b, bList ? i : 0, &pattern)) {
      cd(z);
      return kerr("type");
    }
    K r = one(text, pattern);
    if (!r) {
      cd(z);
      return nullptr;
    }
    kK(z)[i] = r;
  }
  return demote(z);
}

// A set of byte values: what one pattern element accepts.
struct Set {
  uint64_t w[4];
  bool has(UC c) const { return (w[c >> 6] >> (c & 63)) & 1; }
  void add(UC c) { w[c >> 6] |= uint64_t{1} << (c & 63); }
  void addRange(UC from, UC to) {
    for (unsigned c = from; c <= to; c++) add(static_cast<UC>(c));
  }
  void invert() {
    for (uint64_t& x : w) x = ~x;
  }
  bool empty() const { return !(w[0] | w[1] | w[2] | w[3]); }
  bool meets(const Set& o) const {
    return (w[0] & o.w[0]) | (w[1] & o.w[1]) | (w[2] & o.w[2]) | (w[3] & o.w[3]);
  }
  void fill() {
    for (uint64_t& x : w) x = ~uint64_t{0};
  }
};

// ---- _ss

enum class Parse { Ok, Unclosed };

// The elements of a search pattern: "?" any character, "[...]" a class, anything else itself.
Parse searchElements(const UC* p, I n, std::vector<Set>* out, bool* literal) {
  *literal = true;
  for (I i = 0; i < n;) {
    Set set{};
    if (p[i] == '?') {
      set.fill();
      *literal = false;
      i++;
    } else if (p[i] == '[') {
      *literal = false;
      I k = i + 1;
      bool negated = k < n && p[k] == '^';
      if (negated) k++;
      bool first = true;
      for (;; first = false) {
        if (k >= n) return Parse::Unclosed;
        if (p[k] == ']' && !first) break;
        if (k + 2 < n && p[k + 1] == '-' && p[k + 2] != ']') {
          if (p[k] <= p[k + 2]) set.addRange(p[k], p[k + 2]);
          k += 3;
        } else {
          set.add(p[k++]);
        }
      }
      if (negated) set.invert();
      i = k + 1;
    } else {
      set.add(p[i++]);
    }
    out->push_back(set);
  }
  return Parse::Ok;
}

inline bool wordCharacter(UC c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A window of m characters at s stands alone: no letter or digit right before or after it.
inline bool wholeWord(const UC* t, I n, I s, I m) {
  return (s + m >= n || !wordCharacter(t[s + m])) && (s == 0 || !wordCharacter(t[s - 1]));
}

// Exact patterns go through memmem (a two-way search); the shifts of the general search are
// safe for them, so both find the same windows.
K searchLiteral(const UC* t, I n, const UC* p, I m, bool words) {
  K z = newK(-T_INT, 0);
  if (!z) return nullptr;
  for (I s = 0; s <= n - m;) {
    const void* hit = memmem(t + s, static_cast<size_t>(n - s), p, static_cast<size_t>(m));
    if (!hit) break;
    I at = static_cast<const UC*>(hit) - t;
    if (words && !wholeWord(t, n, at, m)) {
      s = at + 1;
      continue;
    }
    if (!kap(&z, &at)) {
      cd(z);
      return nullptr;
    }
    s = at + m;
  }
  return z;
}

// Patterns with wildcards or classes: a Horspool scan over the elements. The shift comes from
// the text character under the window's last position: the window moves until the nearest
// earlier element that accepts that character lies under it. A good-suffix rule is left out on
// purpose: with classes, two elements that can both accept some character may still differ on
// the character at hand, so its larger shifts would step over matches.
K searchElementsIn(const UC* t, I n, const std::vector<Set>& e, bool words) {
  I m = static_cast<I>(e.size());
  K z = newK(-T_INT, 0);
  if (!z || m > n) return z;
  I shift[256];
  for (I& x : shift) x = m;
  for (I k = 0; k < m - 1; k++)
    for (unsigned c = 0; c < 256; c++)
      if (e[k].has(static_cast<UC>(c))) shift[c] = m - 1 - k;
  for (I s = 0; s <= n - m;) {
    if (words) {
      while (s <= n - m && !wholeWord(t, n, s, m)) s++;
      if (s > n - m) break;
    }
    I k = m - 1;
    while (k >= 0 && e[k].has(t[s + k])) k--;
    if (k < 0) {
      if (!kap(&z, &s)) {
        cd(z);
        return nullptr;
      }
      s += m;
    } else {
      s += shift[t[s + m - 1]];
    }
  }
  return z;
}

K searchOne(const Text& text, const Text& pattern) {
  I m = untilNul(pattern);
  if (m == 0) return kerr("length");
  std::vector<Set> elements;
  bool literal;
  if (searchElements(pattern.s, m, &elements, &literal) == Parse::Unclosed) return kerr("domain");
  // An empty text holds no match (so _ssr passes a blank line through), like an empty symbol.
  if (text.n == 0) return newK(-T_INT, 0);
  if (literal) {
    if (m > text.n) return newK(-T_INT, 0);
    return searchLiteral(text.s, text.n, pattern.s, m, pattern.symbol);
  }
  for (const Set& s : elements)
    if (s.empty()) return newK(-T_INT, 0);
  return searchElementsIn(text.s, text.n, elements, pattern.symbol);
}

// ---- _sm

// A shell pattern element: a star, or the set of characters one position accepts.
struct Glob {
  bool star;
  Set set;
};

// The named classes of a bracket expression, "[:alpha:]" and its kin, in the C locale.
bool namedClass(const UC* p, I n, I k, Set* set, I* end) {
  static const struct {
    cS name;
    int (*test)(int);
  } classes[] = {{"alpha", isalpha}, {"digit", isdigit}, {"alnum", isalnum}, {"upper", isupper},
                 {"lower", islower}, {"space", isspace}, {"blank", isblank}, {"punct", ispunct},
                 {"print", isprint}, {"graph", isgraph}, {"cntrl", iscntrl}, {"xdigit", isxdigit}};
  if (k + 1 >= n || p[k] != '[' || p[k + 1] != ':') return false;
  for (const auto& c : classes) {
    I length = static_cast<I>(std::strlen(c.name));
    if (k + 2 + length + 2 > n || std::memcmp(p + k + 2, c.name, static_cast<size_t>(length)) != 0)
      continue;
    if (p[k + 2 + length] != ':' || p[k + 3 + length] != ']') continue;
    for (unsigned x = 0; x < 256; x++)
      if (x < 128 && c.test(static_cast<int>(x))) set->add(static_cast<UC>(x));
    *end = k + 4 + length;
    return true;
  }
  return false;
}

// False when a bracket expression is never closed: such a pattern matches nothing.
bool globElements(const UC* p, I n, std::vector<Glob>* out) {
  for (I i = 0; i < n;) {
    Glob g{false, {}};
    if (p[i] == '*') {
      i++;
      if (!out->empty() && out->back().star) continue;
      g.star = true;
    } else if (p[i] == '?') {
      g.set.fill();
      i++;
    } else if (p[i] == '[') {
      I k = i + 1;
      bool negated = k < n && (p[k] == '!' || p[k] == '^');
      if (negated) k++;
      for (bool first = true;; first = false) {
        if (k >= n) return false;
        if (p[k] == ']' && !first) break;
        I end;
        if (namedClass(p, n, k, &g.set, &end)) {
          k = end;
        } else if (k + 2 < n && p[k + 1] == '-' && p[k + 2] != ']') {
          if (p[k] <= p[k + 2]) g.set.addRange(p[k], p[k + 2]);
          k += 3;
        } else {
          g.set.add(p[k++]);
        }
      }
      if (negated) g.set.invert();
      i = k + 1;
    } else {
      g.set.add(p[i++]);
    }
    out->push_back(g);
  }
  return true;
}

// The usual glob walk: on a mismatch, the last star takes one more character.
bool globMatch(const UC* t, I n, const std::vector<Glob>& g) {
  I m = static_cast<I>(g.size()), ti = 0, pi = 0, starP = -1, starT = 0;
  while (ti < n) {
    if (pi < m && g[pi].star) {
      starP = pi++;
      starT = ti;
    } else if (pi < m && g[pi].set.has(t[ti])) {
      pi++;
      ti++;
    } else if (starP >= 0) {
      pi = starP + 1;
      ti = ++starT;
    } else {
      return false;
    }
  }
  while (pi < m && g[pi].star) pi++;
  return pi == m;
}

K matchOne(const Text& text, const Text& pattern) {
  std::vector<Glob> elements;
  if (!globElements(pattern.s, untilNul(pattern), &elements)) return Ki(0);
  return Ki(globMatch(text.s, untilNul(text), elements) ? 1 : 0);
}

}  // namespace

K _ss(K a, K b) { return overTexts(a, b, searchOne); }
K _sm(K a, K b) { return overTexts(a, b, matchOne); }
// With nothing found the text comes back unchanged: the definition would otherwise cut it at
// the lone offset 0, which drops nothing, and replace its second character.
K _ssr(K a, K b, K c) {
  if (isText(a) && a->t != T_SYM && isText(b)) {
    Text text = textOf(a), pattern = textOf(b);
    if (text.n > 0) {
      SavedError saved;
      K found = searchOne(text, pattern);
      if (!found) saved.restore();  // the definition reports it
      else if (found->n == 0) {
        cd(found);
        return ci(a);
      } else cd(found);
    }
  }
  return kdefApply(KDEF_SSR, a, b, c);
}

}  // namespace w
