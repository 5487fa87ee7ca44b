// The text verbs 0: and 6:: files read as lines, one keyboard line, all of standard input,
// strings and lists of lines written to files or standard output, raw bytes read, replaced and
// appended. The typed-column forms of dyadic 0: are in records.cpp.
#include "io/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/linereader.h"
#include "io/print.h"
#include "io/records.h"
#include "parse/compile.h"
#include "verbs/format.h"
#include "verbs/verbs.h"

namespace w {

// New files get ordinary read-write permissions, less the process's creation mask.
constexpr mode_t NEW_FILE_MODE = 0666;
// Bytes gathered before one write when lines are written to a file.
constexpr size_t WRITE_CHUNK = size_t(1) << 20;

static bool isName(K x) { return x->t == T_SYM || x->t == T_CHAR || x->t == -T_CHAR; }
static bool isText(K x) { return x->t == T_CHAR || x->t == -T_CHAR; }
static bool same(cS a, cS b) { return std::strcmp(a, b) == 0; }
static bool isStdout(cS name) { return !*name || same(name, "/dev/fd/1") || same(name, "/dev/stdout"); }
static bool isPipe(cS name) {
  struct stat st;
  return ::stat(name, &st) == 0 && S_ISFIFO(st.st_mode);
}
static K systemError() { return kerr(std::strerror(errno)); }

// A growable heap buffer: doubling, so reading n bytes in pieces costs O(n).
struct Buffer {
  C* p = nullptr;
  size_t n = 0, capacity = 0;
};
static bool reserve(Buffer* b, size_t more) {
  if (b->n + more <= b->capacity) return true;
  size_t capacity = b->capacity ? b->capacity : 65536;
  while (capacity < b->n + more) capacity *= 2;
  C* grown = static_cast<C*>(std::realloc(b->p, capacity));
  if (!grown) return false;
  b->p = grown;
  b->capacity = capacity;
  return true;
}

static I readAll(int fd, Buffer* b) {
  for (;;) {
    if (!reserve(b, 65536)) { kerr("wsfull"); return -1; }
    ssize_t got = ::read(fd, b->p + b->n, b->capacity - b->n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) { systemError(); return -1; }
    if (got == 0) return 0;
    b->n += static_cast<size_t>(got);
  }
}

static I writeAll(int fd, const C* p, size_t n) {
  while (n) {
    ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return -1;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return 0;
}

I fileRead(cS name, I offset, I length, FileBytes* f) {
  *f = FileBytes{nullptr, 0, nullptr, 0, nullptr};
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) { kerr("domain"); return FILE_FAILED; }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    systemError();
    ::close(fd);
    return FILE_FAILED;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    kerr("domain");
    return FILE_FAILED;
  }
  I size = 0;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    size = st.st_size;
    if (offset > size - 1) offset = size - 1;
    if (length > size - offset) length = size - offset;
    if (length > 0) {
      // Map from the page holding the offset.
      I start = offset & ~(PG - 1);
      I span = offset - start + length;
      V m = ::mmap(nullptr, static_cast<size_t>(span), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, start);
      if (m == MAP_FAILED) {
        systemError();
        ::close(fd);
        return FILE_MAP_FAILED;
      }
      f->base = m;
      f->mapped = span;
      f->p = static_cast<const C*>(m) + (offset - start);
      f->n = length;
    }
  } else if (!S_ISREG(st.st_mode) || st.st_size == 0) {
    // Pipes, devices and files that report no size (/proc) cannot be mapped: read to the end.
    Buffer b;
    if (readAll(fd, &b)) {
      std::free(b.p);
      ::close(fd);
      return FILE_FAILED;
    }
    size = static_cast<I>(b.n);
    if (offset > size - 1) offset = size > 0 ? size - 1 : 0;
    if (length > size - offset) length = size - offset;
    f->heap = b.p;
    f->p = b.p ? b.p + offset : nullptr;
    f->n = length;
  }
  if (::close(fd) != 0) {
    fileRelease(f);
    kerr("file");
    return FILE_FAILED;
  }
  return 0;
}

