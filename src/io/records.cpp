// Typed columns from text records: delimiter-separated lines (optionally under a header line
// naming the columns) and fixed-width records of a whole file or a byte range of it. Columns are
// sized from a counting pass and filled in place; numbers convert without allocating. A large
// file is cut into chunks at record boundaries that the worker pool parses into raw buffers,
// each chunk noting its first fault as a position; the calling thread then interns the symbols,
// takes the blocks of the strings for the pool to build them in and makes the messages, so
// results and errors are those of one thread reading the whole file.
#include "io/records.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <thread>

#include "core/errdetail.h"
#include "core/symbols.h"
#include "core/workers.h"
#include "io/textfile.h"
#include "verbs/format.h"

namespace w {

// The type letters of one parse and how many columns they make.
struct Layout {
  const C* letters;
  I count;    // letters
  I columns;  // non-blank letters
  I strings;  // "C" letters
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
  if (types->t != T_CHAR && types->t != -T_CHAR) {
    kerr("type");
    return false;
  }
  l->letters = kC(types);
  l->count = types->n;
  l->columns = 0;
  l->strings = 0;
  for (I i = 0; i < l->count; i++) {
    I t = columnType(l->letters[i]);
    if (t == NOT_A_COLUMN) {
      kerr("type");
      return false;
    }
    if (t != T_CHAR) l->columns++;
    if (t == T_LIST) l->strings++;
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

static I chunkCount(I bytes);

// The file's size into *size. False, with the system's message, when it cannot be known.
static bool sized(cS name, I* size) {
  struct stat st;
  if (::stat(name, &st) == 0) {
    *size = static_cast<I>(st.st_size);
    return true;
  }
  openError(name);
  return false;
}

// A file that the pool will read in chunks is mapped without faulting it in first: the
// chunks' threads fault their own parts in, together faster than one thread alone.
static Populate populateFor(I bytes) {
  return workerThreads() > 1 && chunkCount(bytes) > 1 ? Populate::No : Populate::Yes;
}

// Where a string field lies in the data: the offset of its first byte and its length. A
// negative length marks a quoted field holding doubled quotes, -length bytes before they are
// made single.
struct Span {
  I start;
  I length;
};

// The raw buffer a letter's column is parsed into, one element per row: integers, floats, or
// the spans of strings and symbols, made once the parse has found them.
struct Target {
  C letter;
  V data;
};

// Chunks share a file's parse. Below SPLIT_MIN bytes waking the pool costs more than it saves;
// above it each chunk is at least CHUNK_BYTES, few enough that a chunk edge costs nothing.
// One thread cuts the file too: a chunk's buffers stay in the cache between its parse and
// the making of its strings.
constexpr I SPLIT_MIN = I(1) << 20;
constexpr I CHUNK_BYTES = I(1) << 18;

static I chunkCount(I bytes) {
  if (bytes < SPLIT_MIN) return 1;
  return std::min<I>(MAX_PARTS, bytes / CHUNK_BYTES);
}

// Where chunk i of k nominally begins. The first chunk is small: the calling thread interns the
// symbols of the chunks in order and should not wait long for the first.
static I chunkOffset(I bytes, I k, I i) {
  if (i == 0 || k < 2) return 0;
  I first = bytes / k / 8;
  return first + (bytes - first) / (k - 1) * (i - 1);
}

// body(i) for every chunk i < k, on the pool when there is more than one.
template <class Body>
static void eachChunk(I k, Body&& body) {
  using B = std::remove_reference_t<Body>;
  Split split;
  split.minimum = 2;
  split.grain = 1;
  split.parts = k;
  split.align = 1;
  split.choice = Choice::Always;
  runParts(
      k, split,
      [](void* c, I, I begin, I end) {
        for (I i = begin; i < end; i++) (*static_cast<B*>(c))(i);
      },
      &body);
}

enum class Fault { None, QuoteOpen, AfterQuote, Fields, NotInteger, NotNumber };

// A chunk's first fault: what it is, the record it is in, and the record's field count
// (Fields) or the field's index (NotInteger, NotNumber).
struct Failure {
  Fault fault = Fault::None;
  const C* record = nullptr;
  I value = 0;
};

// Row r of the buffer gets its type's null.
static void fillNulls(const Target& t, I from, I to) {
  switch (t.letter) {
    case 'I': std::fill(static_cast<I*>(t.data) + from, static_cast<I*>(t.data) + to, IN); break;
    case 'F': std::fill(static_cast<F*>(t.data) + from, static_cast<F*>(t.data) + to, FN); break;
    default:
      std::fill(static_cast<Span*>(t.data) + from, static_cast<Span*>(t.data) + to, Span{0, 0});
  }
}

// Converts the n bytes at s, up to a NUL byte as the conversion of a C string would, into row
// r of a number buffer. False when they are not a number: the row keeps its null.
static bool storeNumber(const Target& t, I r, const C* s, I n) {
  I ok;
  // Fields are short: a plain loop finds a NUL sooner than a call would.
  I length = 0;
  while (length < n && s[length]) length++;
  n = length;
  if (t.letter == 'I') {
    I v = parseInt(s, n, &ok);
    if (ok) static_cast<I*>(t.data)[r] = v;
  } else {
    F v = parseFloat(s, n, &ok);
    if (ok) static_cast<F*>(t.data)[r] = v;
  }
  return ok;
}

// The n bytes of a quoted field's text with each doubled quote made single, into out; returns
// the length. Inside such a text every quote is one of a pair.
static I unescape(const C* s, I n, C* out) {
  I length = 0;
  for (I i = 0; i < n; i++) {
    out[length++] = s[i];
    if (s[i] == '"') i++;
  }
  return length;
}

static I unescapedLength(const C* s, I n) {
  I quotes = 0;
  for (I i = 0; i < n; i++) quotes += s[i] == '"';
  return n - quotes / 2;
}

// The raw buffers of a parse: per non-blank letter, a number column that becomes the result's
// own, or an integer vector holding the spans of a string or symbol column. Vectors rather than
// heap blocks, so that a large one reuses memory already faulted in.
static void releaseBuffers(I columns, K* buffers) {
  for (I c = 0; c < columns; c++) cd(buffers[c]);
}

// False when memory runs out, with everything released.
static bool newBuffers(const Layout& l, I rows, K* buffers, Target* targets) {
  I c = 0;
  for (I i = 0; i < l.count; i++) {
    C letter = l.letters[i];
    if (letter == ' ') continue;
    bool number = letter == 'I' || letter == 'F';
    K buffer = number ? newKraw(columnType(letter), rows) : newKraw(-T_INT, 2 * rows);
    if (!buffer) {
      releaseBuffers(c, buffers);
      return false;
    }
    buffers[c] = buffer;
    targets[c] =
        Target{letter, letter == 'F' ? static_cast<V>(kF(buffer)) : static_cast<V>(kI(buffer))};
    c++;
  }
  return true;
}

// The buffers of one parse and their targets, one per non-blank letter.
struct Buffers {
  K* buffers = nullptr;
  Target* targets = nullptr;
  bool allocate(const Layout& l, I rows) {
    size_t columns = static_cast<size_t>(std::max<I>(l.columns, 1));
    buffers = static_cast<K*>(std::malloc(columns * sizeof(K)));
    targets = static_cast<Target*>(std::malloc(columns * sizeof(Target)));
    if (!buffers || !targets) kerr("wsfull");
    else if (newBuffers(l, rows, buffers, targets)) return true;
    free();
    return false;
  }
  void free() {
    std::free(buffers);
    std::free(targets);
    buffers = nullptr;
    targets = nullptr;
  }
};

// The class of the block a string of this length takes.
static int stringClass(I length) { return lsz(sz(-T_CHAR, length)); }

// The length of the string a span makes.
static I spanLength(const C* base, const Span& span) {
  return span.length < 0 ? unescapedLength(base + span.start, -span.length) : span.length;
}

// The blocks of a chunk's short strings, those of the classes taken in bulk: counted by class
// as the chunk is parsed, then taken for the thread that builds the strings, which uses each
// class's blocks from the last down. Longer strings are made one by one, on the calling thread.
struct ChunkBlocks {
  I count[SMALL_CLASS_MAX + 1];
  I longer;  // strings of a larger class
  V* next[SMALL_CLASS_MAX + 1];
  V* first[SMALL_CLASS_MAX + 1];

  // Every one of rows strings in each of columns string columns is empty, until noted.
  void reset(I rows, I columns) {
    std::fill(count, count + SMALL_CLASS_MAX + 1, I(0));
    count[stringClass(0)] = rows * columns;
    longer = 0;
  }
  // Strings, as many as times, of this length after all.
  void note(I length, I times = 1) {
    int r = stringClass(length);
    if (r == stringClass(0)) return;
    count[stringClass(0)] -= times;
    if (r <= SMALL_CLASS_MAX) count[r] += times;
    else longer += times;
  }
};

// How many strings ahead the blocks of strings are asked for.
constexpr I PREFETCH = 12;

// The string and symbol columns of a parse. The calling thread interns the symbols and makes
// the longer strings, chunk by chunk in file order (make); then it takes the blocks of the short
// strings of one or more chunks at once (takeBlocks), and any thread builds those strings and
// copies the bytes of all of them (place).
struct Strings {
  K* columns = nullptr;  // per non-blank letter: the string or symbol column, null for numbers
  I made = 0;            // rows whose symbols and longer strings are made
  I placed = 0;          // rows whose strings are all built and filled
  bool failed = false;   // memory ran out; every row not made is cleared
  C* scratch = nullptr;  // a symbol's text with its doubled quotes made single
  I scratchSize = 0;
  const C* limit = nullptr;  // the end of the data the spans are in
  static constexpr I SHORT = 16;

  bool allocate(const Layout& l, const Buffers& b, I rows) {
    columns =
        static_cast<K*>(std::calloc(static_cast<size_t>(std::max<I>(l.columns, 1)), sizeof(K)));
    if (!columns) {
      kerr("wsfull");
      return false;
    }
    for (I c = 0; c < l.columns; c++) {
      C letter = b.targets[c].letter;
      if (letter == 'I' || letter == 'F') continue;
      // Rows are filled as they are made; those not made are cleared before a release.
      if (!(columns[c] = newKraw(letter == 'C' ? T_LIST : -T_SYM, rows))) {
        release(b, l.columns, nullptr);
        return false;
      }
    }
    return true;
  }

  // The symbols and the longer strings of rows [made, to); longer is how many such strings
  // there are. On failure every row not made is cleared.
  void make(const Buffers& b, I columnCount, const C* base, I to, I longer) {
    if (failed) return;
    for (I c = 0; c < columnCount; c++) {
      K column = columns[c];
      if (!column) continue;
      const Span* spans = static_cast<const Span*>(b.targets[c].data);
      I r = made;
      if (column->t == T_LIST) {
        for (; r < to && longer > 0; r++) {
          I length = spanLength(base, spans[r]);
          if (stringClass(length) <= SMALL_CLASS_MAX) continue;
          if (!(kK(column)[r] = newKraw(-T_CHAR, length))) break;
          longer--;
        }
        if (longer == 0) r = to;
      } else {
        S* symbols = kS(column);
        for (; r < to; r++) {
          I n = spans[r].length;
          const C* s = base + spans[r].start;
          if (n < 0) {
            if (-n > scratchSize) {
              C* grown = static_cast<C*>(std::realloc(scratch, static_cast<size_t>(-n)));
              if (!grown) {
                kerr("wsfull");
                break;
              }
              scratch = grown;
              scratchSize = -n;
            }
            n = unescape(s, -n, scratch);
            s = scratch;
          }
          if (!(symbols[r] = n ? spn(s, n) : LS)) break;
        }
      }
      if (r < to) {
        abandon(b, columnCount, base, c, r, to);
        return;
      }
    }
    made = to;
  }

  // The blocks of the short strings of chunks [from, to) into each chunk's next. False with
  // everything not made cleared when memory ran out.
  template <class Chunk>
  bool takeBlocks(const Buffers& b, I columnCount, const C* base, Chunk* chunks, I from, I to) {
    if (failed) return false;
    I counts[SMALL_CLASS_MAX + 1] = {}, all = 0;
    for (I i = from; i < to; i++)
      for (int r = 0; r <= SMALL_CLASS_MAX; r++) counts[r] += chunks[i].blocks.count[r];
    for (I n : counts) all += n;
    if (all && !holdFreeBlocks(counts)) {
      abandon(b, columnCount, base, columnCount, made, made);
      return false;
    }
    for (I i = from; i < to; i++)
      for (int r = 6; r <= SMALL_CLASS_MAX; r++) {
        I n = chunks[i].blocks.count[r];
        chunks[i].blocks.first[r] = n ? takeFreeBlocks(r, n) : nullptr;
        chunks[i].blocks.next[r] = chunks[i].blocks.first[r] + n;
      }
    return true;
  }

  // The strings of rows [from, to) of every string column, in the blocks taken for them (the
  // longer ones made already), with their bytes; any thread.
  void place(const Buffers& b, I columnCount, const C* base, I from, I to,
             ChunkBlocks& blocks) const {
    V* next[SMALL_CLASS_MAX + 1];
    std::copy(blocks.next, blocks.next + SMALL_CLASS_MAX + 1, next);
    for (I c = 0; c < columnCount; c++) {
      if (!columns[c] || columns[c]->t != T_LIST) continue;
      const Span* spans = static_cast<const Span*>(b.targets[c].data);
      K* items = kK(columns[c]);
      for (I r = from; r < to; r++) {
        I n = spans[r].length;
        const C* s = base + spans[r].start;
        I length = n < 0 ? unescapedLength(s, -n) : n;
        int k = stringClass(length);
        K v;
        if (k <= SMALL_CLASS_MAX) {
          // The blocks come from memory no cache of this core holds: ask for them ahead.
          if (next[k] - blocks.first[k] > PREFETCH) __builtin_prefetch(next[k][-PREFETCH], 1);
          v = items[r] = placeCharVector(*--next[k], k, length);
        } else {
          v = items[r];
        }
        if (n < 0) {
          unescape(s, -n, kC(v));
        } else if (n <= SHORT && limit - s >= SHORT) {
          // A short string is copied as a whole word pair, which every block has room for,
          // and its NUL put back after it.
          std::memcpy(kC(v), s, SHORT);
          kC(v)[n] = 0;
        } else if (n) {
          std::memcpy(kC(v), s, static_cast<size_t>(n));
        }
      }
    }
  }

  // After a failure in column failedColumn at row failedRow, while rows up to `to` were being
  // made: clears every row that holds no object of its own, so that the columns can be released.
  void abandon(const Buffers& b, I columnCount, const C* base, I failedColumn, I failedRow, I to) {
    failed = true;
    for (I c = 0; c < columnCount; c++) {
      K column = columns[c];
      if (!column) continue;
      I end = c < failedColumn ? to : c == failedColumn ? failedRow : made;
      if (column->t != T_LIST) {
        std::fill(kS(column) + end, kS(column) + column->n, LS);
        continue;
      }
      // Past the rows placed only the longer strings are made.
      const Span* spans = static_cast<const Span*>(b.targets[c].data);
      K* items = kK(column);
      for (I r = placed; r < end; r++)
        if (stringClass(spanLength(base, spans[r])) <= SMALL_CLASS_MAX) items[r] = nullptr;
      std::fill(items + std::max(placed, end), items + column->n, nullptr);
    }
  }

  void release(const Buffers& b, I columnCount, const C* base) {
    if (!failed) abandon(b, columnCount, base, columnCount, made, made);
    for (I c = 0; c < columnCount; c++) cd(columns[c]);
    std::free(columns);
    std::free(scratch);
    columns = nullptr;
    scratch = nullptr;
  }
};

// Runs parse(i) for every chunk i < k on the pool while the calling thread runs make(i) on the
// chunks that have finished, in file order, and parses a chunk itself whenever the next one in
// order is not finished and one is left to take. Once make returns false no more is made and
// no chunk not yet begun is parsed.
template <class Parse, class Make>
static void parseChunks(I k, Parse&& parse, Make&& make) {
  std::atomic<I> next{0};
  std::atomic<bool> stopped{false};
  std::atomic<bool> parsed[MAX_PARTS];
  for (I i = 0; i < k; i++) parsed[i].store(false, std::memory_order_relaxed);
  I made = 0;
  const std::thread::id caller = std::this_thread::get_id();
  auto take = [&]() {
    if (stopped.load(std::memory_order_relaxed)) return false;
    I j = next.fetch_add(1, std::memory_order_relaxed);
    if (j >= k) return false;
    parse(j);
    parsed[j].store(true, std::memory_order_release);
    return true;
  };
  auto callerWork = [&]() {
    while (made < k && !stopped.load(std::memory_order_relaxed)) {
      if (parsed[made].load(std::memory_order_acquire)) {
        if (!make(made)) stopped.store(true, std::memory_order_relaxed);
        made++;
      } else if (!take()) {
        // Every chunk is taken; the next one in order is still being parsed.
        relax();
      }
    }
  };
  eachChunk(k, [&](I) {
    if (std::this_thread::get_id() == caller) callerWork();
    else
      while (take()) {}
  });
  // Workers may have taken every part before the calling thread took one.
  callerWork();
}

// Parses the k chunks (parse(i)) and makes their strings and symbols, stopping at the first
// chunk in file order that faulted(i), whose index it returns (k when none did). Alone, each
// chunk's strings are built as soon as it is parsed, while its buffers are in the cache; on
// the pool, the calling thread makes what only it may make of each chunk as the chunks are
// parsed, and then the strings of every chunk are built at once.
template <class Chunk, class Parse, class Faulted>
static I parseAndBuild(const Buffers& b, Strings& strings, I columnCount, const C* base,
                       Chunk* chunks, I k, Parse&& parse, Faulted&& faulted) {
  const bool alone = workerThreads() < 2 || k < 2;
  I fault = k;
  parseChunks(k, parse, [&](I i) {
    if (faulted(i)) {
      fault = i;
      return false;
    }
    Chunk& c = chunks[i];
    I to = c.row + c.rows;
    strings.make(b, columnCount, base, to, c.blocks.longer);
    if (strings.failed) return false;
    if (!alone) return true;
    if (!strings.takeBlocks(b, columnCount, base, chunks, i, i + 1)) return false;
    strings.place(b, columnCount, base, c.row, to, c.blocks);
    strings.placed = to;
    return true;
  });
  if (alone || fault < k || strings.failed) return fault;
  if (!strings.takeBlocks(b, columnCount, base, chunks, 0, k)) return fault;
  eachChunk(k, [&](I i) {
    strings.place(b, columnCount, base, chunks[i].row, chunks[i].row + chunks[i].rows,
                  chunks[i].blocks);
  });
  strings.placed = strings.made;
  return fault;
}

// The columns of the letters in letter order, from the number buffers (the columns themselves)
// and the strings made and filled. Consumes both, on failure too.
static K joinColumns(const Layout& l, Buffers& b, Strings& strings, const C* base) {
  K columns = strings.failed ? nullptr : newK(T_LIST, l.columns);
  if (!columns) {
    strings.release(b, l.columns, base);
    releaseBuffers(l.columns, b.buffers);
    b.free();
    return nullptr;
  }
  for (I c = 0; c < l.columns; c++) {
    K column = strings.columns[c];
    if (!column) {
      kK(columns)[c] = b.buffers[c];
      continue;
    }
    kK(columns)[c] = column;
    strings.columns[c] = nullptr;
    cd(b.buffers[c]);
  }
  b.free();
  strings.release(b, 0, base);
  return columns;
}

// Delimiter-separated records. Every delimiter ends a field, so an empty field keeps its
// column; a field that starts with a double quote runs to its closing quote and may hold
// delimiters, line ends and doubled quotes. Files without any quote take a line-at-a-time path.
struct Delimited {
  const Layout& layout;
  C d;
  cS name;         // as the user gave it, for error details
  const C* begin;  // the data, after a byte order mark
  const C* e;
  bool quoted;  // the data holds a double quote somewhere
};

static I lineNumber(const Delimited& r, const C* record) {
  I n = 1;
  for (const C* p = r.begin;
       (p = static_cast<const C*>(std::memchr(p, '\n', static_cast<size_t>(record - p)))); p++)
    n++;
  return n;
}

static K report(const Delimited& r, const Failure& f) {
  long long line = static_cast<long long>(lineNumber(r, f.record)),
            value = static_cast<long long>(f.value);
  switch (f.fault) {
    case Fault::QuoteOpen: return kerrDetail("domain", "%s:%lld: quote not closed", r.name, line);
    case Fault::AfterQuote:
      return kerrDetail("domain", "%s:%lld: text after a closing quote", r.name, line);
    case Fault::Fields:
      return kerrDetail("length", "%s:%lld: %lld fields, %lld expected", r.name, line, value,
                        static_cast<long long>(r.layout.count));
    case Fault::NotInteger:
      return kerrDetail("domain", "%s:%lld: field %lld is not an integer", r.name, line, value + 1);
    case Fault::NotNumber:
      return kerrDetail("domain", "%s:%lld: field %lld is not a number", r.name, line, value + 1);
    case Fault::None: break;
  }
  return nullptr;
}

// The raw text of a quoted field whose opening quote is at q: *s and *n, whether it holds
// doubled quotes, and *after, the byte after the closing quote. False when the quote is not
// closed.
static bool quotedField(const Delimited& r, const C* q, const C** s, I* n, bool* doubled,
                        const C** after) {
  const C* p = q + 1;
  *doubled = false;
  for (;;) {
    const C* close = static_cast<const C*>(std::memchr(p, '"', static_cast<size_t>(r.e - p)));
    if (!close) return false;
    if (close + 1 < r.e && close[1] == '"') {
      *doubled = true;
      p = close + 2;
      continue;
    }
    *s = q + 1;
    *n = close - *s;
    *after = close + 1;
    return true;
  }
}

// A record ends at an LF, at a CR right before an LF, and at a CR that is the last byte of
// the data, as at the end of the data itself.
static bool isRecordEnd(const C* q, const C* e) {
  return q == e || *q == '\n' || (*q == '\r' && (q + 1 == e || q[1] == '\n'));
}

// The start of the record after the line end at q.
static const C* recordAfter(const C* q, const C* e) {
  if (q == e) return e;
  return *q == '\r' && q + 1 < e ? q + 2 : q + 1;
}

// The last line [p, end) of the data that ends e still holds a CR as its last byte.
static bool lastCR(const C* p, const C* end, const C* e) {
  return end == e && end > p && end[-1] == '\r';
}

// Walks the record starting at p, calling each(k, s, n, doubled) for its fields k = 0, 1, …
// while k is below the letter count, and returns the start of the next record, or null with
// *failure set (or left unset when each returned false: each says why). A record with too
// many fields is a fault; an empty line has no fields.
template <typename Each>
static const C* walkRecord(const Delimited& r, const C* p, Failure* failure, Each each) {
  const C* record = p;
  const C* e = r.e;
  I k = 0, letters = r.layout.count;
  const C* next = nullptr;
  if (!r.quoted) {
    const C* end;
    lineBounds(p, e, &end, &next);
    if (lastCR(p, end, e)) end--;
    if (end > p) {
      for (;;) {
        const C* f = static_cast<const C*>(std::memchr(p, r.d, static_cast<size_t>(end - p)));
        const C* fieldEnd = f ? f : end;
        if (k < letters && !each(k, p, fieldEnd - p, false)) return nullptr;
        k++;
        if (!f) break;
        p = f + 1;
      }
    }
  } else {
    bool atLineEnd = isRecordEnd(p, e);
    while (!atLineEnd) {
      const C *s, *q = p;
      I n;
      bool doubled = false;
      if (*q == '"' && r.d != '"') {
        if (!quotedField(r, q, &s, &n, &doubled, &q)) {
          *failure = {Fault::QuoteOpen, record, 0};
          return nullptr;
        }
      } else {
        while (q < e && *q != r.d && *q != '\n') q++;
        s = p;
        n = ((q < e && *q == '\n') || q == e) && q > p && q[-1] == '\r' ? q - 1 - p : q - p;
      }
      if (k < letters && !each(k, s, n, doubled)) return nullptr;
      k++;
      // After a field: a delimiter (another field follows), a line end or the end of the data.
      if (q < e && *q == r.d) {
        p = q + 1;
        continue;
      }
      if (q < e && *q == '\r' && (q + 1 == e || q[1] == '\n')) q++;
      if (q < e && *q != '\n') {
        *failure = {Fault::AfterQuote, record, 0};
        return nullptr;
      }
      p = q;
      break;
    }
  }
  if (r.quoted) next = recordAfter(p, e);
  if (k > letters) {
    *failure = {Fault::Fields, record, k};
    return nullptr;
  }
  return next;
}

// A stretch of the data parsed as a unit: records starting in it, in file order.
struct Chunk {
  const C* start;  // its first record
  const C* cut;    // the first record start after it by line ends alone, quotes aside
  const C* stop;   // where its records end
  I rows;
  I row;     // its first record's row
  I quotes;  // double quotes in [start, cut)
  Failure failure;
  ChunkBlocks blocks;
};

// Gives each chunk (delimited or fixed-width) the row of its first record; returns the rows of
// them all.
template <class Part>
static I numberRows(Part* chunks, I k) {
  I rows = 0;
  for (I i = 0; i < k; i++) {
    chunks[i].row = rows;
    rows += chunks[i].rows;
  }
  return rows;
}

// The first record start at or after b by line ends alone.
static const C* lineStart(const C* begin, const C* e, const C* b) {
  if (b <= begin) return begin;
  if (b >= e) return e;
  if (b[-1] == '\n') return b;
  const C* lf = static_cast<const C*>(std::memchr(b, '\n', static_cast<size_t>(e - b)));
  return lf ? lf + 1 : e;
}

// Lines and double quotes of a chunk cut at line ends.
static void countLinesAndQuotes(Chunk& c) {
  const UC* u = reinterpret_cast<const UC*>(c.start);
  I n = c.cut - c.start, lines = 0, quotes = 0;
  // Counted in blocks of 255 bytes into byte-wide sums, which the compiler keeps in vector lanes.
  for (I i = 0; i < n; i += 255) {
    I m = std::min<I>(255, n - i);
    UC l = 0, q = 0;
    for (I j = 0; j < m; j++) {
      l = static_cast<UC>(l + (u[i + j] == '\n'));
      q = static_cast<UC>(q + (u[i + j] == '"'));
    }
    lines += l;
    quotes += q;
  }
  c.quotes = quotes;
  c.rows = n == 0 ? 0 : lines + (u[n - 1] == '\n' ? 0 : 1);
  c.stop = c.cut;
}

// In a quoted file a line end inside a quoted field is no boundary. A chunk's first record
// is taken to begin at the first line start, from its start by line ends on, that an even
// number of quotes precede (odd: the count before the chunk's start is odd); the chunk then
// walks its records until one starts at or past its cut. Where a quote that opens no field
// broke the count, a chunk's walk does not end where the next one begins, and the caller
// reads the file as one chunk.
static void walkQuoted(const Delimited& r, Chunk& c, bool odd) {
  const C* p = c.start;
  if (odd) {
    for (; p < r.e; p++) {
      if (*p == '"') odd = !odd;
      else if (*p == '\n' && !odd) {
        p++;
        break;
      }
    }
  }
  c.start = p;
  I rows = 0;
  while (p < c.cut && p < r.e) {
    p = walkRecord(r, p, &c.failure, [](I, const C*, I, bool) { return true; });
    if (!p) return;
    rows++;
  }
  c.rows = rows;
  c.stop = p;
}

// Cuts the data into k chunks and counts their records. False with the error set when the
// data is malformed; false with *again set when the chunks must be cut again as one.
static bool cutChunks(Delimited& r, Chunk* chunks, I k, bool* again) {
  *again = false;
  I bytes = r.e - r.begin;
  for (I i = 0; i < k; i++)
    chunks[i] = Chunk{nullptr, nullptr, nullptr, 0, 0, 0, Failure{}, ChunkBlocks{}};
  eachChunk(k, [&](I i) {
    Chunk& c = chunks[i];
    c.start = lineStart(r.begin, r.e, r.begin + chunkOffset(bytes, k, i));
    c.cut = i + 1 == k ? r.e : lineStart(r.begin, r.e, r.begin + chunkOffset(bytes, k, i + 1));
    countLinesAndQuotes(c);
  });
  I quotes = 0;
  for (I i = 0; i < k; i++) quotes += chunks[i].quotes;
  if (!quotes) return true;
  // A quote anywhere makes every record walk field by field, as on one thread.
  r.quoted = true;
  I before[MAX_PARTS];
  for (I i = 0, q = 0; i < k; i++) {
    before[i] = q;
    q += chunks[i].quotes;
  }
  eachChunk(k, [&](I i) { walkQuoted(r, chunks[i], before[i] % 2 != 0); });
  for (I i = 0; i < k; i++) {
    if (i > 0 && chunks[i - 1].stop != chunks[i].start) {
      *again = true;
      return false;
    }
    if (chunks[i].failure.fault != Fault::None) {
      report(r, chunks[i].failure);
      return false;
    }
  }
  return true;
}

// The records of a file without quotes whose fields are plain: integers of up to 18 digits,
// decimals of the form parseFloat settles at once (it gives the same values), texts, all
// within as many fields as letters. Anything else is left to the general path, which then
// reads the record again from its start.
constexpr I FAST_LETTERS = 32;

static bool fastDelimiter(C d) {
  return !(d >= '0' && d <= '9') && d != '-' && d != '.' && d != '\n' && d != '\r' && d != 0;
}

// The start of the next record, or null when the record is not plain.
static const C* fastRecord(const Delimited& r, const Target* targets, ChunkBlocks& blocks, I row,
                           const C* p) {
  static constexpr F powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const Layout& l = r.layout;
  const C d = r.d;
  const C* e = r.e;
  // The line ends at its LF, at a CR right before that LF, or at the end of the data; it is
  // found field by field rather than looked for first.
  auto lineEnd = [e](const C* q) { return isRecordEnd(q, e); };
  auto after = [e](const C* q) { return recordAfter(q, e); };
  if (lineEnd(p)) return after(p);
  I lengths[FAST_LETTERS];  // of the text fields, noted once the record is known to be plain
  I texts = 0;
  for (I k = 0, column = 0;; k++) {
    if (k == l.count) return nullptr;  // more fields than letters
    C letter = l.letters[k];
    const C* q = p;
    if (letter == 'I' || letter == 'F') {
      const Target& t = targets[column++];
      if (!(q < e && *q == d) && !lineEnd(q)) {
        bool negative = *q == '-';
        q += negative;
        uint64_t m = 0;
        I digits = 0, fraction = -1;
        for (; q < e && digits < 20; q++) {
          unsigned digit = static_cast<unsigned>(*q - '0');
          if (digit < 10) m = m * 10 + digit, digits++;
          else if (*q == '.' && letter == 'F' && fraction < 0) fraction = digits;
          else break;
        }
        if (digits == 0 || (!(q < e && *q == d) && !lineEnd(q))) return nullptr;
        if (letter == 'I') {
          if (digits > 18) return nullptr;
          static_cast<I*>(t.data)[row] = negative ? -static_cast<I>(m) : static_cast<I>(m);
        } else {
          I scale = fraction < 0 ? 0 : digits - fraction;
          if (digits >= 20 || m > (uint64_t(1) << 53) || scale > 22) return nullptr;
          F v = static_cast<F>(m) / powers[scale];
          static_cast<F*>(t.data)[row] = negative ? -v : v;
        }
      }
    } else {
      // Texts are short: a plain loop finds the delimiter sooner than a call would.
      const C* stop = e - q > 16 ? q + 16 : e;
      while (q < stop && *q != d && *q != '\n') q++;
      if (q == stop && q < e) {
        const C* lf = static_cast<const C*>(std::memchr(q, '\n', static_cast<size_t>(e - q)));
        if (!lf) lf = e;
        const C* f = static_cast<const C*>(std::memchr(q, d, static_cast<size_t>(lf - q)));
        q = f ? f : lf;
      }
      if (((q < e && *q == '\n') || q == e) && q > p && q[-1] == '\r') q--;
      if (letter != ' ') {
        const Target& t = targets[column++];
        I n = q - p;
        if (n) static_cast<Span*>(t.data)[row] = Span{p - r.begin, n};
        if (letter == 'C') lengths[texts++] = n;
      }
    }
    if (q < e && *q == d) {
      p = q + 1;
      continue;
    }
    for (I i = 0; i < texts; i++) blocks.note(lengths[i]);
    return after(q);
  }
}

// Parses the records of a chunk into the buffers, stopping at its first fault.
static void fillChunk(const Delimited& r, const Target* targets, Chunk& c) {
  const Layout& l = r.layout;
  for (I t = 0; t < l.columns; t++) fillNulls(targets[t], c.row, c.row + c.rows);
  c.blocks.reset(c.rows, l.strings);
  const bool fast = !r.quoted && l.count <= FAST_LETTERS && fastDelimiter(r.d);
  const C* p = c.start;
  for (I i = 0; i < c.rows; i++) {
    I row = c.row + i;
    if (fast) {
      if (const C* next = fastRecord(r, targets, c.blocks, row, p)) {
        p = next;
        continue;
      }
    }
    const C* record = p;
    I column = 0;  // the column of the next non-blank letter: fields come in order
    p = walkRecord(r, p, &c.failure, [&](I k, const C* s, I n, bool doubled) {
      C letter = l.letters[k];
      if (letter == ' ') return true;
      const Target& t = targets[column++];
      if (n == 0) return true;  // an empty field is the column's null
      if (letter == 'C' || letter == 'S') {
        static_cast<Span*>(t.data)[row] = Span{s - r.begin, doubled ? -n : n};
        if (letter == 'C') c.blocks.note(doubled ? unescapedLength(s, n) : n);
        return true;
      }
      // A quoted number with doubled quotes does not convert either way; a short one is made
      // single so that the conversion sees the text it would see from one thread.
      C small[128];
      if (doubled && n <= static_cast<I>(sizeof small)) n = unescape(s, n, small), s = small;
      if (storeNumber(t, row, s, n)) return true;
      c.failure = {letter == 'I' ? Fault::NotInteger : Fault::NotNumber, record, k};
      return false;
    });
    if (!p) return;
  }
}

// The header's names, one per non-blank letter; names the header lacks are the empty symbol.
// *p moves past the header.
static K headerNames(const Delimited& r, const C** p) {
  const Layout& l = r.layout;
  // An empty file has no header and so no names.
  K names = newK(-T_SYM, *p == r.e ? 0 : l.columns);
  if (!names) return nullptr;
  for (I c = 0; c < names->n; c++) kS(names)[c] = LS;
  if (*p == r.e) return names;
  I c = 0;
  Failure failure;
  const C* next = walkRecord(r, *p, &failure, [&](I k, const C* s, I n, bool doubled) {
    if (l.letters[k] == ' ') return true;
    S name;
    if (!doubled) {
      name = spn(s, n);
    } else {
      C* text = static_cast<C*>(std::malloc(static_cast<size_t>(n) + 1));
      if (!text) {
        kerr("wsfull");
        return false;
      }
      name = spn(text, unescape(s, n, text));
      std::free(text);
    }
    return (kS(names)[c++] = name) != nullptr;
  });
  if (!next) {
    if (failure.fault != Fault::None) report(r, failure);
    cd(names);
    return nullptr;
  }
  *p = next;
  return names;
}

static K delimitedColumns(Delimited& r, Chunk* chunks, I k, K names) {
  const Layout& l = r.layout;
  I rows = numberRows(chunks, k);
  Buffers b;
  Strings strings;
  if (!b.allocate(l, rows)) return nullptr;
  if (!strings.allocate(l, b, rows)) {
    releaseBuffers(l.columns, b.buffers);
    b.free();
    return nullptr;
  }
  strings.limit = r.e;
  I fault = parseAndBuild(
      b, strings, l.columns, r.begin, chunks, k, [&](I i) { fillChunk(r, b.targets, chunks[i]); },
      [&](I i) { return chunks[i].failure.fault != Fault::None; });
  if (fault < k) {
    report(r, chunks[fault].failure);
    strings.release(b, l.columns, r.begin);
    releaseBuffers(l.columns, b.buffers);
    b.free();
    return nullptr;
  }
  K columns = joinColumns(l, b, strings, r.begin);
  if (!columns || !names) return columns;
  K result = newK(T_LIST, 2);
  if (!result) {
    cd(columns);
    return nullptr;
  }
  kK(result)[0] = ci(names);
  kK(result)[1] = columns;
  return result;
}

static K delimited(const Layout& l, C d, cS name, bool header) {
  I size;
  if (!sized(name, &size)) return nullptr;
  FileBytes f;
  I read = fileRead(name, 0, II, &f, populateFor(size));
  if (read == FILE_MAP_FAILED) std::printf("mmap failed\n");
  if (read != 0) return nullptr;
  const C* p = f.p;
  if (f.n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  Delimited r{l, d, name, p, f.p + f.n, false};
  Chunk chunks[MAX_PARTS];
  I k = chunkCount(r.e - r.begin);
  bool again;
  bool cut = cutChunks(r, chunks, k, &again);
  if (again) cut = cutChunks(r, chunks, k = 1, &again);
  K result = nullptr, names = nullptr;
  if (cut && header) {
    names = headerNames(r, &chunks[0].start);
    if (chunks[0].rows) chunks[0].rows--;
  }
  if (cut && (!header || names)) result = delimitedColumns(r, chunks, k, names);
  cd(names);
  if (fileRelease(&f) != 0) {
    cd(result);
    return nullptr;
  }
  return result;
}

// An integer or float atom as a byte count; floats truncate toward zero.
static bool byteCount(K x, I* v) {
  if (x->t == T_INT) {
    *v = Ik(x);
    return true;
  }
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

// The first record start at or after b: the byte after a CR or LF.
static const C* fixedStart(const C* begin, const C* e, const C* b) {
  if (b <= begin) return begin;
  while (b < e && !isLineEnd(b[-1])) b++;
  return std::min(b, e);
}

// A stretch of a fixed-width range parsed as a unit.
struct FixedChunk {
  const C* start;
  const C* end;
  I rows;
  I row;     // its first record's row
  bool bad;  // a number field did not convert
  ChunkBlocks blocks;
};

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
  I size;
  if (!sized(name, &size)) return nullptr;
  FileBytes f;
  if (fileRead(name, offset, length, &f, populateFor(std::min(size, length))) != 0) return nullptr;
  const C *p = f.p, *e = f.p + f.n;
  I k = chunkCount(e - p), bytes = e - p;
  FixedChunk chunks[MAX_PARTS];
  eachChunk(k, [&](I i) {
    FixedChunk& c = chunks[i];
    c.start = fixedStart(p, e, p + chunkOffset(bytes, k, i));
    c.end = i + 1 == k ? e : fixedStart(p, e, p + chunkOffset(bytes, k, i + 1));
    c.rows = 0;
    c.bad = false;
    eachRecord(c.start, c.end, w, [&](const C*) {
      c.rows++;
      return true;
    });
  });
  I rows = numberRows(chunks, k);
  Buffers b;
  Strings strings;
  if (!b.allocate(l, rows)) {
    fileRelease(&f);
    return nullptr;
  }
  if (!strings.allocate(l, b, rows)) {
    releaseBuffers(l.columns, b.buffers);
    b.free();
    fileRelease(&f);
    return nullptr;
  }
  strings.limit = e;
  parseAndBuild(
      b, strings, l.columns, p, chunks, k,
      [&](I i) {
        FixedChunk& c = chunks[i];
        for (I t = 0; t < l.columns; t++) fillNulls(b.targets[t], c.row, c.row + c.rows);
        c.blocks.reset(c.rows, l.strings);
        for (I j = 0; j < l.count; j++)
          if (l.letters[j] == 'C') c.blocks.note(width[j], c.rows);
        I r = c.row;
        eachRecord(c.start, c.end, w, [&](const C* record) {
          for (I j = 0, column = 0; j < l.count; j++) {
            C letter = l.letters[j];
            if (letter == 'I' || letter == 'F')
              c.bad |= !storeNumber(b.targets[column++], r, record, width[j]);
            else if (letter != ' ')
              static_cast<Span*>(b.targets[column++].data)[r] = Span{record - p, width[j]};
            record += width[j];
          }
          r++;
          return true;
        });
      },
      [](I) { return false; });
  bool bad = false;
  for (I i = 0; i < k; i++) bad |= chunks[i].bad;
  K columns = joinColumns(l, b, strings, p);
  if (!columns) {
    fileRelease(&f);
    return nullptr;
  }
  return finish(columns, &f, bad);
}

K parseRecords(K a, K b) {
  if (a->t != T_LIST) return kerr("type");
  if (a->n != 2) return kerr("domain");
  K types = kK(a)[0], form = kK(a)[1];
  bool fixed = form->t != T_CHAR && form->t != -T_CHAR;
  if (fixed &&
      ((types->t != T_CHAR && types->t != -T_CHAR) || (form->t != T_INT && form->t != -T_INT)))
    return kerr("type");
  if (!(isName(b) && CSK(b)) && !(fixed && b->t == T_LIST)) return kerr("type");
  Layout l;
  if (!layoutOf(types, &l)) return nullptr;
  if (fixed) return fixedWidth(l, form, b);
  if (form->t == -T_CHAR && form->n == 0) return kerr("length");
  return delimited(l, kC(form)[0], CSK(b), form->t == -T_CHAR);
}

}  // namespace w
