// The shared start, sandbox and resets of the fuzz targets (see harness.h).
#include "harness.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/startup.h"
#include "console/stdlib.h"
#include "core/clone.h"
#include "core/random.h"
#include "core/stack.h"
#include "core/state.h"
#include "core/symbols.h"
#include "core/tree.h"
#include "sys/clock.h"

namespace fuzz {

using namespace w;

static bool started = false;
// The tree as the standard library left it; each reset starts from a deep copy of it.
static K pristine = nullptr;

// Refused system calls fail with EPERM, so the interpreter reports an error and goes on.
static void closeSandbox() {
#define REFUSE(name)                                      \
  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_##name, 0, 1), \
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM)
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      REFUSE(execve),
      REFUSE(execveat),
      REFUSE(fork),
      REFUSE(vfork),
      REFUSE(socket),
      REFUSE(connect),
      REFUSE(unlink),
      REFUSE(unlinkat),
      REFUSE(rename),
      REFUSE(renameat),
      REFUSE(renameat2),
      REFUSE(truncate),
      REFUSE(ftruncate),
      REFUSE(link),
      REFUSE(linkat),
      REFUSE(symlink),
      REFUSE(symlinkat),
      REFUSE(mkdir),
      REFUSE(mkdirat),
      REFUSE(rmdir),
      REFUSE(chmod),
      REFUSE(fchmodat),
      REFUSE(chown),
      REFUSE(fchownat),
      REFUSE(ptrace),
      REFUSE(clone3),
      // clone only for threads: a new process could run anything.
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
#undef REFUSE
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("fuzz: the sandbox cannot be set up");
    std::exit(1);
  }
}

void start(Sandbox sandbox) {
  if (started) return;
  started = true;
  // Each process (libFuzzer's fork mode starts many) works in a directory of its own, under
  // W_FUZZ_SCRATCH when set, so that one removal clears them all.
  const char* under = std::getenv("W_FUZZ_SCRATCH");
  char scratch[4096];
  std::snprintf(scratch, sizeof scratch, "%s/wfuzz-XXXXXX", under && *under ? under : "/tmp");
  if (!mkdtemp(scratch) || chdir(scratch) != 0) {
    std::perror("fuzz: scratch directory");
    std::exit(1);
  }
  // What the interpreter prints (values, error lines) only slows the run; libFuzzer reports on
  // standard error.
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  // libFuzzer runs inputs on the main thread: deep nesting must stop at its stack.
  markStack(mainStackSize());
  kinit();
  installStandardLibrary();
  pristine = kclone(KTREE);
  if (!pristine) std::abort();
  if (sandbox == Sandbox::Closed) closeSandbox();
}

void resetErrors() {
  releaseDeferred();
  clearError();
  // As the console at the end of a line: a return's unwinding left by a line that ended in an
  // error must not cut short the lists of the next input.
  state.unwind.leavingList = 0;
  state.unwind.leaving = Unwind::None;
}

void resetState() {
  // A return's unwinding of lists ends where the return is taken (or its error caught); left
  // set, it would cut short every list evaluated after it on the same line. An error that ends
  // the line may leave it: the console clears it with the line.
  if (state.unwind.leavingList && state.unwind.leaving != Unwind::Error) {
    std::fputs("fuzz: the unwinding of a return outlived the evaluation that took it\n", stderr);
    std::abort();
  }
  resetErrors();
  cd(KTREE);
  KTREE = kclone(pristine);
  if (!KTREE) std::abort();
  randomInit();
  resetErrors();
}

K bytes(const uint8_t* data, size_t size) {
  K x = newK(-T_CHAR, static_cast<I>(size));
  if (x && size) std::memcpy(kC(x), data, size);
  return x;
}

bool writeFile(const char* name, const uint8_t* data, size_t size) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  return close(fd) == 0 && ok;
}

bool harmless(const uint8_t* data, size_t size, Bytes kind) {
  static const char* const refused[] = {"_getch", "_exit", "_incl", "_setenv", "_host", "getch",
                                        "input",  "exec",  "get",   "read",    "put",   "use",
                                        "http",   "say",   "\\\\",  "sleep",   "warn"};
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0 && kind == Bytes::Text) return false;
    if (data[i] >= '0' && data[i] <= '9') {
      size_t j = i + 1;
      while (j < size && (data[j] == ' ' || data[j] == '\t')) j++;
      if (j < size && data[j] == ':') return false;
    }
  }
  for (const char* name : refused)
    if (memmem(data, size, name, std::strlen(name))) return false;
  return true;
}

}  // namespace fuzz
