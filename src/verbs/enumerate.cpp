// The verb `!` with one operand: the integers below a number, every index of an array of given
// dimensions, the names of a dictionary, and the directory listing of a path.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "core/interrupt.h"
#include "core/tree.h"
#include "core/workers.h"
#include "verbs/shape.h"
#include "verbs/verbs.h"

extern char** environ;

namespace w {

namespace {

K iota(I n) {
  if (!fitsMemory(static_cast<F>(n) * 8)) return nullptr;
  K z = newKraw(-T_INT, n);  // every element is written below
  if (!z) return nullptr;
  I* v = kI(z);
  // Filled in blocks, each split between threads, so the interrupt key is seen between them.
  constexpr I BLOCK = 1 << 22;
  for (I start = 0; start < n; start += BLOCK) {
    if (takeInterrupt()) {
      cd(z);
      return kerr("break");
    }
    I* block = v + start;
    I first = start;
    parallelFor(n - start < BLOCK ? n - start : BLOCK, [=](I begin, I end) {
      for (I i = begin; i < end; i++) block[i] = first + i;
    });
  }
  return z;
}

// Every index vector of an array with the given dimensions, in row-major order: the first all
// zeros, each next one the last plus one in the final place with carries to the left.
K odometer(K x) {
  I rank = x->n;
  const I* d = kI(x);
  I cells = 1;
  for (I i = 0; i < rank; i++)
    if (d[i] < 0 || __builtin_mul_overflow(cells, d[i], &cells)) return kerr("int");
  if (!rank || !cells) return newK(T_LIST, 0);
  F cellBytes = static_cast<F>(sizeof(k0) + sizeof(K)) + static_cast<F>(rank) * 8;
  if (!fitsMemory(static_cast<F>(cells) * cellBytes)) return nullptr;
  K z = newK(T_LIST, cells);
  if (!z) return nullptr;
  K previous = nullptr;
  for (I c = 0; c < cells; c++) {
    K v = kK(z)[c] = newK(-T_INT, rank);
    if (!v) {
      cd(z);
      return nullptr;
    }
    if (!previous) {
      previous = v;
      continue;
    }
    I* digits = kI(v);
    std::memcpy(digits, kI(previous), static_cast<size_t>(rank) * sizeof(I));
    for (I i = rank; i-- > 0;) {
      if (++digits[i] < d[i]) break;
      digits[i] = 0;
    }
    previous = v;
  }
  return z;
}

K entryNames(K d) {
  K z = newK(-T_SYM, d->n);
  if (!z) return nullptr;
  for (I i = 0; i < d->n; i++) kS(z)[i] = ES(DI(d, i));
  return z;
}

// The output of a finished listing, one string per line without its line end.
K splitLines(const std::string& text) {
  I lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') lines++;
  K z = newK(T_LIST, lines);
  size_t begin = 0;
  for (I i = 0; z && i < lines; i++) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    K line = kK(z)[i] = newK(-T_CHAR, static_cast<I>(end - begin));
    if (!line) {
      cd(z);
      return nullptr;
    }
    std::memcpy(kC(line), text.data() + begin, end - begin);
    begin = end + 1;
  }
  return z;
}

// `ls` is started directly, without a shell, with the path as its one argument after "--", so
// nothing in the text can act as shell syntax or as an option. Empty text lists the current
// directory, as "ls" alone does. Nil when the program cannot be started.
K listing(K x) {
  std::string path(kC(x), static_cast<size_t>(countI(x)));
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return _n();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  char program[] = "ls";
  char endOfOptions[] = "--";
  char* argv[] = {program, path.empty() ? nullptr : endOfOptions, path.data(), nullptr};
  pid_t child;
  int failed = posix_spawnp(&child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (failed) {
    close(pipeEnds[0]);
    return _n();
  }
  std::string output;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got > 0) output.append(buffer, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR) break;
  }
  close(pipeEnds[0]);
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  return splitLines(output);
}

}  // namespace

K enumerate(K x) {
  switch (x->t) {
    case T_INT:
      if (Ik(x) < 0) return kerr("domain");
      return iota(Ik(x));
    case T_FLOAT: {
      F f = Fk(x);
      if (std::isnan(f) || f < 0) return kerr("domain");
      if (f >= 9223372036854775807.0) return kerr("wsfull");
      return iota(static_cast<I>(f));
    }
    case -T_INT: return odometer(x);
    case T_DICT: return entryNames(x);
    case T_NIL: return newK(-T_SYM, 0);
    case T_CHAR:
    case -T_CHAR: return listing(x);
    case T_SYM: return kerr("nyi");
    default: return kerr("domain");
  }
}

}  // namespace w
