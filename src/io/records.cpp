// Typed columns from text records: delimiter-separated lines (optionally under a header line
// naming the columns) and fixed-width records of a whole file or a byte range of it. Columns are
// sized from a counting pass and filled in place; numbers convert without allocating.
#include "io/records.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "core/symbols.h"
#include "io/textfile.h"
#include "verbs/format.h"

namespace w {

// The type letters of one parse and how many columns they make.
struct Layout {
  const C* letters;
  I count;     // letters
  I columns;   // non-blank letters
};

static bool isName(K x) { return x->t == T_SYM || x->t == T_CHAR || x->t == -T_CHAR; }

// Column type of a letter; 1 marks a letter that is not one.
static I columnType(C c) {
  switch (c) {
    case 'C': return 0;
    case 'I': return -T_INT;
    case 'F': return -T_FLOAT;
    case 'S': return -T_SYM;
    case ' ': return T_CHAR;  // skipped
    default: return 1;
  }
}

static bool layoutOf(K types, Layout* l) {
  if (types->t != T_CHAR && types->t != -T_CHAR) { kerr("type"); return false; }
  l->letters = kC(types);
  l->count = types->n;
  l->columns = 0;
  for (I i = 0; i < l->count; i++) {
    I t = columnType(l->letters[i]);
    if (t == 1) { kerr("type"); return false; }
    if (t != T_CHAR) l->columns++;
  }
  return true;
}

// One column per non-blank letter, each of `rows` elements holding its type's null; string
// columns hold null pointers until filled (see fillMissing).
static K newColumns(const Layout& l, I rows) {
  K list = newK(T_LIST, l.columns);
  if (!list) return nullptr;
  I c = 0;
  for (I i = 0; i < l.count; i++) {
    I t = columnType(l.letters[i]);
    if (t == T_CHAR) continue;
    K column = newK(t, rows);
    if (!column) { cd(list); return nullptr; }
    kK(list)[c++] = column;
    if (t == -T_INT) for (I r = 0; r < rows; r++) kI(column)[r] = IN;
    if (t == -T_FLOAT) for (I r = 0; r < rows; r++) kF(column)[r] = FN;
    if (t == -T_SYM) for (I r = 0; r < rows; r++) kS(column)[r] = LS;
  }
  return list;
}

// Cells no row supplied in a string column become empty strings.
static bool fillMissing(K columns) {
  for (I c = 0; c < columns->n; c++) {
    K column = kK(columns)[c];
    if (column->t != T_LIST) continue;
    for (I r = 0; r < column->n; r++)
      if (!kK(column)[r] && !(kK(column)[r] = newK(-T_CHAR, 0))) return false;
  }
  return true;
}

// Stores the n bytes at s into row r of the column for letter c. A number that does not
// convert keeps the null and sets *bad. False when memory runs out.
static bool store(K column, I r, C c, const C* s, I n, bool* bad) {
  I ok;
  switch (c) {
    case 'I': {
      // Conversion of the field as a C string: it ends at a NUL byte.
      I v = parseInt(s, strlenn(s, n), &ok);
      if (ok) kI(column)[r] = v; else *bad = true;
      return true;
    }
    case 'F': {
      F v = parseFloat(s, strlenn(s, n), &ok);
      if (ok) kF(column)[r] = v; else *bad = true;
      return true;
    }
    case 'S': {
      S v = spn(s, n);
      if (!v) return false;
      kS(column)[r] = v;
      return true;
    }
    default: {
      K v = newK(-T_CHAR, n);
      if (!v) return false;
      if (n) std::memcpy(kC(v), s, static_cast<size_t>(n));
      kK(column)[r] = v;
      return true;
    }
  }
}

// The next token of [*q, e) split at runs of d, as strtok splits: no empty tokens.
static bool nextToken(const C** q, const C* e, C d, const C** token, I* length) {
  const C* p = *q;
  while (p < e && *p == d) p++;
  if (p == e) { *q = e; return false; }
  const C* end = static_cast<const C*>(std::memchr(p, d, static_cast<size_t>(e - p)));
  if (!end) end = e;
  *token = p;
  *length = end - p;
  *q = end;
  return true;
}

static bool parseLine(const Layout& l, K columns, I r, const C* p, const C* e, C d, bool* bad) {
  const C* token;
  I length;
  for (I k = 0, c = 0; k < l.count && nextToken(&p, e, d, &token, &length); k++) {
    C letter = l.letters[k];
    if (letter == ' ') continue;
    if (!store(kK(columns)[c++], r, letter, token, length, bad)) return false;
  }
  return true;
}

// The result once the bytes are released: null when parsing or unmapping failed.
static K finish(K result, FileBytes* f, bool bad) {
  if (fileRelease(f) != 0 || bad) {
    cd(result);
    return bad ? kerr("domain") : nullptr;
  }
  return result;
}

static bool sized(cS name) {
  struct stat st;
  if (::stat(name, &st) == 0) return true;
  kerr(std::strerror(errno));
  return false;
}

static I mapWhole(cS name, FileBytes* f) {
  I r = fileRead(name, 0, II, f);
  if (r == FILE_MAP_FAILED) std::printf("mmap failed\n");
  return r;
}

static K delimited(const Layout& l, C d, cS name, bool header) {
  if (!sized(name)) return nullptr;
  FileBytes f;
  if (mapWhole(name, &f) != 0) return nullptr;
  const C *p = f.p, *e = f.p + f.n, *end, *next;
  I rows = countLines(p, f.n);
  K names = nullptr;
  if (header && rows) {
    rows--;
    names = newK(-T_SYM, l.columns);
    if (!names) { fileRelease(&f); return nullptr; }
    for (I c = 0; c < l.columns; c++) kS(names)[c] = LS;
    lineBounds(p, e, &end, &next);
    const C *q = p, *token;
    I length;
    for (I k = 0, c = 0; k < l.count && nextToken(&q, end, d, &token, &length); k++) {
      if (l.letters[k] == ' ') continue;
      if (!(kS(names)[c++] = spn(token, length))) { cd(names); fileRelease(&f); return nullptr; }
    }
    p = next;
  } else if (header) {
    names = newK(-T_SYM, 0);
    if (!names) { fileRelease(&f); return nullptr; }
  }
  K columns = newColumns(l, rows);
  if (!columns) { cd(names); fileRelease(&f); return nullptr; }
  bool bad = false;
  for (I r = 0; r < rows; r++) {
    lineBounds(p, e, &end, &next);
    if (!parseLine(l, columns, r, p, end, d, &bad)) {
      cd(names);
      cd(columns);
      fileRelease(&f);
      return nullptr;
    }
    p = next;
  }
  if (!fillMissing(columns)) { cd(names); cd(columns); fileRelease(&f); return nullptr; }
  K result = columns;
  if (header) {
    result = newK(T_LIST, 2);
    if (!result) { cd(names); cd(columns); fileRelease(&f); return nullptr; }
    kK(result)[0] = names;
    kK(result)[1] = columns;
  }
  return finish(result, &f, bad);
}

// An integer or float atom as a byte count; floats truncate toward zero.
static bool byteCount(K x, I* v) {
  if (x->t == T_INT) { *v = Ik(x); return true; }
  if (x->t != T_FLOAT) return false;
  F f = Fk(x);
  *v = std::isnan(f) ? 0 : f >= 9.2e18 ? II : f <= -9.2e18 ? -II : static_cast<I>(f);
  return true;
}

static bool isLineEnd(C c) { return c == '\n' || c == '\r'; }

// Calls each(record) for every line of exactly w bytes ended by a CR or LF inside [p, e).
template <typename Each>
static bool eachRecord(const C* p, const C* e, I w, Each each) {
  while (p < e) {
    const C* q = p;
    while (q < e && !isLineEnd(*q)) q++;
    if (q == e) break;
    if (q - p == w && !each(p)) return false;
    p = q + 1;
  }
  return true;
}

static K fixedWidth(const Layout& l, K widths, K source) {
  if (widths->n != l.count || l.count == 0) return kerr("length");
  const I* width = kI(widths);
  I w = 0;
  for (I i = 0; i < l.count; i++) {
    if (width[i] <= 0) return kerr("length");
    // Past the largest file there are no records; saturate rather than overflow.
    w = width[i] > II - w ? II : w + width[i];
  }
  cS name;
  I offset = 0, length = II;
  if (source->t == T_LIST) {
    if (source->n != 3) return kerr("length");
    K* items = kK(source);
    if (!isName(items[0]) || !(name = CSK(items[0]))) return kerr("type");
    if (!byteCount(items[1], &offset) || !byteCount(items[2], &length)) return kerr("type");
    if (offset < 0) offset = 0;
    if (length < 0) length = 0;
  } else {
    name = CSK(source);
  }
  if (!sized(name)) return nullptr;
  FileBytes f;
  if (fileRead(name, offset, length, &f) != 0) return nullptr;
  const C *p = f.p, *e = f.p + f.n;
  I rows = 0;
  eachRecord(p, e, w, [&](const C*) { rows++; return true; });
  K columns = newColumns(l, rows);
  if (!columns) { fileRelease(&f); return nullptr; }
  bool bad = false;
  I r = 0;
  bool filled = eachRecord(p, e, w, [&](const C* record) {
    for (I k = 0, c = 0; k < l.count; k++) {
      C letter = l.letters[k];
      if (letter != ' ' && !store(kK(columns)[c++], r, letter, record, width[k], &bad)) return false;
      record += width[k];
    }
    r++;
    return true;
  });
  if (!filled || !fillMissing(columns)) { cd(columns); fileRelease(&f); return nullptr; }
  return finish(columns, &f, bad);
}

K parseRecords(K a, K b) {
  if (a->t != T_LIST) return kerr("type");
  if (a->n != 2) return kerr("domain");
  K types = kK(a)[0], form = kK(a)[1];
  bool fixed = form->t != T_CHAR && form->t != -T_CHAR;
  if (fixed && ((types->t != T_CHAR && types->t != -T_CHAR) || (form->t != T_INT && form->t != -T_INT)))
    return kerr("type");
  if (!(isName(b) && CSK(b)) && !(fixed && b->t == T_LIST)) return kerr("type");
  Layout l;
  if (!layoutOf(types, &l)) return nullptr;
  if (fixed) return fixedWidth(l, form, b);
  if (form->t == -T_CHAR && form->n == 0) return kerr("length");
  return delimited(l, kC(form)[0], CSK(b), form->t == -T_CHAR);
}

}  // namespace w
