// The boundary between _fromjson and the module that reads JSON with simdjson. The module is
// opened at the first _fromjson rather than linked, because simdjson brings the shared C++
// runtime, whose loading every start of w would pay for. Only plain C types cross it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// What the reader calls as it walks a text, in document order; each returns false to stop the
// walk (an allocation failed). An array announces its count and, when every item is a number or
// a boolean, the kind of vector it makes.
enum JsonArrayKind : int { JSON_LIST = 0, JSON_INTEGERS = 1, JSON_FLOATS = 2 };

struct JsonBuilder {
  void* context;
  bool (*integer)(void* context, int64_t value);  // true and false come as 1 and 0
  bool (*real)(void* context, double value);
  bool (*string)(void* context, const char* text, size_t length);
  bool (*null)(void* context);
  bool (*beginArray)(void* context, size_t count, int kind);
  bool (*beginObject)(void* context, size_t count);  // count: its fields, repeats included
  bool (*key)(void* context, const char* text, size_t length);  // before each value of an object
  bool (*end)(void* context);                                   // of the innermost array or object
};

// What a read ended with.
enum JsonReadResult : int { JSON_DONE = 0, JSON_FAULT = 1, JSON_STOPPED = 2, JSON_NO_MEMORY = 3 };

// Reads text[0, length): JSON_DONE when the whole text was one value, walked to the builder;
// JSON_FAULT with message (at most messageSize bytes, with its NUL) and offset (-1 when the
// place is not known) when it is not JSON or nests deeper than maxDepth; JSON_STOPPED when the
// builder said stop; JSON_NO_MEMORY when the reader's own memory ran out.
// readable: how many bytes from text on may be read (at least length); the text is parsed in
// place when that leaves the library its padding, else copied.
using JsonRead = int (*)(const char* text, size_t length, size_t readable, int maxDepth,
                         const JsonBuilder* builder, char* message, size_t messageSize,
                         long long* offset);

// The name the module exports JsonRead under, and the function itself (defined in the module
// only; the interpreter finds it by that name).
#define JSON_READ_SYMBOL "wexil_json_read"
extern "C" int wexil_json_read(const char* text, size_t length, size_t readable, int maxDepth,
                               const JsonBuilder* builder, char* message, size_t messageSize,
                               long long* offset);
}
