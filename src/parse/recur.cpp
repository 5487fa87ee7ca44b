// The self-reference rewrite applied to every text before it is compiled: inside name:{...}
// the first use of name becomes _f, the function's reference to itself.
#include "parse/recur.h"

#include <cctype>
#include <cstring>
#include <string>

namespace w {

// The self-reference rewrite: inside name:{...} the first use of name becomes _f.
S recur(cS s) {
  size_t length = std::strlen(s);
  if (length < 3) return nullptr;
  size_t colon = 0;
  bool found = false, inString = s[0] == '"';
  for (size_t i = 1; i + 1 < length; i++) {
    if (inString) {  // a definition written in a string is text
      if (s[i] == '\\') i++;
      else if (s[i] == '"') inString = false;
      continue;
    }
    if (s[i] == '"') {
      inString = true;
      continue;
    }
    unsigned char before = static_cast<unsigned char>(s[i - 1]);
    if (s[i] == ':' && s[i + 1] == '{' && (std::isalnum(before) || before == ' ')) {
      colon = i;
      found = true;
      break;
    }
  }
  if (!found) return nullptr;
  size_t start = colon;
  while (start > 0 && std::isalnum(static_cast<unsigned char>(s[start - 1]))) start--;
  size_t nameLength = colon - start;
  // A blank before the colon leaves no name, and an empty name would be found at the body's
  // start, putting _f in front of it.
  if (!nameLength || std::isdigit(static_cast<unsigned char>(s[start]))) return nullptr;
  // The body, with the insides of its string literals blanked: a name or brace in a string is
  // text, and rewriting it would change the string.
  size_t bodyStart = colon + 2, bodyEnd = bodyStart;
  std::string body;
  bool quoted = false;
  for (int depth = 1; bodyEnd < length; bodyEnd++) {
    C c = s[bodyEnd];
    if (quoted) {
      if (c == '\\' && bodyEnd + 1 < length) {
        body += "  ";
        bodyEnd++;
        continue;
      }
      if (c == '"') quoted = false;
      body += c == '"' ? c : ' ';
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '{') depth++;
    if (c == '}' && --depth == 0) break;
    body += c;
  }
  size_t nested = body.find('{');
  size_t lastClose = body.rfind('}');
  if (nested != std::string::npos && lastClose != std::string::npos && lastClose > nested)
    for (size_t i = nested + 1; i < lastClose; i++) body[i] = ' ';
  std::string name(s + start, nameLength);
  size_t at = body.find(name);
  if (at == std::string::npos) return nullptr;
  char after = at + nameLength < body.size() ? body[at + nameLength] : 0;
  if (after != '[' && after != ' ') return nullptr;
  if (at > 0) {
    unsigned char before = static_cast<unsigned char>(body[at - 1]);
    // A symbol's name (`f) or a later part of a dotted name (d.f) is not the function.
    if (before == '_' || std::isalnum(before) || before == '"' || before == '`' || before == '.')
      return nullptr;
  }
  std::string result(s, bodyStart + at);
  result += "_f";
  result += s + bodyStart + at + nameLength;
  S copy = static_cast<S>(alloc(result.size() + 1));
  std::memcpy(copy, result.c_str(), result.size() + 1);
  return copy;
}

}  // namespace w
