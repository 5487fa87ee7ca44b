// wcase: runs a file of console cases through the real interpreter, one process per case,
// and compares what the console prints with the text written beside each input.
//
// Usage: wcase <path-to-w> <case-file>
//
// Case file format:
//
//   # comment lines (and blank lines) are allowed before the first case
//   @default-args -b      optional, before the first case: defaults for the whole file
//   ### name of the case
//   @args -x 1+2          optional; arguments for w, split on blanks, replacing the default "-b"
//   @status 1             optional; expected exit status (default 0)
//   @env NAME=value       optional, repeatable; set in the child's environment
//   @stderr               optional; the child's standard error is compared too, after stdout
//   @raw                  optional; output compared byte for byte, prompts kept
//   @ulimit-v KB          optional; the child's address space is limited to KB kilobytes
//   input lines, fed verbatim to the child's standard input, each followed by a newline
//   ---
//   expected output lines
//
// A case ends at the next line starting with "###" or at the end of the file; a case without a
// "---" line expects no output. Directives are recognised only directly after the "###" line,
// and only the six names above, so an input line such as "@[x;0]" is input. Every directive
// can also be given before the first case as "@default-<name>" (args, status, env, stderr, raw,
// ulimit-v);
// a case's own @args and @status replace the defaults, its @env settings are added to them.
// Input lines cannot be exactly "---", and an argument in @args cannot contain a blank.
//
// Comparison: unless @raw, every "w> " (the console's prompt) is removed from the output, then
// trailing newlines are trimmed from both the output and the expected lines joined with "\n".
// With @raw nothing is removed and the expected text is the lines joined with "\n" and no final
// newline, so an empty last line expects a final newline; blank lines before the next "###"
// count. The exit status is compared too.
//
// Each case runs with stdin, stdout and stderr on pipes, no shell, a time limit of 10 seconds
// (the environment variable WCASE_TIMEOUT, in seconds, changes it), and the runner's environment
// less WHOME, WSTD and HOME, plus the @env settings; whatever it leaves running is killed.
// Exit status: 0 when every case passed, 1 when one failed, 2 for a malformed case file or
// unusable arguments. In a sanitizer build, whose interpreter reserves far more address space
// than any such limit allows, cases with @ulimit-v are skipped and counted apart.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace w {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

constexpr double DEFAULT_TIMEOUT_SECONDS = 10;
// A runaway printer is stopped here rather than filling the runner's memory.
constexpr size_t OUTPUT_LIMIT = size_t(64) << 20;
// Failure reports show this many lines of a text, around its first difference.
constexpr size_t REPORT_LINES = 200;

struct Directives {
  std::vector<std::string> args;
  bool has_args = false;
  int status = 0;
  bool has_status = false;
  std::vector<std::string> env;  // "NAME=value", applied in order
  bool with_stderr = false;
  bool raw = false;
  long long ulimit_kb = 0;  // 0: no limit
};

struct Case {
  std::string name;
  int line = 0;  // of its "###" header
  Directives directives;
  std::vector<std::string> input;
  std::vector<std::string> expected;
};

struct CaseFile {
  std::string path;
  Directives defaults;
  std::vector<Case> cases;
};

