// Reading one line from a stream: up to and including the delimiter, a NUL cutting the line
// short and a carriage return before the final newline dropped.
#include "io/linereader.h"

#include <cstdlib>
#include <cstring>

namespace w {

I getdelim_(S* s, I* n, I d, FILE* f) {
  std::free(*s);
  *s = nullptr;
  *n = 0;
  size_t capacity = 0;
  char* buffer = nullptr;
  ssize_t got = ::getdelim(&buffer, &capacity, static_cast<int>(d), f);
  if (got < 0) {
    std::free(buffer);
    *s = static_cast<S>(alloc(1));
    return -1;
  }
  // A NUL inside the line cuts it there; a CR before the final delimiter is dropped.
  size_t length = std::strlen(buffer);
  if (length > 1 && buffer[length - 1] == static_cast<char>(d) && buffer[length - 2] == '\r') {
    buffer[length - 2] = static_cast<char>(d);
    buffer[--length] = 0;
  }
  *s = static_cast<S>(alloc(length + 1));
  std::memcpy(*s, buffer, length);
  std::free(buffer);
  *n = static_cast<I>(length);
  return *n;
}

I getline_(S* s, I* n, FILE* f) { return getdelim_(s, n, '\n', f); }

}  // namespace w
