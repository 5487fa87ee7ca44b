// The verbs on binary data files: 1: (write, map in place, raw vectors, binary records),
// 2: (load by copying, native functions), 5: and the file form of 3: (append). The byte layout
// itself belongs to serial.cpp; this file owns descriptors, mappings and file replacement.
#include "io/datafile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errdetail.h"
#include "core/functions.h"
#include "core/interrupt.h"
#include "core/process.h"
#include "core/state.h"
#include "core/symbols.h"
#include "core/tree.h"
#include "io/print.h"
#include "io/serial.h"
#include "io/textfile.h"
#include "verbs/format.h"
#include "verbs/verbs.h"

namespace w {

namespace {

K systemError() { return kerr(std::strerror(errno)); }

bool isName(K x) { return x->t == T_SYM || x->t == T_CHAR || x->t == -T_CHAR; }

// The ".l" form of a name, on the heap.
S dataName(cS name) {
  size_t length = std::strlen(name);
  if (length >= 2 && name[length - 2] == '.' && name[length - 1] == 'l')
    return strdupn(name, static_cast<I>(length));
  return glueSS(name, "l");
}

// Opens the ".l" file, or else the name as written; -1 when neither opens. *path is the name
// opened, or the ".l" name with errno from opening it when neither opens (heap, the caller
// frees it).
int openData(cS name, int flags, S* path) {
  *path = dataName(name);
  int fd = ::open(*path, flags | O_CLOEXEC);
  if (fd >= 0) return fd;
  int e = errno;
  fd = ::open(name, flags | O_CLOEXEC);
  if (fd >= 0) {
    std::free(*path);
    *path = strdupn(name, static_cast<I>(std::strlen(name)));
    return fd;
  }
  errno = e;
  return -1;
}

I roundToPages(I n) { return (n + PG - 1) & ~(PG - 1); }

I writeAt(int fd, const C* p, I n, I offset) {
  while (n > 0) {
    ssize_t put = ::pwrite(fd, p, static_cast<size_t>(n), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return -1;
    p += put;
    n -= put;
    offset += put;
  }
  return 0;
}

I readAt(int fd, C* p, I n, I offset) {
  while (n > 0) {
    ssize_t got = ::pread(fd, p, static_cast<size_t>(n), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -1;
    p += got;
    n -= got;
    offset += got;
  }
  return 0;
}

// Places a vector of a data file. A vector whose encoding starts on a page boundary is mapped
// in place for 1:, so that the object sits 8 bytes past one, which is how its release
// recognises it. Its first page (the header, which reference counting writes) is an anonymous
// copy; the rest maps the file privately, populated at once and read-only to the kernel until
// written, so only pages that change are copied. The region reaches as far as the object's
// size class, so that growing it in place (appends to a vector held once) stays inside it.
// Other large vectors are read from the file straight into their object, so the file's pages
// are not brought in through the whole-file mapping as well; small ones are left to rrep.
struct MapSource {
  int fd;
  bool inPlace;
};

constexpr I READ_DIRECTLY = I(1) << 16;
constexpr I HUGE_PAGE = I(1) << 21;
constexpr I POPULATE_LIMIT = I(1) << 30;

K readIntoObject(int fd, I t, I n, I offset, bool* failed) {
  K z = newKraw(t, n);
  if (!z) {
    *failed = true;
    return nullptr;
  }
  I bytes = t == -T_CHAR ? n : 8 * n;
  errno = 0;
  if (readAt(fd, kC(z), bytes, offset + 32) != 0) {
    // No error number: the file ended early, cut short by another process.
    K e = errno ? systemError() : kerr("file");
    cd(z);
    *failed = true;
    return e;
  }
  return z;
}

K placeVector(V context, const C* encoding, I offset, bool* failed) {
  MapSource* source = static_cast<MapSource*>(context);
  I t, n;
  std::memcpy(&t, encoding + 16, 8);
  std::memcpy(&n, encoding + 24, 8);
  I objectBytes = sz(t, n);
  I length = objectBytes + 8;
  if (!source->inPlace || (offset & (PG - 1))) {
    if (objectBytes < READ_DIRECTLY) return nullptr;
    return readIntoObject(source->fd, t, n, offset, failed);
  }
  I capacity = 8 + (I(1) << lsz(objectBytes));
  I reserve = roundToPages(capacity > length ? capacity : length);

  // The region starts at the same offset within a huge page as the vector within the file, so
  // the file's large page-cache folios map whole instead of page by page.
  I slack = length > PG ? HUGE_PAGE : 0;
  V r = ::mmap(nullptr, static_cast<size_t>(reserve + slack), PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (r == MAP_FAILED) {
    *failed = true;
    return systemError();
  }
  C* base = static_cast<C*>(r);
  if (slack) {
    uintptr_t at = reinterpret_cast<uintptr_t>(r);
    uintptr_t want = static_cast<uintptr_t>(offset) & static_cast<uintptr_t>(HUGE_PAGE - 1);
    uintptr_t lead = (want - at) & static_cast<uintptr_t>(HUGE_PAGE - 1);
    base = static_cast<C*>(r) + lead;
    if (lead) ::munmap(r, lead);
    if (slack - static_cast<I>(lead))
      ::munmap(base + reserve, static_cast<size_t>(slack - static_cast<I>(lead)));
    r = base;
  }
  I first = length < PG ? length : PG;
  std::memcpy(base, encoding, static_cast<size_t>(first));
  if (length > PG) {
    size_t rest = static_cast<size_t>(length - PG);
    // A vector too large to bring in whole at once is paged in as it is used, read ahead.
    bool whole = length <= POPULATE_LIMIT;
    V m = ::mmap(base + PG, rest, PROT_READ, MAP_PRIVATE | MAP_FIXED | (whole ? MAP_POPULATE : 0),
                 source->fd, offset + PG);
    if (m != MAP_FAILED && !whole) ::madvise(m, rest, MADV_SEQUENTIAL);
    if (m == MAP_FAILED || ::mprotect(m, rest, PROT_READ | PROT_WRITE) != 0) {
      int e = errno;
      ::munmap(r, static_cast<size_t>(reserve));
      errno = e;
      *failed = true;
      return systemError();
    }
    // The fault handlers must know the file-backed pages; with every slot taken the vector is
    // read into memory instead.
    if (!addMappedRegion(base + PG, base + roundToPages(length))) {
      ::munmap(r, static_cast<size_t>(reserve));
      return readIntoObject(source->fd, t, n, offset, failed);
    }
  }
  K x = reinterpret_cast<K>(base + 8);
  mrc(x, 1);
  // Strings end in a NUL whatever the file holds there, and that page is made private now: an
  // append to the file writes over the old NUL.
  if (t == -T_CHAR) kC(x)[n] = 0;
  mMap += static_cast<F>(length);
  mUsed += static_cast<F>(length);
  if (mUsed > mMax) mMax = mUsed;
  return x;
}

// Binary record fields.
struct Field {
  C letter;
  I width;
};

I fixedWidth(C c) {
  switch (c) {
    case 'c':
    case 'b': return 1;
    case 's': return 2;
    case 'i':
    case 'f': return 4;
    case 'j':
    case 'd': return 8;
    default: return 0;
  }
}

I columnType(C c) {
  switch (c) {
    case 'c': return -3;
    case 'b':
    case 's':
    case 'i':
    case 'j': return -1;
    case 'f':
    case 'd': return -2;
    case 'S': return -4;
    default: return 0;
  }
}

bool numberAtom(K x) { return x->t == T_INT || x->t == T_FLOAT; }
I numberValue(K x) {
  if (x->t == T_INT) return Ik(x);
  F f = Fk(x);
  if (!(f == f)) return 0;
  if (f >= 9.2e18) return II;
  if (f <= -9.2e18) return -II;
  return static_cast<I>(f);  // truncates toward zero
}

template <class T>
T load(const C* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// The layout of a record, from the field letters and widths of a: one field per letter, a
// blank one skipped, with the size of the whole record and the number of columns it gives.
// Null, or the error of a layout that cannot be read.
cS recordLayout(K a, std::vector<Field>* fields, I* recordSize, I* columns) {
  *recordSize = 0;
  *columns = 0;
  if (a->n != 2) return "domain";
  K letters = kK(a)[0], widths = kK(a)[1];
  if ((letters->t != T_CHAR && letters->t != -T_CHAR) ||
      (widths->t != T_INT && widths->t != -T_INT))
    return "type";
  const C* l = kC(letters);
  I count = letters->t == T_CHAR ? 1 : letters->n;
  const I* wv = kI(widths);
  I wn = widths->t == T_INT ? 1 : widths->n;
  if (count != wn || count < 1) return "length";
  fields->resize(static_cast<size_t>(count));
  for (I i = 0; i < count; i++) {
    C c = l[i];
    if (c != ' ' && (!c || !std::strchr("cbsijfdmIFCSDZM", c))) return "type";
    if (c == 'm' || c == 'I' || c == 'F' || c == 'D' || c == 'Z' || c == 'M') return "type";
    I fixed = fixedWidth(c);
    if (fixed && wv[i] != fixed) return "length";
    if (wv[i] <= 0) return "length";
    if (*recordSize > II - wv[i]) return "length";
    *recordSize += wv[i];
    (*fields)[static_cast<size_t>(i)] = {c, wv[i]};
    if (c != ' ') ++*columns;
  }
  return nullptr;
}

// Where the records are read: b is the file's name, or its name with the offset and length of
// the part to read (either clipped at 0). Null, or the error when b is neither.
cS recordSource(K b, K* source, I* offset, I* length) {
  *source = b;
  *offset = 0;
  *length = II;
  if (b->t != T_LIST) return isName(b) ? nullptr : "type";
  if (b->n != 3) return "length";
  *source = kK(b)[0];
  if (!isName(*source) || !numberAtom(kK(b)[1]) || !numberAtom(kK(b)[2])) return "type";
  *offset = numberValue(kK(b)[1]);
  *length = numberValue(kK(b)[2]);
  if (*offset < 0) *offset = 0;
  if (*length < 0) *length = 0;
  return nullptr;
}

// One column of rows items for each field that is not blank; null when out of memory.
K newColumns(const std::vector<Field>& fields, I columns, I rows) {
  K z = newK(T_LIST, columns);
  if (!z) return nullptr;
  I j = 0;
  for (const Field& field : fields) {
    if (field.letter == ' ') continue;
    if (!(kK(z)[j++] = newK(columnType(field.letter), rows))) {
      cd(z);
      return nullptr;
    }
  }
  return z;
}

// Fills column with field's value in each of rows records of recordSize bytes, the first
// field's bytes at p: a loop over the rows with a fixed stride. False when out of memory: a
// string's allocation has raised its error, a symbol's has not.
bool fillColumn(K column, Field field, const C* p, I rows, I recordSize) {
  switch (field.letter) {
    case 'c':
      for (I r = 0; r < rows; r++) kC(column)[r] = p[r * recordSize];
      break;
    case 'b':
      for (I r = 0; r < rows; r++) kI(column)[r] = static_cast<signed char>(p[r * recordSize]);
      break;
    case 's':
      for (I r = 0; r < rows; r++) kI(column)[r] = load<int16_t>(p + r * recordSize);
      break;
    case 'i':
      for (I r = 0; r < rows; r++) kI(column)[r] = load<int32_t>(p + r * recordSize);
      break;
    case 'j':
      for (I r = 0; r < rows; r++) kI(column)[r] = load<int64_t>(p + r * recordSize);
      break;
    case 'f':
      for (I r = 0; r < rows; r++) kF(column)[r] = load<float>(p + r * recordSize);
      break;
    case 'd':
      for (I r = 0; r < rows; r++) kF(column)[r] = load<double>(p + r * recordSize);
      break;
    case 'C':
      for (I r = 0; r < rows; r++) {
        K s = newK(-T_CHAR, field.width);
        if (!s) return false;
        std::memcpy(kC(s), p + r * recordSize, static_cast<size_t>(field.width));
        kK(column)[r] = s;
      }
      break;
    case 'S':
      for (I r = 0; r < rows; r++) {
        S s = spn(p + r * recordSize, field.width);
        if (!s) return false;
        kS(column)[r] = s;
      }
      break;
  }
  return true;
}

K binaryRecords(K a, K b) {
  std::vector<Field> fields;
  I recordSize, columns;
  if (cS fault = recordLayout(a, &fields, &recordSize, &columns)) return kerr(fault);
  K source;
  I offset, length;
  if (cS fault = recordSource(b, &source, &offset, &length)) return kerr(fault);
  FileBytes f;
  if (fileRead(CSK(source), offset, length, &f) < 0) return nullptr;
  I rows = f.n / recordSize;
  K z = newColumns(fields, columns, rows);
  if (!z) {
    fileRelease(&f);
    return nullptr;
  }
  I at = 0, j = 0;
  for (const Field& field : fields) {
    if (field.letter != ' ' && !fillColumn(kK(z)[j++], field, f.p + at, rows, recordSize)) {
      cd(z);
      fileRelease(&f);
      return field.letter == 'S' ? kerr("wsfull") : nullptr;
    }
    at += field.width;
  }
  if (fileRelease(&f)) {
    cd(z);
    return nullptr;
  }
  return z;
}

// Where the value encoded at p ends, walking its headers without building anything: a list's
// items follow it in order, so one count of items still to come is enough. Null, or what is
// wrong with the bytes for the error's detail line.
cS measureData(const C* p, const C* end, const C** valueEnd) {
  const C* start = p;
  static C why[96];
  I pending = 1;
  while (pending > 0) {
    pending--;
    I at = p - start;
    if (end - p < 32) {
      std::snprintf(why, sizeof why, "cut short: %lld bytes, a header needed at byte %lld",
                    static_cast<long long>(end - start), static_cast<long long>(at));
      return why;
    }
    I t = load<I>(p + 16), n = load<I>(p + 24);
    if (load<I>(p) != FILE_TAG) {
      if (!at) return "not a data file";
      std::snprintf(why, sizeof why, "damaged: no header at byte %lld", static_cast<long long>(at));
      return why;
    }
    I room = end - p - 32, bytes = 0;
    bool fits = true;
    switch (t) {
      case T_INT:
      case T_FLOAT:
      case T_CHAR:
      case T_NIL:
      case T_FUNC:
      case T_FUNC + 1: break;
      case T_SYM: {
        const C* nul =
            static_cast<const C*>(std::memchr(p + 24, 0, static_cast<size_t>(end - p - 24)));
        fits = nul != nullptr;
        if (fits && nul - (p + 24) + 1 > 8) bytes = nul - (p + 24) + 1 - 8;
        break;
      }
      case -T_INT:
      case -T_FLOAT:
        fits = n >= 0 && n <= room / 8;
        bytes = fits ? 8 * n : 0;
        break;
      case -T_CHAR:
        fits = n >= 0 && n < room;
        bytes = fits ? n + 1 : 0;
        break;
      case -T_SYM: {
        fits = n >= 0 && n <= room;
        const C* q = p + 32;
        for (I i = 0; fits && i < n; i++) {
          const C* nul = static_cast<const C*>(std::memchr(q, 0, static_cast<size_t>(end - q)));
          if (!nul) fits = false;
          else q = nul + 1;
        }
        bytes = q - (p + 32);
        break;
      }
      case T_LIST:
      case T_DICT:
        // Every item takes at least a header.
        fits = n >= 0 && n <= room / 32 && pending <= room / 32 - n;
        if (fits) pending += n;
        break;
      default:
        std::snprintf(why, sizeof why, "damaged: unknown type %lld at byte %lld",
                      static_cast<long long>(t), static_cast<long long>(at));
        return why;
    }
    if (!fits) {
      if (n < 0) {
        std::snprintf(why, sizeof why, "damaged: count %lld at byte %lld",
                      static_cast<long long>(n), static_cast<long long>(at));
      } else if (t == -T_INT || t == -T_FLOAT || t == -T_CHAR || t == -T_SYM) {
        std::snprintf(why, sizeof why,
                      "cut short: %lld bytes, too few for the %lld items counted at byte %lld",
                      static_cast<long long>(end - start), static_cast<long long>(n),
                      static_cast<long long>(at));
      } else {
        std::snprintf(why, sizeof why,
                      "cut short: %lld bytes, too few for the items its headers count",
                      static_cast<long long>(end - start));
      }
      return why;
    }
    p += 32 + bytes;
  }
  *valueEnd = p;
  return nullptr;
}

K damaged(cS path, cS why) { return kerrDetail("nonce", "%s: %s", path, why); }

K loadData(K x, bool inPlace) {
  cS name = CSK(x);
  if (!name) return kerr("type");
  guardFileMappings();
  S path;
  int fd = openData(name, O_RDONLY, &path);
  if (fd < 0) {
    K e = openError(path);
    std::free(path);
    return e;
  }
  // Appends from other processes are finished before this reads, or wait until it has.
  struct stat st;
  bool locked = lockFile(fd, Lock::Shared);
  if (!locked || ::fstat(fd, &st) != 0) {
    if (locked) systemError();
    ::close(fd);
    std::free(path);
    return nullptr;
  }
  I size = st.st_size;
  if (size < 32) {
    ::close(fd);
    K e = kerrDetail("nonce", "%s: too short for a data file (%lld bytes)", path,
                     static_cast<long long>(size));
    std::free(path);
    return e;
  }
  V m = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (m == MAP_FAILED) {
    K e = systemError();
    ::close(fd);
    std::free(path);
    return e;
  }
  C* start = static_cast<C*>(m);
  MapSource source{fd, inPlace};
  VectorPlacer placer{placeVector, &source};
  I used = 0;
  K z = rrepPlaced(start, start + size, &used, FILE_FORM, 0, &placer);
  if (!z && std::strcmp(state.unwind.errmsg, "nonce") == 0) {
    const C* valueEnd;
    cS why = measureData(start, start + size, &valueEnd);
    damaged(path, why ? why : "damaged");
  }
  // The vectors mapped in place hold the file open, and with it the lock, unless released.
  ::flock(fd, LOCK_UN);
  if (::close(fd) != 0 && z) {
    cd(z);
    z = kerr("file");
  }
  if (::munmap(start, static_cast<size_t>(size)) != 0 && z) {
    cd(z);
    z = kerr("munmap");
  }
  // Cut short by another process while being read.
  if (takeFileFault() && z) {
    cd(z);
    z = kerr("file");
  }
  std::free(path);
  return z;
}

bool isAtomType(I t) { return t >= T_INT && t <= T_FUNC && t != T_DICT; }

bool sinkToFile(V context, const C* p, I n) {
  if (writeAll(*static_cast<int*>(context), p, static_cast<size_t>(n)) == 0) return true;
  systemError();
  return false;
}

}  // namespace

namespace {

// The error of a write of y to path that failed: a "syntax" error gets a detail line naming
// the function that cannot be written; any other keeps the detail it has.
K writeFailed(cS path, K y, cS message, cS detail) {
  K f = std::strcmp(message, "syntax") == 0 ? unwritableFunction(y) : nullptr;
  if (!f) return *detail ? kerrDetail(message, "%s", detail) : kerr(message);
  K text = repr(f);
  std::string shown;
  if (text) {
    shown.assign(kC(text), static_cast<size_t>(text->n));
    cd(text);
  }
  size_t cut = std::min(shown.find('\n'), static_cast<size_t>(60));
  if (cut < shown.size()) shown = shown.substr(0, cut) + "...";
  return kerrDetail(message, "%s: cannot write the function %s", path, shown.c_str());
}

// Writes y as the data file at path, through a temporary that is then put in place (see
// replaceClose for `how` and `present`).
K writeData(cS path, K y, bool sync, Publish how, bool* present) {
  I size = rep(y, FILE_FORM);
  if (size >= II) return kerr("wsfull");
  Replacement r;
  if (replaceOpen(path, size, &r)) return nullptr;
  I written = wrepStream(y, FILE_FORM, sinkToFile, &r.fd);
  if (written < 0) {
    // The error is the writer's ("syntax", or the system's text): keep it over the cleanup's.
    std::string message = state.unwind.errmsg, detail = state.unwind.errdetail;
    K z = replaceClose(&r, true, false);
    (void)z;
    return writeFailed(path, y, message.c_str(), detail.c_str());
  }
  return replaceClose(&r, false, sync, how, present);
}

// The file this process appended a list (or symbols) to last, as it left it: while its size,
// count and time are unchanged, the value ends at its size, and the next append need not walk
// its items to find that out. Any write by another process, or a file renamed over it, changes
// one of them.
struct LeftAs {
  dev_t device;
  ino_t inode;
  I size, count;
  struct timespec changed;
};
// Changed by each append, under the execution lock.
PROCESS LeftAs lastAppend{};

bool leftAsIs(const struct stat& st, I count) {
  const LeftAs& l = lastAppend;
  return l.size && st.st_dev == l.device && st.st_ino == l.inode && st.st_size == l.size &&
         count == l.count && st.st_mtim.tv_sec == l.changed.tv_sec &&
         st.st_mtim.tv_nsec == l.changed.tv_nsec;
}

void leave(const struct stat& st, I count) {
  lastAppend = LeftAs{st.st_dev, st.st_ino, st.st_size, count, st.st_mtim};
}

// Appends y's items to the data file open as fd, which this process holds locked; path names
// it in errors. The stored count says how much of the file is the value: bytes past that are
// what a killed append left, and are written over. The new items go first and the new count
// last, in one write of its own, so that a reader or the next append sees the old value or the
// new one whenever this process is stopped.
K appendLocked(int fd, cS path, K y, bool sync) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return systemError();
  I size = st.st_size;
  if (size < 32)
    return kerrDetail("nonce", "%s: too short for a data file (%lld bytes)", path,
                      static_cast<long long>(size));
  I header[4];
  if (readAt(fd, reinterpret_cast<C*>(header), 32, 0)) return kerr("pread");
  I t = header[2], stored = header[3];
  if (header[0] != FILE_TAG) return damaged(path, "not a data file");
  if (y->t != t && (isAtomType(t) || t == T_FUNC + 1)) return kerr("type");
  if (t < -T_SYM || t > T_DICT)
    return kerrDetail("nonce", "%s: damaged: unknown type %lld at byte 0", path,
                      static_cast<long long>(t));
  if (stored < 0)
    return kerrDetail("nonce", "%s: damaged: count %lld at byte 0", path,
                      static_cast<long long>(stored));
  if (y->t != t) return kerr("type");
  // Where the stored value ends.
  I end;
  if (t == -T_INT || t == -T_FLOAT || t == -T_CHAR) {
    bool chars = t == -T_CHAR;
    if (stored > (chars ? size - 33 : (size - 32) / 8))
      return kerrDetail("nonce",
                        "%s: cut short: %lld bytes, too few for the %lld items counted at byte 0",
                        path, static_cast<long long>(size), static_cast<long long>(stored));
    end = chars ? 33 + stored : 32 + 8 * stored;
  } else if (leftAsIs(st, stored)) {
    end = size;
  } else {
    V m = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) return systemError();
    const C* start = static_cast<const C*>(m);
    const C* valueEnd = nullptr;
    cS why = measureData(start, start + size, &valueEnd);
    end = why ? 0 : valueEnd - start;
    ::munmap(m, static_cast<size_t>(size));
    if (takeFileFault()) return kerr("file");
    if (why) return damaged(path, why);
  }
  if (stored > II - y->n) return kerr("limit");
  // The new bytes: a list's items and a symbol vector's names go through a buffer; numbers and
  // characters are written straight from the vector. A string's first character replaces the
  // stored string's NUL.
  C* buffer = nullptr;
  const C* bytes;
  I n, at = end;
  if (t == -T_INT || t == -T_FLOAT) {
    bytes = kC(y);
    n = 8 * y->n;
  } else if (t == -T_CHAR) {
    bytes = kC(y);
    n = y->n + 1;
    at = end - 1;
  } else {
    n = rep(y, FILE_FORM) - 32;
    buffer = static_cast<C*>(std::malloc(static_cast<size_t>(n > 0 ? n : 1)));
    if (!buffer) return kerr("wsfull");
    C* q = buffer;
    for (I i = 0; i < y->n; i++) {
      if (t == -T_SYM) {
        size_t length = std::strlen(kS(y)[i]) + 1;
        std::memcpy(q, kS(y)[i], length);
        q += length;
      } else {
        I m = wrep(kK(y)[i], q, FILE_FORM);
        if (!m) {
          std::free(buffer);
          std::string message = state.unwind.errmsg, detail = state.unwind.errdetail;
          return writeFailed(path, kK(y)[i], message.c_str(), detail.c_str());
        }
        q += m;
      }
    }
    bytes = buffer;
  }
  I count = stored + y->n;
  HeldSignals held;
  holdSignals(&held);
  bool ok = writeAt(fd, bytes, n, at) == 0;
  // Flushed before the count is, so that a crash of the machine cannot leave a count whose
  // items are not there.
  if (ok && sync && ::fdatasync(fd) != 0 && errno != EINVAL) ok = false;
  if (ok) ok = writeAt(fd, reinterpret_cast<C*>(&count), 8, 24) == 0;
  // What a killed append left past the new end goes; a failure here leaves only such bytes.
  if (ok && size > at + n && ::ftruncate(fd, at + n) != 0) {}
  if (!ok) {
    int e = errno;
    // The count was not changed: back to the old length, and a string's NUL where it was.
    if (::ftruncate(fd, end) == 0 && t == -T_CHAR) writeAt(fd, "", 1, end - 1);
    errno = e;
    systemError();
  }
  releaseSignals(&held);
  bool walked = buffer != nullptr;
  std::free(buffer);
  if (!ok) return nullptr;
  if (walked && ::fstat(fd, &st) == 0) leave(st, count);
  return Ki(count);
}

// An append whose file could not be opened (path consumed). One that is not there is made
// whole, unless another process makes it first: again is then set, and the append goes to that
// one.
K appendToMissing(S path, K y, int tries, bool& again) {
  if (errno != ENOENT) {
    K e = openError(path);
    std::free(path);
    return e;
  }
  bool present = false;
  K z = writeData(path, y, true, Publish::IfAbsent, &present);
  std::free(path);
  if (!z) return nullptr;
  cd(z);
  if (!present) return Ki(y->n);
  if (tries == 100) return kerr("file");
  again = true;
  return nullptr;
}

// An append to the file open as fd (closed here) under its name path (consumed), made under an
// exclusive lock. A file replaced by a rename while waiting for the lock is left for the new
// one: again is set, as long as the caller may try again.
K appendToOpened(int fd, S path, K y, bool sync, bool mayTryAgain, bool& again) {
  if (!lockFile(fd, Lock::Exclusive)) {
    ::close(fd);
    std::free(path);
    return nullptr;
  }
  if (!stillNamed(fd, path) && mayTryAgain) {
    ::close(fd);
    std::free(path);
    again = true;
    return nullptr;
  }
  K z = appendLocked(fd, path, y, sync);
  std::free(path);
  if (::close(fd) != 0 && z) {
    cd(z);
    return kerr("file");
  }
  return z;
}

}  // namespace

K _1d_write(K x, K y, I dosync) {
  cS name = CSK(x);
  if (!name) return kerr("type");
  S path = dataName(name);
  K z = writeData(path, y, dosync != 0, Publish::Replace, nullptr);
  std::free(path);
  return z;
}

K _5d_(K x, K y, I dosync) {
  cS name = CSK(x);
  if (!name) return kerr("type");
  if (isAtomType(y->t)) return kerr("type");
  guardFileMappings();
  for (int tries = 0;; tries++) {
    S path;
    int fd = openData(name, O_RDWR, &path);
    bool again = false;
    K z = fd < 0 ? appendToMissing(path, y, tries, again)
                 : appendToOpened(fd, path, y, dosync != 0, tries < 100, again);
    if (!again) return z;
  }
}

K readVector(K x, I t) {
  cS name = CSK(x);
  if (!name) return kerr("type");
  I width = t == -T_CHAR ? 1 : 8;
  struct stat st;
  // A pipe is opened once only, by the reader below that goes to its end.
  if (::stat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return openError(name);
    if (::fstat(fd, &st) != 0) {
      systemError();
      ::close(fd);
      return nullptr;
    }
    // Straight into the result, so the file's bytes are never held twice. Whole elements only:
    // a short tail is not part of any of them.
    I count = st.st_size / width;
    K z = newKraw(t, count);
    if (!z) {
      ::close(fd);
      return nullptr;
    }
    errno = 0;
    if (readAt(fd, kC(z), count * width, 0) != 0) {
      K e = errno ? systemError() : kerr("file");  // cut short while being read
      cd(z);
      ::close(fd);
      return e;
    }
    if (::close(fd) != 0) {
      cd(z);
      return kerr("file");
    }
    return z;
  }
  // Pipes, devices and empty files: read to their end.
  FileBytes f;
  if (fileRead(name, 0, II, &f) < 0) return nullptr;
  I count = f.n / width;
  K z = newKraw(t, count);
  if (!z) {
    fileRelease(&f);
    return nullptr;
  }
  if (count) std::memcpy(kC(z), f.p, static_cast<size_t>(count * width));
  if (fileRelease(&f)) {
    cd(z);
    return nullptr;
  }
  return z;
}

K _1d(K a, K b) {
  if (a->t == T_CHAR) {
    switch (Ck(a)) {
      case 'c': return readVector(b, -3);
      case 'd': return readVector(b, -2);
      case 'i': return readVector(b, -1);
      default: return kerr("nonce");
    }
  }
  if (a->t == T_LIST) return binaryRecords(a, b);
  if (!isName(a)) return kerr("type");
  return _1d_write(a, b, 0);
}

K _1m(K a) { return loadData(a, true); }
K _2m(K a) { return loadData(a, false); }
K _5d(K a, K b) { return _5d_(a, b, 1); }

K _2d(K a, K b) {
  cS library = CSK(a);
  if (!library || b->t != T_LIST || b->n != 2) return kerr("type");
  K symbol = kK(b)[0], valence = kK(b)[1];
  cS name = CSK(symbol);
  if (!name || symbol->t == T_CHAR || valence->t != T_INT) return kerr("type");
  if (Ik(valence) < 0 || Ik(valence) > 7) return kerr("valence");
  dlerror();
  V handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    cS message = dlerror();
    if (message) std::printf("error loading %s\nerr=%s\n", library, message);
    else std::printf("error loading %s \n", library);
    std::fflush(stdout);
    return kerr("domain");
  }
  V address = ::dlsym(handle, name);
  cS message = dlerror();
  if (!address || message) return kerr("domain");
  K f = newK(T_FUNC, 2);
  K code = newK(-T_INT, 2);  // the valence and the entry address, as plain integers
  if (!OOM_CD(0, f, code, KEND)) return nullptr;
  kI(code)[0] = Ik(valence);
  kI(code)[1] = static_cast<I>(reinterpret_cast<intptr_t>(address));
  NativeView native(f);
  native.setDirectory(d_);
  native.entry() = code;
  return f;
}

}  // namespace w
