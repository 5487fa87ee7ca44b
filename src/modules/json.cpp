// The JSON reader module: simdjson parses the text, and the parsed form is walked to the
// interpreter's builder. Built as a shared module of its own and opened by _fromjson at first
// use (sys/jsonreader.h says why); it knows nothing of the interpreter's objects.
#include <simdjson.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sys/jsonreader.h"

namespace {

namespace json = simdjson::ondemand;
using simdjson::error_code;
using simdjson::dom::element_type;

struct Fault {
  char* message;
  size_t size;
  long long* offset;

  int set(long long at, const char* text) {
    std::snprintf(message, size, "%s", text);
    *offset = at;
    return JSON_FAULT;
  }
};

// The parsed form to the builder. Its depth is bounded by the parser's, so the recursion is too.
bool walkElement(simdjson::dom::element e, const JsonBuilder& b) {
  switch (e.type()) {
    case element_type::ARRAY: {
      simdjson::dom::array items;
      if (e.get_array().get(items)) return false;
      // A first look at the items' kinds decides between a vector and a general list.
      size_t count = 0;
      bool numbers = true, anyFloat = false;
      for (simdjson::dom::element item : items) {
        count++;
        switch (item.type()) {
          case element_type::INT64:
          case element_type::BOOL: break;
          case element_type::UINT64:
          case element_type::DOUBLE: anyFloat = true; break;
          default: numbers = false;
        }
      }
      int kind = !numbers || count == 0 ? JSON_LIST : anyFloat ? JSON_FLOATS : JSON_INTEGERS;
      if (!b.beginArray(b.context, count, kind)) return false;
      for (simdjson::dom::element item : items)
        if (!walkElement(item, b)) return false;
      return b.end(b.context);
    }
    case element_type::OBJECT: {
      simdjson::dom::object fields;
      if (e.get_object().get(fields) || !b.beginObject(b.context, fields.size())) return false;
      for (simdjson::dom::key_value_pair field : fields) {
        if (!b.key(b.context, field.key.data(), field.key.size())) return false;
        if (!walkElement(field.value, b)) return false;
      }
      return b.end(b.context);
    }
    case element_type::INT64: return b.integer(b.context, e.get_int64().value_unsafe());
    case element_type::UINT64:
      return b.real(b.context, static_cast<double>(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE: return b.real(b.context, e.get_double().value_unsafe());
    case element_type::BOOL: return b.integer(b.context, e.get_bool().value_unsafe() ? 1 : 0);
    case element_type::STRING: {
      std::string_view text = e.get_string().value_unsafe();
      return b.string(b.context, text.data(), text.size());
    }
    case element_type::NULL_VALUE: return b.null(b.context);
  }
  return b.null(b.context);
}

// Where the text after a first whole value starts, when there is such a value and such text;
// -1 otherwise.
long long valueEnd(const simdjson::padded_string& text) {
  static simdjson::dom::parser& stream = *new simdjson::dom::parser;  // see wexil_json_read
  simdjson::dom::document_stream values;
  if (stream.parse_many(text).get(values)) return -1;
  auto it = values.begin();
  if (!(it != values.end()) || (*it).error()) return -1;
  ++it;
  if (!(it != values.end())) return -1;
  return static_cast<long long>(it.current_index());
}

// Walks the text with the library's on-demand reader, which knows where it is, to find the
// place of a fault that the parse reported.
struct Locator {
  json::document* doc;
  const char* base;
  long long length;
  int maxDepth;
  long long at = -1;  // the place found
  error_code found = simdjson::SUCCESS;

  bool fail(error_code e) {
    auto where = doc->current_location();
    at = where.error() ? length : static_cast<long long>(where.value_unsafe() - base);
    if (e == simdjson::INCOMPLETE_ARRAY_OR_OBJECT || at > length) at = length;  // it ended too soon
    found = e;
    return false;
  }

  template <class T>
  bool walk(T& v, int depth) {
    json::json_type type;
    if (error_code e = v.type().get(type)) return fail(e);
    switch (type) {
      case json::json_type::array: {
        if (depth >= maxDepth) return fail(simdjson::DEPTH_ERROR);
        json::array a;
        if (error_code e = v.get_array().get(a)) return fail(e);
        for (auto element : a) {
          json::value item;
          if (error_code e = element.get(item)) return fail(e);
          if (!walk(item, depth + 1)) return false;
        }
        return true;
      }
      case json::json_type::object: {
        if (depth >= maxDepth) return fail(simdjson::DEPTH_ERROR);
        json::object o;
        if (error_code e = v.get_object().get(o)) return fail(e);
        for (auto field : o) {
          std::string_view key;
          if (error_code e = field.unescaped_key().get(key)) return fail(e);
          json::value item = field.value();
          if (!walk(item, depth + 1)) return false;
        }
        return true;
      }
      case json::json_type::number: {
        json::number n;
        if (error_code e = v.get_number().get(n)) return fail(e);
        return true;
      }
      case json::json_type::string: {
        std::string_view text;
        if (error_code e = v.get_string().get(text)) return fail(e);
        return true;
      }
      case json::json_type::boolean: {
        bool flag = false;
        if (error_code e = v.get_bool().get(flag)) return fail(e);
        return true;
      }
      case json::json_type::null: {
        bool null = false;
        if (error_code e = v.is_null().get(null)) return fail(e);
        return null || fail(simdjson::N_ATOM_ERROR);
      }
    }
    return true;
  }
};

// The fault the parse reported, with the place the walk or the stream of values finds for it.
int locate(const simdjson::padded_string& text, error_code failed, int maxDepth, Fault& fault) {
  const char* words = simdjson::error_message(failed);
  if (failed == simdjson::TAPE_ERROR) {
    long long after = valueEnd(text);
    if (after >= 0) return fault.set(after, "text after the value");
  }
  json::parser walker;
  json::document doc;
  if (walker.iterate(text).get(doc)) return fault.set(-1, words);
  Locator where{&doc, text.data(), static_cast<long long>(text.size()), maxDepth};
  if (where.walk(doc, 0)) return fault.set(-1, words);  // the walk went through
  // The parse's words are the clearer ones, except when the text ends too soon.
  if (where.found == simdjson::INCOMPLETE_ARRAY_OR_OBJECT)
    words = simdjson::error_message(where.found);
  return fault.set(where.at, words);
}

// Fresh buffers for a large text are asked for huge pages: their first use then faults a few
// hundred times rather than once a page, which costs more than the parse itself.
void hugePages(const void* start, size_t bytes) {
  constexpr uintptr_t HUGE_PAGE = uintptr_t(1) << 21;
  uintptr_t from = (reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(HUGE_PAGE - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Room for a text of length bytes in the parser's buffers; false when memory ran out.
bool makeRoom(simdjson::dom::parser& parser, size_t length) {
  if (length < simdjson::dom::MINIMAL_DOCUMENT_CAPACITY)
    length = simdjson::dom::MINIMAL_DOCUMENT_CAPACITY;
  if (parser.capacity() >= length && parser.doc.capacity() >= length) return true;
  if (parser.doc.capacity() < length && parser.doc.allocate(length) != simdjson::SUCCESS)
    return false;
  if (parser.capacity() < length &&
      parser.allocate(length, parser.max_depth()) != simdjson::SUCCESS)
    return false;
  hugePages(parser.doc.tape.get(), length * sizeof(uint64_t));
  hugePages(parser.doc.string_buf.get(), length);
  if (parser.implementation)
    hugePages(parser.implementation->structural_indexes.get(), length * sizeof(uint32_t));
  return true;
}

}  // namespace

static_assert(std::is_same_v<decltype(&wexil_json_read), JsonRead>);

extern "C" __attribute__((visibility("default"))) int wexil_json_read(
    const char* text, size_t length, size_t readable, int maxDepth, const JsonBuilder* builder,
    char* message, size_t messageSize, long long* offset) {
  Fault fault{message, messageSize, offset};
  // One parser for the process: it keeps its buffers between calls, as the library intends.
  // Its parse picks the fastest kernels of the machine it runs on. It is never destroyed: its
  // kernel's state is made inside the library and would be freed out here, at exit.
  static simdjson::dom::parser& parser = *new simdjson::dom::parser;
  static int sizedFor = 0;
  if (sizedFor != maxDepth) {
    if (parser.allocate(0, static_cast<size_t>(maxDepth)) != simdjson::SUCCESS)
      return JSON_NO_MEMORY;
    sizedFor = maxDepth;
  }
  if (!makeRoom(parser, length)) return JSON_NO_MEMORY;
  // The parse reads a little past the text: a text with that much room behind it is parsed
  // where it is, any other from a padded copy.
  simdjson::padded_string padded;
  bool inPlace = readable >= length + simdjson::SIMDJSON_PADDING;
  if (!inPlace) {
    padded = simdjson::padded_string(text, length);
    if (padded.size() != length) return JSON_NO_MEMORY;
  }
  simdjson::dom::element root;
  if (error_code failed = parser.parse(inPlace ? text : padded.data(), length, false).get(root)) {
    if (failed == simdjson::DEPTH_ERROR) {
      std::snprintf(message, messageSize, "nested deeper than %d", maxDepth);
      *offset = -1;
      return JSON_FAULT;
    }
    if (failed == simdjson::MEMALLOC || failed == simdjson::CAPACITY) return JSON_NO_MEMORY;
    if (inPlace) {  // finding the place walks the text again, from a copy of its own
      padded = simdjson::padded_string(text, length);
      if (padded.size() != length) return JSON_NO_MEMORY;
    }
    return locate(padded, failed, maxDepth, fault);
  }
  return walkElement(root, *builder) ? JSON_DONE : JSON_STOPPED;
}
