// Deep copies (values, functions, very deep nesting, allocation failure) and the
// normalisations between general lists and typed vectors.
#include <gtest/gtest.h>

#include <initializer_list>

#include "console/startup.h"
#include "core/clone.h"
#include "core/state.h"
#include "core/symbols.h"
#include "parse/primitives.h"

namespace w {
namespace {

// Checks kclone and the four shape changers collapse, delist, demote and promote, on values,
// functions and sharing. The small builders below make inputs whose references the test owns, an
// operation takes them over or borrows them, and the result is compared with one built separately.
// The fixture measures memory in use around each test, so every test must release each reference
// it holds exactly once. The names are interned once for the suite, before anything is measured.
S sa, sb, sx, sy;

// Every test must give back all it took: memory in use returns to its value before the test.
struct Clone : ::testing::Test {
  F before = 0;
  // Nil is one shared object that outlives the tests, so a reference to it lost or dropped twice
  // would not show in the memory total; its count is compared separately.
  I nilCount = 0;
  static void SetUpTestSuite() {
    if (!NIL) kinit();
    sa = sp("a"), sb = sp("b"), sx = sp("x"), sy = sp("y");
  }
  void SetUp() override {
    before = mUsed;
    nilCount = rc(NIL);
  }
  void TearDown() override {
    // A failed ASSERT can leave a test while an allocation failure is still armed, so it is
    // disarmed here before anything else runs.
    failAllocationAfter(0);
    clearError();
    state.unwind.leaving = Unwind::None;
    EXPECT_EQ(mUsed, before) << "memory leaked or freed twice";
    EXPECT_EQ(rc(NIL), nilCount);
  }
};

K ints(std::initializer_list<I> v) {
  K x = newK(-1, static_cast<I>(v.size()));
  I i = 0;
  for (I e : v) kI(x)[i++] = e;
  return x;
}
K str(cS s) {
  I n = static_cast<I>(std::strlen(s));
  K x = newK(-3, n);
  std::memcpy(kC(x), s, static_cast<size_t>(n));
  return x;
}
// Stores the interned names as given, so two vectors of the same names hold the same pointers and
// compare equal byte for byte.
K syms(std::initializer_list<S> v) {
  K x = newK(-4, static_cast<I>(v.size()));
  I i = 0;
  for (S e : v) kS(x)[i++] = e;
  return x;
}
// Takes over the items; a null item stays a hole (as in a projection's arguments).
K list(std::initializer_list<K> items, I t = T_LIST) {
  K x = newK(t, static_cast<I>(items.size()));
  I i = 0;
  for (K e : items) kK(x)[i++] = e;
  return x;
}
K dict(std::initializer_list<K> entries) { return list(entries, T_DICT); }

// Structural equality of plain values, holes included.
bool same(K a, K b) {
  // A hole equals only another hole.
  if (!a || !b) return a == b;
  if (a->t != b->t || a->n != b->n) return false;
  if (a->t == T_LIST || a->t == T_DICT) {
    for (I i = 0; i < a->n; i++)
      if (!same(kK(a)[i], kK(b)[i])) return false;
    return true;
  }
  if (a->t == T_NIL) return true;
  // sz counts the header too, so it is subtracted to leave just the items. Floats are therefore
  // compared by bit pattern, not by tolerance: 0.0 and -0.0 would differ.
  return std::memcmp(kV(a), kV(b), static_cast<size_t>(sz(a->t, a->n)) - sizeof(k0)) == 0;
}

// No object of the copy is an object of the source; only the shared nil may be both.
void expectDisjoint(K source, K copy) {
  // Walks the copy by the source's counts, so the two must already have the same shape.
  if (!source || !copy) return;
  if (source->t == T_NIL) return;
  EXPECT_NE(source, copy);
  if (source->t == T_LIST || source->t == T_DICT)
    for (I i = 0; i < source->n; i++) expectDisjoint(kK(source)[i], kK(copy)[i]);
}

// A derived verb of the items: each value becomes a captured slot in the verb's LOCALS, each
// row number stays a primitive item; the code ends with the zero item.
K derived(std::initializer_list<K> values, std::initializer_list<L> rows) {
  // Values and rows alternate until one runs out. Values 5 and 1 2 with rows 22 and offsetEach
  // give the code: slot of 5, row 22, slot of 1 2, row offsetEach, zero. The last item is not
  // written here and has to come zeroed from newK.
  K f = Kv();
  K code = newK(-4, static_cast<I>(values.size() + rows.size() + 1));
  I i = 0;
  auto r = rows.begin();
  for (K v : values) {
    K e = newE(LS, v);
    kap(&kVK(f, LOCALS), &e);
    // kap leaves the caller its own reference to the entry, which is dropped here; from then on
    // LOCALS keeps the entry alive.
    cd(e);
    K held = kK(kVK(f, LOCALS))[kVK(f, LOCALS)->n - 1];
    // The code holds the address of the entry's value cell, not the value itself. It stays valid
    // while LOCALS grows, since LOCALS stores pointers to entries, but only as long as the entry
    // lives.
    kV(code)[i++] = &kK(held)[1];
    if (r != rows.end()) kV(code)[i++] = item(*r++);
  }
  for (; r != rows.end(); ++r) kV(code)[i++] = item(*r);
  kVK(f, CODE) = code;
  return f;
}

K lambda() {
  K f = Kv();
  f->n = 3;
  // A plain number kept in a pointer slot: a copy must carry it over and not follow it.
  kV(f)[DEPTH] = reinterpret_cast<V>(static_cast<uintptr_t>(7));
  kVK(f, CODE) = str("x+y");
  // Whatever Kv put in PARAMS and LOCALS is released before being replaced; otherwise teardown
  // would find memory still in use.
  cd(kVK(f, PARAMS));
  kVK(f, PARAMS) = dict({newEntry(sx), newEntry(sy)});
  cd(kVK(f, LOCALS));
  kVK(f, LOCALS) = dict({newE(sa, ints({1, 2}))});
  // The null first item is an argument not yet given, so copying has to pass over holes.
  kVK(f, CONJ) = list({nullptr, Ki(1)});
  // Both caches are filled so that the test can tell a dropped cache from one that was empty all
  // along.
  kVK(f, CACHE_WD) = Ki(0);
  kVK(f, CACHE_TREE) = Kd();
  return f;
}

// Reads through the value cell, so i must be the position of a value in the code, not of a
// primitive row.
K capturedValue(K f, I i) { return *static_cast<K*>(kV(kVK(f, CODE))[i]); }

TEST_F(Clone, PlainValuesCopyWhole) {
  K values[] = {
      Ki(5),       Kf(2.5),    Kc('x'), Ks(sa), ints({1, 2, 3}), str("hello"), syms({sa, sb, sa}),
      newK(-2, 0), newK(0, 0), Kd(),    str("")};
  for (K v : values) {
    K c = kclone(v);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, v);
    EXPECT_EQ(rc(c), 1);
    EXPECT_TRUE(same(c, v)) << "type " << v->t;
    if (v->t == -3 || v->t == 3) { EXPECT_EQ(kC(c)[c->n], 0); }
    cd(c);
    cd(v);
  }
  EXPECT_EQ(kclone(nullptr), nullptr);
  K nil = kclone(NIL);
  EXPECT_EQ(nil, NIL);  // nil is shared, not duplicated
  // The clone of nil took a reference, and teardown compares nil's count.
  cd(nil);
}

TEST_F(Clone, DeepCopySharesNothingButNames) {
  K source =
      list({ints({1, 2}), list({str("ab"), Ks(sa)}), dict({newE(sx, ints({7})), newEntry(sy)})});
  ci(source);  // held twice: the copy must still start from count 1 all the way down
  K c = kclone(source);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(same(c, source));
  expectDisjoint(source, c);
  EXPECT_EQ(rc(c), 1);
  EXPECT_EQ(rc(kK(c)[0]), 1);
  // Symbols are the exception to the separation: the copy holds the same interned name pointer.
  EXPECT_EQ(Sk(kK(kK(c)[1])[1]), sa);

  // Writes through the copy, into a vector and into the value of the dictionary's first entry,
  // must not show in the source.
  kI(kK(c)[0])[0] = 99;
  kI(kK(kK(kK(c)[2])[0])[1])[0] = 98;
  EXPECT_EQ(kI(kK(source)[0])[0], 1);
  EXPECT_EQ(kI(kK(kK(kK(source)[2])[0])[1])[0], 7);
  cd(c);
  cd(source);
  cd(source);
}

// The walk down both chains is a loop because same and expectDisjoint recurse and could exhaust
// the stack at this depth. Releasing the two chains at the end has to cope with the same depth.
TEST_F(Clone, MillionDeepListCopiesWithoutRecursion) {
  const I depth = 1000000;
  K x = Ki(7);
  for (I i = 0; i < depth; i++) {
    K wrapper = newK(0, 1);
    ASSERT_NE(wrapper, nullptr);
    kK(wrapper)[0] = x;
    x = wrapper;
  }
  K c = kclone(x);
  ASSERT_NE(c, nullptr);
  K p = x, q = c;
  for (I i = 0; i < depth; i++) {
    ASSERT_TRUE(q->t == T_LIST && q->n == 1 && q != p) << "at depth " << i;
    p = kK(p)[0];
    q = kK(q)[0];
  }
  EXPECT_EQ(q->t, T_INT);
  EXPECT_EQ(Ik(q), 7);
  EXPECT_NE(p, q);
  cd(c);
  cd(x);
}

TEST_F(Clone, DerivedVerbGetsItsOwnCapturedValues) {
  K f = derived({Ki(5), ints({1, 2})}, {22, offsetEach});
  K c = kclone(f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->t, T_FUNC);
  EXPECT_EQ(c->n, 1);
  EXPECT_EQ(kV(c)[CONTeXT], kV(f)[CONTeXT]);
  K code = kVK(c, CODE);
  ASSERT_EQ(code->n, 5);
  EXPECT_EQ(kV(code)[1], item(22));
  EXPECT_EQ(kV(code)[3], item(offsetEach));
  EXPECT_EQ(kV(code)[4], nullptr);

  // Each value slot points at the value of an anonymous entry in the copy's own LOCALS.
  K locals = kVK(c, LOCALS);
  ASSERT_EQ(locals->n, 2);
  for (I i = 0; i < 2; i++) {
    K e = kK(locals)[i];
    EXPECT_EQ(Sk(kK(e)[0]), LS);
    EXPECT_EQ(kK(e)[2], NIL);
    // If this still pointed into the source's entry, the copy would read freed memory once the
    // source was released.
    EXPECT_EQ(kV(code)[2 * i], &kK(e)[1]);
    EXPECT_NE(capturedValue(c, 2 * i), capturedValue(f, 2 * i));
    EXPECT_TRUE(same(capturedValue(c, 2 * i), capturedValue(f, 2 * i)));
  }
  // Changes the captured 5 to 6 in the source only; the copy must go on giving 5.
  Ik(capturedValue(f, 0)) = 6;
  EXPECT_EQ(Ik(capturedValue(c, 0)), 5);
  cd(c);
  cd(f);
}

TEST_F(Clone, LambdaCopiesItsPartsButNotItsCaches) {
  K f = lambda();
  K c = kclone(f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->n, 3);
  EXPECT_EQ(kV(c)[DEPTH], kV(f)[DEPTH]);
  for (int s : {CODE, PARAMS, LOCALS, CONJ}) {
    EXPECT_NE(kVK(c, s), kVK(f, s)) << "slot " << s;
    EXPECT_TRUE(same(kVK(c, s), kVK(f, s))) << "slot " << s;
  }
  EXPECT_EQ(kK(kVK(c, CONJ))[0], nullptr);
  EXPECT_EQ(kVK(c, CACHE_WD), nullptr);
  EXPECT_EQ(kVK(c, CACHE_TREE), nullptr);
  cd(c);
  cd(f);
}

TEST_F(Clone, NativeFunctionKeepsItsEntry) {
  K f = Kv();
  f->n = 2;
  // The function is only copied and never called, so the integers here need no real meaning.
  kVK(f, CODE) = list({Ki(2), Ki(0x1234)});
  K c = kclone(f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->n, 2);
  EXPECT_TRUE(same(kVK(c, CODE), kVK(f, CODE)));
  cd(c);
  cd(f);
}

// With the n-th allocation failing, for n = 1, 2, 3 ... until the copy succeeds, every
// failure must return null and give back everything it had built.
TEST_F(Clone, EveryAllocationFailureReleasesThePartialCopy) {
  // Mixes nested lists, a dictionary, a derived verb and a lambda, so that failures fall at many
  // different stages of a partly built copy.
  K source = list({ints({1, 2}), list({str("ab"), dict({newE(sx, Kf(1.5))})}),
                   derived({list({Ki(5), str("c")})}, {22}), lambda()});
  int failures = 0;
  for (I n = 1; n < 1000; n++) {
    F used = mUsed;
    failAllocationAfter(n);
    K c = kclone(source);
    failAllocationAfter(0);
    if (c) {
      // Only the first two items are compared, as the other two are functions and same handles
      // plain values.
      EXPECT_TRUE(same(kK(c)[0], kK(source)[0]) && same(kK(c)[1], kK(source)[1]));
      cd(c);
      break;
    }
    failures++;
    EXPECT_STREQ(state.unwind.errmsg, "wsfull") << "n = " << n;
    EXPECT_EQ(mUsed, used) << "n = " << n;
    clearError();
  }
  // Guards against a test that passes because hardly any allocation was made to fail.
  EXPECT_GT(failures, 10);
  cd(source);
}

using Op = K (*)(K);
K promoteOnly(K x) {  // promote borrows; release the argument to compare like the others
  K r = promote(x);
  cd(x);
  return r;
}

// One row of the table: op takes over the value input makes, and its result must equal what
// expected makes.
struct Normalisation {
  cS name;
  Op op;
  K (*input)();
  K (*expected)();
};

// The rows hold functions instead of ready values because the table is set up before the suite
// starts the interpreter and interns the names; the values are built only when a row runs.
const Normalisation normalisations[] = {
    {"collapse (1 2)", collapse,
     [] {
       return list({ints({1, 2})});
     },
     [] {
       return ints({1, 2});
     }},
    {"collapse 1,2", collapse,
     [] {
       return list({Ki(1), Ki(2)});
     },
     [] {
       return ints({1, 2});
     }},
    {"collapse 1,2.5", collapse,
     [] {
       // An integer and a float have no common vector type, so the list stays general.
       return list({Ki(1), Kf(2.5)});
     },
     [] {
       return list({Ki(1), Kf(2.5)});
     }},
    {"collapse ,5", collapse, [] { return ints({5}); }, [] { return Ki(5); }},
    {"collapse ()", collapse, [] { return newK(0, 0); }, [] { return newK(0, 0); }},
    {"collapse chars", collapse,
     [] {
       return list({Kc('a'), Kc('b')});
     },
     [] { return str("ab"); }},
    {"collapse symbols", collapse,
     [] {
       return list({Ks(sa), Ks(sb)});
     },
     [] {
       return syms({sa, sb});
     }},
    {"collapse ,\"a\"", collapse, [] { return str("a"); }, [] { return Kc('a'); }},
    {"collapse 2.5", collapse, [] { return Kf(2.5); }, [] { return Kf(2.5); }},
    {"collapse 1 2", collapse,
     [] {
       return ints({1, 2});
     },
     [] {
       return ints({1, 2});
     }},
    {"collapse one-entry dict", collapse, [] { return dict({newE(sx, Ki(1))}); },
     [] { return newE(sx, Ki(1)); }},
    {"delist (((7)))", delist, [] { return list({list({list({Ki(7)})})}); }, [] { return Ki(7); }},
    {"delist ((1;2))", delist,
     [] {
       // Unwrapping stops at the first list with more than one item, and that list is not turned
       // into a vector.
       return list({list({Ki(1), Ki(2)})});
     },
     [] {
       return list({Ki(1), Ki(2)});
     }},
    {"delist 7", delist, [] { return Ki(7); }, [] { return Ki(7); }},
    {"demote (5)", demote, [] { return list({Ki(5)}); }, [] { return Ki(5); }},
    {"demote (2.5)", demote, [] { return list({Kf(2.5)}); },
     [] {
       // A single float becomes a vector of one, while the single integer in the row above becomes
       // an atom.
       K v = newK(-2, 1);
       Fk(v) = 2.5;
       return v;
     }},
    {"demote (`a)", demote, [] { return list({Ks(sa)}); }, [] { return syms({sa}); }},
    {"demote 1,2", demote,
     [] {
       return list({Ki(1), Ki(2)});
     },
     [] {
       return ints({1, 2});
     }},
    {"demote 1,2.5", demote,
     [] {
       return list({Ki(1), Kf(2.5)});
     },
     [] {
       return list({Ki(1), Kf(2.5)});
     }},
    {"demote ((1 2))", demote,
     [] {
       // demote keeps a list whose only item is a vector, where collapse would take the vector
       // out.
       return list({ints({1, 2})});
     },
     [] {
       return list({ints({1, 2})});
     }},
    {"demote ()", demote, [] { return newK(0, 0); }, [] { return newK(0, 0); }},
    {"promote 1 2 3", promoteOnly,
     [] {
       return ints({1, 2, 3});
     },
     [] {
       return list({Ki(1), Ki(2), Ki(3)});
     }},
    {"promote \"ab\"", promoteOnly, [] { return str("ab"); },
     [] {
       return list({Kc('a'), Kc('b')});
     }},
    {"promote 5", promoteOnly, [] { return Ki(5); }, [] { return list({Ki(5)}); }},
    {"promote empty", promoteOnly, [] { return newK(-2, 0); }, [] { return newK(0, 0); }},
    {"promote dict", promoteOnly, [] { return dict({newE(sx, Ki(1))}); },
     [] { return list({dict({newE(sx, Ki(1))})}); }},
    {"promote list", promoteOnly,
     [] {
       return list({Ki(1), Kf(2)});
     },
     [] {
       return list({Ki(1), Kf(2)});
     }},
};

TEST_F(Clone, NormalisationsGiveTheirShapes) {
  for (const Normalisation& c : normalisations) {
    K result = c.op(c.input());
    K expected = c.expected();
    EXPECT_TRUE(same(result, expected)) << c.name;
    // Holds for a result built anew and for an argument handed back: either way the caller ends up
    // with the only reference.
    if (result) { EXPECT_EQ(rc(result), 1) << c.name; }
    cd(result);
    cd(expected);
  }
  EXPECT_EQ(demote(nullptr), nullptr);
  EXPECT_EQ(collapse(nullptr), nullptr);
}

TEST_F(Clone, NormalisationsRespectSharing) {
  // Returned unchanged means the very object.
  K mixed = list({Ki(1), Kf(2.5)});
  // Handing back the argument also hands back its reference, so mixed can be used again without
  // another ci.
  EXPECT_EQ(collapse(mixed), mixed);
  EXPECT_EQ(demote(mixed), mixed);
  K vector = ints({1, 2});
  K wrapped = list({vector});
  // The wrapper is consumed and its item moves out, which is why the count stays 1 and wrapped
  // must not be touched afterwards.
  EXPECT_EQ(collapse(wrapped), vector);
  EXPECT_EQ(rc(vector), 1);

  // A one-element vector held elsewhere is not turned into an atom under its other holder.
  K one = ints({5});
  ci(one);
  // The call uses up one of the two references, leaving one untouched with a count of 1, and the
  // atom is a separate object.
  K atom = collapse(one);
  EXPECT_EQ(atom->t, T_INT);
  EXPECT_EQ(one->t, -1);
  EXPECT_EQ(rc(one), 1);

  // A wrapper chain held twice stays intact; the item comes out with its own reference.
  K inner = list({str("deep")});
  K outer = list({ci(inner)});
  // Releasing outer takes inner from 2 references to 1. The text then has two holders: inner,
  // which still stands, and the caller.
  K text = delist(outer);
  EXPECT_EQ(text, kK(inner)[0]);
  EXPECT_EQ(rc(text), 2);
  EXPECT_EQ(rc(inner), 1);

  K d = Kd();
  // promote borrows d, so the new list adds a reference of its own to the caller's.
  K p = promote(d);
  EXPECT_EQ(kK(p)[0], d);
  EXPECT_EQ(rc(d), 2);
  K q = promote(mixed);
  EXPECT_EQ(q, mixed);
  EXPECT_EQ(rc(mixed), 2);
  // Each name stands for one reference, so mixed and q release the same object twice. The consumed
  // wrapped and outer are absent.
  for (K x : {mixed, vector, one, atom, inner, text, d, p, q}) cd(x);
}

TEST_F(Clone, NormalisationFailuresReleaseTheirArgument) {
  for (I n = 1; n < 100; n++) {
    F used = mUsed;
    // Built anew each round because collapse consumes its argument even when it fails.
    K x = list({Ki(1), Ki(2)});
    K v = ints({1, 2, 3});
    failAllocationAfter(n);
    // One countdown spans both calls: a small n is used up inside collapse, a larger one reaches
    // promote.
    K collapsed = collapse(x);
    K promoted = promote(v);
    failAllocationAfter(0);
    // promote only borrowed v, so it is released here whether or not the call succeeded.
    cd(v);
    bool done = collapsed && promoted;
    cd(collapsed);
    cd(promoted);
    EXPECT_EQ(mUsed, used) << "n = " << n;
    if (done) break;
  }
}

}  // namespace
}  // namespace w
