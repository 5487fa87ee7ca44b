// The read-evaluate-print loop: gathering lines until the input is complete, running the text
// under the execution lock, showing the result or the error with its location, and the nested
// error suspension that a lone backslash ends.
#include "console/repl.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "console/help.h"
#include "console/lineedit.h"
#include "console/startup.h"
#include "console/timer.h"
#include "core/errdetail.h"
#include "core/functions.h"
#include "core/interrupt.h"
#include "core/outofmemory.h"
#include "core/process.h"
#include "core/random.h"
#include "core/state.h"
#include "core/symbols.h"
#include "eval/execute.h"
#include "io/network.h"
#include "io/print.h"
#include "io/server.h"
#include "parse/compile.h"
#include "parse/primitives.h"
#include "parse/recur.h"
#include "verbs/format.h"

namespace w {

// Read and changed by the console's thread only.
PROCESS ConsoleState console;

// At a terminal a suspension shows its depth; piped input and scripts always see "w> ".
static std::string promptText() {
  if (state.display.suspensionDepth > 0 && isatty(0))
    return "w[" + std::to_string(state.display.suspensionDepth) + "]> ";
  return "w> ";
}

void prompt(I) {
  if (lineEditing()) return;  // the line editor shows its own prompt
  std::fputs(promptText().c_str(), stdout);
  std::fflush(stdout);
}

void oerr() { oerrTo(stdout); }

void oerrTo(FILE* out) {
  if (std::strcmp(state.unwind.errmsg, "wsfull") == 0) memoryRanOut();
  std::fprintf(out, "%s %s\n", state.unwind.errmsg, "error");
  if (state.unwind.errdetail[0]) std::fprintf(out, "%s\n", state.unwind.errdetail);
}

I appender(S* s, I* n, cS t, I k) {
  S grown = static_cast<S>(std::realloc(*s, static_cast<size_t>(*n + k + 1)));
  if (!grown) {
    kerr("wsfull");
    return -1;
  }
  std::memcpy(grown + *n, t, static_cast<size_t>(k));
  *n += k;
  grown[*n] = 0;
  *s = grown;
  return 0;
}

static I readLine(S* s, I* n, FILE* f) {
  if (f == stdin) return readConsoleLine(s, n, promptText().c_str());
  return getline_(s, n, f);
}

static void printSymbols(N x) {
  if (!x) return;
  S k = static_cast<S>(x->k);
  std::printf("%s ", *k ? k : "(nil)");
  printSymbols(x->c[0]);
  printSymbols(x->c[1]);
}

static void memoryReport() {
  std::printf("used now : %lld (%lld %lld)\n", static_cast<long long>(mUsed),
              static_cast<long long>(mAlloc), static_cast<long long>(mMap));
  std::printf("max used : %lld\n", static_cast<long long>(mMax));
  std::fputs("symbols  : ", stdout);
  symbolsFlush();
  printSymbols(SYMBOLS->c[1]);
  std::fputs("\n", stdout);
  std::printf("count    : %lld\n", static_cast<long long>(ns));
}

// Positions in text where the failing primitive's text occurs: one character, or the first
// two together; returns the count and the last position.
static I occurrences(cS text, cS f, I* where) {
  I count = 0;
  size_t fl = std::strlen(f);
  for (size_t i = 0; text[i]; i++) {
    bool hit = fl == 1 ? text[i] == f[0] : (text[i] == f[0] && text[i + 1] == f[1]);
    if (hit) {
      count++;
      *where = static_cast<I>(i);
    }
  }
  return count;
}

// The line of text that holds position, and under it a caret at that column: a text of
// several lines shows only that line, so the caret lands where the fault is. Returns the
// number of lines before it.
static I showWithCaret(FILE* out, cS text, I position) {
  std::string all = text;
  size_t at = static_cast<size_t>(position);
  size_t from = at < all.size() ? all.rfind('\n', at) : std::string::npos;
  from = from == std::string::npos ? 0 : from + 1;
  size_t to = all.find('\n', at);
  std::fprintf(out, "%s\n",
               all.substr(from, to == std::string::npos ? std::string::npos : to - from).c_str());
  for (size_t i = from; i < at; i++) std::fputc(' ', out);
  std::fputs("^\n", out);
  return static_cast<I>(
      std::count(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(from), '\n'));
}

// The failing primitive's text as it is typed: the table's % rows hold "%%".
static cS failingText() {
  cS f = state.where.appliedText;
  return f && std::strcmp(f, "%%") == 0 ? "%" : f;
}

static I instanceCount() {
  I count = 0;
  for (I i = 0; i < state.where.appliedCount; i++)
    count += state.where.applied[i] == state.where.applied[state.where.appliedCount - 1];
  return count;
}

static void showLineB(FILE* out, cS f) {
  char first[2] = {f[0], 0};
  I where = 0, count = occurrences(state.where.compiledText, first, &where);
  if (count == 1) {
    showWithCaret(out, state.where.compiledText, where);
    return;
  }
  std::fprintf(out, "%s\n", state.where.compiledText);
  if (count > 1 && state.where.appliedCount >= 1 && state.where.appliedCount <= 126)
    std::fprintf(out, "at execution instance %lld of %s\n", static_cast<long long>(instanceCount()),
                 f);
}

bool errorLocation(FILE* out, cS gathered, I* linesBefore) {
  cS f = failingText(), a = state.where.givenText;
  if (!a) {
    if (!state.where.compiledText) {
      std::fprintf(out, "%s\n", gathered);
      return false;
    }
    if (f) showLineB(out, f);
    return true;
  }
  if (!f) return true;
  I where = 0, count = occurrences(a, f, &where);
  bool otherB = state.where.compiledText && std::strcmp(state.where.compiledText, a) != 0;
  if (count == 1) {
    I before = showWithCaret(out, a, where);
    if (linesBefore) *linesBefore = before;
  } else if (count > 1 && state.where.appliedCount >= 1 && state.where.appliedCount <= 126) {
    std::fprintf(out, "%s\n", a);
    std::fprintf(out, "at execution instance %lld of \"%s\"\n",
                 static_cast<long long>(instanceCount()), f);
    if (otherB) showLineB(out, f);
  } else if (otherB) {
    showLineB(out, f);
  }
  return true;
}

// The input ended while an error was suspended: at a terminal that is the user's choice, but
// a run from a pipe or a file has failed.
[[noreturn]] static void endSuspended() {
  std::fflush(stdout);
  std::exit(isatty(0) ? 0 : 1);
}

void functionLocation(FILE* out, K func) {
  K code = LambdaView(func).text();
  if (!code || code->t != -T_CHAR) return;
  std::string body(kC(code), static_cast<size_t>(code->n));
  cS f = failingText();
  I where = 0, count = f ? occurrences(body.c_str(), f, &where) : 0;
  if (count == 1) {
    showWithCaret(out, body.c_str(), where);
    return;
  }
  std::fprintf(out, "%s\n", body.c_str());
  if (count > 1 && state.where.appliedCount >= 1 && state.where.appliedCount <= 126)
    std::fprintf(out, "at execution instance %lld of \"%s\"\n",
                 static_cast<long long>(instanceCount()), f);
}

void resetLineState() {
  holdReserve();
  clearError();
  state.where.appliedCount = 0;
  state.unwind.leavingList = 0;
  state.unwind.leaving = Unwind::None;
  state.compile.lineLength = 0;
  state.where.givenText = nullptr;
  state.where.compiledText = nullptr;
  state.where.appliedText = nullptr;
  state.display.reported = 0;
}

static void suspend(cS gathered) {
  I level = state.display.suspensionDepth;
  clearError();
  state.display.suspensionDepth++;
  prompt(0);
  S a = nullptr;
  I n = 0;
  PDA p = nullptr;
  while (state.display.suspensionDepth > level) {
    if (line(stdin, &a, &n, &p) < 0) endSuspended();
  }
  std::free(a);
  if (p) pdafree(p);
  if (gathered) std::printf("%s\n", gathered);
}

void suspendInFunction(K* frame, K func) {
  if (!console.fConsole || state.display.reported || state.unwind.trapping || console.fError != 1 ||
      errorClear() || std::strcmp(state.unwind.errmsg, "value") == 0)
    return;
  std::string message = state.unwind.errmsg;
  std::string text = state.where.givenText ? state.where.givenText : "";
  oerr();
  functionLocation(stdout, func);
  K* savedScope = state.compile.suspensionScope;
  K savedFunction = state.compile.suspensionFunction;
  state.compile.suspensionScope = frame;
  state.compile.suspensionFunction = func;
  suspend(text.c_str());
  state.compile.suspensionScope = savedScope;
  state.compile.suspensionFunction = savedFunction;
  kerr(message.c_str());
  state.display.reported = 1;
}

I check() {
  suspend(nullptr);
  return 0;
}

// The seed given to \r last; the generator starts from the fixed one.
PROCESS static I randomSeed = SEED;

// \p n sets the digits floats are written with (0 the shortest exact form), \r n seeds the
// random generator; either alone shows its setting. A value out of range is a domain error
// and changes nothing. False when the text is no such command.
static bool settingCommand(C which, cS rest) {
  if (*rest && *rest != ' ' && *rest != '\t' && *rest != '\n') return false;
  while (*rest == ' ' || *rest == '\t') rest++;
  if (!*rest || *rest == '\n') {
    std::printf("%lld\n", static_cast<long long>(which == 'p' ? PP : randomSeed));
    return true;
  }
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(rest, &end, 10);
  while (*end == ' ' || *end == '\t') end++;  // strtoll always sets end
  bool number = end != rest && (*end == '\n' || !*end) && errno == 0;
  if (!number || (which == 'p' && (value < 0 || value > 17))) {
    kerr("domain");
    oerr();
    return true;
  }
  if (which == 'p') {
    PP = static_cast<I>(value);
  } else {
    randomSeed = static_cast<I>(value);
    init_genrand64(static_cast<uint64_t>(randomSeed));
  }
  return true;
}

bool consoleCommand(cS text) {
  if (text[0] != '\\') return false;
  if (text[1] == 'e' && (text[2] == ' ' || text[2] == '\t' || text[2] == '\n' || !text[2])) {
    cS digits = text + 2;
    while (*digits == ' ' || *digits == '\t') digits++;
    if (*digits == '\n' || !*digits) {
      std::printf("%lld\n", static_cast<long long>(console.fError));
      return true;
    }
    // Anything but a mode is refused here: read as an expression it was a puzzling value error.
    cS after = digits + 1;
    while (*after == ' ' || *after == '\t') after++;
    if (*digits >= '0' && *digits <= '2' && (*after == '\n' || !*after)) {
      console.fError = *digits - '0';
    } else {
      kerr("domain");
      oerr();
    }
    return true;
  }
  if (text[1] == 'w' && (text[2] == '\n' || !text[2])) {
    console.fWksp = 1;
    return true;
  }
  if (text[1] == 'i' && (text[2] == ' ' || text[2] == '\t' || text[2] == '\n' || !text[2]))
    return listenCommand(text + 2);
  if (text[1] == 't' && (text[2] == ' ' || text[2] == '\t' || text[2] == '\n' || !text[2])) {
    // \t n: the timer calls .w.ts every n milliseconds; 0 stops it. \t alone shows n.
    cS rest = text + 2;
    while (*rest == ' ' || *rest == '\t') rest++;
    if (*rest == '\n' || !*rest) {
      std::printf("%lld\n", static_cast<long long>(tmr_ival));
      return true;
    }
    char* end = nullptr;
    long long interval = std::strtoll(text + 3, &end, 10);
    if (end != text + 3 && interval >= 0 && (*end == '\n' || !*end)) {
      setTimerInterval(static_cast<I>(interval));
    } else {
      kerr("domain");
      oerr();
    }
    return true;
  }
  if (text[1] == 'p' || text[1] == 'r') return settingCommand(text[1], text + 2);
  if (text[1] == '\\' && (text[2] == '\n' || !text[2])) std::exit(0);
  if (text[1] == 'h') return helpCommand(text + 2);
  return false;
}

// Lines nest: a script's lines run inside the line that loaded it, a suspension's inside the
// line that failed. Only the outermost line may free what evaluation had to keep alive.
PROCESS static I lineDepth = 0;
struct LineNesting {
  LineNesting() { lineDepth++; }
  ~LineNesting() { lineDepth--; }
};

I line(FILE* f, S* a, I* n, PDA* p) {
  LineNesting nesting;
  state.unwind.leaving = Unwind::None;
  state.compile.sawLiteral = 0;
  state.display.showValue = 1;
  S s = nullptr;
  I length = 0;
  I r = readLine(&s, &length, f);
  bool report = true;
  if (r == LINE_INTERRUPTED) {
    // The key abandons the line being typed and whatever was gathered before it.
    r = 0;
    console.fCmplt = 0;
    report = false;
    goto report_error;
  }
  if (r < 0) goto report_error;
  if (console.fln && length >= 2 && s[0] == '#' && s[1] == '!') {
    report = false;
    goto report_error;
  }
  if (std::strcmp(s, "\\\n") == 0 || (std::strcmp(s, "\\") == 0 && std::feof(f))) {
    // A suspension reads the console; a backslash in a script it loaded stops that script.
    if (state.display.suspensionDepth > 0 && f == stdin) {
      state.display.suspensionDepth--;
      std::free(s);
      return 0;
    }
    if (console.fLoad) {
      r = -1;
      goto report_error;
    }
    if (*n > 0) {
      report = false;
      goto report_error;
    }
  }
  if (*n == 0 && consoleCommand(s)) {
    if (console.fWksp) {
      memoryReport();
      console.fWksp = 0;
    }
    report = false;
    goto report_error;
  }
  {
    if (s[length - 1] != '\n' && appender(a, n, s, length) == 0) appender(a, n, "\n", 1);
    else if (s[length - 1] == '\n') appender(a, n, s, length);
    I c = complete(*a, *n, p, nullptr);
    if (c == 3) {
      kerr("nest");
      goto report_error;
    }
    if (c == 2) {
      kerr("unmatched");
      goto report_error;
    }
    if (c == 1) {
      console.fCmplt = 1;
      goto finish;
    }
    console.fCmplt = 0;
    // The text to run: one trailing newline and the leading blanks removed.
    I end = *n;
    if (end > 0 && (*a)[end - 1] == '\n') end--;
    I begin = 0;
    while (begin < end && (*a)[begin] == ' ') begin++;
    std::string text(*a + begin, static_cast<size_t>(end - begin));
    S rewritten = recur(text.c_str());
    if (rewritten) {
      text = rewritten;
      std::free(rewritten);
    }
    K result = guardMemory([&] {
      std::lock_guard<std::recursive_mutex> lock(execute_mutex);
      // A line typed while an error is suspended starts a trail of its own: the suspended
      // line's primitives would otherwise be shown as the place of this line's fault.
      state.where.appliedCount = 0;
      state.where.appliedText = nullptr;
      K unit = wd(text.c_str(), static_cast<int>(text.size()));
      state.display.lineDecides = 1;
      return runLine(unit);
    });
    interruptFlag = 0;  // a key pressed after the last safe point is not kept for the next line
    if (state.display.showValue && errorClear()) show(result);
    cd(result);
    if (lineDepth == 1) releaseDeferred();
    std::fflush(stdout);
    if (interruptFlag) {
      // The key cut a write of the result to the terminal short: that is no failure of
      // standard output.
      interruptFlag = 0;
      std::clearerr(stdout);
    }
    if (console.fWksp) {
      memoryReport();
      console.fWksp = 0;
    }
  }
report_error:
  if (report) {
    bool highByte = r > 0 && static_cast<unsigned char>(s[length - 1]) >= 128;
    // The end of the console's input ends a suspension's session; the end of a script loaded
    // at the suspension only ends that script.
    if (state.display.suspensionDepth > 0 && f == stdin && (r < 0 || highByte)) endSuspended();
    if (!(errorClear() || std::strcmp(state.unwind.errmsg, "value") == 0 ||
          state.unwind.leaving == Unwind::Caught || state.display.reported)) {
      oerr();
      if (console.fError == 2) {
        std::fflush(stdout);
        std::exit(1);
      }
      if (console.fError == 1) {
        std::string gathered(*a ? *a : "", static_cast<size_t>(*n));
        if (!gathered.empty() && gathered.back() == '\n') gathered.pop_back();
        if (errorLocation(stdout, gathered.c_str(), nullptr)) suspend(gathered.c_str());
      }
    }
  }
  if (*p) {
    pdafree(*p);
    *p = nullptr;
  }
  std::free(*a);
  *a = nullptr;
  *n = 0;
finish:
  std::free(s);
  if (!console.fLoad && r >= 0) prompt(0);  // no prompt after the end of input
  resetLineState();
  return r;
}

I lines(FILE* f) {
  S a = nullptr;
  I n = 0;
  PDA p = nullptr;
  console.fln = 1;
  for (;;) {
    I r = line(f, &a, &n, &p);
    console.fln = 0;
    if (r < 0) break;
  }
  std::free(a);
  if (p) pdafree(p);
  return 0;
}

void attend() {
  installInterruptHandler();
  startTimer();
  console.scrLim = 0;
  console.fConsole = 1;
  state.display.functionErrorHook = suspendInFunction;
  S a = nullptr;
  I n = 0;
  PDA p = nullptr;
  while (line(stdin, &a, &n, &p) != -1) {}
  // A server whose input has ended (started with it at /dev/null, under nohup or a service
  // manager) goes on serving until it stops listening and its peers leave, or is interrupted.
  // At a terminal, ending the input is how the user quits.
  if (listening() && !isatty(0)) awaitInput(-1);
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace w
