// The text verbs 0: and 6:: files read as lines, one keyboard line, all of standard input,
// strings and lists of lines written to files or standard output, raw bytes read, replaced and
// appended. The typed-column forms of dyadic 0: are in records.cpp.
#include "io/textfile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errdetail.h"
#include "core/interrupt.h"
#include "core/process.h"
#include "core/state.h"
#include "core/symbols.h"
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
static bool isStdout(cS name) {
  return !*name || same(name, "/dev/fd/1") || same(name, "/dev/stdout");
}
static bool isStderr(cS name) { return same(name, "/dev/fd/2") || same(name, "/dev/stderr"); }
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
    if (!reserve(b, 65536)) {
      kerr("wsfull");
      return -1;
    }
    // An endless device (/dev/zero) is stopped by the interrupt key or by memory running out.
    if (takeInterrupt()) {
      kerr("break");
      return -1;
    }
    ssize_t got = ::read(fd, b->p + b->n, b->capacity - b->n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      systemError();
      return -1;
    }
    if (got == 0) return 0;
    b->n += static_cast<size_t>(got);
  }
}

I writeAll(int fd, const C* p, size_t n) {
  while (n) {
    ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = ENOSPC;
    if (put <= 0) return -1;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return 0;
}

// The handlers in place before ours, saved once when ours are installed.
PROCESS static struct sigaction previousBus, previousSegv;

static void passOn(int sig, siginfo_t* info, void* context, const struct sigaction& previous) {
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  if (previous.sa_handler != SIG_IGN && previous.sa_handler != SIG_DFL) {
    previous.sa_handler(sig);
    return;
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// An address error is what an access past the end of a mapped file raises (the only kind of
// mapping this process makes that can lose pages); a zero page replaces the lost one and the
// access is retried. A value loaded in place that loses a page is spoilt for good (see
// MappedRegion). Anything else goes to the old disposition.
static void onBus(int sig, siginfo_t* info, void* context) {
  if (info->si_code == BUS_ADRERR && info->si_addr) {
    int saved = errno;
    uintptr_t page = reinterpret_cast<uintptr_t>(info->si_addr) & ~(static_cast<uintptr_t>(PG) - 1);
    V p = ::mmap(reinterpret_cast<V>(page), static_cast<size_t>(PG), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    errno = saved;
    if (p != MAP_FAILED) {
      if (MappedRegion* r = findMappedRegion(page))
        r->spoilt.store(true, std::memory_order_relaxed);
      fileFaults.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  passOn(sig, info, context, previousBus);
}

// A spoilt value's pages are closed between runs: an access opens the page for the rest of the
// run and counts a fault, so that the run ends with "file".
static void onSegv(int sig, siginfo_t* info, void* context) {
  if (info->si_code == SEGV_ACCERR && info->si_addr) {
    uintptr_t page = reinterpret_cast<uintptr_t>(info->si_addr) & ~(static_cast<uintptr_t>(PG) - 1);
    MappedRegion* r = findMappedRegion(page);
    if (r && r->spoilt.load(std::memory_order_relaxed)) {
      int saved = errno;
      int opened =
          ::mprotect(reinterpret_cast<V>(page), static_cast<size_t>(PG), PROT_READ | PROT_WRITE);
      errno = saved;
      if (opened == 0) {
        fileFaults.fetch_add(1, std::memory_order_relaxed);
        return;
      }
    }
  }
  passOn(sig, info, context, previousSegv);
}

void guardFileMappings() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A write over the file-size limit must fail as an error, not end the process.
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_sigaction = onBus;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previousBus);
  action.sa_sigaction = onSegv;
  ::sigaction(SIGSEGV, &action, &previousSegv);
}

// The directory part of a path ("." when none) and the name in it.
static void splitPath(cS path, S* directory, cS* base) {
  cS slash = std::strrchr(path, '/');
  if (!slash) {
    *directory = strdupn(".", 1);
    *base = path;
  } else {
    *directory = strdupn(path, slash == path ? 1 : slash - path);
    *base = slash + 1;
  }
}

// Temporaries of this target whose writer is gone (or is this process, which writes one file
// at a time) are what an interrupted write left behind.
static void removeStaleTemporaries(cS target) {
  S directory;
  cS base;
  splitPath(target, &directory, &base);
  size_t baseLength = std::strlen(base);
  DIR* d = ::opendir(directory);
  if (d) {
    while (struct dirent* e = ::readdir(d)) {
      cS n = e->d_name;
      if (std::strncmp(n, base, baseLength) != 0 || std::strncmp(n + baseLength, ".wtmp", 5) != 0)
        continue;
      cS digits = n + baseLength + 5;
      if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) ||
          std::strlen(digits) > 9)
        continue;
      pid_t pid = static_cast<pid_t>(std::atol(digits));
      if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
      S stale = static_cast<S>(alloc(std::strlen(directory) + std::strlen(n) + 2));
      std::sprintf(stale, "%s/%s", directory, n);
      ::unlink(stale);
      std::free(stale);
    }
    ::closedir(d);
  }
  std::free(directory);
}

// Names of devices and of the process's own streams (/dev/stderr may lead to a regular file
// that standard error is sent to) are written in place; so are the system's process files.
static bool writtenInPlace(cS name) {
  if (!std::strncmp(name, "/dev/shm/", 9)) return false;
  return !std::strncmp(name, "/dev/", 5) || !std::strncmp(name, "/proc/", 6);
}

// Space reserved before writing: a full disk then fails here, cleanly, not halfway through.
// File systems that cannot reserve are written without it.
static bool reserveSpace(int fd, I size) {
  if (size <= 0) return true;
  int e = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (e == 0 || e == EOPNOTSUPP || e == EINVAL || e == ENOSYS) return true;
  errno = e;
  return false;
}

I replaceOpen(cS name, I size, Replacement* r) {
  *r = Replacement{-1, nullptr, nullptr};
  guardFileMappings();
  struct stat st;
  bool exists = ::stat(name, &st) == 0;
  // A link to a file not yet there creates that file, as opening it would.
  bool danglingLink = !exists && ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
  if (danglingLink || (exists && (!S_ISREG(st.st_mode) || writtenInPlace(name)))) {
    r->fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, NEW_FILE_MODE);
    if (r->fd < 0) {
      openError(name);
      return -1;
    }
    r->target = strdupn(name, static_cast<I>(std::strlen(name)));
    return 0;
  }
  if (exists) {
    // A file that may not be written is not replaced either.
    if (::access(name, W_OK) != 0) {
      openError(name);
      return -1;
    }
    r->target = ::realpath(name, nullptr);
    if (!r->target) {
      systemError();
      return -1;
    }
  } else {
    r->target = strdupn(name, static_cast<I>(std::strlen(name)));
  }
  removeStaleTemporaries(r->target);
  size_t length = std::strlen(r->target);
  r->temporary = static_cast<S>(alloc(length + 32));
  std::snprintf(r->temporary, length + 32, "%s.wtmp%ld", r->target, static_cast<long>(::getpid()));
  r->fd = ::open(r->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
  if (r->fd < 0 && errno == EEXIST) {
    ::unlink(r->temporary);
    r->fd = ::open(r->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
  }
  if (r->fd < 0) {
    std::free(r->temporary);
    r->temporary = nullptr;
    // A writable file in a directory that is not, or a name too long for a temporary beside
    // it: written in place, as nothing else can be.
    if (errno == EACCES || errno == EPERM || errno == ENAMETOOLONG)
      r->fd = ::open(r->target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, NEW_FILE_MODE);
    if (r->fd < 0) {
      openError(name);
      std::free(r->target);
      r->target = nullptr;
      return -1;
    }
    return 0;
  }
  if (exists) {
    // The replacement keeps the old file's permissions and, where allowed, its owner.
    ::fchmod(r->fd, st.st_mode & 07777);
    if (::fchown(r->fd, st.st_uid, st.st_gid) != 0) {}
  }
  if (!reserveSpace(r->fd, size)) {
    systemError();
    ::close(r->fd);
    ::unlink(r->temporary);
    std::free(r->temporary);
    std::free(r->target);
    *r = Replacement{-1, nullptr, nullptr};
    return -1;
  }
  return 0;
}

K openError(cS name) { return kerrDetail("domain", "%s: %s", name, std::strerror(errno)); }

bool lockFile(int fd, Lock kind) {
  while (::flock(fd, kind == Lock::Shared ? LOCK_SH : LOCK_EX) != 0) {
    if (errno != EINTR) {
      // File systems without locks: the append goes on alone, as it did before locking.
      if (errno == ENOLCK || errno == EOPNOTSUPP) return true;
      systemError();
      return false;
    }
    if (takeInterrupt()) {
      kerr("break");
      return false;
    }
  }
  return true;
}

bool stillNamed(int fd, cS name) {
  struct stat opened, named;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return true;
  return ::stat(name, &named) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

void holdSignals(HeldSignals* h) {
  sigset_t outside;
  sigemptyset(&outside);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) sigaddset(&outside, sig);
  pthread_sigmask(SIG_BLOCK, &outside, &h->saved);
}

void releaseSignals(HeldSignals* h) { pthread_sigmask(SIG_SETMASK, &h->saved, nullptr); }

// Puts the temporary at the target's name, holding the lock of the file it replaces.
static bool publish(Replacement* r, Publish how, bool* present) {
  if (how == Publish::IfAbsent) {
    if (::link(r->temporary, r->target) == 0) return true;
    if (errno == EEXIST) {
      if (present) *present = true;
      return true;
    }
    // A file system without links: as a plain replacement.
    if (errno != EPERM && errno != EOPNOTSUPP) return false;
    return ::rename(r->temporary, r->target) == 0;
  }
  int old = ::open(r->target, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (old >= 0 && ::flock(old, LOCK_EX) != 0) {}
  bool renamed = ::rename(r->temporary, r->target) == 0;
  int e = errno;
  if (old >= 0) ::close(old);
  errno = e;
  return renamed;
}

K replaceClose(Replacement* r, bool failed, bool sync, Publish how, bool* present) {
  K result = nullptr;
  if (present) *present = false;
  if (failed) systemError();
  else if (sync && ::fdatasync(r->fd) != 0 && errno != EINVAL) {
    systemError();
    failed = true;
  }
  if (::close(r->fd) != 0 && !failed) {
    kerr("file");
    failed = true;
  }
  if (!failed && r->temporary && !publish(r, how, present)) {
    systemError();
    failed = true;
  }
  // A published link leaves the temporary's name to be removed too.
  if (r->temporary && (failed || how == Publish::IfAbsent)) ::unlink(r->temporary);
  if (!failed) result = _n();
  std::free(r->temporary);
  std::free(r->target);
  *r = Replacement{-1, nullptr, nullptr};
  return result;
}

I fileRead(cS name, I offset, I length, FileBytes* f, Populate populate) {
  *f = FileBytes{nullptr, 0, nullptr, 0, nullptr};
  guardFileMappings();
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    openError(name);
    return FILE_FAILED;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    systemError();
    ::close(fd);
    return FILE_FAILED;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    openError(name);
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
      int flags = MAP_PRIVATE | (populate == Populate::Yes ? MAP_POPULATE : 0);
      V m = ::mmap(nullptr, static_cast<size_t>(span), PROT_READ, flags, fd, start);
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
    f->n = b.p ? length : 0;  // nothing was read when there is no buffer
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
  // The file was cut short while its mapping was read: what was read cannot be trusted.
  if (f->base && takeFileFault()) {
    kerr("file");
    r = -1;
  }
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
    if (!line) {
      cd(list);
      return nullptr;
    }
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
    // A terminal's Ctrl-D ends one read, not the terminal: the next read waits for keys again.
    std::clearerr(stdin);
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

K _0m(K a) {
  state.compile.lineLength = 0;
  state.compile.sawLiteral = 0;
  if (!isName(a)) return kerr("type");
  cS name = CSK(a);
  if (!name) return kerr("type");
  if (a->t == T_SYM && !*name) return keyboardLine();
  if (same(name, "/dev/fd/0") || same(name, "stdin")) return standardInputLines();
  if (a->t != T_SYM) {
    struct stat st;
    if (::stat(name, &st) != 0) return openError(name);
  }
  // Pipes and devices are read to their end like any file.
  FileBytes f;
  if (fileRead(name, 0, II, &f) != 0) return nullptr;
  K r = splitLines(f.p, f.n);
  if (fileRelease(&f) != 0) {
    cd(r);
    return nullptr;
  }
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
  if (fd < 0) return openError(name);
  I items = isText(b) ? 1 : b->n;
  for (I i = 0; i < items; i++) {
    K item = isText(b) ? b : kK(b)[i];
    if (!isText(item)) {
      ::close(fd);
      return kerr("domain");
    }
    // Each message goes with its terminator, so the reader sees where it ends.
    if (writeAll(fd, kC(item), std::strlen(kC(item)) + 1)) {
      ::close(fd);
      return kerr("write");
    }
  }
  if (::close(fd) != 0) return kerr("file");
  return _n();
}

// Standard output or standard error, written in place: never replaced like a file.
static K writeStdout(K b, FILE* out = stdout) {
  bool failed = false;
  if (isText(b)) {
    failed = std::fwrite(kC(b), 1, static_cast<size_t>(b->n), out) != static_cast<size_t>(b->n);
  } else {
    for (I i = 0; i < b->n; i++) {
      I length;
      cS text = lineText(kK(b)[i], &length);
      std::fwrite(text, 1, static_cast<size_t>(length), out);
      if (std::fputc('\n', out) == EOF) failed = true;
    }
  }
  if (std::fflush(out) != 0) failed = true;
  if (failed) {
    // Reported once; the stream may work again later (a reader that comes back).
    std::clearerr(out);
    return kerr("write");
  }
  return _n();
}

static K writeFile(cS name, K b) {
  Replacement r;
  if (isText(b)) {
    if (replaceOpen(name, b->n, &r)) return nullptr;
    return replaceClose(&r, writeAll(r.fd, kC(b), static_cast<size_t>(b->n)) != 0, false);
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
  if (replaceOpen(name, static_cast<I>(total), &r)) {
    std::free(buffer);
    return nullptr;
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
      failed = writeAll(r.fd, buffer, used) != 0;
      used = 0;
    }
    if (failed) break;
    std::memcpy(buffer + used, text, rest);
    used += rest;
    buffer[used++] = '\n';
  }
  if (!failed && used) failed = writeAll(r.fd, buffer, used) != 0;
  int saved = errno;
  std::free(buffer);
  errno = saved;
  return replaceClose(&r, failed, false);
}

K _0d(K a, K b) {
  if (!isName(a)) return parseRecords(a, b);
  cS name = CSK(a);
  if (!name || !writable(b)) return kerr("type");
  // The standard output names first: when output goes to a pipe they stat as one.
  if (isStdout(name)) return writeStdout(b);
  if (isStderr(name)) return writeStdout(b, stderr);
  if (isPipe(name)) return writePipe(name, b);
  return writeFile(name, b);
}

K _6m(K a) {
  if (!isName(a)) return kerr("type");
  cS name = CSK(a);
  if (!name) return kerr("type");
  struct stat st;
  if (::stat(name, &st) != 0) return openError(name);
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return openError(name);
  }
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return openError(name);
  K r;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // Straight into the result: the file is read once, with no staging copy.
    r = newK(-T_CHAR, st.st_size);
    if (!r) {
      ::close(fd);
      return nullptr;
    }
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
    if (!r) {
      ::close(fd);
      return nullptr;
    }
  }
  if (::close(fd) != 0) {
    cd(r);
    return kerr("file");
  }
  return r;
}

static K finishFile(int fd, bool failed) {
  if (failed) {
    K r = systemError();
    ::close(fd);
    return r;
  }
  if (::close(fd) != 0) return kerr("file");
  return _n();
}

// Appends are made with O_APPEND under the file's lock, so that appenders never write over one
// another and each append lands whole after the others. Outside signals are held while it is
// written; a SIGKILL (or a crash of the machine) within a large append can still leave a first
// part of it as the file's last bytes, which the next append follows and a read returns as
// the last line.
static K appendFile(cS name, K b) {
  guardFileMappings();
  int fd = -1;
  struct stat st;
  for (int tries = 0;; tries++) {
    fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0) return openError(name);
    if (::fstat(fd, &st) != 0) return finishFile(fd, true);
    if (!S_ISREG(st.st_mode)) break;
    if (!lockFile(fd, Lock::Exclusive)) {
      ::close(fd);
      return nullptr;
    }
    // Replaced by a rename while waiting for the lock: the append goes to the new file. The
    // size is taken again under the lock, for putting back after a failed write.
    struct stat named;
    if (::fstat(fd, &st) != 0) return finishFile(fd, true);
    if (tries == 100 ||
        (::stat(name, &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino))
      break;
    ::close(fd);
  }
  bool regular = S_ISREG(st.st_mode);
  HeldSignals held;
  holdSignals(&held);
  bool failed = writeAll(fd, kC(b), static_cast<size_t>(b->n)) != 0;
  if (failed && regular) {
    // Back to the old contents rather than leave part of an append behind; the lock keeps
    // other appenders out meanwhile.
    int saved = errno;
    if (::ftruncate(fd, st.st_size) != 0) {}
    errno = saved;
  }
  releaseSignals(&held);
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
  // Replacing these would truncate a redirected output and write over what is already there.
  if (isStdout(name)) return writeStdout(b);
  if (isStderr(name)) return writeStdout(b, stderr);
  Replacement r;
  if (replaceOpen(name, b->n, &r)) return nullptr;
  return replaceClose(&r, writeAll(r.fd, kC(b), static_cast<size_t>(b->n)) != 0, false);
}

}  // namespace w
