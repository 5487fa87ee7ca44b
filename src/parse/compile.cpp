// The compiler: marks and compacts a text, then captures each token as one item: a primitive
// row, or the address of a value slot (a global, a frame entry, or a constant of the unit).
#include "parse/compile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errdetail.h"
#include "core/functions.h"
#include "core/niladic.h"
#include "core/process.h"
#include "core/state.h"
#include "core/symbols.h"
#include "core/tree.h"
#include "parse/complete.h"
#include "parse/primitives.h"
#include "parse/scanner.h"

namespace w {

// Installed once by start-up.
PROCESS void (*undefinedNameReport)(cS name) = nullptr;

// The texts behind state.where.givenText and state.where.compiledText outlive the compilation: the
// console reports from them.
PROCESS static std::string lineAText, lineBText;

// Set while a function body is compiled only to learn which of x, y, z it uses: names are
// collected then, never reported as undefined.
PROCESS static I probing = 0;

static bool isNameChar(C c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Patterns that are refused before anything is compiled. They are looked for in program text
// only: string literals and comments are blanked first (to a byte that no pattern uses), so
// "12:00:00" or a commented "1 / 00:" are never refused for what they hold.
static bool syntaxPrecheck(cS raw, I n) {
  auto fail = [](cS message) {
    kerr(message);
    return false;
  };
  // Most texts hold neither a quote nor a slash, and then all of it is program text.
  std::string program;
  cS s = raw;
  if (std::memchr(raw, '"', static_cast<size_t>(n)) ||
      std::memchr(raw, '/', static_cast<size_t>(n))) {
    program.assign(raw, static_cast<size_t>(n));
    std::vector<char> inside(static_cast<size_t>(n) + 1, 0);
    literalSpans(raw, n, inside.data());
    for (I i = 0; i < n; i++)
      if (inside[static_cast<size_t>(i)]) program[static_cast<size_t>(i)] = '\x01';
    s = program.c_str();
  }
  for (I i = 0; i + 2 < n; i++)
    if (s[i] == ':' && s[i + 1] == '\\' && s[i + 2] == 't') return fail("\\t  syntax");
  if (n > 0 && (raw[0] == '\t' || raw[0] == '\f')) return fail("syntax");
  if (n == 1 && raw[0] == '\'') return fail("syntax");
  I p = 0;
  while (p < n && raw[p] == ' ') p++;
  if (p >= n - 1) return true;
  I q = p + 1;
  while (q < n && raw[q] == ' ') q++;
  if (q < n && raw[p] == '\\' && raw[q] == '\\') return true;
  if (raw[p] == '\'' && (q >= n || raw[q] != '"')) return fail("syntax");
  I quote = 0;
  while (quote < n && raw[quote] != '"') quote++;
  if (raw[0] != '"') {
    for (I i = 1; i < quote; i++) {
      if (s[i] == '\v' || s[i] == '\f') return fail("syntax");
      if (s[i] == '\'' && (s[i - 1] == ';' || (i >= 2 && s[i - 2] == '\\'))) return fail("syntax");
    }
  }
  if (n >= 2 && s[n - 2] == ':' && s[n - 1] == '\'') return fail("syntax");
  for (I i = 1; i + 1 < quote; i++) {
    C a = s[i], b = s[i + 1];
    // Drop of a join (1_,x) and minus of a unique (10-?x) are ordinary and not refused.
    if ((a == '`' && b == ':') || (a == '\\' && (b == ',' || b == '?'))) return fail("syntax");
  }
  for (I i = 0; i + 2 < n; i++) {
    C a = s[i], b = s[i + 1], c = s[i + 2];
    if (a == '$' && b == ',' && c == '$') return fail("syntax");
    // A verb between two overs is a fold of folds (+/+/x, +/*/x) and runs; only adverbs
    // stacked so are refused.
    if (a == '/' && c == '/' && (b == '\\' || b == '\'')) return fail("syntax");
    if ((a == '-' || a == '/') && b == '/' && c == '/') return fail("syntax");
    if (a == '0' && b == '#' && c == '/') return fail("syntax");
    // Only as a token of its own: a name such as t00 or y2000 may be assigned.
    if (a == '0' && b == '0' && c == ':' && !(i > 0 && isNameChar(s[i - 1]))) return fail("syntax");
    if (a != '/' && a != '\\' && b == ':' && c == '\\') return fail("syntax");
    if (a == '<' && b == '\\' && c == '\\') return fail("syntax");
    if (a == '~' && b == ',' && c == '_') return fail("syntax");
  }
  for (I i = 0; i + 3 < n; i++) {
    C a = s[i], b = s[i + 1], c = s[i + 2], d = s[i + 3];
    if (a == '\\' && (b == '\\' || b == '/') && c == ' ' && d == '\\') return fail("syntax");
    if (a == ':' && b == ':' && c == ':' &&
        (std::isalpha(static_cast<unsigned char>(d)) || d == '`'))
      return fail("syntax");
    if (a == '/' && b == ':' && c == '/' && d != ':') return fail("syntax");
  }
  if (n > 5 && s[n - 1] == ':' && s[n - 3] == ':' && s[n - 2] != ':') return fail("syntax");
  return true;
}

namespace {

// One compilation: the compacted text with its marks, the token starts, and the items so far.
struct Unit {
  S s;
  I* m;
  I n;
  std::vector<I> tokens;  // start of every token
  std::vector<V> items;
  K v;                  // the unit being built
  K* dict;              // the name scope
  K func;               // the enclosing function, null at top level
  V dotted = nullptr;   // the item of the last dotted name, a bracket application
  size_t absorbed = 0;  // a colon token that "::" after a bracket gave up (0 for none)
};

I classAt(const Unit& u, I position) {
  return position >= 0 && position < u.n ? markClass(u.m[position]) : 0;
}
I tokenClass(const Unit& u, size_t t) { return t < u.tokens.size() ? classAt(u, u.tokens[t]) : 0; }
I tokenStart(const Unit& u, size_t t) { return u.tokens[t]; }
I tokenEnd(const Unit& u, size_t t) { return t + 1 < u.tokens.size() ? u.tokens[t + 1] : u.n; }

bool isColonToken(const Unit& u, size_t t) {
  return t < u.tokens.size() && tokenClass(u, t) == MARK_VERB &&
         tokenEnd(u, t) - tokenStart(u, t) == 1 && u.s[tokenStart(u, t)] == ':';
}

// A constant of the unit: an anonymous entry in its LOCALS, the item is the value slot. The
// self-reference _f is kept under its own name, so it is never taken for a function literal.
V constantOf(K unit, K value, S name = nullptr) {
  if (!value) return nullptr;
  K e = newE(name ? name : LS, value);
  if (!e) return nullptr;
  K* locals = &UnitView(unit).constants();
  if (!kap(locals, &e)) {
    cd(e);
    return nullptr;
  }
  cd(e);
  return EVP(DI(*locals, (*locals)->n - 1));
}
V constant(Unit& u, K value, S name = nullptr) { return constantOf(u.v, value, name); }

// The unit v's code: the items, ended by the zero item.
bool setCode(K v, const std::vector<V>& items) {
  K code = newK(-T_SYM, static_cast<I>(items.size() + 1));
  if (!code) return false;
  V* w = reinterpret_cast<V*>(kS(code));
  for (size_t i = 0; i < items.size(); i++) w[i] = items[i];
  w[items.size()] = nullptr;
  K& slot = UnitView(v).code();
  if (slot) cd(slot);
  slot = code;
  return true;
}

// The length of the first component of a dotted name a.b.c (of .a in .a.b.c), or 0 for a name
// of one component or an attribute name (a..b, a.), which is bound to its slot as it is.
I dottedRoot(cS name) {
  size_t n = std::strlen(name);
  if (n == 0 || name[n - 1] == '.' || std::strstr(name, "..")) return 0;
  cS dot = std::strchr(name + 1, '.');
  return dot ? static_cast<I>(dot - name) : 0;
}

// A dotted name a.b.c is the bracket application a[`b;`c] with a bound to root: it reads the
// dictionary that a holds when the statement runs, and a write through it goes through the amend,
// which copies whatever on the way down is shared. Bound whole to the slot of c, it would keep
// to what a held when the text was compiled, and write into entries other holders share.
bool captureDotted(Unit& u, K* root, cS keys) {
  K at = Kv();
  if (!at) return false;
  at->n = KIND_UNIT;
  std::vector<V> items;
  for (cS p = keys;;) {
    cS q = std::strchr(p, '.');
    I length = q ? static_cast<I>(q - p) : static_cast<I>(std::strlen(p));
    S key = spn(p, length);
    if (!key) {
      cd(at);
      return false;
    }
    if (key[0] == '_') {
      cd(at);
      kerr("reserved");
      return false;
    }
    V slot = constantOf(at, Ks(key));
    if (!slot) {
      cd(at);
      return false;
    }
    items.push_back(slot);
    if (!q) break;
    items.push_back(item(DT_END_OFFSET));
    p = q + 1;
  }
  K g = Kv();
  if (!g || !setCode(at, items)) {
    cd(g);
    cd(at);
    return false;
  }
  g->n = KIND_UNIT;
  UnitView(g).bracketArguments() = at;
  if (!setCode(g, {root})) {
    cd(g);
    return false;
  }
  V slot = constant(u, g);
  if (!slot) return false;
  u.items.push_back(slot);
  u.dotted = slot;
  return true;
}

// Whether a token before t is the name first followed by a colon (or a verb and a colon): a
// dotted name through it may find its key only once that assignment has run.
bool assignedBefore(const Unit& u, size_t t, cS first) {
  size_t n = std::strlen(first);
  for (size_t j = 0; j < t; j++) {
    if (static_cast<size_t>(tokenEnd(u, j) - tokenStart(u, j)) != n) continue;
    if (std::memcmp(u.s + tokenStart(u, j), first, n) != 0) continue;
    if (isColonToken(u, j + 1) || (tokenClass(u, j + 1) == MARK_VERB && isColonToken(u, j + 2)))
      return true;
  }
  return false;
}

// The name before a colon (or before a verb and colon, or with a bracket between) is assigned.
bool nameAssigned(const Unit& u, size_t t, C c) {
  if (t == 0) return false;
  size_t j = t - 1;
  // In "a+:1" the colon is preceded by the verb, so one more step back reaches the name. In
  // "a[0]+:1" the bracket is stepped over as well.
  if (c == ':' && tokenClass(u, j) == MARK_VERB) {
    if (j == 0) return false;
    j--;
  }
  if (tokenClass(u, j) == MARK_BRACKET) {
    if (j == 0) return false;
    j--;
  }
  if (tokenClass(u, j) != MARK_NAME) return false;
  return c == ':' || isColonToken(u, t + 1);
}

// The name or bracket at token t is assigned: a colon follows, or a verb and a colon, or a
// bracket and then either.
bool assignedAt(const Unit& u, size_t t) {
  size_t next = t + 1;
  if (tokenClass(u, next) == MARK_BRACKET) next++;
  if (tokenClass(u, next) == MARK_VERB && !isColonToken(u, next)) next++;
  return isColonToken(u, next);
}

K compileSpan(Unit& u, I start, I length) {
  // The span is compiled from scratch in the same scope and function, so its names resolve as they
  // would outside it. The precheck, marking and compaction run again on the inner text.
  std::string inside(u.s + start, static_cast<size_t>(length));
  return wd_(inside.c_str(), static_cast<int>(length), u.dict, u.func);
}

// A name whose value changes as the process runs compiles to the bracket application f[] of
// a native function of no arguments, so the executor reads it afresh at each evaluation.
bool captureReader(Unit& u, NiladicReader read) {
  K f = newK(T_FUNC, KIND_NATIVE);
  K address = newK(-T_INT, 2);  // the valence and the entry address, as a loaded native has
  K g = Kv();
  K code = newK(-T_SYM, 2);
  K arguments = Kv();
  K none = newK(-T_SYM, 1);
  if (!OOM_CD(0, f, address, g, code, arguments, none, KEND)) return false;
  kI(address)[0] = 0;
  kI(address)[1] = static_cast<I>(reinterpret_cast<intptr_t>(read));
  NativeView(f).setDirectory(d_);
  NativeView(f).entry() = address;
  arguments->n = KIND_UNIT;
  UnitView(arguments).code() = none;
  g->n = KIND_UNIT;
  UnitView bracket(g);
  bracket.code() = code;
  bracket.bracketArguments() = arguments;
  K e = newE(LS, f);
  if (!e || !kap(&bracket.constants(), &e)) {
    cd(e);
    cd(g);
    return false;
  }
  cd(e);
  K locals = bracket.constants();
  V* items = reinterpret_cast<V*>(kS(code));
  items[0] = EVP(DI(locals, locals->n - 1));
  items[1] = nullptr;
  V slot = constant(u, g);
  if (!slot) return false;
  u.items.push_back(slot);
  return true;
}

bool captureName(Unit& u, size_t& t) {
  I start = tokenStart(u, t), length = tokenEnd(u, t) - start;
  S name = spn(u.s + start, length);
  if (!name) return false;
  if (length == 2 && name[0] == '_' && std::strchr("Tadfhmntv", name[1])) {
    if (NiladicReader read = niladicReader(name[1])) return captureReader(u, read);
    K value = name[1] == 'f' ? (u.func ? ci(u.func) : _n()) : niladic(name[1]);
    V slot = constant(u, value, name[1] == 'f' ? name : nullptr);
    if (!slot) return false;
    u.items.push_back(slot);
    return true;
  }
  K* slot = nullptr;
  bool parameters = u.func && u.dict == &LambdaView(u.func).parameters();
  // A line typed at a suspension inside a function reads that function's parameters and
  // locals; it may not assign them, so the suspended call resumes with what it had.
  if (!u.func && !probing && state.compile.suspensionScope && *state.compile.suspensionScope) {
    if (K e = DE(*state.compile.suspensionScope, name)) {
      size_t next = t + 1;
      if (tokenClass(u, next) == MARK_BRACKET) next++;
      if (tokenClass(u, next) == MARK_VERB && !isColonToken(u, next)) next++;
      if (isColonToken(u, next)) {
        kerrDetail("reserved", "%s: a suspended function's names are read here, not assigned",
                   name);
        return false;
      }
      u.items.push_back(EVP(e));
      return true;
    }
  }
  if (!u.func) {
    if (state.compile.lineLength > 0) state.compile.mayAssign = 0;
    for (I i = start; i < u.n; i++) {
      C c = u.s[i];
      if (!state.compile.sawLiteral && c == ';') break;
      if (c == ':' || (state.compile.sawLiteral && (c == 'x' || c == 'y' || c == 'z')))
        state.compile.mayAssign = 1;
    }
    if (probing) state.compile.mayAssign = 1;
    K* found = denameD(u.dict, name, 0);
    if ((!found || found == &NIL) && !state.compile.mayAssign) {
      // A dotted name whose first name is assigned earlier in the text, so holds nothing yet,
      // reads through it when the statement runs, like any other dotted name.
      if (I root = dottedRoot(name)) {
        std::string first(name, static_cast<size_t>(root));
        K* rootSlot = denameD(u.dict, first.c_str(), 0);
        K held = rootSlot && rootSlot != &NIL ? *rootSlot : nullptr;
        if (held && (held->t == T_NIL || held->t == T_DICT) &&
            assignedBefore(u, t, first.c_str())) {
          clearError();
          return captureDotted(u, rootSlot, name + root + 1);
        }
      }
      if (found || errorClear()) {
        kerr("value");
        if (undefinedNameReport) undefinedNameReport(name);
      }
      return false;
    }
    I create = state.compile.lineLength != 0 && state.compile.mayAssign;
    slot = denameD(u.dict, name, create);
    I root = slot ? dottedRoot(name) : 0;
    if (root) {
      // The entries made on the way are what later names of the text are checked against;
      // the value is reached through the first name when the statement runs.
      std::string first(name, static_cast<size_t>(root));
      K* rootSlot = denameD(u.dict, first.c_str(), create);
      if (!rootSlot) {
        if (errorClear()) kerr("value");
        return false;
      }
      return captureDotted(u, rootSlot, name + root + 1);
    }
  } else if (parameters) {
    K e = newEntry(name);
    if (!e) return false;
    if (!kap(u.dict, &e)) {
      cd(e);
      return false;
    }
    cd(e);
    slot = EVP(DI(*u.dict, (*u.dict)->n - 1));
  } else {
    K e = DE(*u.dict, name);
    LambdaView enclosing(u.func);
    cS context = enclosing.directory();
    bool definition = u.dict == &enclosing.locals();
    bool global = isColonToken(u, t + 1) && isColonToken(u, t + 2);
    bool globalIndexed =
        tokenClass(u, t + 1) == MARK_BRACKET && isColonToken(u, t + 2) && isColonToken(u, t + 3);
    bool assigned = assignedAt(u, t);
    if (!e && global) t++;  // the global assignment "::" gives one colon to the name
    if (!e && globalIndexed) u.absorbed = t + 2;  // and m[i]::y one colon of its own
    if (e) {
      slot = EVP(e);
    } else if (I root = dottedRoot(name)) {
      // A dotted name in a body is a name of the tree, never a local; its first component is
      // made when the body, run, assigns through it.
      std::string first(name, static_cast<size_t>(root));
      slot = denameS(context, first.c_str(), global || globalIndexed || (!definition && assigned));
      if (!slot) {
        if (errorClear()) kerr("value");
        return false;
      }
      // A read through a first name that does not exist is nil, as for any missing name;
      // indexing nil by the keys would give the keys themselves.
      if (slot == &NIL && !assigned && !global && !globalIndexed) {
        u.items.push_back(slot);
        return true;
      }
      return captureDotted(u, slot, name + root + 1);
    } else if (global || globalIndexed) {
      slot = denameS(context, name, 1);
    } else if (isColonToken(u, t + 1) && definition) {
      slot = denameD(u.dict, name, 1);
    } else {
      slot = denameS(context, name, 0);
    }
  }
  if (!slot) {
    if (errorClear()) kerr("value");
    return false;
  }
  u.items.push_back(slot);
  return true;
}

L numberedRow(I number) {
  for (L r = DT_SPECIAL_VERB_OFFSET; r < DT_SIZE; r++)
    if (DT[r].text && std::isdigit(static_cast<unsigned char>(DT[r].text[0])) &&
        std::atol(DT[r].text) == number)
      return r;
  return -1;
}

bool captureVerb(Unit& u, size_t& t) {
  I start = tokenStart(u, t), length = tokenEnd(u, t) - start;
  C c = u.s[start];
  if (c == '\\' && length == 1) {
    u.items.push_back(offsetTrace);
    return true;
  }
  if (c == '_' && length > 1) {
    if (isColonToken(u, t + 1)) {
      kerr("parse");
      return false;
    }
    std::string name(u.s + start, static_cast<size_t>(length));
    for (L r = DT_SPECIAL_VERB_OFFSET; r < DT_SIZE; r++)
      if (DT[r].text && name == DT[r].text) {
        u.items.push_back(item(r));
        return true;
      }
    kerr("reserved");
    return false;
  }
  bool last = t + 1 >= u.tokens.size();
  I nextClass = tokenClass(u, t + 1);
  I before = classAt(u, start - 1);
  bool dyadic;
  bool assigned = nameAssigned(u, t, c);
  if (c == ':' && length == 1) {
    // A lambda's parameter list is no application: a colon after it starts the body's return.
    bool afterParameters =
        u.func && t == 1 && tokenClass(u, 0) == MARK_BRACKET && tokenStart(u, 0) == 0;
    bool afterVerbOrBracket =
        t > 0 && !afterParameters &&
        (tokenClass(u, t - 1) == MARK_VERB || tokenClass(u, t - 1) == MARK_BRACKET);
    bool second = isColonToken(u, t + 1);
    if (afterVerbOrBracket && !assigned && !second) {
      kerr("parse");
      return false;
    }
    // Only names can be assigned: a colon right after a literal or a parenthesis is refused.
    I previous = t > 0 ? tokenClass(u, t - 1) : 0;
    if (!second && (previous == MARK_PAREN || previous == MARK_QUOTE || previous == MARK_NUMBER ||
                    previous == MARK_SYMBOL || previous == MARK_BRACE)) {
      kerr("parse");
      return false;
    }
    if (second) {
      t++;
      u.items.push_back(item(DT_VERB_OFFSET + 2 * charsVerb(':')));
      return true;
    }
    if (last && t > 0 && before != MARK_END && !assigned) {
      kerr("parse");
      return false;
    }
    u.items.push_back(offsetColon);
    return true;
  }
  if (assigned) {
    // Modified assignment: the verb is dyadic when a right side follows the colon.
    size_t after = t + 2;
    dyadic = after < u.tokens.size() && tokenClass(u, after) != MARK_END && !isColonToken(u, after);
  } else if (isColonToken(u, t + 1)) {
    t++;
    dyadic = false;
  } else if (!u.items.empty() && before != MARK_VERB && before != MARK_ADVERB &&
             before != MARK_END) {
    dyadic = true;
  } else {
    dyadic = last || nextClass == MARK_ADVERB || nextClass == MARK_END || nextClass == MARK_BRACKET;
  }
  if (std::isdigit(static_cast<unsigned char>(c))) {
    L r = numberedRow(std::atol(u.s + start));
    if (r < 0) {
      kerr("parse");
      return false;
    }
    u.items.push_back(item(r + (dyadic ? 1 : 0)));
    return true;
  }
  L position = charsVerb(c);
  if (position >= 20) {
    kerr("parse");
    return false;
  }
  u.items.push_back(item(DT_VERB_OFFSET + 2 * position + (dyadic ? 1 : 0)));
  return true;
}

// a.b[i]:y, with z the unit of i: the dotted name's keys go before the index, so that the
// assignment amends a at the path (`b;i), as a[`b;i]:y does.
bool assignDotted(Unit& u, K z) {
  K* slot = static_cast<K*>(u.dotted);
  K dotted = *slot;
  std::vector<V> items;
  for (V* w = UnitView(UnitView(dotted).bracketArguments()).items(); *w; w++) {
    if (isRow(*w)) {
      items.push_back(*w);
      continue;
    }
    V key = constantOf(z, ci(*static_cast<K*>(*w)));
    if (!key) {
      cd(z);
      return false;
    }
    items.push_back(key);
  }
  items.push_back(item(DT_END_OFFSET));
  for (V* w = UnitView(z).items(); *w; w++) items.push_back(*w);
  if (!setCode(z, items)) {
    cd(z);
    return false;
  }
  K& arguments = UnitView(dotted).bracketArguments();
  cd(arguments);
  arguments = z;
  u.dotted = nullptr;
  return true;
}

bool captureBracket(Unit& u, size_t t) {
  I start = tokenStart(u, t), length = tokenEnd(u, t) - start;
  if (u.items.empty() || Item{u.items.back()}.isSeparator()) {
    if (u.func && start == 0) return true;  // a lambda's parameter list
    kerr("parse");
    return false;
  }
  K z = compileSpan(u, start + 1, length - 2);
  if (!z) {
    if (std::strcmp(state.unwind.errmsg, "value") != 0) kerr("parse");
    return false;
  }
  if (classAt(u, start - 1) == MARK_CONDITIONAL) {
    C head = u.s[start - 1];
    z->n = head == ':' ? 4 : head == 'f' ? 5 : head == 'e' ? 6 : 7;
    V slot = constant(u, z);
    if (!slot) return false;
    u.items.back() = slot;
    return true;
  }
  if (u.dotted && u.items.back() == u.dotted && assignedAt(u, t - 1)) return assignDotted(u, z);
  size_t adverbs = 0;
  while (adverbs + 1 < u.items.size() && Item{u.items[u.items.size() - 1 - adverbs]}.isAdverb())
    adverbs++;
  size_t first = u.items.size() - 1 - adverbs;
  K g = Kv();
  if (!g) {
    cd(z);
    return false;
  }
  g->n = KIND_UNIT;
  UnitView bracket(g);
  bracket.bracketArguments() = z;
  K code = newK(-T_SYM, static_cast<I>(adverbs + 2));
  if (!code) {
    cd(g);
    return false;
  }
  bracket.code() = code;
  V f = u.items[first];
  I fClass = classAt(u, start - 1 - 0);
  if (!isRow(f) && fClass != MARK_NAME && fClass != MARK_ADVERB) {
    // f is a constant of this unit: g takes its value over.
    K locals = UnitView(u.v).constants();
    K entry = DI(locals, locals->n - 1);
    K value = EV(entry);
    *EVP(entry) = _n();
    K e = newE(LS, value);
    if (!e || !kap(&bracket.constants(), &e)) {
      cd(e);
      cd(g);
      return false;
    }
    cd(e);
    K gl = bracket.constants();
    f = EVP(DI(gl, gl->n - 1));
  }
  V* items = reinterpret_cast<V*>(kS(code));
  items[0] = f;
  for (size_t i = 0; i < adverbs; i++) items[1 + i] = u.items[first + 1 + i];
  items[adverbs + 1] = nullptr;
  code->n = static_cast<I>(adverbs + 2);
  u.items.resize(first);
  V slot = constant(u, g);
  if (!slot) return false;
  u.items.push_back(slot);
  return true;
}

// The parameter list automaton: letters, digits or _, ;, blanks, ], anything else.
bool parameterList(cS body, I n) {
  static const int table[4][6] = {
      {1, 5, 5, 0, 4, 5}, {1, 1, 3, 2, 4, 5}, {5, 5, 3, 2, 4, 5}, {1, 5, 5, 3, 5, 5}};
  int phase = 0;
  for (I i = 0; i < n && phase != 4 && phase != 5; i++) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    int cls = std::isalpha(c)                 ? 0
              : (std::isdigit(c) || c == '_') ? 1
              : c == ';'                      ? 2
              : std::isspace(c)               ? 3
              : c == ']'                      ? 4
                                              : 5;
    phase = table[phase][cls];
  }
  return phase == 4;
}

bool captureBrace(Unit& u, size_t t) {
  I start = tokenStart(u, t), length = tokenEnd(u, t) - start;
  state.compile.sawLiteral = 1;
  K f = Kv();
  if (!f) return false;
  f->n = KIND_LAMBDA;
  LambdaView lambda(f);
  if (u.func) lambda.setDirectory(LambdaView(u.func).directory());
  I bodyLength = length - 2;
  cS body = u.s + start + 1;
  K text = newK(-T_CHAR, bodyLength);
  if (!text) {
    cd(f);
    return false;
  }
  std::memcpy(kC(text), body, static_cast<size_t>(bodyLength));
  lambda.text() = text;
  I i = 0;
  while (i < bodyLength && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' ||
                            body[i] == '\f' || body[i] == '\v'))
    i++;
  std::string bodyText(body, static_cast<size_t>(bodyLength));
  if (i < bodyLength && body[i] == '[') {
    if (!parameterList(body + i + 1, bodyLength - i - 1)) {
      cd(f);
      kerr("parameter");
      return false;
    }
    size_t close = bodyText.find(']', static_cast<size_t>(i));
    std::string list =
        bodyText.substr(static_cast<size_t>(i + 1), close - static_cast<size_t>(i) - 1);
    K p = wd_(list.c_str(), static_cast<int>(list.size()), &lambda.parameters(), f);
    if (!p) {
      cd(f);
      return false;
    }
    cd(p);
  } else {
    K scratch = Kd();
    if (!scratch) {
      cd(f);
      return false;
    }
    I wasProbing = probing, wasAssigning = state.compile.mayAssign;
    K* wasDiscovering = state.compile.discoveryScope;
    probing = 1;
    state.compile.discoveryScope = &scratch;
    K probe = wd_(bodyText.c_str(), static_cast<int>(bodyText.size()), &scratch, nullptr);
    state.compile.discoveryScope = wasDiscovering;
    probing = wasProbing;
    state.compile.mayAssign = wasAssigning;
    if (!probe) {
      cd(scratch);
      cd(f);
      return false;
    }
    cd(probe);
    int count = DE(scratch, IFP[2]) ? 3 : DE(scratch, IFP[1]) ? 2 : DE(scratch, IFP[0]) ? 1 : 0;
    scratch->_c &= ~NAMED_DICTIONARY;  // no compiled code points into it
    cd(scratch);
    for (int j = 0; j < count; j++) {
      K e = newEntry(IFP[j]);
      if (!e || !kap(&lambda.parameters(), &e)) {
        cd(e);
        cd(f);
        return false;
      }
      cd(e);
    }
  }
  K* wasDiscovering = state.compile.discoveryScope;
  state.compile.discoveryScope = &lambda.locals();
  K locals = wd_(bodyText.c_str(), static_cast<int>(bodyText.size()), &lambda.locals(), f);
  state.compile.discoveryScope = wasDiscovering;
  if (!locals) {
    cd(f);
    return false;
  }
  cd(locals);
  V slot = constant(u, f);
  if (!slot) return false;
  u.items.push_back(slot);
  return true;
}

bool captureToken(Unit& u, size_t& t) {
  I start = tokenStart(u, t);
  I cls = tokenClass(u, t);
  if (state.compile.lineLength > 0 && u.n != state.compile.lineLength)
    state.compile.lineLength = -1;
  switch (cls) {
    case MARK_END: u.items.push_back(item(DT_END_OFFSET)); return true;
    case MARK_ADVERB: {
      I length = tokenEnd(u, t) - start;
      u.items.push_back(item(DT_ADVERB_OFFSET + charsAdverb(u.s[start]) + (length > 1 ? 3 : 0)));
      return true;
    }
    case MARK_CONDITIONAL: u.items.push_back(offsetColon); return true;
    case MARK_NUMBER:
    case MARK_SYMBOL: {
      I used = 0;
      K value = cls == MARK_NUMBER ? numberRun(u.s, u.m, u.n, start, &used)
                                   : symbolRun(u.s, u.m, u.n, start, &used);
      V slot = constant(u, value);
      if (!slot) return false;
      u.items.push_back(slot);
      while (t + 1 < u.tokens.size() && u.tokens[t + 1] < start + used) t++;
      return true;
    }
    case MARK_QUOTE: {
      V slot = constant(u, stringLiteral(u.s + start, tokenEnd(u, t) - start));
      if (!slot) return false;
      u.items.push_back(slot);
      return true;
    }
    case MARK_PAREN: {
      K z = compileSpan(u, start + 1, tokenEnd(u, t) - start - 2);
      V slot = constant(u, z);
      if (!slot) return false;
      u.items.push_back(slot);
      return true;
    }
    case MARK_NAME: return captureName(u, t);
    case MARK_VERB: return (u.absorbed && t == u.absorbed) || captureVerb(u, t);
    case MARK_BRACKET: return captureBracket(u, t);
    case MARK_BRACE: return captureBrace(u, t);
    default: kerr("parse"); return false;
  }
}

}  // namespace

