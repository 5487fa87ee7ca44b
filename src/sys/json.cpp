// JSON text to values and back: _fromjson parses with simdjson, and since the text comes from
// outside, every fault in it is an error naming its byte offset; _tojson writes a value's text.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/errdetail.h"
#include "core/symbols.h"
#include "core/tree.h"
#include "verbs/verbs.h"

#ifdef W_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace w {

namespace {

// Arrays and objects nested deeper than this are refused, reading and writing, so that no text
// and no value can run the C stack out.
constexpr int JSON_DEPTH = 512;

#ifdef W_HAVE_SIMDJSON
namespace json = simdjson::ondemand;
using simdjson::error_code;

struct Reader {
  json::document* doc;
  const char* base;  // the padded copy of the text, for byte offsets
  I length;
  error_code reported;  // what the library's parse said: its words are the clearer ones
};

K parseError(Reader& r, error_code e) {
  auto at = r.doc->current_location();
  I offset = at.error() ? r.length : static_cast<I>(at.value_unsafe() - r.base);
  if (e == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) offset = r.length;  // it ended too soon
  else if (r.reported) e = r.reported;
  if (offset > r.length) offset = r.length;
  return kerrDetail("parse", "JSON at byte %lld: %s", static_cast<long long>(offset), simdjson::error_message(e));
}

K depthError(Reader& r) {
  auto at = r.doc->current_location();
  I offset = at.error() ? r.length : static_cast<I>(at.value_unsafe() - r.base);
  return kerrDetail("parse", "JSON at byte %lld: nested deeper than %d", static_cast<long long>(offset), JSON_DEPTH);
}

// Where the text after a first whole value starts, when there is such a value and such text;
// -1 otherwise.
I valueEnd(const simdjson::padded_string& text) {
  static simdjson::dom::parser stream;
  simdjson::dom::document_stream values;
  if (stream.parse_many(text).get(values)) return -1;
  auto it = values.begin();
  if (!(it != values.end()) || (*it).error()) return -1;
  ++it;
  if (!(it != values.end())) return -1;
  return static_cast<I>(it.current_index());
}

// Walks the text with the library's on-demand reader, which knows where it is, to find the
// place of a fault that the parse reported: false with the error raised at the first fault.
template <class T>
bool walk(Reader& r, T& v, int depth) {
  auto fail = [&r](error_code e) {
    parseError(r, e);
    return false;
  };
  json::json_type type;
  if (error_code e = v.type().get(type)) return fail(e);
  switch (type) {
    case json::json_type::array: {
      if (depth >= JSON_DEPTH) return depthError(r), false;
      json::array a;
      if (error_code e = v.get_array().get(a)) return fail(e);
      for (auto element : a) {
        json::value item;
        if (error_code e = element.get(item)) return fail(e);
        if (!walk(r, item, depth + 1)) return false;
      }
      return true;
    }
    case json::json_type::object: {
      if (depth >= JSON_DEPTH) return depthError(r), false;
      json::object o;
      if (error_code e = v.get_object().get(o)) return fail(e);
      for (auto field : o) {
        std::string_view key;
        if (error_code e = field.unescaped_key().get(key)) return fail(e);
        json::value item = field.value();
        if (!walk(r, item, depth + 1)) return false;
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

// The values from the library's parsed form. Its depth is bounded by the parser's, so the
// recursion is too.
K fromElement(simdjson::dom::element e) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::ARRAY: {
      simdjson::dom::array items;
      if (e.get_array().get(items)) return kerr("parse");
      // A first look at the items' kinds decides between a vector and a general list.
      I count = 0;
      bool numbers = true, anyFloat = false;
      for (simdjson::dom::element item : items) {
        count++;
        switch (item.type()) {
          case element_type::INT64: case element_type::BOOL: break;
          case element_type::UINT64: case element_type::DOUBLE: anyFloat = true; break;
          default: numbers = false;
        }
      }
      if (!numbers || count == 0) {
        K z = newK(T_LIST, count);
        I i = 0;
        for (simdjson::dom::element item : items) {
          if (!z) return nullptr;
          K x = fromElement(item);
          if (!x) { cd(z); return nullptr; }
          kK(z)[i++] = x;
        }
        return z;
      }
      K z = newKraw(anyFloat ? -T_FLOAT : -T_INT, count);
      if (!z) return nullptr;
      I i = 0;
      for (simdjson::dom::element item : items) {
        switch (item.type()) {
          case element_type::INT64: {
            I v = item.get_int64().value_unsafe();
            if (anyFloat) kF(z)[i] = static_cast<F>(v); else kI(z)[i] = v;
            break;
          }
          case element_type::BOOL: {
            I v = item.get_bool().value_unsafe() ? 1 : 0;
            if (anyFloat) kF(z)[i] = static_cast<F>(v); else kI(z)[i] = v;
            break;
          }
          case element_type::UINT64: kF(z)[i] = static_cast<F>(item.get_uint64().value_unsafe()); break;
          default: kF(z)[i] = item.get_double().value_unsafe();
        }
        i++;
      }
      return z;
    }
    case element_type::OBJECT: {
      K d = Kd();
      if (!d) return nullptr;
      simdjson::dom::object fields;
      if (e.get_object().get(fields)) { cd(d); return kerr("parse"); }
      for (simdjson::dom::key_value_pair field : fields) {
        S name = spn(field.key.data(), static_cast<I>(field.key.size()));
        K x = name ? fromElement(field.value) : nullptr;
        if (!x) { cd(d); return nullptr; }
        // A repeated key keeps its first place and its last value.
        if (K entry = DE(d, name)) {
          cd(kK(entry)[1]);
          kK(entry)[1] = x;
          continue;
        }
        K entry = newE(name, x);
        if (!entry || !kap(&d, &entry)) { if (entry) cd(entry); cd(d); return nullptr; }
        cd(entry);
      }
      return d;
    }
    case element_type::INT64: return Ki(e.get_int64().value_unsafe());
    case element_type::UINT64: return Kf(static_cast<F>(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE: return Kf(e.get_double().value_unsafe());
    case element_type::BOOL: return Ki(e.get_bool().value_unsafe() ? 1 : 0);
    case element_type::STRING: {
      std::string_view text = e.get_string().value_unsafe();
      K z = newKraw(-T_CHAR, static_cast<I>(text.size()));
      if (z) std::memcpy(kC(z), text.data(), text.size());
      return z;
    }
    case element_type::NULL_VALUE: return _n();
  }
  return _n();
}
#endif

// Writing.

void writeString(std::string& out, const char* s, I n) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (I i = 0; i < n; i++) {
    UC c = static_cast<UC>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void writeInt(std::string& out, I v) {
  if (v == IN) { out += "null"; return; }
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  out.append(buffer, end);
}

// The shortest text that reads back as the same double, with a point or an exponent so that it
// reads back as a float; JSON has no NaN or infinities, so those are null.
void writeFloat(std::string& out, F v) {
  if (!std::isfinite(v)) { out += "null"; return; }
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  std::string_view text(buffer, end - buffer);
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

bool writeValue(std::string& out, K x, int depth) {
  if (depth > JSON_DEPTH) {
    kerrDetail("stack", "a value nested deeper than %d", JSON_DEPTH);
    return false;
  }
  switch (x->t) {
    case T_NIL: out += "null"; return true;
    case T_INT: writeInt(out, Ik(x)); return true;
    case T_FLOAT: writeFloat(out, Fk(x)); return true;
    case T_CHAR: writeString(out, kC(x), 1); return true;
    case T_SYM: writeString(out, Sk(x), static_cast<I>(std::strlen(Sk(x)))); return true;
    case -T_CHAR: writeString(out, kC(x), x->n); return true;
    case -T_INT: case -T_FLOAT: case -T_SYM: case T_LIST: {
      out += '[';
      for (I i = 0; i < x->n; i++) {
        if (i) out += ',';
        if (x->t == -T_INT) writeInt(out, kI(x)[i]);
        else if (x->t == -T_FLOAT) writeFloat(out, kF(x)[i]);
        else if (x->t == -T_SYM) writeString(out, kS(x)[i], static_cast<I>(std::strlen(kS(x)[i])));
        else if (!writeValue(out, kK(x)[i], depth + 1)) return false;
      }
      out += ']';
      return true;
    }
    case T_DICT: {
      out += '{';
      for (I i = 0; i < x->n; i++) {
        if (i) out += ',';
        K entry = kK(x)[i];
        writeString(out, ES(entry), static_cast<I>(std::strlen(ES(entry))));
        out += ':';
        if (!writeValue(out, EV(entry), depth + 1)) return false;
      }
      out += '}';
      return true;
    }
    default:
      kerrDetail("type", "a function has no JSON text");
      return false;
  }
}

}  // namespace

K _fromjson(K x) {
  if (x->t != -T_CHAR && x->t != T_CHAR) return kerr("type");
#ifdef W_HAVE_SIMDJSON
  I n = x->t == T_CHAR ? 1 : x->n;
  simdjson::padded_string text(kC(x), static_cast<size_t>(n));
  // One parser for the process: it keeps its buffers between calls, as the library intends.
  // Its parse picks the fastest kernels of the machine it runs on.
  static simdjson::dom::parser parser;
  static bool sized = parser.allocate(0, JSON_DEPTH) == simdjson::SUCCESS;
  if (!sized) return kerr("wsfull");
  simdjson::dom::element root;
  if (error_code failed = parser.parse(text).get(root)) {
    if (failed == simdjson::DEPTH_ERROR)
      return kerrDetail("parse", "JSON nested deeper than %d", JSON_DEPTH);
    if (failed == simdjson::MEMALLOC || failed == simdjson::CAPACITY) return kerr("wsfull");
    // The library's parse tells what is wrong but not where. A whole value followed by more
    // text is found by reading the text as a stream of values; anything else by walking it.
    if (failed == simdjson::TAPE_ERROR) {
      I after = valueEnd(text);
      if (after >= 0)
        return kerrDetail("parse", "JSON at byte %lld: text after the value", static_cast<long long>(after));
    }
    json::parser walker;
    json::document doc;
    Reader r{&doc, text.data(), n, failed};
    if (walker.iterate(text).get(doc)) return kerrDetail("parse", "JSON: %s", simdjson::error_message(failed));
    if (!walk(r, doc, 0)) return nullptr;
    return parseError(r, failed);  // the walk went through: the fault is where it stopped
  }
  return fromElement(root);
#else
  return kerrDetail("nyi", "JSON needs simdjson (libsimdjson-dev) when w is built");
#endif
}

K _tojson(K x) {
  std::string out;
  if (!writeValue(out, x, 0)) return nullptr;
  K z = newKraw(-T_CHAR, static_cast<I>(out.size()));
  if (z) std::memcpy(kC(z), out.data(), out.size());
  return z;
}

}  // namespace w
