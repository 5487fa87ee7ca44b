// The console's reader of standard input. At a terminal it edits lines through libedit or GNU
// readline (whichever the build found), else it reads plain lines; every wait for input can be
// ended by the interrupt key, and connections are served while the console is idle.
#include "console/lineedit.h"

#include <dirent.h>
#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "console/startup.h"
#include "console/stdlib.h"
#include "core/interrupt.h"
#include "core/process.h"
#include "core/tree.h"
#include "io/linereader.h"
#include "io/network.h"
#include "parse/primitives.h"

#if defined(W_HAVE_LIBEDIT)
#include <histedit.h>
#elif defined(W_HAVE_READLINE)
#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace w {

// ---- the interrupt key ----

// The console's thread, which the interrupt handler forwards the key to; set once by the
// console at start.
PROCESS static pthread_t consoleThread;
PROCESS static volatile sig_atomic_t haveConsoleThread = 0;

// Key presses counted apart from the flag, so a wait for input sees the key even when the
// code it calls while waiting (serving connections) took the flag. The interrupt handler counts
// them, the console's thread takes them.
PROCESS static volatile sig_atomic_t keyPresses = 0;
PROCESS static sig_atomic_t pressesSeen = 0;

// Only raises the flag. Another thread that catches the signal hands it on to the console's
// thread, whose wait for input must end.
static void handle_SIGINT(int) {
  int saved = errno;
  if (haveConsoleThread && !pthread_equal(pthread_self(), consoleThread)) {
    pthread_kill(consoleThread, SIGINT);
  } else {
    interruptFlag = 1;
    keyPresses = keyPresses + 1;
  }
  errno = saved;
}

void installInterruptHandler() {
  consoleThread = pthread_self();
  haveConsoleThread = 1;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handle_SIGINT;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read must return to notice the key
  sigaction(SIGINT, &action, nullptr);
}

// True once for a key pressed since the console began to wait for this line.
static bool keyPressed() {
  if (keyPresses == pressesSeen && !interruptFlag) return false;
  pressesSeen = keyPresses;
  interruptFlag = 0;
  return true;
}

