// Script files: a name is tried with ".w", in the working directory and then under the home
// directory; a script runs line by line as at the console, without prompts.
#include "console/script.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/oneshot.h"
#include "console/repl.h"
#include "console/startup.h"
#include "core/state.h"
#include "eval/execute.h"
#include "io/print.h"
#include "verbs/format.h"
#include "verbs/verbs.h"

namespace w {

// Resolves a script's name and runs the file: load feeds the open stream to the console's line
// loop or, during a one-shot run, hands the whole text to runIncluded. filexist finds the path for
// both load and freadfp, which then open it again themselves. Since load shares its state with the
// line loop, it saves those settings first and restores them on its single way out.
static bool opens(cS path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

K filexist(cS s) {
  char buffer[273];
  size_t length = std::strlen(s);
  if (length + 3 > sizeof buffer) return nullptr;
  std::memcpy(buffer, s, length + 1);
  // Each pass tries the name as it stands only if it contains ".w", then with ".w" added. For "a"
  // that gives "a.w", then khome joined to "a.w" with no separator put between.
  for (int attempt = 0; attempt < 2; attempt++) {
    size_t used = std::strlen(buffer);
    if (std::strstr(buffer, ".w") && opens(buffer)) break;
    std::memcpy(buffer + used, ".w", 3);
    if (opens(buffer)) break;
    size_t home = std::strlen(khome);
    if (attempt == 1 || home == 0 || home + length > 258) return nullptr;
    std::snprintf(buffer, sizeof buffer, "%s%s", khome, s);
  }
  size_t found = std::strlen(buffer);
  K path = newK(-3, static_cast<I>(found));
  if (path) std::memcpy(kC(path), buffer, found);
  return path;
}

static S fileFailure() {
  kerr("file");
  std::printf("%s %s\n", "file", "error");
  return nullptr;
}

S freadfp(cS name) {
  K path = filexist(name);
  if (!path) return fileFailure();
  FILE* f = std::fopen(kC(path), "rb");
  cd(path);
  if (!f) return fileFailure();
  S text = nullptr;
  // Stays -1 when seeking or telling fails, which skips the read and leaves text null.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
    text = static_cast<S>(alloc(static_cast<size_t>(size) + 1));
    if (std::fread(text, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
      std::free(text);
      text = nullptr;
    }
  }
  std::fclose(f);
  return text;
}

K load(cS s) {
  I savedLoad = console.fLoad, savedComplete = console.fCmplt, savedShow = state.display.showValue;
  S savedDirectory = d_;
  console.fLoad = 1;
  // Cleared so that a 1 found after lines() means this script stopped inside an unfinished
  // expression, not the input that loaded it.
  console.fCmplt = 0;
  K result = nullptr;
  K path = filexist(s);
  if (!path) {
    std::printf("%s: file not found\n", s);
    result = _n();
  } else if (console.scrLim > 124) {
    std::printf("limit\n");
    kerr("stack");
  } else {
    // The limit is tested before this step: a load entered at 124 runs and makes it 125, and one
    // nested in that is refused.
    console.scrLim++;
    FILE* f = std::fopen(kC(path), "rb");
    if (!f) {
      kerr("file");
      std::printf("%s.w: file not found\n", s);
    } else if (oneShotRunning()) {
      std::string text;
      char chunk[65536];
      size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
      bool read = !std::ferror(f);
      std::fclose(f);
      if (!read) {
        kerr("file");
      } else {
        runIncluded(kC(path), text.c_str());
        result = _n();
      }
    } else {
      I savedConsole = console.fConsole;
      auto savedHook = state.display.functionErrorHook;
      // suspendInFunction returns at once while fConsole is 0, so the hook needs both settings.
      console.fConsole = 1;
      state.display.functionErrorHook = suspendInFunction;
      lines(f);
      console.fConsole = savedConsole;
      state.display.functionErrorHook = savedHook;
      bool closed = std::fclose(f) == 0;
      if (console.fCmplt == 1) {
        kerr("open-in-next-line");
        oerr();
      }
      if (!closed) {
        kerr("file");
      } else {
        // The unfinished-expression error was already printed, so it is dropped here and load
        // still gives nil.
        clearError();
        state.unwind.leaving = Unwind::None;
        state.unwind.leavingList = 0;
        result = _n();
      }
    }
    console.scrLim--;
  }
  cd(path);
  console.fLoad = savedLoad;
  console.fCmplt = savedComplete;
  state.display.showValue = savedShow;
  d_ = savedDirectory;
  return result;
}

}  // namespace w

namespace w {

// _incl: a script named by a symbol or string, tried as written and then with ".w".
K _incl(K a) {
  cS text = CSK(a);
  if (!text) return kerr("type");
  std::string name(text);
  struct stat st;
  while (stat(name.c_str(), &st) != 0) {
    if (name.find(".w") != std::string::npos) {
      std::printf("%s %s\n\n", "file", "error");
      return _n();
    }
    // Added at most once: a name that has ".w" and is still missing prints the error and gives
    // nil.
    name += ".w";
  }
  K r = load(name.c_str());
  show(r);
  if (r) cd(r);
  return _n();
}

}  // namespace w
