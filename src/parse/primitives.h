// The primitive table's shape: every verb, adverb, numbered and reserved verb is one row, and
// an item of compiled code below DT_SIZE is a row index. It is declared with the parser, which
// turns tokens into rows, so that verbs and the evaluator above read items through the same
// classifiers; the rows themselves, with their functions, are defined in eval/primitives.cpp.
#pragma once

#include "core/items.h"
#include "core/k.h"

namespace w {

using Fn0 = K (*)();
using FnAny = void (*)();  // the table's generic pointer; called through the typed casts below
using Fn1 = K (*)(K);
using Fn2 = K (*)(K, K);
using Fn3 = K (*)(K, K, K);
using Fn4 = K (*)(K, K, K, K);

// Specialised forms of a dyadic verb under an adverb; null when there is none.
struct AF {  // alternative functions
  Fn2 verb_over;
  Fn2 verb_scan;
  Fn2 verb_eachpair;
};

struct TR {       // table row
  I adverbClass;  // 0 not an adverb, 1 for / \ ', 2 for /: \: ':, -1 sentinel
  I arity;        // 1, 2 or 3 for verbs; 0 adverbs (but row 10), empty rows, separator
  FnAny func;     // called through fn1/fn2/fn3 by arity
  cS text;  // the written form: printed, parsed for numbered and reserved verbs, named in errors
  AF alt_funcs;
};

// Every row of the table, in row order, written once: the enumerators, the rows of DT and the
// checks on the layout are all generated from this list. X(name, adverbClass, arity, function,
// text, over, scan, eachpair) is a row named row<name>; E(n) is the empty row n.
#define W_PRIMITIVE_ROWS(X, E)                                         \
  E(0)                                                                 \
  X(End, 0, 0, end, ";", nullptr, nullptr, nullptr)                    \
  E(2)                                                                 \
  E(3)                                                                 \
  E(4)                                                                 \
  E(5)                                                                 \
  E(6)                                                                 \
  X(Over, 1, 0, over, "/", nullptr, nullptr, nullptr)                  \
  X(Scan, 1, 0, scan, "\\", nullptr, nullptr, nullptr)                 \
  X(Each, 1, 0, each, "'", nullptr, nullptr, nullptr)                  \
  X(Eachright, 2, 2, eachright, "/:", nullptr, nullptr, nullptr)       \
  X(Eachleft, 2, 0, eachleft, "\\:", nullptr, nullptr, nullptr)        \
  X(Eachpair, 2, 0, eachpair, "':", nullptr, nullptr, nullptr)         \
  E(13)                                                                \
  E(14)                                                                \
  E(15)                                                                \
  E(16)                                                                \
  E(17)                                                                \
  E(18)                                                                \
  E(19)                                                                \
  E(20)                                                                \
  X(Flip, 0, 1, flip, "+", nullptr, nullptr, nullptr)                  \
  X(Plus, 0, 2, plus, "+", plus_over, plus_scan, nullptr)              \
  X(Negate, 0, 1, negate, "-", nullptr, nullptr, nullptr)              \
  X(Minus, 0, 2, minus, "-", nullptr, nullptr, minus_eachpair)         \
  X(First, 0, 1, first, "*", nullptr, nullptr, nullptr)                \
  X(Times, 0, 2, times, "*", times_over, nullptr, nullptr)             \
  X(Reciprocal, 0, 1, reciprocal, "%%", nullptr, nullptr, nullptr)     \
  X(Divide, 0, 2, divide, "%%", nullptr, nullptr, nullptr)             \
  X(Reverse, 0, 1, reverse, "|", nullptr, nullptr, nullptr)            \
  X(MaxOr, 0, 2, max_or, "|", max_or_over, nullptr, nullptr)           \
  X(Where, 0, 1, where, "&", nullptr, nullptr, nullptr)                \
  X(MinAnd, 0, 2, min_and, "&", min_and_over, nullptr, nullptr)        \
  X(Shape, 0, 1, shape, "^", nullptr, nullptr, nullptr)                \
  X(Power, 0, 2, power, "^", nullptr, nullptr, nullptr)                \
  X(Enumerate, 0, 1, enumerate, "!", nullptr, nullptr, nullptr)        \
  X(RotateMod, 0, 2, rotate_mod, "!", nullptr, nullptr, nullptr)       \
  X(GradeUp, 0, 1, grade_up, "<", nullptr, nullptr, nullptr)           \
  X(Less, 0, 2, less, "<", nullptr, nullptr, nullptr)                  \
  X(GradeDown, 0, 1, grade_down, ">", nullptr, nullptr, nullptr)       \
  X(More, 0, 2, more, ">", nullptr, nullptr, nullptr)                  \
  X(Group, 0, 1, group, "=", nullptr, nullptr, nullptr)                \
  X(Equals, 0, 2, equals, "=", nullptr, nullptr, nullptr)              \
  X(NotAttribute, 0, 1, not_attribute, "~", nullptr, nullptr, nullptr) \
  X(Match, 0, 2, match, "~", nullptr, nullptr, nullptr)                \
  X(Atom, 0, 1, atom, "@", nullptr, nullptr, nullptr)                  \
  X(At, 0, 2, at, "@", nullptr, nullptr, nullptr)                      \
  X(Range, 0, 1, range, "?", nullptr, nullptr, nullptr)                \
  X(What, 0, 2, what, "?", nullptr, nullptr, nullptr)                  \
  X(FloorVerb, 0, 1, floor_verb, "_", nullptr, nullptr, nullptr)       \
  X(DropCut, 0, 2, drop_cut, "_", nullptr, nullptr, nullptr)           \
  X(Enlist, 0, 1, enlist, ",", nullptr, nullptr, nullptr)              \
  X(Join, 0, 2, join, ",", join_over, nullptr, nullptr)                \
  X(Count, 0, 1, count, "#", nullptr, nullptr, nullptr)                \
  X(TakeReshape, 0, 2, take_reshape, "#", nullptr, nullptr, nullptr)   \
  X(Format, 0, 1, format, "$", nullptr, nullptr, nullptr)              \
  X(Dollar, 0, 2, dollar, "$", nullptr, nullptr, nullptr)              \
  X(DotMonadic, 0, 1, dot_monadic, ".", nullptr, nullptr, nullptr)     \
  X(Dot, 0, 2, dot, ".", nullptr, nullptr, nullptr)                    \
  X(ColonMonadic, 0, 1, colon_monadic, ":", nullptr, nullptr, nullptr) \
  X(ColonDyadic, 0, 2, colon_dyadic, ":", nullptr, nullptr, nullptr)   \
  X(0m, 0, 1, _0m, "0:", nullptr, nullptr, nullptr)                    \
  X(0d, 0, 2, _0d, "0:", nullptr, nullptr, nullptr)                    \
  X(1m, 0, 1, _1m, "1:", nullptr, nullptr, nullptr)                    \
  X(1d, 0, 2, _1d, "1:", nullptr, nullptr, nullptr)                    \
  X(2m, 0, 1, _2m, "2:", nullptr, nullptr, nullptr)                    \
  X(2d, 0, 2, _2d, "2:", nullptr, nullptr, nullptr)                    \
  X(3m, 0, 1, _3m, "3:", nullptr, nullptr, nullptr)                    \
  X(3d, 0, 2, _3d, "3:", nullptr, nullptr, nullptr)                    \
  X(4m, 0, 1, _4m, "4:", nullptr, nullptr, nullptr)                    \
  X(4d, 0, 2, _4d, "4:", nullptr, nullptr, nullptr)                    \
  X(5m, 0, 1, _5m, "5:", nullptr, nullptr, nullptr)                    \
  X(5d, 0, 2, _5d, "5:", nullptr, nullptr, nullptr)                    \
  X(6m, 0, 1, _6m, "6:", nullptr, nullptr, nullptr)                    \
  X(6d, 0, 2, _6d, "6:", nullptr, nullptr, nullptr)                    \
  X(Acos, 0, 1, _acos, "_acos", nullptr, nullptr, nullptr)             \
  X(Asin, 0, 1, _asin, "_asin", nullptr, nullptr, nullptr)             \
  X(Atan, 0, 1, _atan, "_atan", nullptr, nullptr, nullptr)             \
  X(Ceil, 0, 1, _ceil, "_ceil", nullptr, nullptr, nullptr)             \
  X(Cos, 0, 1, _cos, "_cos", nullptr, nullptr, nullptr)                \
  X(Cosh, 0, 1, _cosh, "_cosh", nullptr, nullptr, nullptr)             \
  X(Exp, 0, 1, _exp, "_exp", nullptr, nullptr, nullptr)                \
  X(Floor, 0, 1, _floor, "_floor", nullptr, nullptr, nullptr)          \
  X(Log, 0, 1, _log, "_log", nullptr, nullptr, nullptr)                \
  X(Sin, 0, 1, _sin, "_sin", nullptr, nullptr, nullptr)                \
  X(Sinh, 0, 1, _sinh, "_sinh", nullptr, nullptr, nullptr)             \
  X(Sqr, 0, 1, _sqr, "_sqr", nullptr, nullptr, nullptr)                \
  X(Sqrt, 0, 1, _sqrt, "_sqrt", nullptr, nullptr, nullptr)             \
  X(Tan, 0, 1, _tan, "_tan", nullptr, nullptr, nullptr)                \
  X(Tanh, 0, 1, _tanh, "_tanh", nullptr, nullptr, nullptr)             \
  X(Abs, 0, 1, _abs, "_abs", nullptr, nullptr, nullptr)                \
  X(Bd, 0, 1, _bd, "_bd", nullptr, nullptr, nullptr)                   \
  X(Ceiling, 0, 1, _ceiling, "_ceiling", nullptr, nullptr, nullptr)    \
  X(Getch, 0, 1, _getch, "_getch", nullptr, nullptr, nullptr)          \
  X(Ci, 0, 1, _ci, "_ci", nullptr, nullptr, nullptr)                   \
  X(Db, 0, 1, _db, "_db", nullptr, nullptr, nullptr)                   \
  X(Dj, 0, 1, _dj, "_dj", nullptr, nullptr, nullptr)                   \
  X(Exit, 0, 1, _wexl_exit, "_exit", nullptr, nullptr, nullptr)        \
  X(Getenv, 0, 1, _getenv, "_getenv", nullptr, nullptr, nullptr)       \
  X(Gtime, 0, 1, _gtime, "_gtime", nullptr, nullptr, nullptr)          \
  X(Host, 0, 1, _host, "_host", nullptr, nullptr, nullptr)             \
  X(Ic, 0, 1, _ic, "_ic", nullptr, nullptr, nullptr)                   \
  X(Inv, 0, 1, _inv, "_inv", nullptr, nullptr, nullptr)                \
  X(Jd, 0, 1, _jd, "_jd", nullptr, nullptr, nullptr)                   \
  X(Lt, 0, 1, _lt, "_lt", nullptr, nullptr, nullptr)                   \
  X(Ltime, 0, 1, _ltime, "_ltime", nullptr, nullptr, nullptr)          \
  X(Size, 0, 1, _size, "_size", nullptr, nullptr, nullptr)             \
  X(Incl, 0, 1, _incl, "_incl", nullptr, nullptr, nullptr)             \
  X(Ue, 0, 1, _ue, "_ue", nullptr, nullptr, nullptr)                   \
  X(Gett, 0, 1, _gett, "_gett", nullptr, nullptr, nullptr)             \
  X(Bin, 0, 2, _bin, "_bin", nullptr, nullptr, nullptr)                \
  X(Binl, 0, 2, _binl, "_binl", nullptr, nullptr, nullptr)             \
  X(Di, 0, 2, _di, "_di", nullptr, nullptr, nullptr)                   \
  X(DotProduct, 0, 2, _dot, "_dot", nullptr, nullptr, nullptr)         \
  X(Draw, 0, 2, _draw, "_draw", nullptr, nullptr, nullptr)             \
  X(Dv, 0, 2, _dv, "_dv", nullptr, nullptr, nullptr)                   \
  X(Dvl, 0, 2, _dvl, "_dvl", nullptr, nullptr, nullptr)                \
  X(Hat, 0, 2, _hat, "_hat", nullptr, nullptr, nullptr)                \
  X(In, 0, 2, _in, "_in", nullptr, nullptr, nullptr)                   \
  X(Lin, 0, 2, _lin, "_lin", nullptr, nullptr, nullptr)                \
  X(Lsq, 0, 2, _lsq, "_lsq", nullptr, nullptr, nullptr)                \
  X(Mul, 0, 2, _mul, "_mul", nullptr, nullptr, nullptr)                \
  X(Setenv, 0, 2, _setenv, "_setenv", nullptr, nullptr, nullptr)       \
  X(Rand, 0, 2, _rand, "_rand", nullptr, nullptr, nullptr)             \
  X(Sm, 0, 2, _sm, "_sm", nullptr, nullptr, nullptr)                   \
  X(Ss, 0, 2, _ss, "_ss", nullptr, nullptr, nullptr)                   \
  X(Sv, 0, 2, _sv, "_sv", nullptr, nullptr, nullptr)                   \
  X(Vsx, 0, 2, _vsx, "_vsx", nullptr, nullptr, nullptr)                \
  X(Ssr, 0, 3, _ssr, "_ssr", nullptr, nullptr, nullptr)                \
  X(Trace, 0, 1, tr_st, " \\", nullptr, nullptr, nullptr)              \
  X(Return, 0, 1, rtrn, ":", nullptr, nullptr, nullptr)                \
  X(Vs, 0, 2, _vs, "_vs", nullptr, nullptr, nullptr)                   \
  X(Hash, 0, 1, _hash, "_hash", nullptr, nullptr, nullptr)             \
  X(Fromjson, 0, 1, _fromjson, "_fromjson", nullptr, nullptr, nullptr) \
  X(Tojson, 0, 1, _tojson, "_tojson", nullptr, nullptr, nullptr)       \
  X(Rx, 0, 2, _rx, "_rx", nullptr, nullptr, nullptr)                   \
  X(Rxr, 0, 3, _rxr, "_rxr", nullptr, nullptr, nullptr)                \
  X(TableEnd, -1, -1, TABLE_END, nullptr, nullptr, nullptr, nullptr)

// The row indices. Compiled code stores them as items, so they are fixed at compile time.
#define W_ROW_ENUMERATOR(name, ...) row##name,
#define W_EMPTY_ENUMERATOR(n) rowEmpty##n,
enum Row : L { W_PRIMITIVE_ROWS(W_ROW_ENUMERATOR, W_EMPTY_ENUMERATOR) rowTotal };
#undef W_ROW_ENUMERATOR
#undef W_EMPTY_ENUMERATOR

static_assert(rowTableEnd == DT_SIZE, "DT_SIZE is the index of the sentinel row");
// The compiler finds a verb's row as rowFlip + 2 * (its position in vc), + 1 when dyadic, and an
// adverb's as rowOver + its position in ac, + 3 when followed by a colon.
static_assert(rowColonDyadic == rowFlip + 2 * 19 + 1 && row0m == rowFlip + 2 * 20,
              "two rows for each verb character, then the numbered verbs");
static_assert(rowEachright == rowOver + 3 && rowEachpair == rowOver + 5, "the adverb rows");

extern const TR DT[];  // the dispatch table
extern const int DT_ROWS;

// A row's function as a monadic, dyadic or triadic one.
inline Fn1 fn1(const TR& r) { return reinterpret_cast<Fn1>(r.func); }
inline Fn2 fn2(const TR& r) { return reinterpret_cast<Fn2>(r.func); }
inline Fn3 fn3(const TR& r) { return reinterpret_cast<Fn3>(r.func); }

// The item of a row, usable wherever an item is: compared with one, stored as one.
struct RowItem {
  L index;
  operator V() const { return item(index); }
};
inline bool operator==(V p, RowItem r) { return p == item(r.index); }

// The separator, the first adverb, verb and numbered verb, each adverb, and the verbs that the
// compiler and executor treat apart.
inline constexpr L DT_END_OFFSET = rowEnd, DT_ADVERB_OFFSET = rowOver, DT_VERB_OFFSET = rowFlip,
                   DT_SPECIAL_VERB_OFFSET = row0m;
inline constexpr L offsetOver = rowOver, offsetScan = rowScan, offsetEach = rowEach,
                   offsetEachright = rowEachright, offsetEachleft = rowEachleft,
                   offsetEachpair = rowEachpair;
inline constexpr RowItem offsetWhat{rowWhat}, offsetAt{rowAt}, offsetDot{rowDot},
    offsetColon{rowColonDyadic}, offsetJoin{rowJoin}, offsetSSR{rowSsr}, offset3m{row3m};
// The trace/stop verb, which a lone backslash compiles to.
inline constexpr RowItem offsetTrace{rowTrace};

extern const C vc[21];  // the verb characters in row order
extern const C ac[4];   // the adverb characters

L DT_OFFSET(FnAny f);  // the first row whose function is f; -1 when none
template <class Fn>
L DT_OFFSET(Fn f) {
  return DT_OFFSET(reinterpret_cast<FnAny>(f));
}

// A compiled item, read through the table: the questions the executor asks of every item, each
// a bounds test and one table read. Code still holds bare V items; this only names the tests.
struct Item {
  V p;
  // The row's arity, 0 for slots and empty rows. The adverb /: holds 2 here, so a test for a
  // verb is isVerb(), not a nonzero arity.
  I arity() const { return isRow(p) ? DT[row(p)].arity : 0; }
  bool isAdverb() const { return isRow(p) && DT[row(p)].adverbClass != 0; }
  bool isVerb() const { return arity() != 0 && !isAdverb(); }  // a primitive verb row
  bool isVerbOrAdverb() const { return arity() != 0 || isAdverb(); }
  bool isSeparator() const { return p == item(rowEnd); }      // the statement separator
  bool endsStatement() const { return !p || isSeparator(); }  // the end of the code, or a separator
};

C verbsChar(V p);    // the character of a verb row, else 0
C adverbsChar(V p);  // the character of an adverb row, else 0
I isCharVerb(C c);
L charsVerb(C c);    // position of c in vc, 20 when absent
L charsAdverb(C c);  // position of c in ac, 3 when absent

// Defined with the rows.
I kdefClass(I n);  // row n is a reserved verb defined by language text (kdef's rows)
I valence(V p);    // how many arguments the item expects

I maX(I a, I b);  // the larger
I miN(I a, I b);  // the smaller
F FF(F f);        // the fractional part, with the sign of f

// The adverb stubs, the separator and the sentinel: distinct functions, told apart by identity.
K over();
K scan();
K each();
K eachright();
K eachleft();
K eachpair();
K end();
K TABLE_END();

}  // namespace w