// Waits until standard input is readable: 1, or 0 when the interrupt key came first.
// Connections are served as they become ready (what waits to be sent to a peer goes as fast as
// it reads); with a timeout, also each time it passes.
static int waitForInput(int timeoutMs) {
  for (;;) {
    if (keyPressed()) return 0;
    awaitInput(0);
    if (keyPressed()) return 0;
    pollfd p{0, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    if (r > 0) return 1;
    if (r == 0) {
      serviceConnections();
      continue;
    }
    if (errno != EINTR) return 1;  // let the read report the failure
  }
}

// ---- completion ----

static bool isWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// An odd number of unescaped double quotes: the cursor is inside a string.
static bool insideString(const std::string& text, size_t* opening) {
  bool inside = false;
  for (size_t i = 0; i < text.size(); i++) {
    if (inside && text[i] == '\\') {
      i++;
      continue;
    }
    if (text[i] == '"') {
      inside = !inside;
      if (inside) *opening = i;
    }
  }
  return inside;
}

static void addMatching(std::vector<std::string>& out, K dict, const std::string& prefix,
                        const std::string& lead) {
  if (!dict || dict->t != T_DICT) return;
  for (I i = 0; i < dict->n; i++) {
    cS name = ES(DI(dict, i));
    if (*name && std::strncmp(name, prefix.c_str(), prefix.size()) == 0) out.push_back(lead + name);
  }
}

// The dictionary a dotted path names, comparing entry names as text: nothing is created,
// interned or recorded as an error for a word that names nothing.
static K walkPath(K from, const std::string& path) {
  K d = from;
  size_t p = 0;
  while (d && p < path.size()) {
    size_t q = path.find('.', p);
    if (q == std::string::npos) q = path.size();
    if (q > p) {
      if (d->t != T_DICT) return nullptr;
      std::string component = path.substr(p, q - p);
      K next = nullptr;
      for (I i = 0; i < d->n && !next; i++)
        if (component == ES(DI(d, i))) next = EV(DI(d, i));
      d = next;
    }
    p = q + 1;
  }
  return d && d->t == T_DICT ? d : nullptr;
}

static void addFiles(std::vector<std::string>& out, const std::string& word) {
  size_t slash = word.rfind('/');
  std::string directory = slash == std::string::npos ? "." : word.substr(0, slash + 1);
  std::string lead = slash == std::string::npos ? "" : word.substr(0, slash + 1);
  std::string prefix = slash == std::string::npos ? word : word.substr(slash + 1);
  DIR* d = opendir(directory.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (prefix.empty() && name[0] == '.') continue;
    out.push_back(lead + name + (e->d_type == DT_DIR ? "/" : ""));
  }
  closedir(d);
}

std::vector<std::string> completions(const std::string& text, size_t* wordStart) {
  std::vector<std::string> out;
  size_t opening = 0;
  if (insideString(text, &opening)) {
    // Inside a string the word is a file name of the working directory.
    *wordStart = opening + 1;
    std::string word = text.substr(opening + 1);
    if (!word.empty()) addFiles(out, word);
  } else {
    size_t start = text.size();
    while (start > 0 && isWordCharacter(text[start - 1])) start--;
    *wordStart = start;
    std::string word = text.substr(start);
    if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0]))) return out;
    std::lock_guard<std::recursive_mutex> lock(execute_mutex);
    ensureStandardLibrary();
    size_t dot = word.rfind('.');
    if (word[0] == '_' && dot == std::string::npos) {
      for (L r = 0; r < DT_SIZE; r++) {
        cS name = DT[r].text;
        if (name && name[0] == '_' && name[1] && std::strncmp(name, word.c_str(), word.size()) == 0)
          out.push_back(name);
      }
      for (cS c = "Tadfhmntv"; *c; c++) {
        std::string name = std::string("_") + *c;
        if (name.compare(0, word.size(), word) == 0) out.push_back(name);
      }
    } else {
      K here = walkPath(KTREE, d_);
      if (dot == std::string::npos) {
        addMatching(out, here, word, "");
      } else {
        std::string path = word.substr(0, dot);
        K dict = word[0] == '.' ? walkPath(KTREE, path) : walkPath(here, path);
        addMatching(out, dict, word.substr(dot + 1), word.substr(0, dot + 1));
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

[[maybe_unused]] static std::string commonPrefix(const std::vector<std::string>& words) {
  std::string common = words.empty() ? "" : words[0];
  for (const std::string& w : words) {
    size_t i = 0;
    while (i < common.size() && i < w.size() && common[i] == w[i]) i++;
    common.resize(i);
  }
  return common;
}

// ---- the plain reader ----

bool stripEscapes(std::string& line) {
  std::string kept;
  bool dropped = false;
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] != '\x1b') {
      kept += line[i];
      continue;
    }
    dropped = true;
    if (i + 1 >= line.size()) break;
    char kind = line[++i];
    if (kind == '[') {
      // CSI: parameter and intermediate bytes, then one final byte.
      while (i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x20 &&
             static_cast<unsigned char>(line[i + 1]) < 0x40)
        i++;
      if (i + 1 < line.size() && line[i + 1] != '\n') i++;
    } else if (kind == 'O') {
      if (i + 1 < line.size() && line[i + 1] != '\n') i++;  // SS3 and its one byte
    } else if (kind == '\n') {
      kept += kind;
    }
  }
  line = kept;
  return dropped;
}

// Data already in the stream's buffer is read without waiting on the descriptor.
static bool bufferedInput(FILE* f) {
#ifdef __GLIBC__
  return f->_IO_read_ptr < f->_IO_read_end;
#else
  (void)f;
  return true;
#endif
}

static I plainLine(S* s, I* n) {
  bool terminal = isatty(0);
  for (;;) {
    if (keyPressed()) {
      std::fputc('\n', stdout);
      return LINE_INTERRUPTED;
    }
    if (!bufferedInput(stdin)) {
      awaitInput(0);
      if (!waitForInput(-1)) {
        std::fputc('\n', stdout);
        return LINE_INTERRUPTED;
      }
    }
    errno = 0;
    I r = getline_(s, n, stdin);
    if (r < 0 && std::ferror(stdin) && errno == EINTR) {
      std::clearerr(stdin);
      continue;  // the loop sees the flag
    }
    if (r > 0 && terminal) {
      std::string text(*s, static_cast<size_t>(r));
      if (stripEscapes(text)) {
        // Only a build without an editor can be told to get one; with one, this terminal
        // session merely has its output elsewhere.
#if !defined(W_HAVE_LIBEDIT) && !defined(W_HAVE_READLINE)
        static bool told = false;
        if (!told)
          std::fputs("line editing needs libedit (libedit-dev); rebuild to get it\n", stderr);
        told = true;
#endif
        std::memcpy(*s, text.c_str(), text.size() + 1);
        *n = static_cast<I>(text.size());
        r = *n;
      }
    }
    return r;
  }
}

[[maybe_unused]] static I giveLine(S* s, I* n, const std::string& text) {
  std::free(*s);
  *s = static_cast<S>(std::malloc(text.size() + 1));
  if (!*s) {
    std::fputs("out of memory\n", stderr);
    std::exit(1);
  }
  std::memcpy(*s, text.c_str(), text.size() + 1);
  *n = static_cast<I>(text.size());
  return *n;
}

