// Helpers the reserved functions on vectors, time and text share.
#pragma once

#include <cstring>

#include "core/k.h"

namespace w {

// A value of the same nesting as x: every item that is not a general list, at any depth, is
// replaced by leaf(item, context) (x itself when x is not a list). Nesting costs no C stack.
// The first leaf that fails releases the partial result and fails the whole call with its error.
using Leaf = K (*)(K item, V context);
[[nodiscard]] K mapLeaves(K x, Leaf leaf, V context = nullptr);

// A string built by appending pieces: they gather in a buffer of its own and go to the string a
// buffer at a time, through the allocation funnel, so that a failure is "wsfull" like any other.
// After a failed append every further one does nothing and take() gives null.
class TextOut {
 public:
  TextOut() : text(newK(-T_CHAR, 0)) {}
  ~TextOut() {
    if (text) cd(text);
  }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  void add(const char* s, I n) {
    if (used + n > BUFFER) flush();
    if (n > BUFFER) {
      append(s, n);
      return;
    }
    std::memcpy(buffer + used, s, static_cast<size_t>(n));
    used += n;
  }
  void add(char c) {
    if (used == BUFFER) flush();
    buffer[used++] = c;
  }
  void add(const char* s) { add(s, static_cast<I>(std::strlen(s))); }
  [[nodiscard]] K take() {  // the string, or null with the error when an append failed
    flush();
    K z = text;
    text = nullptr;
    return z;
  }

 private:
  static constexpr I BUFFER = 1 << 14;
  void flush() {
    if (used) append(buffer, used);
    used = 0;
  }
  void append(const char* s, I n) {
    if (text && n && !kapn(&text, const_cast<char*>(s), n)) {
      cd(text);
      text = nullptr;
    }
  }
  K text;
  char buffer[BUFFER];
  I used = 0;
};

}  // namespace w
