// Starting host commands and reading a command's output, and the dyadic verbs 3: and 4:,
// which reach them with the empty symbol on the left; a file name on the left of 3: appends
// to a data file, and a connection handle or an address goes to the network.
#include "sys/commands.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/process.h"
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
PROCESS static pid_t unwaited[64];
PROCESS static int unwaitedCount = 0;

static void reapFinished() {
  int kept = 0;
  for (int i = 0; i < unwaitedCount; i++)
    if (waitpid(unwaited[i], nullptr, WNOHANG) == 0) unwaited[kept++] = unwaited[i];
  unwaitedCount = kept;
}

// Two or more commands, or a single one whose first word is "echo", are waited for.
static bool waitsFor(cS s, I length) {
  I commands = 0;
  for (I i = 0; i < length; i++)
    if (!commandSeparator(s[i]) && (i == 0 || commandSeparator(s[i - 1]))) commands++;
  if (commands != 1) return commands >= 2;
  I i = 0;
  while (i < length && (commandSeparator(s[i]) || wordSeparator(s[i]))) i++;
  return std::strncmp(s + i, "echo", 4) == 0 &&
         (i + 4 == length || commandSeparator(s[i + 4]) || wordSeparator(s[i + 4]));
}

K run(cS text) {
  reapFinished();
  I length = static_cast<I>(std::strlen(text));
  I i = 0;
  while (i < length && (commandSeparator(text[i]) || wordSeparator(text[i]))) i++;
  if (i == length) return _n();
  bool wait = waitsFor(text, length);
  // Output the interpreter has buffered must come before the command's own.
  std::fflush(stdout);
  // The text is one argument of the shell, which alone reads it; the child keeps only the
  // standard streams.
  char shell[] = "/bin/sh", option[] = "-c";
  char* argv[] = {shell, option, const_cast<char*>(text), nullptr};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return kerr(std::strerror(ENOMEM));
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int e = posix_spawn(&pid, shell, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) return kerr(std::strerror(e));
  if (wait) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  } else if (unwaitedCount < static_cast<int>(sizeof unwaited / sizeof unwaited[0])) {
    unwaited[unwaitedCount++] = pid;
  }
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
