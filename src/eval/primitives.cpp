// The rows of the primitive table, with the functions they bind, and the classifiers that read
// them. Rows are found by function identity at start-up, so nothing else in the system
// hard-codes a row number.
#include "parse/primitives.h"

#include <cmath>
#include <cstring>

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

const TR DT[] = {
    /*   0 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*   1 */ {0, 0, reinterpret_cast<FnAny>(end), ";", {nullptr, nullptr, nullptr}},
    /*   2 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*   3 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*   4 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*   5 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*   6 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*   7 */ {1, 0, reinterpret_cast<FnAny>(over), "/", {nullptr, nullptr, nullptr}},
    /*   8 */ {1, 0, reinterpret_cast<FnAny>(scan), "\\", {nullptr, nullptr, nullptr}},
    /*   9 */ {1, 0, reinterpret_cast<FnAny>(each), "'", {nullptr, nullptr, nullptr}},
    /*  10 */ {2, 2, reinterpret_cast<FnAny>(eachright), "/:", {nullptr, nullptr, nullptr}},
    /*  11 */ {2, 0, reinterpret_cast<FnAny>(eachleft), "\\:", {nullptr, nullptr, nullptr}},
    /*  12 */ {2, 0, reinterpret_cast<FnAny>(eachpair), "':", {nullptr, nullptr, nullptr}},
    /*  13 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*  14 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*  15 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*  16 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*  17 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*  18 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*  19 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*  20 */ {0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}},
    /*  21 */ {0, 1, reinterpret_cast<FnAny>(flip), "+", {nullptr, nullptr, nullptr}},
    /*  22 */ {0, 2, reinterpret_cast<FnAny>(plus), "+", {plus_over, plus_scan, nullptr}},
    /*  23 */ {0, 1, reinterpret_cast<FnAny>(negate), "-", {nullptr, nullptr, nullptr}},
    /*  24 */ {0, 2, reinterpret_cast<FnAny>(minus), "-", {nullptr, nullptr, minus_eachpair}},
    /*  25 */ {0, 1, reinterpret_cast<FnAny>(first), "*", {nullptr, nullptr, nullptr}},
    /*  26 */ {0, 2, reinterpret_cast<FnAny>(times), "*", {times_over, nullptr, nullptr}},
    /*  27 */ {0, 1, reinterpret_cast<FnAny>(reciprocal), "%%", {nullptr, nullptr, nullptr}},
    /*  28 */ {0, 2, reinterpret_cast<FnAny>(divide), "%%", {nullptr, nullptr, nullptr}},
    /*  29 */ {0, 1, reinterpret_cast<FnAny>(reverse), "|", {nullptr, nullptr, nullptr}},
    /*  30 */ {0, 2, reinterpret_cast<FnAny>(max_or), "|", {max_or_over, nullptr, nullptr}},
    /*  31 */ {0, 1, reinterpret_cast<FnAny>(where), "&", {nullptr, nullptr, nullptr}},
    /*  32 */ {0, 2, reinterpret_cast<FnAny>(min_and), "&", {min_and_over, nullptr, nullptr}},
    /*  33 */ {0, 1, reinterpret_cast<FnAny>(shape), "^", {nullptr, nullptr, nullptr}},
    /*  34 */ {0, 2, reinterpret_cast<FnAny>(power), "^", {nullptr, nullptr, nullptr}},
    /*  35 */ {0, 1, reinterpret_cast<FnAny>(enumerate), "!", {nullptr, nullptr, nullptr}},
    /*  36 */ {0, 2, reinterpret_cast<FnAny>(rotate_mod), "!", {nullptr, nullptr, nullptr}},
    /*  37 */ {0, 1, reinterpret_cast<FnAny>(grade_up), "<", {nullptr, nullptr, nullptr}},
    /*  38 */ {0, 2, reinterpret_cast<FnAny>(less), "<", {nullptr, nullptr, nullptr}},
    /*  39 */ {0, 1, reinterpret_cast<FnAny>(grade_down), ">", {nullptr, nullptr, nullptr}},
    /*  40 */ {0, 2, reinterpret_cast<FnAny>(more), ">", {nullptr, nullptr, nullptr}},
    /*  41 */ {0, 1, reinterpret_cast<FnAny>(group), "=", {nullptr, nullptr, nullptr}},
    /*  42 */ {0, 2, reinterpret_cast<FnAny>(equals), "=", {nullptr, nullptr, nullptr}},
    /*  43 */ {0, 1, reinterpret_cast<FnAny>(not_attribute), "~", {nullptr, nullptr, nullptr}},
    /*  44 */ {0, 2, reinterpret_cast<FnAny>(match), "~", {nullptr, nullptr, nullptr}},
    /*  45 */ {0, 1, reinterpret_cast<FnAny>(atom), "@", {nullptr, nullptr, nullptr}},
    /*  46 */ {0, 2, reinterpret_cast<FnAny>(at), "@", {nullptr, nullptr, nullptr}},
    /*  47 */ {0, 1, reinterpret_cast<FnAny>(range), "?", {nullptr, nullptr, nullptr}},
    /*  48 */ {0, 2, reinterpret_cast<FnAny>(what), "?", {nullptr, nullptr, nullptr}},
    /*  49 */ {0, 1, reinterpret_cast<FnAny>(floor_verb), "_", {nullptr, nullptr, nullptr}},
    /*  50 */ {0, 2, reinterpret_cast<FnAny>(drop_cut), "_", {nullptr, nullptr, nullptr}},
    /*  51 */ {0, 1, reinterpret_cast<FnAny>(enlist), ",", {nullptr, nullptr, nullptr}},
    /*  52 */ {0, 2, reinterpret_cast<FnAny>(join), ",", {join_over, nullptr, nullptr}},
    /*  53 */ {0, 1, reinterpret_cast<FnAny>(count), "#", {nullptr, nullptr, nullptr}},
    /*  54 */ {0, 2, reinterpret_cast<FnAny>(take_reshape), "#", {nullptr, nullptr, nullptr}},
    /*  55 */ {0, 1, reinterpret_cast<FnAny>(format), "$", {nullptr, nullptr, nullptr}},
    /*  56 */ {0, 2, reinterpret_cast<FnAny>(dollar), "$", {nullptr, nullptr, nullptr}},
    /*  57 */ {0, 1, reinterpret_cast<FnAny>(dot_monadic), ".", {nullptr, nullptr, nullptr}},
    /*  58 */ {0, 2, reinterpret_cast<FnAny>(dot), ".", {nullptr, nullptr, nullptr}},
    /*  59 */ {0, 1, reinterpret_cast<FnAny>(colon_monadic), ":", {nullptr, nullptr, nullptr}},
    /*  60 */ {0, 2, reinterpret_cast<FnAny>(colon_dyadic), ":", {nullptr, nullptr, nullptr}},
    /*  61 */ {0, 1, reinterpret_cast<FnAny>(_0m), "0:", {nullptr, nullptr, nullptr}},
    /*  62 */ {0, 2, reinterpret_cast<FnAny>(_0d), "0:", {nullptr, nullptr, nullptr}},
    /*  63 */ {0, 1, reinterpret_cast<FnAny>(_1m), "1:", {nullptr, nullptr, nullptr}},
    /*  64 */ {0, 2, reinterpret_cast<FnAny>(_1d), "1:", {nullptr, nullptr, nullptr}},
    /*  65 */ {0, 1, reinterpret_cast<FnAny>(_2m), "2:", {nullptr, nullptr, nullptr}},
    /*  66 */ {0, 2, reinterpret_cast<FnAny>(_2d), "2:", {nullptr, nullptr, nullptr}},
    /*  67 */ {0, 1, reinterpret_cast<FnAny>(_3m), "3:", {nullptr, nullptr, nullptr}},
    /*  68 */ {0, 2, reinterpret_cast<FnAny>(_3d), "3:", {nullptr, nullptr, nullptr}},
    /*  69 */ {0, 1, reinterpret_cast<FnAny>(_4m), "4:", {nullptr, nullptr, nullptr}},
    /*  70 */ {0, 2, reinterpret_cast<FnAny>(_4d), "4:", {nullptr, nullptr, nullptr}},
    /*  71 */ {0, 1, reinterpret_cast<FnAny>(_5m), "5:", {nullptr, nullptr, nullptr}},
    /*  72 */ {0, 2, reinterpret_cast<FnAny>(_5d), "5:", {nullptr, nullptr, nullptr}},
    /*  73 */ {0, 1, reinterpret_cast<FnAny>(_6m), "6:", {nullptr, nullptr, nullptr}},
    /*  74 */ {0, 2, reinterpret_cast<FnAny>(_6d), "6:", {nullptr, nullptr, nullptr}},
    /*  75 */ {0, 1, reinterpret_cast<FnAny>(_acos), "_acos", {nullptr, nullptr, nullptr}},
    /*  76 */ {0, 1, reinterpret_cast<FnAny>(_asin), "_asin", {nullptr, nullptr, nullptr}},
    /*  77 */ {0, 1, reinterpret_cast<FnAny>(_atan), "_atan", {nullptr, nullptr, nullptr}},
    /*  78 */ {0, 1, reinterpret_cast<FnAny>(_ceil), "_ceil", {nullptr, nullptr, nullptr}},
    /*  79 */ {0, 1, reinterpret_cast<FnAny>(_cos), "_cos", {nullptr, nullptr, nullptr}},
    /*  80 */ {0, 1, reinterpret_cast<FnAny>(_cosh), "_cosh", {nullptr, nullptr, nullptr}},
    /*  81 */ {0, 1, reinterpret_cast<FnAny>(_exp), "_exp", {nullptr, nullptr, nullptr}},
    /*  82 */ {0, 1, reinterpret_cast<FnAny>(_floor), "_floor", {nullptr, nullptr, nullptr}},
    /*  83 */ {0, 1, reinterpret_cast<FnAny>(_log), "_log", {nullptr, nullptr, nullptr}},
    /*  84 */ {0, 1, reinterpret_cast<FnAny>(_sin), "_sin", {nullptr, nullptr, nullptr}},
    /*  85 */ {0, 1, reinterpret_cast<FnAny>(_sinh), "_sinh", {nullptr, nullptr, nullptr}},
    /*  86 */ {0, 1, reinterpret_cast<FnAny>(_sqr), "_sqr", {nullptr, nullptr, nullptr}},
    /*  87 */ {0, 1, reinterpret_cast<FnAny>(_sqrt), "_sqrt", {nullptr, nullptr, nullptr}},
    /*  88 */ {0, 1, reinterpret_cast<FnAny>(_tan), "_tan", {nullptr, nullptr, nullptr}},
    /*  89 */ {0, 1, reinterpret_cast<FnAny>(_tanh), "_tanh", {nullptr, nullptr, nullptr}},
    /*  90 */ {0, 1, reinterpret_cast<FnAny>(_abs), "_abs", {nullptr, nullptr, nullptr}},
    /*  91 */ {0, 1, reinterpret_cast<FnAny>(_bd), "_bd", {nullptr, nullptr, nullptr}},
    /*  92 */ {0, 1, reinterpret_cast<FnAny>(_ceiling), "_ceiling", {nullptr, nullptr, nullptr}},
    /*  93 */ {0, 1, reinterpret_cast<FnAny>(_getch), "_getch", {nullptr, nullptr, nullptr}},
    /*  94 */ {0, 1, reinterpret_cast<FnAny>(_ci), "_ci", {nullptr, nullptr, nullptr}},
    /*  95 */ {0, 1, reinterpret_cast<FnAny>(_db), "_db", {nullptr, nullptr, nullptr}},
    /*  96 */ {0, 1, reinterpret_cast<FnAny>(_dj), "_dj", {nullptr, nullptr, nullptr}},
    /*  97 */ {0, 1, reinterpret_cast<FnAny>(_wexl_exit), "_exit", {nullptr, nullptr, nullptr}},
    /*  98 */ {0, 1, reinterpret_cast<FnAny>(_getenv), "_getenv", {nullptr, nullptr, nullptr}},
    /*  99 */ {0, 1, reinterpret_cast<FnAny>(_gtime), "_gtime", {nullptr, nullptr, nullptr}},
    /* 100 */ {0, 1, reinterpret_cast<FnAny>(_host), "_host", {nullptr, nullptr, nullptr}},
    /* 101 */ {0, 1, reinterpret_cast<FnAny>(_ic), "_ic", {nullptr, nullptr, nullptr}},
    /* 102 */ {0, 1, reinterpret_cast<FnAny>(_inv), "_inv", {nullptr, nullptr, nullptr}},
    /* 103 */ {0, 1, reinterpret_cast<FnAny>(_jd), "_jd", {nullptr, nullptr, nullptr}},
    /* 104 */ {0, 1, reinterpret_cast<FnAny>(_lt), "_lt", {nullptr, nullptr, nullptr}},
    /* 105 */ {0, 1, reinterpret_cast<FnAny>(_ltime), "_ltime", {nullptr, nullptr, nullptr}},
    /* 106 */ {0, 1, reinterpret_cast<FnAny>(_size), "_size", {nullptr, nullptr, nullptr}},
    /* 107 */ {0, 1, reinterpret_cast<FnAny>(_incl), "_incl", {nullptr, nullptr, nullptr}},
    /* 108 */ {0, 1, reinterpret_cast<FnAny>(_ue), "_ue", {nullptr, nullptr, nullptr}},
    /* 109 */ {0, 1, reinterpret_cast<FnAny>(_gett), "_gett", {nullptr, nullptr, nullptr}},
    /* 110 */ {0, 2, reinterpret_cast<FnAny>(_bin), "_bin", {nullptr, nullptr, nullptr}},
    /* 111 */ {0, 2, reinterpret_cast<FnAny>(_binl), "_binl", {nullptr, nullptr, nullptr}},
    /* 112 */ {0, 2, reinterpret_cast<FnAny>(_di), "_di", {nullptr, nullptr, nullptr}},
    /* 113 */ {0, 2, reinterpret_cast<FnAny>(_dot), "_dot", {nullptr, nullptr, nullptr}},
    /* 114 */ {0, 2, reinterpret_cast<FnAny>(_draw), "_draw", {nullptr, nullptr, nullptr}},
    /* 115 */ {0, 2, reinterpret_cast<FnAny>(_dv), "_dv", {nullptr, nullptr, nullptr}},
    /* 116 */ {0, 2, reinterpret_cast<FnAny>(_dvl), "_dvl", {nullptr, nullptr, nullptr}},
    /* 117 */ {0, 2, reinterpret_cast<FnAny>(_hat), "_hat", {nullptr, nullptr, nullptr}},
    /* 118 */ {0, 2, reinterpret_cast<FnAny>(_in), "_in", {nullptr, nullptr, nullptr}},
    /* 119 */ {0, 2, reinterpret_cast<FnAny>(_lin), "_lin", {nullptr, nullptr, nullptr}},
    /* 120 */ {0, 2, reinterpret_cast<FnAny>(_lsq), "_lsq", {nullptr, nullptr, nullptr}},
    /* 121 */ {0, 2, reinterpret_cast<FnAny>(_mul), "_mul", {nullptr, nullptr, nullptr}},
    /* 122 */ {0, 2, reinterpret_cast<FnAny>(_setenv), "_setenv", {nullptr, nullptr, nullptr}},
    /* 123 */ {0, 2, reinterpret_cast<FnAny>(_rand), "_rand", {nullptr, nullptr, nullptr}},
    /* 124 */ {0, 2, reinterpret_cast<FnAny>(_sm), "_sm", {nullptr, nullptr, nullptr}},
    /* 125 */ {0, 2, reinterpret_cast<FnAny>(_ss), "_ss", {nullptr, nullptr, nullptr}},
    /* 126 */ {0, 2, reinterpret_cast<FnAny>(_sv), "_sv", {nullptr, nullptr, nullptr}},
    /* 127 */ {0, 2, reinterpret_cast<FnAny>(_vsx), "_vsx", {nullptr, nullptr, nullptr}},
    /* 128 */ {0, 3, reinterpret_cast<FnAny>(_ssr), "_ssr", {nullptr, nullptr, nullptr}},
    /* 129 */ {0, 1, reinterpret_cast<FnAny>(tr_st), " \\", {nullptr, nullptr, nullptr}},
    /* 130 */ {0, 1, reinterpret_cast<FnAny>(rtrn), ":", {nullptr, nullptr, nullptr}},
    /* 131 */ {0, 2, reinterpret_cast<FnAny>(_vs), "_vs", {nullptr, nullptr, nullptr}},
    /* 132 */ {0, 1, reinterpret_cast<FnAny>(_hash), "_hash", {nullptr, nullptr, nullptr}},
    /* 133 */ {0, 1, reinterpret_cast<FnAny>(_fromjson), "_fromjson", {nullptr, nullptr, nullptr}},
    /* 134 */ {0, 1, reinterpret_cast<FnAny>(_tojson), "_tojson", {nullptr, nullptr, nullptr}},
    /* 135 */ {0, 2, reinterpret_cast<FnAny>(_rx), "_rx", {nullptr, nullptr, nullptr}},
    /* 136 */ {0, 3, reinterpret_cast<FnAny>(_rxr), "_rxr", {nullptr, nullptr, nullptr}},
    /* 137 */ {-1, -1, reinterpret_cast<FnAny>(TABLE_END), nullptr, {nullptr, nullptr, nullptr}},
};
const int DT_ROWS = sizeof DT / sizeof DT[0];
static_assert(sizeof DT / sizeof DT[0] == 138, "the primitive table has 138 rows");

