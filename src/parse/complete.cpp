// Input completeness: the parser stack, the automaton table and the incremental check that
// the console runs per line and the scanner runs once per text with marks.
#include "parse/complete.h"

#include <cstdlib>

namespace w {

// Character classes: newline, space, backslash, slash, double quote, anything else.
enum : int { CH_NEWLINE, CH_SPACE, CH_BACKSLASH, CH_SLASH, CH_QUOTE, CH_OTHER };

// States: 0 line start, 1 code, 2 after space, 3 backslash line, 4 comment, 5 string,
// 6 after a backslash in a string.
enum : I { ST_LINE, ST_CODE, ST_SPACE, ST_COMMAND, ST_COMMENT, ST_STRING, ST_ESCAPE };

static constexpr unsigned char formed_dfa[7][6] = {
    {0, 2, 3, 4, 5, 1}, {0, 2, 1, 1, 5, 1}, {0, 2, 1, 4, 5, 1}, {0, 3, 3, 3, 3, 3},
    {0, 4, 4, 4, 4, 4}, {5, 5, 6, 5, 1, 5}, {5, 5, 5, 5, 5, 5},
};

struct CharTable {
  unsigned char cls[256];
  constexpr CharTable() : cls() {
    for (int i = 0; i < 256; i++) cls[i] = CH_OTHER;
    cls[static_cast<unsigned char>('\n')] = CH_NEWLINE;
    cls[static_cast<unsigned char>(' ')] = CH_SPACE;
    cls[static_cast<unsigned char>('\\')] = CH_BACKSLASH;
    cls[static_cast<unsigned char>('/')] = CH_SLASH;
    cls[static_cast<unsigned char>('"')] = CH_QUOTE;
  }
};
static constexpr CharTable CHARS;

// Buffer capacity for depth n: the smallest power of two holding n characters and the NUL.
static bool fullAt(I n) { return ((n + 1) & n) == 0; }  // n + 1 is a power of two

PDA newPDA() {
  PDA p = static_cast<PDA>(newN());
  if (!p) {
    kerr("wsfull");
    return nullptr;
  }
  p->c = static_cast<S>(alloc(1));
  p->c[0] = 0;
  return p;
}

void pdafree(PDA p) {
  if (!p) return;
  std::free(p->c);
  freeN(p);
}

I push(PDA p, C c) {
  if (fullAt(p->n)) {
    S grown = static_cast<S>(std::realloc(p->c, static_cast<size_t>(2 * (p->n + 1))));
    if (!grown) {
      kerr("wsfull");
      return -1;
    }
    p->c = grown;
  }
  p->c[p->n++] = c;
  p->c[p->n] = 0;
  return 0;
}

C peek(PDA p) { return p->n ? p->c[p->n - 1] : 0; }

C pop(PDA p) {
  if (!p->n) return 0;
  C c = p->c[--p->n];
  p->c[p->n] = 0;
  return c;
}

C bottom(PDA p) { return p->n ? p->c[0] : 0; }

static I spanClass(C closer) {
  switch (closer) {
    case ')': return MARK_PAREN;
    case ']': return MARK_BRACKET;
    case '}': return MARK_BRACE;
    default: return MARK_UNMARKED;
  }
}

I complete(cS a, I n, PDA* q, I* marks) {
  if (!*q && !(*q = newPDA())) return COMPLETE_WSFULL;
  PDA p = *q;
  I s = p->s;
  for (I i = p->i; i < n; i++) {
    C c = a[i];
    I depthBefore = p->n;
    C closed = 0;
    if (s <= ST_COMMAND) {
      switch (c) {
        case '(':
        case '[':
        case '{':
          if (push(p, c == '(' ? ')' : c == '[' ? ']' : '}')) {
            p->s = s;
            p->i = i;
            return COMPLETE_WSFULL;
          }
          if (p->n >= COMPLETE_MAX_DEPTH) {
            p->s = s;
            p->i = i;
            return COMPLETE_NEST;
          }
          break;
        case ')':
        case ']':
        case '}':
          if (peek(p) != c) {
            p->s = s;
            p->i = i;
            return COMPLETE_UNMATCHED;
          }
          closed = pop(p);
          break;
        default: break;
      }
    }
    I t = formed_dfa[s][CHARS.cls[static_cast<unsigned char>(c)]];
    if (marks) {
      if (C b = bottom(p)) {
        I k = spanClass(b);
        marks[i] = depthBefore ? k : -k;
      } else if (depthBefore) {
        marks[i] = spanClass(closed);  // the closer of an outermost span
      } else if (t == ST_COMMENT) {
        marks[i] = s == ST_COMMENT ? MARK_IGNORE : -MARK_IGNORE;
      } else if (t == ST_STRING || t == ST_ESCAPE) {
        marks[i] = s == ST_STRING || s == ST_ESCAPE ? MARK_QUOTE : -MARK_QUOTE;
      } else if (s == ST_STRING) {
        marks[i] = MARK_QUOTE;  // the closing quote
      }
    }
    s = t;
  }
  if (p->i < n) p->i = n;
  p->s = s;
  if (s == ST_STRING || s == ST_ESCAPE) return COMPLETE_OPEN;
  return p->n ? COMPLETE_OPEN : COMPLETE_YES;
}

void literalSpans(cS a, I n, char* inside) {
  I s = ST_LINE;
  for (I i = 0; i < n; i++) {
    I t = formed_dfa[s][CHARS.cls[static_cast<unsigned char>(a[i])]];
    // The closing quote leaves the string state but still belongs to the literal.
    inside[i] = t == ST_COMMENT || t == ST_STRING || t == ST_ESCAPE || s == ST_STRING;
    s = t;
  }
}

I parsedepth(PDA p) {
  if (!p) return 0;
  return p->n + (p->s == ST_STRING || p->s == ST_ESCAPE);
}

}  // namespace w