struct Outcome {
  std::string out, err;
  std::string start_error;  // set when the child could not be started
  bool timed_out = false;
  bool too_large = false;
  bool exited = false;  // else killed by `signal`
  int code = 0;
  int signal = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> split_blanks(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) i++;
    size_t start = i;
    while (i < s.size() && !is_blank(s[i])) i++;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

bool read_file(const std::string& path, std::string& text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

enum class Directive { NONE, ARGS, STATUS, ENV, STDERR, RAW, ULIMIT_V };

// The directive a line names after `prefix` ("@", or "@default-" before the first case), and
// the text after its name; NONE when the line is not one.
Directive directive_of(std::string_view line, std::string_view prefix, std::string_view& value) {
  if (line.substr(0, prefix.size()) != prefix) return Directive::NONE;
  size_t end = prefix.size();
  while (end < line.size() && !is_blank(line[end]) && line[end] != '\r') end++;
  std::string_view word = line.substr(prefix.size(), end - prefix.size());
  value = trim(line.substr(end));
  if (word == "args") return Directive::ARGS;
  if (word == "status") return Directive::STATUS;
  if (word == "env") return Directive::ENV;
  if (word == "stderr") return Directive::STDERR;
  if (word == "raw") return Directive::RAW;
  if (word == "ulimit-v") return Directive::ULIMIT_V;
  return Directive::NONE;
}

// Applies one directive to d; on a bad value returns false with the reason in error.
bool apply(Directive kind, std::string_view value, Directives& d, std::string& error) {
  switch (kind) {
    case Directive::ARGS:
      if (d.has_args) {
        error = "@args given twice";
        return false;
      }
      d.args = split_blanks(value);
      d.has_args = true;
      return true;
    case Directive::STATUS: {
      if (d.has_status) {
        error = "@status given twice";
        return false;
      }
      std::string text(value);
      char* end = nullptr;
      errno = 0;
      long status = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end || errno || status < 0 || status > 255) {
        error = "@status needs a number from 0 to 255";
        return false;
      }
      d.status = int(status);
      d.has_status = true;
      return true;
    }
    case Directive::ENV: {
      size_t eq = value.find('=');
      if (eq == 0 || eq == std::string_view::npos) {
        error = "@env needs NAME=value";
        return false;
      }
      d.env.emplace_back(value);
      return true;
    }
    case Directive::ULIMIT_V: {
      std::string text(value);
      char* end = nullptr;
      errno = 0;
      long long kb = std::strtoll(text.c_str(), &end, 10);
      if (text.empty() || *end || errno || kb <= 0) {
        error = "@ulimit-v needs a number of kilobytes";
        return false;
      }
      d.ulimit_kb = kb;
      return true;
    }
    case Directive::STDERR:
    case Directive::RAW:
      if (!value.empty()) {
        error = "this directive takes no value";
        return false;
      }
      (kind == Directive::RAW ? d.raw : d.with_stderr) = true;
      return true;
    case Directive::NONE: break;
  }
  error = "unknown directive";
  return false;
}

bool malformed(const std::string& path, size_t line, const std::string& message) {
  std::fprintf(stderr, "wcase: %s:%zu: %s\n", path.c_str(), line, message.c_str());
  return false;
}

bool parse(const std::string& path, const std::string& text, CaseFile& file) {
  file.path = path;
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  enum { INPUT, DIRECTIVES, EXPECTED } phase = INPUT;
  std::string error;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string_view line = lines[i];
    size_t number = i + 1;
    if (line.substr(0, 3) == "###") {
      Case c;
      c.name = std::string(trim(line.substr(3)));
      c.line = int(number);
      if (c.name.empty()) return malformed(path, number, "a case needs a name after ###");
      file.cases.push_back(std::move(c));
      phase = DIRECTIVES;
      continue;
    }
    if (file.cases.empty()) {
      std::string_view rest = trim(line);
      if (rest.empty() || rest[0] == '#') continue;
      std::string_view value;
      Directive kind = directive_of(line, "@default-", value);
      if (kind == Directive::NONE)
        return malformed(path, number,
                         "before the first case only comments and @default-<directive>");
      if (!apply(kind, value, file.defaults, error)) return malformed(path, number, error);
      continue;
    }
    Case& c = file.cases.back();
    if (phase == DIRECTIVES) {
      std::string_view value;
      Directive kind = directive_of(line, "@", value);
      if (kind != Directive::NONE) {
        if (!apply(kind, value, c.directives, error)) return malformed(path, number, error);
        continue;
      }
      phase = INPUT;
    }
    if (phase == INPUT && line == "---") {
      phase = EXPECTED;
      continue;
    }
    (phase == EXPECTED ? c.expected : c.input).emplace_back(line);
  }
  if (file.cases.empty()) return malformed(path, lines.size(), "no cases");
  return true;
}

double monotonic_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what is there without blocking; closes fd at end of file. Returns false past the limit.
bool drain(int& fd, std::string& into, size_t already) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, size_t(n));
      if (already + into.size() > OUTPUT_LIMIT) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) close_fd(fd);
    return true;
  }
}

