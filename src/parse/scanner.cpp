// The scanner: the marking passes in their fixed order, the compaction of text and marks,
// and the conversion of number, symbol and string tokens into values.
#include "parse/scanner.h"

#include <cstdlib>
#include <cstring>

#include "core/symbols.h"
#include "parse/complete.h"
#include "parse/numbers.h"
#include "parse/primitives.h"

namespace w {

// ---- character classes (ASCII only: bytes above 127 are neither letters nor digits)

static bool isLetter(C c) { return static_cast<unsigned>((c | 32) - 'a') < 26; }
static bool isDigit(C c) { return static_cast<unsigned>(c - '0') < 10; }
static bool isNameChar(C c) { return isLetter(c) || isDigit(c) || c == '_'; }
static bool isSpace(C c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The verb characters as a table, made from the primitive table's string on first use.
struct VerbChars {
  bool is[256] = {};
  VerbChars() {
    for (cS c = vc; *c; c++) is[static_cast<unsigned char>(*c)] = true;
  }
};
static const VerbChars& verbChars() {
  static const VerbChars table;
  return table;
}

static void markToken(I* m, I k, I length, I cls) {
  m[k] = -cls;
  for (I j = 1; j < length; j++) m[k + j] = cls;
}

// ---- passes 2 to 5: separators, symbols, names and numbers
//
// They run as one sweep. That is the same as running them one after the other because no
// pass claims a character that a later pass would look at ahead of its own position: names
// never begin inside a number candidate, and separators and backquotes are neither name nor
// number characters. The sweep only has to keep a number's trailing white space off a newline.

// End of the symbol token whose backquote is at i.
static I symbolEnd(cS s, const I* m, I n, I i) {
  I j = i + 1;
  if (j < n && m[j] == -MARK_QUOTE) {
    for (j++; j < n && m[j] == MARK_QUOTE; j++) {}
    return j;
  }
  if (j >= n || m[j] || isDigit(s[j]) || !(isNameChar(s[j]) || s[j] == '.')) return i + 1;
  for (; j < n && !m[j] && (isNameChar(s[j]) || s[j] == '.'); j++)
    if ((s[j] == '.' || isDigit(s[j])) && j > i + 1 && s[j - 1] == '.') break;
  if (j == i + 2 && s[i + 1] == '.') return i + 1;  // "`." is the empty symbol and a dot
  return j;
}

// End of the dotted name starting at i, or i when none starts there.
static I nameEnd(cS s, const I* m, I n, I i) {
  I j = i;
  if (s[j] == '.') {
    if (!(j + 1 < n && !m[j + 1] && isLetter(s[j + 1]))) return i;
    j++;
  } else if (!isLetter(s[j])) {
    return i;
  }
  for (;;) {  // at the letter that opens a segment
    for (j++; j < n && !m[j] && isNameChar(s[j]); j++) {}
    if (!(j < n && !m[j] && s[j] == '.')) break;
    j++;  // a dot joins segments or ends the name
    if (!(j < n && !m[j] && isLetter(s[j]))) break;
  }
  return j;
}

// End of the name token at the unmarked position i, or i when the name rules give none.
static I nameAt(cS s, const I* m, I n, I i) {
  if (i && isNameChar(s[i - 1])) return i;
  if (s[i] == '_') {
    // "_x" alone is a reserved niladic name; a longer run is a reserved verb.
    bool niladic = i + 1 < n && !m[i + 1] && isLetter(s[i + 1]) &&
                   (i + 2 == n || m[i + 2] || !(isNameChar(s[i + 2]) || s[i + 2] == '.'));
    return niladic ? i + 2 : i;
  }
  // A dot after a digit belongs to the number, as in 1.e5.
  if (i >= 2 && s[i - 1] == '.' && !m[i - 1] && s[i - 2] != '.') return i;
  return nameEnd(s, m, n, i);
}

static bool minusStartsNumber(cS s, const I* m, I i) {
  if (i == 0 || isSpace(s[i - 1])) return true;
  switch (markClass(m[i - 1])) {
    case MARK_BRACKET:
    case MARK_PAREN:
    case MARK_SYMBOL:
    case MARK_NAME:
    case MARK_NUMBER: return false;
    default: return true;
  }
}

static I digitsEnd(cS s, I n, I j) {
  while (j < n && isDigit(s[j])) j++;
  return j;
}

// End of the number candidate at i (before any trailing white space), or i when none.
// *letterName is set when a special letter is refused because a letter follows it.
static I numberEnd(cS s, const I* m, I n, I i, bool* letterName) {
  I j = i;
  if (s[j] == '-') {
    if (!minusStartsNumber(s, m, i)) return i;
    j++;
  }
  I d = j;
  j = digitsEnd(s, n, j);
  if (j < n && s[j] == '.') {
    if (j == d && !(j + 1 < n && isDigit(s[j + 1]))) return i;  // a lone dot
    j = digitsEnd(s, n, j + 1);
  } else if (j == d) {
    return i;
  }
  if (j < n && (s[j] == 'e' || s[j] == 'E')) {
    I e = j + 1;
    // A plus sign too: the printer writes large floats as 1e+07, and that must read back.
    if (e < n && (s[e] == '-' || s[e] == '+')) e++;
    if (!(e < n && isDigit(s[e]))) return i;  // an exponent letter without digits
    j = digitsEnd(s, n, e);
  }
  bool zero = (j - i == 1 && s[i] == '0') || (j - i == 2 && s[i] == '-' && s[i + 1] == '0');
  if (zero && j < n && (s[j] == 'N' || s[j] == 'I' || s[j] == 'n' || s[j] == 'i')) {
    if (j + 1 < n && isLetter(s[j + 1])) *letterName = true;
    else j++;
  }
  for (I k = i; k < j; k++)
    if (m[k]) return i;
  return j;
}

static void sweep(cS s, I* m, I n) {
  for (I i = 0; i < n; i++) {
    if (m[i]) continue;
    C c = s[i];
    if (c == ';' || c == '\n') {
      m[i] = -MARK_END;
      continue;
    }
    I j;
    if (c == '`') {
      j = symbolEnd(s, m, n, i);
      markToken(m, i, j - i, MARK_SYMBOL);
      i = j - 1;
      continue;
    }
    if ((j = nameAt(s, m, n, i)) > i) {
      markToken(m, i, j - i, MARK_NAME);
      i = j - 1;
      continue;
    }
    bool letterName = false;
    if ((j = numberEnd(s, m, n, i, &letterName)) == i) continue;
    if (letterName) {
      // 0Nx: the 0 stands alone and the letters start a name.
      markToken(m, i, j - i, MARK_NUMBER);
      I e = m[j] ? j : nameEnd(s, m, n, j);
      if (e > j) markToken(m, j, e - j, MARK_NAME);
      i = (e > j ? e : j) - 1;
      continue;
    }
    while (j < n && !m[j] && isSpace(s[j]) && s[j] != '\n') j++;
    markToken(m, i, j - i, MARK_NUMBER);
    i = j - 1;
  }
}

// ---- pass 6: adverbs

static void markAdverbs(cS s, I* m, I n) {
  bool leadingAdverb = n <= 3 || !std::memchr(s + 3, ')', static_cast<size_t>(n - 3));
  bool semicolonPair = n == 3 && s[0] == ';' && s[1] == '\\' && s[2] == '\\';
  for (I i = 0; i < n; i++) {
    C c = s[i];
    if (!(c == '/' || c == '\'' || c == '\\') || m[i]) continue;
    if (semicolonPair) {
      markToken(m, i, 1, MARK_ADVERB);
      continue;
    }
    if (i == 0) {
      if (leadingAdverb) markToken(m, i, 1, MARK_ADVERB);
      continue;
    }
    C before = s[i - 1];
    bool adverb = c == '\\' ? before != ' ' && before != ';' : before != ' ';
    if (!adverb) continue;
    I length = i + 1 < n && !m[i + 1] && s[i + 1] == ':' ? 2 : 1;
    markToken(m, i, length, MARK_ADVERB);
    i += length - 1;
  }
}

// ---- pass 7: conditional heads, found from the bracket that follows them

static bool nameTokenBefore(cS s, const I* m, I p, cS word, I length) {
  if (p < length || m[p - length] != -MARK_NAME) return false;
  for (I k = p - length + 1; k < p; k++)
    if (m[k] != MARK_NAME) return false;
  return !std::memcmp(s + p - length, word, static_cast<size_t>(length));
}

static void markConditionals(cS s, I* m, I n) {
  for (cS b = s; (b = static_cast<cS>(std::memchr(b, '[', static_cast<size_t>(s + n - b)))); b++) {
    I p = b - s;
    if (m[p] != -MARK_BRACKET || p == 0) continue;
    if (s[p - 1] == ':' && !m[p - 1]) {
      if (!(p + 1 < n && s[p + 1] == ';')) m[p - 1] = -MARK_CONDITIONAL;
    } else if (nameTokenBefore(s, m, p, "if", 2) || nameTokenBefore(s, m, p, "do", 2)) {
      markToken(m, p - 2, 2, MARK_CONDITIONAL);
    } else if (nameTokenBefore(s, m, p, "while", 5)) {
      markToken(m, p - 5, 5, MARK_CONDITIONAL);
    }
  }
}

// ---- pass 8: verbs

static void markVerbs(cS s, I* m, I n) {
  const bool* verb = verbChars().is;
  for (I i = 0; i < n; i++) {
    C c = s[i];
    if (!(verb[static_cast<unsigned char>(c)] || c == '\\') || m[i]) continue;
    if (c == ':' && i && markClass(m[i - 1]) == MARK_NUMBER) {
      // 0: ... 6: and their kin: the number and its colon are one verb.
      I k = i - 1;
      while (m[k] > 0) k--;
      markToken(m, k, i + 1 - k, MARK_VERB);
    } else if (c == '_') {
      I j = i + 1;
      while (j < n && !m[j] && isLetter(s[j])) j++;
      markToken(m, i, j - i, MARK_VERB);
      i = j - 1;
    } else if (c == '\\') {
      // The start of a text counts as following "(": insides of spans are compiled alone.
      if (i == 0 || s[i - 1] == ' ' || s[i - 1] == '(' || s[i - 1] == ';')
        markToken(m, i, 1, MARK_VERB);
    } else {
      markToken(m, i, 1, MARK_VERB);
    }
  }
}

// ---- the passes in order

I mark(cS s, I n, I* m) {
  PDA p = nullptr;
  I r = complete(s, n, &p, m);
  pdafree(p);
  if (r == COMPLETE_WSFULL) {
    kerr("wsfull");
    return -1;
  }
  if (r != COMPLETE_YES) {
    kerr("parse");
    return -1;
  }
  sweep(s, m, n);
  markAdverbs(s, m, n);
  markConditionals(s, m, n);
  markVerbs(s, m, n);
  // White space left over is ignored; anything else left over belongs to no token.
  for (I i = 0; i < n; i++) {
    if (m[i]) continue;
    if (!isSpace(s[i])) {
      kerr("parse");
      return -1;
    }
    m[i] = MARK_IGNORE;
  }
  return 0;
}

I compact(S s, I* m, I n) {
  I j = 0;
  for (I i = 0; i < n; i++) {
    I k = m[i];
    if (k == 0 || k == MARK_IGNORE || k == -MARK_IGNORE) continue;
    s[j] = s[i];
    m[j++] = k;
  }
  s[j] = 0;
  m[j] = 0;
  return j;
}

I tokenLength(const I* m, I n, I k) {
  I c = -m[k];
  I j = k + 1;
  while (j < n && m[j] == c) j++;
  return j - k;
}

// ---- numbers

// A token's trailing white space is cut before conversion: the conversions themselves only
// allow blanks and tabs after a number.
static I trimmedLength(cS s, I n) {
  while (n && isSpace(s[n - 1])) n--;
  return n;
}

K numberRun(cS s, const I* m, I n, I k, I* used) {
  I count = 0;
  I end = k;
  if (k < n && m[k] == -MARK_NUMBER)
    for (; end < n && markClass(m[end]) == MARK_NUMBER; end++) count += m[end] < 0;
  *used = end - k;
  if (!count) {
    kerr("parse");
    return nullptr;
  }
  bool isFloat = false;
  for (I i = k; i < end; i++) {
    C c = s[i];
    isFloat |= c == '.' || c == 'e' || c == 'E' || c == 'i' || c == 'n';
  }

  K x = count == 1 ? newK(isFloat ? T_FLOAT : T_INT, 1) : newK(isFloat ? -T_FLOAT : -T_INT, count);
  if (!x) return nullptr;
  I item = 0;
  for (I j = k; j < end; item++) {
    I e = j + 1;
    while (e < end && m[e] > 0) e++;
    I length = trimmedLength(s + j, e - j);
    I ok;
    if (isFloat) kF(x)[item] = parseFloat(s + j, length, &ok);
    else kI(x)[item] = parseInt(s + j, length, &ok);
    if (!ok) {
      cd(x);
      kerr("domain");
      return nullptr;
    }
    j = e;
  }
  return x;
}

// ---- strings and symbols

static bool isOctal(C c) { return static_cast<unsigned>(c - '0') < 8; }

I unescaped_fill(S out, cS in, I n) {
  I o = 0;
  for (I i = 0; i < n;) {
    cS slash = static_cast<cS>(std::memchr(in + i, '\\', static_cast<size_t>(n - i)));
    I plain = (slash ? slash - in : n) - i;
    if (out) std::memcpy(out + o, in + i, static_cast<size_t>(plain));
    o += plain;
    i += plain;
    if (i >= n) break;
    i++;  // past the backslash
    C c;
    if (i >= n) {
      c = '\\';  // a trailing backslash stands for itself
    } else if (isOctal(in[i])) {
      unsigned v = 0;
      for (int d = 0; d < 3 && i < n && isOctal(in[i]); d++, i++)
        v = v * 8 + static_cast<unsigned>(in[i] - '0');
      c = static_cast<C>(v > 255 ? 255 : v);
    } else {
      switch (in[i]) {
        case 'b': c = 8; break;
        case 'n': c = 10; break;
        case 'r': c = 13; break;
        case 't': c = 9; break;
        default: c = in[i]; break;
      }
      i++;
    }
    if (out) out[o] = c;
    o++;
  }
  return o;
}

K stringLiteral(cS s, I len) {
  if (len < 2) {
    kerr("parse");
    return nullptr;
  }
  cS inside = s + 1;
  I n = len - 2;
  I length = unescaped_fill(nullptr, inside, n);
  if (length == 1) {
    C c;
    unescaped_fill(&c, inside, n);
    return Kc(c);
  }
  K x = newK(-T_CHAR, length);
  if (!x) return nullptr;
  unescaped_fill(kC(x), inside, n);
  return x;
}

// The interned name of the symbol token at k of the given length.
static S symbolName(cS s, I k, I length) {
  if (length < 2 || s[k + 1] != '"') return spn(s + k + 1, length - 1);
  // A quoted symbol: the text between the quotes, unescaped.
  cS inside = s + k + 2;
  I n = length >= 3 ? length - 3 : 0;
  C small[256];
  S buffer =
      n < static_cast<I>(sizeof small) ? small : static_cast<S>(alloc(static_cast<size_t>(n) + 1));
  I unescaped = unescaped_fill(buffer, inside, n);
  S name = spn(buffer, unescaped);
  if (buffer != small) std::free(buffer);
  return name;
}

K symbolRun(cS s, const I* m, I n, I k, I* used) {
  I count = 0;
  I j = k;
  while (j < n && m[j] == -MARK_SYMBOL) {
    j += tokenLength(m, n, j);
    count++;
  }
  *used = j - k;
  if (!count) {
    kerr("parse");
    return nullptr;
  }

  if (count == 1) {
    S name = symbolName(s, k, j - k);
    return name ? Ks(name) : nullptr;
  }
  K x = newK(-T_SYM, count);
  if (!x) return nullptr;
  j = k;
  for (I item = 0; item < count; item++) {
    I length = tokenLength(m, n, j);
    S name = symbolName(s, j, length);
    if (!name) {
      cd(x);
      return nullptr;
    }
    kS(x)[item] = name;
    j += length;
  }
  return x;
}

}  // namespace w
