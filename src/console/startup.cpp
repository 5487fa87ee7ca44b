// Start-up: the global state in its order, the standard library, and the command line with
// its one-shot options.
#include "console/startup.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "console/lineedit.h"
#include "console/oneshot.h"
#include "console/repl.h"
#include "console/script.h"
#include "console/stdlib.h"
#include "core/process.h"
#include "core/random.h"
#include "core/state.h"
#include "core/symbols.h"
#include "core/tree.h"
#include "eval/execute.h"
#include "io/network.h"
#include "io/print.h"
#include "io/server.h"
#include "parse/compile.h"
#include "parse/primitives.h"
#include "sys/clock.h"
#include "sys/kdef.h"

namespace w {

// Where a script that is not found under its own name is looked for ($WHOME, else ~/w/); set
// once by start-up.
PROCESS C khome[261] = "";

static const char* const IFS[3] = {"x", "y", "z"};

// Runs at exit through atexit. The failure path uses _Exit because calling exit again from an exit
// handler is undefined; _Exit sets the status without running further handlers.
void finally() {
  nfinish();
  // Output that could not be written fails the run, whichever way it ends.
  if (!standardOutputWritten()) {
    std::fputs("write error\n", stderr);
    std::_Exit(1);
  }
}

// The limits make the result fit khome exactly: 259 characters plus "/" and the NUL, or 257 plus
// "/w/" and the NUL, are 261 bytes. HOME=/home/u gives /home/u/w/. A WHOME that is set but too
// long leaves khome unchanged, and HOME is not consulted.
static void setHome() {
  const char* home = std::getenv("WHOME");
  if (home) {
    if (std::strlen(home) <= 259) std::snprintf(khome, sizeof khome, "%s/", home);
    return;
  }
  home = std::getenv("HOME");
  if (home && std::strlen(home) <= 257) std::snprintf(khome, sizeof khome, "%s/w/", home);
}

I kinit() {
  std::atexit(finally);
  installInterruptHandler();
  memoryInit();
  if (PG <= 0 || (PG & (PG - 1))) {
    std::fprintf(stderr, "%s:%u: %s\n", __FILE__, static_cast<unsigned>(__LINE__),
                 "Pagesize not power of 2");
    std::exit(1);
  }
  ninit();
  clearError();
  symbolsInit();
  randomInit();
  NIL = Kn();
  KFIXED = newK(0, 1);
  if (!NIL || !KFIXED) {
    std::fputs("out of memory\n", stderr);
    std::exit(1);
  }
  kK(KFIXED)[0] = NIL;  // the only lasting reference
  d_ = sp("w");
  LS = sp("");
  for (int i = 0; i < 3; i++) IFP[i] = sp(IFS[i]);
  KTREE = Kd();
  K wt = newEntry(sp("wt"));
  K t = newE(sp("t"), _dot_t());
  if (!KTREE || !wt || !t || !kap(&KTREE, &wt) || !kap(&KTREE, &t)) {
    std::fputs("out of memory\n", stderr);
    std::exit(1);
  }
  cd(wt);
  cd(t);
  WEXL_WHO = Ki(0);
  WEXL_GSET = _n();
  WEXL_IDX = _n();
  setHome();
  undefinedNameReport = reportUndefinedName;
  reservedDefinition = kdef;
  return 0;
}

void boilerplate() {
  std::fputs(
      " _    _         _ _\n"
      "| |  | |_____ _(_) |\n"
      "| |/\\| / -_) \\ / | |\n"
      "|__/\\__\\___/_\\_\\_|_|\n",
      stdout);
  std::printf("Wexil programming language interpreter | v.%s | build %s\n", "0.0.8", "Aug 19 2018");
  std::fputs("Copyright (c) the Wexil developers\n", stdout);
  std::fputs("\n\n", stdout);
}

void help() {
  std::fputs(
      "usage: w [-b|-f|-v|-h|-e|-x|-i] [input files...]\n"
      "No parameters starts REPL-mode.\n"
      "Options:\n"
      "-b - Don't display boilerplate.\n"
      "-f <file> - Load file, execute and exit.\n"
      "-v - Display copyright/version info and exit.\n"
      "-h - Display this message and exit.\n"
      "-e <exp> - Evaluate expression  and exit.\n"
      "-x <exp> - Evaluate expression, output result and exit.\n"
      "-i [host:]port - Listen for connections (this machine only unless a host is named).\n"
      "At the prompt, \\h lists the help topics.\n",
      stdout);
}

// Tells only that the path names something; stat succeeds for a directory too.
static bool exists(cS path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Unlike filexist, this accepts a name without ".w" and does not search khome. For a it tests a,
// then a.w, and then exits. The caller frees the result.
S resolveArgument(cS name) {
  size_t length = std::strlen(name);
  // The three extra bytes hold ".w" and the NUL, which are later written over the name's own
  // terminator.
  S path = static_cast<S>(alloc(length + 3));
  std::memcpy(path, name, length + 1);
  while (!exists(path)) {
    if (std::strstr(path, ".w")) {
      std::printf("%s %s\n", "file", "error");
      std::fflush(stdout);
      std::exit(1);
    }
    std::memcpy(path + length, ".w", 3);
  }
  return path;
}

// The words from index first on, as the library's `args`: a script's own arguments, apart
// from the interpreter's options.
static void giveArguments(int first, int n) {
  K word = first < n ? kK(WEXL_ARGS)[first] : nullptr;
  if (word && word->n == 2 && std::memcmp(kC(word), "--", 2) == 0)
    first++;  // ends the options, as usual
  K words = newK(0, first < n ? n - first : 0);
  if (!words) return;
  for (int i = first; i < n; i++) kK(words)[i - first] = ci(kK(WEXL_ARGS)[i]);
  setScriptArguments(words);
}

// The command line as the language's list of strings, WEXL_ARGS; false when memory runs out.
static bool keepCommandLine(int n, S* v) {
  WEXL_ARGS = newK(0, n);
  if (!WEXL_ARGS) return false;
  for (int i = 0; i < n; i++) {
    size_t length = std::strlen(v[i]);
    K a = newK(-3, static_cast<I>(length));
    if (!a) {
      cd(WEXL_ARGS);
      WEXL_ARGS = nullptr;
      return false;
    }
    std::memcpy(kC(a), v[i], length);
    kK(WEXL_ARGS)[i] = a;
  }
  return true;
}

// The options in their order: -e, -x and -f run and exit, -i listens, -v and -h print and
// exit. Leaves optind at the first word after them; returns whether the banner is wanted.
static bool takeOptions(int n, S* v) {
  bool banner = true;
  int c;
  opterr = 1;
  while ((c = getopt(n, v, "+f:e:x:bvhi:")) != -1) {
    switch (c) {
      case 'b': banner = false; break;
      case 'e': giveArguments(optind, n); runExpression(optarg, false);
      case 'x': giveArguments(optind, n); runExpression(optarg, true);
      case 'f': {
        S path = resolveArgument(optarg);
        S text = freadfp(path);
        if (!text) {
          std::fflush(stdout);
          std::exit(0);
        }
        giveArguments(optind, n);
        runScript(path, text);
      }
      case 'i':
        if (!listenOn(optarg)) std::exit(1);
        break;
      case 'v':
        boilerplate();
        std::fflush(stdout);
        std::exit(0);
      case 'h':
        boilerplate();
        help();
        std::fflush(stdout);
        std::exit(0);
      case '?':
      case ':':
        boilerplate();
        help();
        std::fflush(stdout);
        std::exit(1);
      default: break;
    }
  }
  return banner;
}

// The file WSTD names, then each file named from index first on.
static void loadFiles(int first, int n, S* v) {
  const char* standard = std::getenv("WSTD");
  if (standard) {
    S path = resolveArgument(standard);
    cd(load(path));
    std::free(path);
  }
  for (int i = first; i < n; i++) {
    S path = resolveArgument(v[i]);
    cd(load(path));
    std::free(path);
  }
}

I args(int n, S* v) {
  if (!keepCommandLine(n, v)) return 0;
  bool banner = takeOptions(n, v);
  giveArguments(optind + 1, n);
  if (banner) boilerplate();
  loadFiles(optind, n, v);
  return 0;
}

}  // namespace w