// Runs one child to completion. Input is written while output is read, all non-blocking,
// so neither side can fill a pipe and wait on the other.
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& input, double timeout,
            long long ulimit_kb) {
  Outcome o;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    o.start_error = std::string("pipe: ") + std::strerror(errno);
    return o;
  }
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The runner ignores SIGPIPE; the child must not inherit that. Its own process group lets a
  // timeout end whatever it started as well.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  // posix_spawn cannot set a limit in the child, so the runner lowers its own soft limit
  // around the spawn and the child inherits it; the hard limit stays, so it can be put back.
  rlimit saved_limit{};
  bool limited = ulimit_kb > 0 && getrlimit(RLIMIT_AS, &saved_limit) == 0;
  if (limited) {
    rlimit lower = saved_limit;
    rlim_t bytes = rlim_t(ulimit_kb) * 1024;
    if (saved_limit.rlim_max == RLIM_INFINITY || bytes < saved_limit.rlim_max)
      lower.rlim_cur = bytes;
    setrlimit(RLIMIT_AS, &lower);
  }
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  if (limited) setrlimit(RLIMIT_AS, &saved_limit);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int to_child = in[1], from_out = out[0], from_err = err[0];
  if (spawned) {
    o.start_error = std::string("cannot start ") + program + ": " + std::strerror(spawned);
    close_fd(to_child);
    close_fd(from_out);
    close_fd(from_err);
    return o;
  }
  for (int fd : {to_child, from_out, from_err}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (input.empty()) close_fd(to_child);

  size_t written = 0;
  int status = 0;
  bool reaped = false;
  double deadline = monotonic_seconds() + timeout;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Everything the child wrote is in the pipes now; a descendant still holding them open
      // must not keep the case waiting.
      reaped = true;
      if (from_out >= 0 && !drain(from_out, o.out, o.err.size())) o.too_large = true;
      if (from_err >= 0 && !drain(from_err, o.err, o.out.size())) o.too_large = true;
      break;
    }
    double left = deadline - monotonic_seconds();
    if (left <= 0 || o.too_large) {
      o.timed_out = !o.too_large;
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (to_child >= 0) fds[count++] = {to_child, POLLOUT, 0};
    if (from_out >= 0) fds[count++] = {from_out, POLLIN, 0};
    if (from_err >= 0) fds[count++] = {from_err, POLLIN, 0};
    // With both outputs closed the child is about to exit: look again soon. Otherwise the
    // short wait still notices a child that exited while a descendant holds its pipes.
    int wait_ms = from_out < 0 && from_err < 0 ? 1 : 10;
    if (left * 1000 < wait_ms) wait_ms = int(left * 1000) + 1;
    if (poll(fds, count, wait_ms) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; i++) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == to_child) {
        size_t chunk = input.size() - written < (1 << 16) ? input.size() - written : (1 << 16);
        ssize_t n = write(to_child, input.data() + written, chunk);
        if (n > 0) written += size_t(n);
        // A child that stops reading (EPIPE) simply gets no more input.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
          close_fd(to_child);
      } else if (fds[i].fd == from_out) {
        if (!drain(from_out, o.out, o.err.size())) o.too_large = true;
      } else if (!drain(from_err, o.err, o.out.size())) {
        o.too_large = true;
      }
    }
  }
  // Whatever the case started and left running ends with it.
  kill(-pid, SIGKILL);
  if (!reaped) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }
  close_fd(to_child);
  close_fd(from_out);
  close_fd(from_err);
  if (WIFEXITED(status)) {
    o.exited = true;
    o.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    o.signal = WTERMSIG(status);
  }
  return o;
}

bool env_name_is(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '=';
}

std::vector<std::string> child_environment(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string_view entry(*e);
    if (env_name_is(entry, "WHOME") || env_name_is(entry, "WSTD") || env_name_is(entry, "HOME"))
      continue;
    env.emplace_back(entry);
  }
  for (const std::string& setting : settings) {
    std::string_view name = std::string_view(setting).substr(0, setting.find('='));
    std::erase_if(env, [&](const std::string& entry) { return env_name_is(entry, name); });
    env.push_back(setting);
  }
  return env;
}

std::string without_prompts(const std::string& s) {
  std::string result;
  result.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 3, "w> ") == 0) {
      i += 3;
    } else {
      result += s[i++];
    }
  }
  return result;
}

void trim_newlines(std::string& s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
}

// One line of text made readable: control and non-ASCII bytes as \xNN, and trailing blanks
// spelled out so that they can be seen.
std::string visible(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && is_blank(line[end - 1])) end--;
  std::string result;
  for (size_t i = 0; i < line.size(); i++) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\t') {
      result += "\\t";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c < 0x20 || c >= 0x7f || (i >= end && c == ' ')) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      result += hex;
    } else {
      result += char(c);
    }
  }
  return result;
}

// Line and column (from 1) of byte offset `at` in s.
void position(const std::string& s, size_t at, size_t& line, size_t& column) {
  line = 1;
  size_t start = 0;
  for (size_t i = 0; i < at && i < s.size(); i++)
    if (s[i] == '\n') line++, start = i + 1;
  column = at - start + 1;
}

// Prints a text line by line, each behind "|", then "(end)". Long texts show a window of
// lines around `focus_line`.
void show(const char* title, const std::string& text, size_t focus_line) {
  std::printf("  %s:\n", title);
  if (text.empty()) {
    std::printf("    (empty)\n");
    return;
  }
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(std::string_view(text).substr(start));
      break;
    }
    lines.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  size_t first = 0;
  if (lines.size() > REPORT_LINES && focus_line > REPORT_LINES / 2)
    first = focus_line - REPORT_LINES / 2;
  if (first + REPORT_LINES > lines.size())
    first = lines.size() > REPORT_LINES ? lines.size() - REPORT_LINES : 0;
  size_t last = first + REPORT_LINES < lines.size() ? first + REPORT_LINES : lines.size();
  if (first) std::printf("    (%zu lines before)\n", first);
  for (size_t i = first; i < last; i++) std::printf("    |%s\n", visible(lines[i]).c_str());
  if (last < lines.size()) std::printf("    (%zu lines after)\n", lines.size() - last);
  std::printf("    (end)\n");
}

