// The one-shot options: running an expression or a whole script, and the report of the error
// that ends such a run on standard error, where no suspension can show it.
#include "console/oneshot.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "console/repl.h"
#include "core/functions.h"
#include "core/process.h"
#include "core/state.h"
#include "core/tree.h"
#include "eval/execute.h"
#include "io/print.h"
#include "parse/complete.h"

namespace w {

namespace {

// What a failing run leaves for its report, gathered as the error unwinds.
struct Failure {
  bool running = false;                // a one-shot option is running
  std::string undefinedName;           // the compiler's report of an undefined name
  std::vector<std::string> functions;  // the functions the error left, innermost first
  std::string place;                   // the failing text in the innermost one, with its caret
};
// Filled by the one-shot option's run on the console's thread.
PROCESS Failure failure;

// Functions are told apart by identity, or by their text: a call may run a copy (a closure,
// a projection) of the value a name holds.
bool sameFunction(K a, K b) {
  if (a == b) return true;
  if (!a || !b || a->t != T_FUNC || b->t != T_FUNC || a->n != KIND_LAMBDA || b->n != KIND_LAMBDA)
    return false;
  K x = LambdaView(a).text(), y = LambdaView(b).text();
  return x && y && x->t == -T_CHAR && y->t == -T_CHAR && x->n == y->n &&
         std::memcmp(kC(x), kC(y), static_cast<size_t>(x->n)) == 0;
}

// The name of the entry holding func in d or in the dictionaries below it.
bool findName(K d, K func, const std::string& prefix, int depth, std::string* name) {
  if (!d || d->t != T_DICT || depth > 4) return false;
  for (I i = 0; i < d->n; i++)
    if (sameFunction(EV(DI(d, i)), func)) {
      *name = prefix + ES(DI(d, i));
      return true;
    }
  for (I i = 0; i < d->n; i++) {
    K v = EV(DI(d, i));
    if (v && v->t == T_DICT && findName(v, func, prefix + ES(DI(d, i)) + ".", depth + 1, name))
      return true;
  }
  return false;
}

// A name in the current directory as written there, else its full name, else the function's
// own text, cut short.
std::string functionName(K func) {
  std::string name;
  SavedError kept;
  K* here = denameD(&KTREE, d_, 0);
  kept.restore();
  if (here && findName(*here, func, "", 0, &name)) return name;
  if (findName(KTREE, func, ".", 0, &name)) return name;
  K code = LambdaView(func).text();
  std::string text =
      code && code->t == -T_CHAR ? std::string(kC(code), static_cast<size_t>(code->n)) : "";
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text.size() > 30 ? "{" + text.substr(0, 27) + "...}" : "{" + text + "}";
}

// Written by a function into a string, for the report to use later.
template <class Write>
std::string captured(Write write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  if (!out) return "";
  write(out);
  std::fclose(out);
  std::string text(buffer ? buffer : "", size);
  std::free(buffer);
  return text;
}

// Called as an error leaves each lambda's body, innermost first. An error a trap catches is
// not the run's.
void functionFailed(K*, K func) {
  if (state.unwind.trapping || errorClear()) return;
  if (failure.functions.empty())
    failure.place = captured([func](FILE* out) { functionLocation(out, func); });
  failure.functions.push_back(functionName(func));
}

void beginRun() {
  resetLineState();
  failure.undefinedName.clear();
  failure.functions.clear();
  failure.place.clear();
}

bool failed(K result) { return !result && !errorClear() && state.unwind.leaving != Unwind::Caught; }

// The functions, outermost first; a long chain (deep recursion) shows its two ends.
void showFunctions(FILE* out) {
  size_t n = failure.functions.size();
  for (size_t shown = 0; shown < n; shown++) {
    if (n > 5 && shown == 2) {
      std::fprintf(out, "... %zu more\n", n - 4);
      shown = n - 3;
      continue;
    }
    std::fprintf(out, "in %s\n", failure.functions[n - 1 - shown].c_str());
  }
}

// The console's report of the error on standard error, after "file:line: " when the run is a
// script's, at the line that was running (the failing line itself within a text of several).
void report(cS file, I line, cS text) {
  std::fflush(stdout);
  bool undefined = std::strcmp(state.unwind.errmsg, "value") == 0 && !failure.undefinedName.empty();
  I before = 0;
  std::string location;
  if (!undefined && failure.functions.empty())
    location = captured([&](FILE* out) { errorLocation(out, text, &before); });
  if (file) std::fprintf(stderr, "%s:%lld: ", file, static_cast<long long>(line + before));
  if (undefined) {
    std::fputs(failure.undefinedName.c_str(), stderr);
    return;
  }
  oerrTo(stderr);
  showFunctions(stderr);
  std::fputs(failure.functions.empty() ? location.c_str() : failure.place.c_str(), stderr);
}

[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::exit(status);
}

void start() {
  failure.running = true;
  state.display.functionErrorHook = functionFailed;
}

}  // namespace

void reportUndefinedName(cS name) {
  if (state.unwind.trapping) return;  // a trapped error is a value, shown by nobody
  std::string text = std::string(state.unwind.errmsg) + " error\n" + name + "\n^\n";
  if (failure.running) failure.undefinedName += text;
  else std::fputs(text.c_str(), stdout);
}

void runExpression(cS text, bool showValue) {
  start();
  beginRun();
  std::lock_guard<std::recursive_mutex> lock(execute_mutex);
  K r = X(text);
  if (r && showValue) {
    printAtDepth(nullptr, r, 0, 0, 0, 0);
    std::fputs("\n", stdout);
  }
  bool failing = failed(r);
  cd(r);
  if (failing) {
    report(nullptr, 1, text);
    finish(1);
  }
  std::fflush(stdout);
  std::fputs(failure.undefinedName.c_str(), stderr);
  finish(0);
}

namespace {

// The lines of a script, one complete expression after another; an error reports and exits.
// Nested is a script included by one that runs: a return at its top level ends it alone.
void runLines(cS file, cS text, bool nested) {
  std::lock_guard<std::recursive_mutex> lock(execute_mutex);
  cS at = text;
  I line = 1;
  // A first line starting with "#!" names the interpreter, so the script can be run
  // directly; it is not code.
  if (at[0] == '#' && at[1] == '!') {
    cS end = std::strchr(at, '\n');
    at = end ? end + 1 : at + std::strlen(at);
    line++;
  }
  std::string gathered;
  I first = line;
  PDA p = nullptr;
  while (*at) {
    cS end = std::strchr(at, '\n');
    size_t length = end ? static_cast<size_t>(end - at) + 1 : std::strlen(at);
    if (gathered.empty()) first = line;
    gathered.append(at, length);
    if (!end) gathered += '\n';
    at += length;
    line++;
    I c = complete(gathered.data(), static_cast<I>(gathered.size()), &p, nullptr);
    if (c == COMPLETE_OPEN) continue;
    pdafree(p);
    p = nullptr;
    gathered.pop_back();
    beginRun();
    if (c != COMPLETE_YES) {
      kerr(c == COMPLETE_NEST ? "nest" : c == COMPLETE_UNMATCHED ? "unmatched" : "wsfull");
      report(file, first, gathered.c_str());
      finish(1);
    }
    size_t begin = gathered.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
      gathered.clear();
      continue;
    }
    // Leading blanks are not the expression's; a line's offset in the text still counts.
    while (gathered[0] == ' ') gathered.erase(0, 1);
    // A console command (\p 0 for exact floats) works in a script as at the console.
    if (gathered.find('\n') == std::string::npos && consoleCommand(gathered.c_str())) {
      gathered.clear();
      continue;
    }
    K r = X(gathered.c_str());
    if (failed(r)) {
      report(file, first, gathered.c_str());
      finish(1);
    }
    cd(r);
    if (!failure.undefinedName.empty()) {
      std::fflush(stdout);
      std::fputs(failure.undefinedName.c_str(), stderr);
    }
    if (state.unwind.returnedAtTop) {
      if (!nested) finish(0);
      state.unwind.returnedAtTop = 0;
      return;
    }
    gathered.clear();
  }
  pdafree(p);
  if (!gathered.empty()) {
    beginRun();
    kerr("open-in-next-line");
    gathered.pop_back();
    report(file, first, gathered.c_str());
    finish(1);
  }
}

}  // namespace

bool oneShotRunning() { return failure.running; }

void runIncluded(cS file, cS text) { runLines(file, text, true); }

void runScript(cS file, cS text) {
  start();
  runLines(file, text, false);
  finish(0);
}

}  // namespace w
