// What the compiler needs of the primitive table to classify tokens: the characters of the
// verbs and adverbs, and the rows they stand for.
#include "core/process.h"
#include "parse/primitives.h"

#include <cstring>

namespace w {

const C vc[21] = "+-*%|&^!<>=~@?_,#$.:";
const C ac[4] = "/\\'";

C verbsChar(V p) {
  L r = row(p);
  if (!isRow(p) || r < DT_VERB_OFFSET || r >= DT_SPECIAL_VERB_OFFSET) return 0;
  return vc[(r - DT_VERB_OFFSET) / 2];
}

C adverbsChar(V p) {
  L r = row(p);
  if (!isRow(p) || r < DT_ADVERB_OFFSET) return 0;
  return ac[(r - DT_ADVERB_OFFSET) % 3];
}

I isCharVerb(C c) { return c && std::strchr(vc, c) ? 1 : 0; }
L charsVerb(C c) {
  const C* p = c ? std::strchr(vc, c) : nullptr;
  return p ? p - vc : 20;
}
L charsAdverb(C c) {
  const C* p = c ? std::strchr(ac, c) : nullptr;
  return p ? p - ac : 3;
}

}  // namespace w