I fileRelease(FileBytes* f) {
  I r = 0;
  if (f->base && ::munmap(f->base, static_cast<size_t>(f->mapped)) != 0) {
    kerr("munmap");
    r = -1;
  }
  std::free(f->heap);
  *f = FileBytes{nullptr, 0, nullptr, 0, nullptr};
  return r;
}

I countLines(const C* p, I n) {
  if (n <= 0) return 0;
  // A plain counting loop: the compiler vectorises it, which beats memchr on short lines.
  I k = 0;
  const UC* u = reinterpret_cast<const UC*>(p);
  for (I i = 0; i < n - 1; i++) k += u[i] == '\n';
  return k + 1;
}

// Each line is allocated once, at its final length.
static K splitLines(const C* p, I n) {
  I count = countLines(p, n);
  K list = newK(T_LIST, count);
  if (!list) return nullptr;
  const C* e = p + n;
  K* items = kK(list);
  for (I i = 0; i < count; i++) {
    const C *end, *next;
    lineBounds(p, e, &end, &next);
    K line = newK(-T_CHAR, end - p);
    if (!line) { cd(list); return nullptr; }
    if (end > p) std::memcpy(kC(line), p, static_cast<size_t>(end - p));
    items[i] = line;
    p = next;
  }
  return list;
}

// One keyboard line without its line end and without Ctrl-D bytes; nil at end of input.
static K keyboardLine() {
  S s = nullptr;
  I n = 0;
  I got = getline_(&s, &n, stdin);
  if (got < 0) {
    std::free(s);
    return _n();
  }
  I kept = 0;
  for (I i = 0; i < n; i++)
    if (s[i] != 4 && !(s[i] == '\n' && i == n - 1)) s[kept++] = s[i];
  K r = newK(-T_CHAR, kept);
  if (r && kept) std::memcpy(kC(r), s, static_cast<size_t>(kept));
  std::free(s);
  return r;
}

// All of standard input, as lines. A NUL byte ends its line early (the line reader's rule).
static K standardInputLines() {
  Buffer b;
  S s = nullptr;
  I n = 0;
  while (getline_(&s, &n, stdin) >= 0) {
    if (!reserve(&b, static_cast<size_t>(n) + 1)) {
      std::free(s);
      std::free(b.p);
      return kerr("wsfull");
    }
    std::memcpy(b.p + b.n, s, static_cast<size_t>(n));
    b.n += static_cast<size_t>(n);
    if (n == 0 || s[n - 1] != '\n') b.p[b.n++] = '\n';
  }
  std::free(s);
  // The console reads on after the end of input seen here (a terminal's Ctrl-D).
  std::clearerr(stdin);
  K r = splitLines(b.p, static_cast<I>(b.n));
  std::free(b.p);
  return r;
}

// A named pipe: one item per chunk read, the chunk's text before its first line end.
static K pipeLines(cS name) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kerr("domain");
  K list = newK(T_LIST, 0);
  if (!list) { ::close(fd); return nullptr; }
  C chunk[256];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    I length = 0;
    while (length < got && chunk[length] != '\r' && chunk[length] != '\n') length++;
    K item = length == 1 ? Kc(chunk[0]) : newK(-T_CHAR, length);
    if (!item) { cd(list); ::close(fd); return nullptr; }
    if (length > 1) std::memcpy(kC(item), chunk, static_cast<size_t>(length));
    kap(&list, &item);
    cd(item);
  }
  ::close(fd);
  return list;
}

