// Typed columns from text records: delimiter-separated lines (optionally under a header line
// naming the columns) and fixed-width records of a whole file or a byte range of it. Columns are
// sized from a counting pass and filled in place; numbers convert without allocating.
#include "io/records.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "core/errdetail.h"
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

// No column is of an atom type, so one marks a letter that names no column.
constexpr I NOT_A_COLUMN = T_INT;

// Column type of a letter: strings make a general list; a blank column is skipped.
static I columnType(C c) {
  switch (c) {
    case 'C': return T_LIST;
    case 'I': return -T_INT;
    case 'F': return -T_FLOAT;
    case 'S': return -T_SYM;
    case ' ': return T_CHAR;  // skipped
    default: return NOT_A_COLUMN;
  }
}

static bool layoutOf(K types, Layout* l) {
  if (types->t != T_CHAR && types->t != -T_CHAR) { kerr("type"); return false; }
  l->letters = kC(types);
  l->count = types->n;
  l->columns = 0;
  for (I i = 0; i < l->count; i++) {
    I t = columnType(l->letters[i]);
    if (t == NOT_A_COLUMN) { kerr("type"); return false; }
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
  openError(name);
  return false;
}

// Delimiter-separated records. Every delimiter ends a field, so an empty field keeps its
// column; a field that starts with a double quote runs to its closing quote and may hold
// delimiters, line ends and doubled quotes. Files without any quote take a line-at-a-time path.
struct Delimited {
  const Layout& layout;
  C d;
  cS name;            // as the user gave it, for error details
  const C* begin;     // the data, after a byte order mark
  const C* e;
  bool quoted;        // the data holds a double quote somewhere
  C* scratch;         // a quoted field with doubled quotes is unescaped here
  I scratchSize;
};

static I lineNumber(const Delimited& r, const C* record) {
  I n = 1;
  for (const C* p = r.begin; (p = static_cast<const C*>(std::memchr(p, '\n', static_cast<size_t>(record - p)))); p++)
    n++;
  return n;
}

// The text of a quoted field starting at q (on its opening quote): *s and *n, and *after the
// byte after the closing quote. False with the error set when the quote is not closed or
// memory runs out.
static bool quotedField(Delimited& r, const C* record, const C* q, const C** s, I* n, const C** after) {
  const C* p = q + 1;
  I length = 0;
  bool copied = false;
  for (;;) {
    const C* close = static_cast<const C*>(std::memchr(p, '"', static_cast<size_t>(r.e - p)));
    if (!close) {
      kerrDetail("domain", "%s:%lld: quote not closed", r.name, static_cast<long long>(lineNumber(r, record)));
      return false;
    }
    bool doubled = close + 1 < r.e && close[1] == '"';
    if (!doubled && !copied) {
      *s = p;
      *n = close - p;
      *after = close + 1;
      return true;
    }
    // Copy the piece up to the quote (keeping one quote when it is doubled).
    I piece = close - p + (doubled ? 1 : 0);
    if (length + piece > r.scratchSize) {
      I size = std::max<I>(2 * r.scratchSize, length + piece);
      C* grown = static_cast<C*>(std::realloc(r.scratch, static_cast<size_t>(size)));
      if (!grown) { kerr("wsfull"); return false; }
      r.scratch = grown;
      r.scratchSize = size;
    }
    std::memcpy(r.scratch + length, p, static_cast<size_t>(piece));
    length += piece;
    copied = true;
    if (!doubled) {
      *s = r.scratch;
      *n = length;
      *after = close + 1;
      return true;
    }
    p = close + 2;
  }
}

// Walks the record starting at p, calling each(k, s, n) for its fields k = 0, 1, … while k is
// below the letter count, and returns the start of the next record, or null with the error
// set. A record with too many fields is a "length" error; an empty line has no fields.
template <typename Each>
static const C* walkRecord(Delimited& r, const C* p, Each each) {
  const C* record = p;
  const C* e = r.e;
  I k = 0, letters = r.layout.count;
  const C* next = nullptr;
  if (!r.quoted) {
    const C* end;
    lineBounds(p, e, &end, &next);
    if (end > p) {
      for (;;) {
        const C* f = static_cast<const C*>(std::memchr(p, r.d, static_cast<size_t>(end - p)));
        const C* fieldEnd = f ? f : end;
        if (k < letters && !each(k, p, fieldEnd - p)) return nullptr;
        k++;
        if (!f) break;
        p = f + 1;
      }
    }
  } else {
    bool atLineEnd = p == e || *p == '\n' || (*p == '\r' && p + 1 < e && p[1] == '\n');
    while (!atLineEnd) {
      const C *s, *q = p;
      I n;
      if (*q == '"' && r.d != '"') {
        if (!quotedField(r, record, q, &s, &n, &q)) return nullptr;
      } else {
        while (q < e && *q != r.d && *q != '\n') q++;
        s = p;
        n = (q < e && *q == '\n' && q > p && q[-1] == '\r' ? q - 1 : q) - p;
      }
      if (k < letters && !each(k, s, n)) return nullptr;
      k++;
      // After a field: a delimiter (another field follows), a line end or the end of the data.
      if (q < e && *q == r.d) { p = q + 1; continue; }
      if (q < e && *q == '\r' && q + 1 < e && q[1] == '\n') q++;
      if (q < e && *q != '\n') {
        kerrDetail("domain", "%s:%lld: text after a closing quote", r.name, static_cast<long long>(lineNumber(r, record)));
        return nullptr;
      }
      p = q;
      break;
    }
  }
  if (r.quoted) next = p < e && *p == '\r' ? p + 2 : p < e ? p + 1 : e;
  if (k > letters) {
    kerrDetail("length", "%s:%lld: %lld fields, %lld expected", r.name, static_cast<long long>(lineNumber(r, record)),
               static_cast<long long>(k), static_cast<long long>(letters));
    return nullptr;
  }
  return next;
}

// Records in the data: lines, except that a quoted field may hold line ends. -1 with the error
// set when the data is malformed.
static I countRecords(Delimited& r) {
  if (!r.quoted) return countLines(r.begin, r.e - r.begin);
  I rows = 0;
  for (const C* p = r.begin; p < r.e; rows++)
    if (!(p = walkRecord(r, p, [](I, const C*, I) { return true; }))) return -1;
  return rows;
}

static K delimitedColumns(Delimited& r, K names, const C* p, I rows) {
  const Layout& l = r.layout;
  K columns = newColumns(l, rows);
  if (!columns) return nullptr;
  for (I row = 0; row < rows; row++) {
    const C* record = p;
    bool bad = false;
    I c = 0;  // the column of the next non-blank letter: fields come in order
    p = walkRecord(r, p, [&](I k, const C* s, I n) {
      C letter = l.letters[k];
      if (letter == ' ') return true;
      K column = kK(columns)[c++];
      if (n == 0) return true;  // an empty field is the column's null
      if (!store(column, row, letter, s, n, &bad)) return false;
      if (!bad) return true;
      kerrDetail("domain", "%s:%lld: field %lld is not %s", r.name, static_cast<long long>(lineNumber(r, record)),
                 static_cast<long long>(k + 1), letter == 'I' ? "an integer" : "a number");
      return false;
    });
    if (!p) { cd(columns); return nullptr; }
  }
  if (!fillMissing(columns)) { cd(columns); return nullptr; }
  if (!names) return columns;
  K result = newK(T_LIST, 2);
  if (!result) { cd(columns); return nullptr; }
  kK(result)[0] = ci(names);
  kK(result)[1] = columns;
  return result;
}

// The header's names, one per non-blank letter; names the header lacks are the empty symbol.
static K headerNames(Delimited& r, const C** p) {
  const Layout& l = r.layout;
  // An empty file has no header and so no names.
  K names = newK(-T_SYM, *p == r.e ? 0 : l.columns);
  if (!names) return nullptr;
  for (I c = 0; c < names->n; c++) kS(names)[c] = LS;
  if (*p == r.e) return names;
  I c = 0;
  const C* next = walkRecord(r, *p, [&](I k, const C* s, I n) {
    if (l.letters[k] == ' ') return true;
    return (kS(names)[c++] = spn(s, n)) != nullptr;
  });
  if (!next) { cd(names); return nullptr; }
  *p = next;
  return names;
}

static K delimited(const Layout& l, C d, cS name, bool header) {
  if (!sized(name)) return nullptr;
  FileBytes f;
  I read = fileRead(name, 0, II, &f);
  if (read == FILE_MAP_FAILED) std::printf("mmap failed\n");
  if (read != 0) return nullptr;
  const C* p = f.p;
  if (f.n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  Delimited r{l, d, name, p, f.p + f.n, std::memchr(p, '"', static_cast<size_t>(f.p + f.n - p)) != nullptr, nullptr, 0};
  K result = nullptr;
  I rows = countRecords(r);
  K names = header && rows >= 0 ? headerNames(r, &p) : nullptr;
  if (rows >= 0 && (!header || names)) result = delimitedColumns(r, names, p, header && rows ? rows - 1 : rows);
  cd(names);
  std::free(r.scratch);
  if (fileRelease(&f) != 0) { cd(result); return nullptr; }
  return result;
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