// The line that ends the session is not worth recalling: typed again by accident, it quits.
[[maybe_unused]] static bool quitsSession(const std::string& text) {
  return text == "\\\\" || text == "\\\\\n";
}

[[maybe_unused]] static std::string historyPath() {
  const char* home = std::getenv("HOME");
  return home ? std::string(home) + "/.w_history" : std::string();
}

// ---- libedit ----
#if defined(W_HAVE_LIBEDIT)

// The libedit session: made and changed by the console's thread only.
PROCESS static EditLine* editor = nullptr;
PROCESS static History* history_ = nullptr;
PROCESS static HistEvent event;
PROCESS static std::string historyFile;
PROCESS static std::string currentPrompt = "w> ";
PROCESS static bool interrupted = false;

static char* promptFunction(EditLine*) { return const_cast<char*>(currentPrompt.c_str()); }

void saveHistory() {
  if (history_ && !historyFile.empty()) history(history_, &event, H_SAVE, historyFile.c_str());
}

// Reads one character for libedit: waits with a timeout so connections are served while
// idle, and fails with EINTR when the interrupt key is pressed.
static int getCharacter(EditLine*, wchar_t* c) {
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  size_t count = 0;
  for (;;) {
    if (!waitForInput(100)) {
      interrupted = true;
      errno = EINTR;
      return -1;
    }
    ssize_t r = read(0, bytes + count, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return static_cast<int>(r);
    count++;
    // The state keeps the bytes of a character so far; each call gives it the next one.
    size_t used = std::mbrtowc(c, bytes + count - 1, 1, &state);
    if (used == static_cast<size_t>(-2) && count < sizeof bytes) continue;
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2))
      *c = static_cast<unsigned char>(bytes[0]);
    return 1;
  }
}

static unsigned char completeWord(EditLine* e, int) {
  const LineInfo* info = el_line(e);
  std::string before(info->buffer, static_cast<size_t>(info->cursor - info->buffer));
  size_t start = 0;
  std::vector<std::string> found = completions(before, &start);
  if (found.empty()) return CC_REFRESH_BEEP;
  std::string typed = before.substr(start), common = commonPrefix(found);
  if (common.size() > typed.size()) {
    el_insertstr(e, common.substr(typed.size()).c_str());
    return CC_REFRESH;
  }
  if (found.size() == 1) return CC_REFRESH;
  // The candidates in columns across the terminal, then the line again.
  int width = 80;
  el_get(e, EL_GETTC, "co", &width);
  size_t longest = 0;
  for (const std::string& w : found) longest = std::max(longest, w.size());
  size_t columns = std::max<size_t>(1, static_cast<size_t>(width) / (longest + 2));
  std::fputc('\n', stdout);
  for (size_t i = 0; i < found.size(); i++) {
    bool last = (i + 1) % columns == 0 || i + 1 == found.size();
    if (last) std::printf("%s\n", found[i].c_str());
    else std::printf("%-*s", static_cast<int>(longest + 2), found[i].c_str());
  }
  std::fflush(stdout);
  return CC_REDISPLAY;
}

static bool startEditor() {
  // The editor decodes and shows characters by the terminal's character set when that is
  // UTF-8, where the classes of single bytes stay those of the C locale; only the character
  // classes are taken from the environment, never number formats.
  if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C");
  editor = el_init("w", stdin, stdout, stderr);
  if (!editor) return false;
  history_ = history_init();
  history(history_, &event, H_SETSIZE, 1000);
  history(history_, &event, H_SETUNIQUE, 1);
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_PROMPT, promptFunction);
  el_set(editor, EL_HIST, history, history_);
  el_set(editor, EL_GETCFN, getCharacter);
  el_set(editor, EL_ADDFN, "w-complete", "complete a name", completeWord);
  el_set(editor, EL_BIND, "^I", "w-complete", nullptr);
  el_set(editor, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  el_source(editor, nullptr);
  historyFile = historyPath();
  if (!historyFile.empty()) history(history_, &event, H_LOAD, historyFile.c_str());
  std::atexit(saveHistory);
  return true;
}