K _0m(K a) {
  fll = 0;
  fbr = 0;
  if (!isName(a)) return kerr("type");
  cS name = CSK(a);
  if (!name) return kerr("type");
  if (a->t == T_SYM && !*name) return keyboardLine();
  if (same(name, "/dev/fd/0") || same(name, "stdin")) return standardInputLines();
  if (a->t != T_SYM) {
    struct stat st;
    if (::stat(name, &st) != 0) return kerr("file");
    if (S_ISFIFO(st.st_mode)) return pipeLines(name);
  }
  FileBytes f;
  if (fileRead(name, 0, II, &f) != 0) return nullptr;
  K r = splitLines(f.p, f.n);
  if (fileRelease(&f) != 0) { cd(r); return nullptr; }
  return r;
}

// The data of a write: a string, or a list of lines whose items are strings or empty.
static bool writable(K b) {
  if (isText(b)) return true;
  if (b->t != T_LIST) return false;
  for (I i = 0; i < b->n; i++) {
    K item = kK(b)[i];
    if (!isText(item) && item->n != 0) return false;
  }
  return true;
}

static cS lineText(K item, I* length) {
  *length = isText(item) ? item->n : 0;
  return kC(item);
}

static K writePipe(cS name, K b) {
  int fd = ::open(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return kerr("domain");
  I items = isText(b) ? 1 : b->n;
  for (I i = 0; i < items; i++) {
    K item = isText(b) ? b : kK(b)[i];
    if (!isText(item)) { ::close(fd); return kerr("domain"); }
    // Each message goes with its terminator, so the reader sees where it ends.
    if (writeAll(fd, kC(item), std::strlen(kC(item)) + 1)) { ::close(fd); return kerr("write"); }
  }
  if (::close(fd) != 0) return kerr("file");
  return _n();
}

static K writeStdout(K b) {
  bool failed = false;
  if (isText(b)) {
    failed = std::fwrite(kC(b), 1, static_cast<size_t>(b->n), stdout) != static_cast<size_t>(b->n);
  } else {
    for (I i = 0; i < b->n; i++) {
      I length;
      cS text = lineText(kK(b)[i], &length);
      std::fwrite(text, 1, static_cast<size_t>(length), stdout);
      if (std::fputc('\n', stdout) == EOF) failed = true;
    }
  }
  if (std::fflush(stdout) != 0) failed = true;
  if (failed) show(kerr("write"));
  return _n();
}

// Creates or replaces the file, once the bytes to write are ready: every check has passed and
// the staging buffer exists, so a failure before this point leaves the old file as it was.
static int createFile(cS name) { return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, NEW_FILE_MODE); }

static K finishFile(int fd, bool failed) {
  if (failed) {
    K r = systemError();
    ::close(fd);
    return r;
  }
  if (::close(fd) != 0) return kerr("file");
  return _n();
}

static K writeFile(cS name, K b) {
  if (isText(b)) {
    int fd = createFile(name);
    if (fd < 0) return kerr("domain");
    return finishFile(fd, writeAll(fd, kC(b), static_cast<size_t>(b->n)) != 0);
  }
  size_t total = 0;
  for (I i = 0; i < b->n; i++) {
    I length;
    lineText(kK(b)[i], &length);
    total += static_cast<size_t>(length) + 1;
  }
  size_t capacity = total < WRITE_CHUNK ? total : WRITE_CHUNK;
  C* buffer = static_cast<C*>(std::malloc(capacity ? capacity : 1));
  if (!buffer) return kerr("wsfull");
  int fd = createFile(name);
  if (fd < 0) {
    std::free(buffer);
    return kerr("domain");
  }
  size_t used = 0;
  bool failed = false;
  for (I i = 0; i < b->n && !failed; i++) {
    I length;
    cS text = lineText(kK(b)[i], &length);
    size_t rest = static_cast<size_t>(length);
    // A line longer than the buffer goes out in pieces; the LF always fits after a flush.
    while (rest + 1 > capacity - used && !failed) {
      size_t part = rest < capacity - used ? rest : capacity - used;
      std::memcpy(buffer + used, text, part);
      used += part;
      text += part;
      rest -= part;
      failed = writeAll(fd, buffer, used) != 0;
      used = 0;
    }
    if (failed) break;
    std::memcpy(buffer + used, text, rest);
    used += rest;
    buffer[used++] = '\n';
  }
  if (!failed && used) failed = writeAll(fd, buffer, used) != 0;
  int saved = errno;
  std::free(buffer);
  errno = saved;
  return finishFile(fd, failed);
}