std::string describe_status(const Outcome& o) {
  if (o.exited) return std::to_string(o.code);
  const char* name = strsignal(o.signal);
  return "killed by signal " + std::to_string(o.signal) + " (" + (name ? name : "?") + ")";
}

// Runs one case and reports it when it fails; returns whether it passed.
bool check(const CaseFile& file, const Case& c, const std::string& program, double timeout) {
  const Directives& defaults = file.defaults;
  const Directives& own = c.directives;
  std::vector<std::string> args = own.has_args        ? own.args
                                  : defaults.has_args ? defaults.args
                                                      : std::vector<std::string>{"-b"};
  int expected_status = own.has_status ? own.status : defaults.status;
  bool with_stderr = own.with_stderr || defaults.with_stderr;
  bool raw = own.raw || defaults.raw;
  std::vector<std::string> settings = defaults.env;
  settings.insert(settings.end(), own.env.begin(), own.env.end());

  std::string input;
  for (const std::string& line : c.input) input += line + '\n';
  long long ulimit_kb = own.ulimit_kb ? own.ulimit_kb : defaults.ulimit_kb;
  Outcome o = run(program, args, child_environment(settings), input, timeout, ulimit_kb);

  std::string actual = o.out;
  if (with_stderr) actual += o.err;
  std::string expected = join_lines(c.expected);
  if (!raw) {
    actual = without_prompts(actual);
    trim_newlines(actual);
    trim_newlines(expected);
  }
  bool status_ok = o.exited && o.code == expected_status;
  bool text_ok = actual == expected;
  if (status_ok && text_ok && o.start_error.empty() && !o.timed_out && !o.too_large) return true;

  std::printf("FAIL %s:%d: %s\n", file.path.c_str(), c.line, c.name.c_str());
  if (!o.start_error.empty()) std::printf("  %s\n", o.start_error.c_str());
  if (o.timed_out) std::printf("  timeout after %g seconds\n", timeout);
  if (o.too_large) std::printf("  output larger than %zu bytes: stopped\n", OUTPUT_LIMIT);
  size_t line = 1, column = 1;
  if (!text_ok) {
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) at++;
    position(actual, at, line, column);
  }
  show("expected", expected, line);
  show("actual", actual, line);
  if (!text_ok) std::printf("  first difference: line %zu, column %zu\n", line, column);
  if (!status_ok && o.start_error.empty() && !o.timed_out && !o.too_large)
    std::printf("  exit status: expected %d, actual %s\n", expected_status,
                describe_status(o).c_str());
  if (!with_stderr && !o.err.empty()) show("stderr (not compared)", o.err, 1);
  return false;
}

// Stdin, stdout or stderr closed (CI may start the runner without stdin) would let a pipe
// take fds 0-2 and confuse the child's redirections.
void open_standard_fds() {
  for (int fd = 0; fd < 3; fd++)
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) < 0) std::exit(2);
}

int main_(int argc, char** argv) {
  open_standard_fds();
  signal(SIGPIPE, SIG_IGN);
  if (argc != 3) {
    std::fprintf(stderr, "usage: wcase <path-to-w> <case-file>\n");
    return 2;
  }
  std::string program = argv[1], path = argv[2];
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "wcase: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    return 2;
  }
  double timeout = DEFAULT_TIMEOUT_SECONDS;
  if (const char* t = std::getenv("WCASE_TIMEOUT")) {
    char* end = nullptr;
    timeout = std::strtod(t, &end);
    if (end == t || *end || !(timeout > 0)) {
      std::fprintf(stderr, "wcase: WCASE_TIMEOUT must be a number of seconds above 0\n");
      return 2;
    }
  }
  std::string text;
  if (!read_file(path, text)) {
    std::fprintf(stderr, "wcase: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return 2;
  }
  CaseFile file;
  if (!parse(path, text, file)) return 2;
  int passed = 0, failed = 0, skipped = 0;
  for (const Case& c : file.cases) {
    if (SANITIZED && (c.directives.ulimit_kb || file.defaults.ulimit_kb)) {
      skipped++;
    } else if (check(file, c, program, timeout)) {
      passed++;
    } else {
      failed++;
    }
    std::fflush(stdout);
  }
  if (skipped)
    std::printf("%d passed, %d failed, %d skipped (address-space limits under the sanitizer)\n",
                passed, failed, skipped);
  else std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace w

int main(int argc, char** argv) { return w::main_(argc, argv); }