K wd_(cS s, int n, K* dict, K func) {
  if (!s) return nullptr;
  if (!syntaxPrecheck(s, n)) return nullptr;
  std::string text(s, static_cast<size_t>(n));
  std::vector<I> marks(static_cast<size_t>(n) + 1, 0);
  lineBText.assign(s, static_cast<size_t>(n));
  state.where.compiledText = lineBText.c_str();
  if (mark(text.data(), n, marks.data()) != 0) {
    if (errorClear()) kerr("parse");
    return nullptr;
  }
  Unit u;
  u.s = text.data();
  u.m = marks.data();
  u.n = compact(text.data(), marks.data(), n);
  u.dict = dict;
  u.func = func;
  for (I k = 0; k < u.n; k++)
    if (u.m[k] < 0) u.tokens.push_back(k);
  u.v = Kv();
  if (!u.v) return nullptr;
  u.v->n = KIND_UNIT;
  state.compile.lineLength = state.compile.lineLength == 0 ? u.n : -1;
  for (size_t t = 0; t < u.tokens.size(); t++) {
    if (!captureToken(u, t)) {
      cd(u.v);
      if (errorClear()) kerr("parse");
      return nullptr;
    }
  }
  K code = newK(-T_SYM, static_cast<I>(u.items.size() + 1));
  if (!code) {
    cd(u.v);
    return nullptr;
  }
  V* items = reinterpret_cast<V*>(kS(code));
  for (size_t i = 0; i < u.items.size(); i++) items[i] = u.items[i];
  items[u.items.size()] = nullptr;
  UnitView(u.v).code() = code;
  return u.v;
}

// Installed once by start-up.
PROCESS void (*beforeNamedLine)() = nullptr;

bool namesNothing(cS s, I n) {
  for (I i = 0; i < n; i++) {
    C c = s[i];
    // A point counts as part of a number only when a digit follows: ".5" names nothing, ".k" may.
    if (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1]))) continue;
    if (std::isdigit(static_cast<unsigned char>(c))) continue;
    // The test for zero is needed because strchr would find the terminating NUL and let such a
    // byte pass.
    if (!c || !std::strchr(" \t\r\n+-*%!&|<>=~,^#()[];:/'", c)) return false;
  }
  return true;
}

K wd(cS s, int n) {
  if (!s) return nullptr;
  if (beforeNamedLine && !namesNothing(s, n)) {
    void (*run)() = beforeNamedLine;
    beforeNamedLine = nullptr;
    run();
  }
  lineAText.assign(s, static_cast<size_t>(n));
  state.where.givenText = lineAText.c_str();
  state.compile.mayAssign = 0;
  K* scope = denameD(&KTREE, d_, 1);
  if (!scope) return nullptr;
  return wd_(s, n, scope, nullptr);
}

}  // namespace w
