// Text files and raw bytes: the verbs 0: (lines) and 6: (bytes) live in textfile.cpp and are
// declared with the other verbs; this header offers the file access the record parsers share.
#pragma once

#include <csignal>

#include "core/interrupt.h"
#include "core/k.h"

namespace w {

// The bytes of a file, or of a byte range of it, held in memory until fileRelease.
struct FileBytes {
  const C* p;  // first byte of the requested range
  I n;         // bytes in the range
  V base;      // the mapping (null when none was made)
  I mapped;    // its length
  C* heap;     // the buffer for files that cannot be mapped (pipes, devices), else null
};

enum : I { FILE_FAILED = -1, FILE_MAP_FAILED = -2 };

// Reads bytes [offset, offset + length) of the file named, clamped to the file: the offset is at
// most its size - 1 (0 when empty) and the length at most what follows the offset. Regular
// files are mapped; anything else is read to its end. 0, or FILE_FAILED with the error set
// ("domain" when the file cannot be opened, the system's text when stat fails, "file" when
// closing fails), or FILE_MAP_FAILED with the system's text when the mapping fails.
// offset and length must not be negative. A mapping is faulted in at once, unless the caller
// reads it on several threads, which fault it in faster between them (Populate::No).
enum class Populate { Yes, No };
[[nodiscard]] I fileRead(cS name, I offset, I length, FileBytes* f,
                         Populate populate = Populate::Yes);
// Unmaps or frees; 0, or -1 with "munmap".
I fileRelease(FileBytes* f);

// A file being replaced. The new content goes to a temporary file beside the target, named
// "<target>.wtmp<pid>", which is renamed over the target once complete: the old file, and any
// value still mapped from it, stays whole until then, and a failed or interrupted write leaves
// it as it was. Symbolic links are followed, so the file they name is the one replaced; devices
// and other files that are not regular are written in place, as is a file in a directory where
// no temporary can be created.
struct Replacement {
  int fd;
  S target;     // the path renamed over (heap)
  S temporary;  // the temporary file (heap), null when writing in place
};
// Opens the temporary, with `size` bytes reserved for real when size > 0 (so a full disk shows
// at once as "No space left on device"), and removes temporaries of the same target left by
// processes that are gone. 0, or -1 with the error set ("domain" when nothing can be created).
[[nodiscard]] I replaceOpen(cS name, I size, Replacement* r);
// Writes n bytes at the current end; 0, or -1 with errno set.
I writeAll(int fd, const C* p, size_t n);
// Finishes the replacement: when `failed` is clear, flushes to the disk when `sync` is set and
// renames the temporary over the target; otherwise (or when that fails) removes the temporary.
// The rename is made holding the old file's lock, so that an append to it (which holds the
// same lock) is either finished before or made to the new file after.
// With Publish::IfAbsent the temporary is put in place only when no file has the target's name
// by then: *present is set, nothing is replaced and the result is nil.
// Nil, or null with the error: the system's text for errno when `failed` was set or a step
// failed, "file" when closing fails.
enum class Publish { Replace, IfAbsent };
[[nodiscard]] K replaceClose(Replacement* r, bool failed, bool sync, Publish how = Publish::Replace,
                             bool* present = nullptr);

// A file that cannot be opened (errno says why): "domain", with the name and the system's
// reason on the error's detail line.
K openError(cS name);

// The advisory lock over a whole file that appenders take exclusively (and loaders shared), so
// that appends from several processes follow one another. Waits; false with "break" when the
// interrupt key is pressed meanwhile, or with the system's text when locking fails.
enum class Lock { Shared, Exclusive };
[[nodiscard]] bool lockFile(int fd, Lock kind);
// True while fd is still the file that name leads to (no other file was renamed over it since
// it was opened). A file replaced under an appender is opened again.
bool stillNamed(int fd, cS name);

// Signals from outside held back while an append is written, so that a kill by SIGTERM, SIGINT
// or SIGHUP lands before or after it, never within. SIGKILL cannot be held.
struct HeldSignals {
  sigset_t saved;
};
void holdSignals(HeldSignals* h);
void releaseSignals(HeldSignals* h);

// Faults on file mappings: a mapped file cut short by another process would raise SIGBUS on
// access to its lost pages. The handler puts zero pages there and counts the fault, so the
// process survives and the reader (or the next statement) reports "file". Installing it also
// makes writes beyond the file-size limit fail with an error instead of a signal.
// The count is polled with takeFileFault (core/interrupt.h).
void guardFileMappings();

// Lines of n bytes: 0 when n is 0, else 1 plus the LF bytes that are not the last byte.
I countLines(const C* p, I n);

// The end of the line starting at p (exclusive of its LF and of a CR directly before that LF)
// and the start of the next one. end points into [p, e].
inline void lineBounds(const C* p, const C* e, const C** lineEnd, const C** next) {
  const C* lf = static_cast<const C*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
  if (!lf) {
    *lineEnd = e;
    *next = e;
    return;
  }
  *lineEnd = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
  *next = lf + 1;
}

}  // namespace w
