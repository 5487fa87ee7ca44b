// Starting host commands and reading a command's output, and the dyadic verbs 3: and 4:,
// which reach them with the empty symbol on the left; a file name on the left of 3: appends
// to a data file, and a connection handle or an address goes to the network.
#include "sys/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/datafile.h"
#include "io/linereader.h"
#include "io/network.h"
#include "verbs/format.h"
#include "verbs/verbs.h"

extern char** environ;

namespace w {

static bool commandSeparator(C c) { return c == ';' || c == '\t' || c == '\n'; }
static bool wordSeparator(C c) { return c == ' ' || c == '\t' || c == '\n'; }

// Commands started without waiting are reaped at a later run, so that finished ones do not
// linger as zombies. Beyond this many unfinished at once they are simply not tracked.
static pid_t unwaited[64];
static int unwaitedCount = 0;

static void reapFinished() {
  int kept = 0;
  for (int i = 0; i < unwaitedCount; i++)
    if (waitpid(unwaited[i], nullptr, WNOHANG) == 0) unwaited[kept++] = unwaited[i];
  unwaitedCount = kept;
}

// Starts the program argv[0] with the arguments argv; the child keeps only the standard
// streams. Returns 0 or the error number.
static int start(char** argv, bool wait) {
  // Output the interpreter has buffered must come before the command's own.
  std::fflush(stdout);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int e = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) return e;
  if (wait) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else if (unwaitedCount < static_cast<int>(sizeof unwaited / sizeof unwaited[0])) {
    unwaited[unwaitedCount++] = pid;
  }
  return 0;
}

K run(cS text) {
  reapFinished();
  I length = static_cast<I>(std::strlen(text));
  // The commands are cut out of a copy; argv points into it. A command of length k has at
  // most k/2 + 1 words, so length/2 + 2 slots hold any command's words and the terminator.
  K copy = newK(-T_CHAR, length);
  K slots = newK(-T_INT, length / 2 + 2);
  if (!OOM_CD(0, copy, slots, KEND)) return nullptr;
  C* s = kC(copy);
  std::memcpy(s, text, static_cast<size_t>(length));
  char** argv = reinterpret_cast<char**>(kI(slots));

  I commands = 0;
  for (I i = 0; i < length; i++)
    if (!commandSeparator(s[i]) && (i == 0 || commandSeparator(s[i - 1]))) commands++;
  bool waitAll = commands >= 2;
  if (commands == 1) {
    I i = 0;
    while (i < length && (commandSeparator(s[i]) || wordSeparator(s[i]))) i++;
    waitAll = std::strncmp(s + i, "echo", 4) == 0 && (i + 4 == length || commandSeparator(s[i + 4]) ||
                                                     wordSeparator(s[i + 4]));
  }

  I i = 0;
  while (i < length) {
    while (i < length && commandSeparator(s[i])) i++;
    I end = i;
    while (end < length && !commandSeparator(s[end])) end++;
    if (end == i) break;
    s[end] = 0;
    I words = 0;
    for (I j = i; j < end;) {
      while (j < end && wordSeparator(s[j])) s[j++] = 0;
      if (j == end) break;
      argv[words++] = s + j;
      while (j < end && !wordSeparator(s[j])) j++;
    }
    argv[words] = nullptr;
    if (words) {
      int e = start(argv, waitAll);
      if (e) std::printf("CreateProcess failed (%d).\n", e);
    }
    i = end + 1;
  }
  cd(slots);
  cd(copy);
  return _n();
}

K popen_charvec(cS text) {
  std::fflush(stdout);
  FILE* pipe = popen(text, "r");
  if (!pipe) return _n();
  K lines = newK(T_LIST, 0);
  S line = nullptr;
  I n = 0;
  while (lines && getline_(&line, &n, pipe) >= 0) {
    I length = n > 0 && line[n - 1] == '\n' ? n - 1 : n;
    K s = newK(-T_CHAR, length);
    if (!s) {
      cd(lines);
      lines = nullptr;
      break;
    }
    std::memcpy(kC(s), line, static_cast<size_t>(length));
    if (!kap(&lines, &s)) {
      cd(lines);
      lines = nullptr;
    }
    cd(s);
  }
  std::free(line);
  pclose(pipe);
  return lines;
}

static bool emptySymbol(K a) { return a->t == T_SYM && Sk(a) == LS; }

K _3d(K a, K b) {
  // Any other name is a data file: its items are appended, without flushing.
  if ((a->t == T_SYM && !emptySymbol(a)) || a->t == T_CHAR || a->t == -T_CHAR) return _5d_(a, b, 0);
  if (a->t == T_INT) return sendAsync(a, b);
  if (!emptySymbol(a)) return kerr("type");
  cS text = CSK(b);
  if (!text) return kerr("type");
  return run(text);
}

K _4d(K a, K b) {
  if (a->t == T_INT) return request(a, b);
  if (a->t == -T_SYM || a->t == T_LIST) return _4d_(a, b);
  if (!emptySymbol(a)) return kerr("type");
  if (b->t != -T_CHAR && b->t != T_CHAR) return kerr("type");
  return popen_charvec(kC(b));
}

}  // namespace w