K _0d(K a, K b) {
  if (!isName(a)) return parseRecords(a, b);
  cS name = CSK(a);
  if (!name || !writable(b)) return kerr("type");
  // The standard output names first: when output goes to a pipe they stat as one.
  if (isStdout(name)) return writeStdout(b);
  if (isPipe(name)) return writePipe(name, b);
  return writeFile(name, b);
}

K _6m(K a) {
  if (!isName(a)) return kerr("type");
  cS name = CSK(a);
  if (!name) return kerr("type");
  struct stat st;
  if (::stat(name, &st) != 0) return systemError();
  if (S_ISDIR(st.st_mode)) return kerr("domain");
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kerr("domain");
  K r;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // Straight into the result: the file is read once, with no staging copy.
    r = newK(-T_CHAR, st.st_size);
    if (!r) { ::close(fd); return nullptr; }
    I got = 0;
    while (got < r->n) {
      ssize_t k = ::read(fd, kC(r) + got, static_cast<size_t>(r->n - got));
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) {
        K e = systemError();
        cd(r);
        ::close(fd);
        return e;
      }
      if (k == 0) break;
      got += k;
    }
    // A file that shrank while being read gives what it still had.
    r->n = got;
    kC(r)[got] = 0;
  } else {
    Buffer buffer;
    if (readAll(fd, &buffer)) {
      std::free(buffer.p);
      ::close(fd);
      return nullptr;
    }
    r = newK(-T_CHAR, static_cast<I>(buffer.n));
    if (r && buffer.n) std::memcpy(kC(r), buffer.p, buffer.n);
    std::free(buffer.p);
    if (!r) { ::close(fd); return nullptr; }
  }
  if (::close(fd) != 0) { cd(r); return kerr("file"); }
  return r;
}

static K appendFile(cS name, K b) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, NEW_FILE_MODE);
  if (fd < 0) return kerr("domain");
  struct stat st;
  if (::fstat(fd, &st) != 0) return finishFile(fd, true);
  bool failed = false;
  I at = S_ISREG(st.st_mode) ? st.st_size : 0;
  const C* p = kC(b);
  size_t rest = static_cast<size_t>(b->n);
  while (rest && !failed) {
    ssize_t put = S_ISREG(st.st_mode) ? ::pwrite(fd, p, rest, at) : ::write(fd, p, rest);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) { failed = true; break; }
    p += put;
    at += put;
    rest -= static_cast<size_t>(put);
  }
  if (failed && S_ISREG(st.st_mode)) {
    // Back to the old contents rather than leave half an append behind.
    int saved = errno;
    if (::ftruncate(fd, st.st_size) != 0) {}
    errno = saved;
  }
  return finishFile(fd, failed);
}

K _6d(K a, K b) {
  if (!isText(b)) return kerr("type");
  if (a->t == T_LIST || a->t == -T_SYM) {
    if (a->n != 1) return kerr("length");
    cS name = a->t == -T_SYM ? kS(a)[0] : CSK(kK(a)[0]);
    if (!name) return kerr("type");
    return appendFile(name, b);
  }
  if (!isName(a)) return kerr("type");
  cS name = CSK(a);
  if (!name) return kerr("type");
  if (!*name) {
    bool failed = b->n && std::fwrite(kC(b), 1, static_cast<size_t>(b->n), stdout) == 0;
    if (std::fflush(stdout) != 0) failed = true;
    if (failed) show(kerr("write"));
    return _n();
  }
  int fd = createFile(name);
  if (fd < 0) return kerr("domain");
  return finishFile(fd, writeAll(fd, kC(b), static_cast<size_t>(b->n)) != 0);
}

}  // namespace w
