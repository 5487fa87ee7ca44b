// Line editing for the interactive console. Without libedit, or when input is not a terminal,
// the plain line reader is used so piped input and scripts are read byte for byte.
#include "console/lineedit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef W_HAVE_LIBEDIT
#include <histedit.h>
#endif

namespace w {

#ifdef W_HAVE_LIBEDIT

static EditLine* editor = nullptr;
static History* history_ = nullptr;
static HistEvent event;
static std::string historyFile;
static cS currentPrompt = "w> ";

static char* promptFunction(EditLine*) { return const_cast<char*>(currentPrompt); }

static void saveHistory() {
  if (history_ && !historyFile.empty()) history(history_, &event, H_SAVE, historyFile.c_str());
}

static bool startEditor() {
  if (editor) return true;
  editor = el_init("w", stdin, stdout, stderr);
  if (!editor) return false;
  history_ = history_init();
  history(history_, &event, H_SETSIZE, 1000);
  history(history_, &event, H_SETUNIQUE, 1);
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_PROMPT, promptFunction);
  el_set(editor, EL_HIST, history, history_);
  el_set(editor, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  el_source(editor, nullptr);
  if (const char* home = std::getenv("HOME")) {
    historyFile = std::string(home) + "/.w_history";
    history(history_, &event, H_LOAD, historyFile.c_str());
  }
  std::atexit(saveHistory);
  return true;
}

bool lineEditing() {
  static int answer = -1;
  if (answer < 0) answer = isatty(0) && isatty(1) && startEditor();
  return answer == 1;
}

I editLine(S* s, I* n, cS promptText) {
  currentPrompt = promptText;
  std::fflush(stdout);
  int count = 0;
  const char* got = el_gets(editor, &count);
  std::free(*s);
  *s = nullptr;
  *n = 0;
  if (!got || count <= 0) {
    *s = static_cast<S>(std::calloc(1, 1));
    return -1;
  }
  std::string text(got, static_cast<size_t>(count));
  if (text.empty() || text.back() != '\n') text += '\n';
  if (text.size() > 1) history(history_, &event, H_ENTER, text.c_str());
  *s = static_cast<S>(std::malloc(text.size() + 1));
  if (!*s) { std::fputs("out of memory\n", stderr); std::exit(1); }
  std::memcpy(*s, text.c_str(), text.size() + 1);
  *n = static_cast<I>(text.size());
  return *n;
}

#else

bool lineEditing() { return false; }
I editLine(S*, I*, cS) { return -1; }

#endif

}  // namespace w