static I editLine(S* s, I* n, cS promptText) {
  currentPrompt = promptText;
  std::fflush(stdout);
  interrupted = false;
  int count = 0;
  const char* got = el_gets(editor, &count);
  if (interrupted) {
    el_reset(editor);
    std::fputc('\n', stdout);
    return LINE_INTERRUPTED;
  }
  if (!got || count <= 0) {
    std::fputc('\n', stdout);  // the shell's prompt then starts on a line of its own
    return giveLine(s, n, ""), -1;
  }
  std::string text(got, static_cast<size_t>(count));
  if (text.empty() || text.back() != '\n') text += '\n';
  if (text.size() > 1 && !quitsSession(text)) {
    history(history_, &event, H_ENTER, text.c_str());
    saveHistory();  // at once, so a session that is killed or hung up keeps it too
  }
  return giveLine(s, n, text);
}

// ---- GNU readline ----
#elif defined(W_HAVE_READLINE)

// The readline session: made and changed by the console's thread only.
PROCESS static std::string historyFile;
PROCESS static bool historyLoaded = false;
PROCESS static bool lineDone = false;
PROCESS static char* lineRead = nullptr;
PROCESS static std::vector<std::string> pending;

void saveHistory() {
  if (historyLoaded && !historyFile.empty()) write_history(historyFile.c_str());
}

static void lineHandler(char* text) {
  lineRead = text;
  lineDone = true;
  rl_callback_handler_remove();
}

static char* nextMatch(const char*, int state) {
  static size_t next = 0;
  if (state == 0) next = 0;
  return next < pending.size() ? strdup(pending[next++].c_str()) : nullptr;
}

// Readline chooses the word by its break characters; the candidates are cut or extended to
// start where its word starts.
static char** attemptCompletion(const char*, int start, int) {
  rl_attempted_completion_over = 1;
  rl_completion_suppress_append = 1;
  std::string before(rl_line_buffer, static_cast<size_t>(rl_point));
  size_t ours = 0;
  std::vector<std::string> found = completions(before, &ours);
  pending.clear();
  size_t theirs = static_cast<size_t>(start);
  for (const std::string& w : found) {
    if (ours <= theirs) {
      if (w.size() >= theirs - ours) pending.push_back(w.substr(theirs - ours));
    } else {
      pending.push_back(before.substr(theirs, ours - theirs) + w);
    }
  }
  if (pending.empty()) return nullptr;
  return rl_completion_matches("", nextMatch);
}

static bool startEditor() {
  rl_readline_name = "w";
  rl_catch_signals = 0;  // the interrupt key stays with this program's handler
  rl_attempted_completion_function = attemptCompletion;
  static char breaks[] = " \t\n\"\\'`@$><=;|&{(+-*%!^#,~?:)]}[/";
  rl_completer_word_break_characters = breaks;
  using_history();
  stifle_history(1000);
  historyFile = historyPath();
  if (!historyFile.empty()) read_history(historyFile.c_str());
  historyLoaded = true;
  std::atexit(saveHistory);
  return true;
}

static I editLine(S* s, I* n, cS promptText) {
  std::fflush(stdout);
  lineDone = false;
  lineRead = nullptr;
  rl_callback_handler_install(promptText, lineHandler);
  while (!lineDone) {
    if (rl_pending_input) {  // a key readline has put back, such as the one that ended a search
      rl_callback_read_char();
      continue;
    }
    if (!waitForInput(100)) {
      rl_free_line_state();
      rl_callback_sigcleanup();
      rl_callback_handler_remove();
      rl_cleanup_after_signal();
      std::fputc('\n', stdout);
      return LINE_INTERRUPTED;
    }
    rl_callback_read_char();
  }
  if (!lineRead) {
    std::fputc('\n', stdout);
    return giveLine(s, n, ""), -1;
  }
  std::string text = lineRead;
  std::free(lineRead);
  if (!text.empty() && !quitsSession(text)) {
    add_history(text.c_str());
    saveHistory();  // at once, so a session that is killed or hung up keeps it too
  }
  return giveLine(s, n, text + "\n");
}

// ---- neither ----
#else

static bool startEditor() { return false; }
static I editLine(S*, I*, cS) { return -1; }
void saveHistory() {}

#endif

bool lineEditing() {
  static int answer = -1;
  if (answer < 0) answer = isatty(0) && isatty(1) && startEditor();
  return answer == 1;
}

I readConsoleLine(S* s, I* n, cS promptText) {
  pressesSeen = keyPresses;  // keys the evaluation of earlier lines has answered
  if (!lineEditing()) return plainLine(s, n);
  // The key can interrupt a write of the editor's display to a terminal that is not read at
  // once (the handler does not restart calls, so that waits end). What the editor shows is not
  // the program's output, so its failed write does not fail the run; an error of the output
  // before the line stays, and a terminal that is gone fails the next output again.
  bool failedBefore = std::ferror(stdout) != 0;
  I got = editLine(s, n, promptText);
  if (!failedBefore && std::ferror(stdout)) std::clearerr(stdout);
  return got;
}

}  // namespace w
