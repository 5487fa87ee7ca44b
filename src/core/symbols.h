// Interned strings: one canonical copy per text, kept in an AVL tree, each with two
// scratch counters in front of its characters for the counting sorts and groupings.
#pragma once

#include "core/k.h"

namespace w {

struct Node;
using N = Node*;  // a node of the symbol tree
struct Node {
  V k;     // the interned string; null only in the head node
  I b;     // balance: -1 left taller, 0 balanced, +1 right taller
  N c[2];  // children: c[0] smaller, c[1] larger
};

extern N SYMBOLS;  // head node; its right child is the root
extern I ns;       // number of strings interned

void symbolsInit();
// Links every text interned so far into the tree, for code that walks SYMBOLS itself; the walks
// below do it on their own.
void symbolsFlush();
// Releases a whole table made from a zeroed head node: nodes, texts and lookup index. Only for
// scratch tables swapped in by tests; the live table and its pointers last for the process.
void symbolsFree(N head);
[[nodiscard]] S sp(cS k);            // null for null k; "wsfull" when no node can be had
[[nodiscard]] S spn(cS s, I n);      // the first n characters, stopping at a NUL
[[nodiscard]] S strdupn(cS s, I k);  // heap copy of k bytes plus a NUL, not interned
I strlenn(cS s, I k);                // length of s, reading at most k bytes
I SC(cS a, cS b);                    // -1, 0, 1 by byte order

// Scratch slot y (1 or 2) of an interned string: slot 1 is the word just before the text.
inline I& slot(S s, int y) { return reinterpret_cast<I*>(s)[-y]; }
void setS(int y, I z);      // scratch slot y of every interned string set to z
void ssI(N x, int y, I z);  // the same for the subtree at x
// Turn the counts in slot y into starting positions from z, in ascending (wleft) or descending
// (wright) text order; return z plus the total.
I wleft(N x, int y, I z);
I wright(N x, int y, I z);

}  // namespace w