L DT_OFFSET(FnAny f) {
  for (int i = 0; i < DT_ROWS; i++)
    if (DT[i].func == f) return i;
  return -1;
}

void primitivesInit() {
  DT_SIZE = DT_OFFSET(TABLE_END);
  DT_END_OFFSET = DT_OFFSET(end);
  DT_ADVERB_OFFSET = DT_OFFSET(over);
  DT_VERB_OFFSET = DT_OFFSET(flip);
  DT_SPECIAL_VERB_OFFSET = DT_OFFSET(_0m);
  offsetOver = DT_OFFSET(over);
  offsetScan = DT_OFFSET(scan);
  offsetEach = DT_OFFSET(each);
  offsetEachright = DT_OFFSET(eachright);
  offsetEachleft = DT_OFFSET(eachleft);
  offsetEachpair = DT_OFFSET(eachpair);
  offsetWhat = item(DT_OFFSET(what));
  offsetAt = item(DT_OFFSET(at));
  offsetDot = item(DT_OFFSET(dot));
  offsetColon = item(DT_OFFSET(colon_dyadic));
  offsetJoin = item(DT_OFFSET(join));
  offsetSSR = item(DT_OFFSET(_ssr));
  offset3m = item(DT_OFFSET(_3m));
  offsetTrace = item(DT_OFFSET(tr_st));
}

