// The rows of the primitive table, with the functions they bind, and the classifiers that read
// them. The rows come from the one list in parse/primitives.h, which also numbers them.
#include "parse/primitives.h"

#include <cmath>
#include <cstring>

#include "core/functions.h"
#include "verbs/verbs.h"

namespace w {

// Adverb rows and the separator are markers, never called for a value.
K over() { return nullptr; }
K scan() { return nullptr; }
K each() { return nullptr; }
K eachright() { return nullptr; }
K eachleft() { return nullptr; }
K eachpair() { return nullptr; }
K end() { return nullptr; }
K TABLE_END() { return nullptr; }

#define W_ROW(name, adverbClass, arity, function, text, over, scan, eachpair) \
  {adverbClass, arity, reinterpret_cast<FnAny>(function), text, {over, scan, eachpair}},
#define W_EMPTY_ROW(n) {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
const TR DT[] = {W_PRIMITIVE_ROWS(W_ROW, W_EMPTY_ROW)};
#undef W_ROW
#undef W_EMPTY_ROW
const int DT_ROWS = sizeof DT / sizeof DT[0];
static_assert(sizeof DT / sizeof DT[0] == rowTotal, "one row for each enumerator");
static_assert(sizeof DT / sizeof DT[0] == 138, "the primitive table has 138 rows");

// A linear search by function address, which is cheap enough because primitivesInit runs it a
// fixed number of times and keeps the answers. Empty rows hold a null function, so searching for
// null would find row 0.
L DT_OFFSET(FnAny f) {
  for (int i = 0; i < DT_ROWS; i++)
    if (DT[i].func == f) return i;
  // No row holds f. Each function that primitivesInit looks up does have a row, and removing one
  // from the table would let -1 into the globals.
  return -1;
}

I kdefClass(I n) {
  switch (n) {
    case rowGtime:
    case rowInv:
    case rowBinl:
    case rowDi:
    case rowDv:
    case rowDvl:
    case rowHat:
    case rowIn:
    case rowLin:
    case rowMul:
    case rowSv:
    case rowSsr: return 1;
    default: return 0;
  }
}

// Number of arguments an item expects, walking through derived verbs; acc counts the left
// arguments already bound on the way.
I valence(V p) {
  I acc = 0;
  for (;;) {
    if (p == offsetSSR || p == offsetWhat) return acc + 3;
    if (p == offsetAt || p == offsetDot) return acc + 4;
    if (isRow(p)) return acc + Item{p}.arity();
    K x = *static_cast<K*>(p);
    // A unit or a control form expects nothing (nor does its bracket's argument list).
    if (!x || x->t != T_FUNC || !isCallableKind(x->n)) return acc;
    if (K j = CallableView(x).boundArguments()) {
      I missing = 0;
      for (I i = 0; i < j->n; i++) missing += kK(j)[i] == nullptr;
      return acc + missing;
    }
    switch (x->n) {
      case KIND_LAMBDA: return acc + LambdaView(x).parameters()->n;
      case KIND_NATIVE: {
        K code = NativeView(x).entry();
        return acc + (code && code->t == -T_INT && code->n ? kI(code)[0] : 0);
      }
      default: break;
    }
    V* items = DerivedView(x).items();
    I m = 0;
    while (items[m]) m++;  // items before the terminator
    if (m == 0) return acc;
    I entries = m + 1;  // counting the terminator
    V last = items[m - 1];
    L lr = isRow(last) ? row(last) : -1;
    if (lr == offsetEachright || lr == offsetEachleft) return acc + 2;
    if (lr == offsetOver || lr == offsetScan || (lr == offsetEach && entries >= 3)) {
      I j = m - 1;
      while (j >= 0 && isRow(items[j]) &&
             (row(items[j]) == offsetEach || row(items[j]) == offsetOver ||
              row(items[j]) == offsetScan))
        j--;
      if (j < 0) return acc;
      V u = items[j];
      I before = j;
      if (Item{u}.arity() && u != offsetSSR && u != offsetWhat && u != offsetAt && u != offsetDot)
        return acc + Item{u}.arity() - (before >= 1 ? 1 : 0);
      if (before >= 2) acc--;
      p = u;
      continue;
    }
    if (Item{last}.isAdverb()) return acc + 2;
    if (Item{last}.arity() >= 2 && entries >= 3 && !Item{items[m - 2]}.isVerbOrAdverb()) {
      acc--;
      p = last;
      continue;
    }
    p = last;
  }
}

I maX(I a, I b) { return a > b ? a : b; }
I miN(I a, I b) { return a < b ? a : b; }
// Truncation goes toward zero, so -2.5 gives -0.5, where rounding down would give 0.5. An infinite
// f gives NaN, since infinity is subtracted from itself.
F FF(F f) { return f - std::trunc(f); }

}  // namespace w