I kdefClass(I n) {
  static const FnAny textDefined[] = {
      reinterpret_cast<FnAny>(_gtime), reinterpret_cast<FnAny>(_inv),
      reinterpret_cast<FnAny>(_binl),  reinterpret_cast<FnAny>(_di),
      reinterpret_cast<FnAny>(_dv),    reinterpret_cast<FnAny>(_dvl),
      reinterpret_cast<FnAny>(_hat),   reinterpret_cast<FnAny>(_in),
      reinterpret_cast<FnAny>(_lin),   reinterpret_cast<FnAny>(_mul),
      reinterpret_cast<FnAny>(_sv),    reinterpret_cast<FnAny>(_ssr)};
  if (n <= 0 || n >= DT_SIZE) return 0;
  for (FnAny f : textDefined)
    if (DT[n].func == f) return 1;
  return 0;
}

// Number of arguments an item expects, walking through derived verbs; acc counts the left
// arguments already bound on the way.
I valence(V p) {
  I acc = 0;
  for (;;) {
    if (p == offsetSSR || p == offsetWhat) return acc + 3;
    if (p == offsetAt || p == offsetDot) return acc + 4;
    if (isRow(p)) return acc + (DT[row(p)].arity ? DT[row(p)].arity : 0);
    K x = *static_cast<K*>(p);
    if (!x || x->t != T_FUNC) return acc;
    if (kVK(x, CONJ)) {
      K j = kVK(x, CONJ);
      I missing = 0;
      for (I i = 0; i < j->n; i++) missing += kK(j)[i] == nullptr;
      return acc + missing;
    }
    switch (x->n) {
      case KIND_LAMBDA: return acc + kVK(x, PARAMS)->n;
      case KIND_NATIVE: {
        K code = kVK(x, CODE);
        return acc + (code && code->t == -T_INT && code->n ? kI(code)[0] : 0);
      }
      case KIND_DERIVED: break;
      default: return acc;
    }
    K code = kVK(x, CODE);
    V* items = reinterpret_cast<V*>(kS(code));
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
      if (isRow(u) && DT[row(u)].arity && u != offsetSSR && u != offsetWhat && u != offsetAt &&
          u != offsetDot)
        return acc + DT[row(u)].arity - (before >= 1 ? 1 : 0);
      if (before >= 2) acc--;
      p = u;
      continue;
    }
    if (adverbClass(last)) return acc + 2;
    if (isRow(last) && DT[row(last)].arity >= 2 && entries >= 3 && !VA(items[m - 2])) {
      acc--;
      p = last;
      continue;
    }
    p = last;
  }
}

I maX(I a, I b) { return a > b ? a : b; }
I miN(I a, I b) { return a < b ? a : b; }
F FF(F f) { return f - std::trunc(f); }

}  // namespace w
