// Regular expressions through PCRE2: x _rx p lists the matches of p in x with their groups, and
// _rxr[x;p;r] replaces them. Patterns are bytes, not UTF-8 characters, and every match runs under
// limits, so that no pattern can hold the interpreter.
#include <cstring>
#include <string>

#include "core/errdetail.h"
#include "core/process.h"
#include "eval/apply.h"
#include "sys/vectors.h"
#include "verbs/verbs.h"

#ifdef W_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif

namespace w {

namespace {

// The text of a string, a character atom or a symbol; false for anything else.
bool textOf(K x, const char*& s, I& n) {
  if (x->t == -T_CHAR) {
    s = kC(x);
    n = x->n;
    return true;
  }
  if (x->t == T_CHAR) {
    s = kC(x);
    n = 1;
    return true;
  }
  if (x->t == T_SYM) {
    s = Sk(x);
    n = static_cast<I>(std::strlen(s));
    return true;
  }
  return false;
}

[[nodiscard]] K newString(const char* s, I n) {
  K z = newKraw(-T_CHAR, n);
  if (z && n) std::memcpy(kC(z), s, static_cast<size_t>(n));
  return z;
}

#ifdef W_HAVE_PCRE2
// Steps of the matcher for one attempt, and the memory its backtracking may take (kibibytes):
// far beyond any sensible pattern, and reached in well under a second by a runaway one.
constexpr uint32_t MATCH_LIMIT = 20'000'000;
constexpr uint32_t HEAP_LIMIT = 256 * 1024;

// A compiled pattern with its match data. The one compiled last is kept for the next call, so
// that a search in a loop or under each compiles its pattern once; a call made while that one
// is in use (from the function of a replacement) compiles one of its own.
struct Compiled {
  std::string pattern;
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  bool busy = false;

  void release() {
    if (data) pcre2_match_data_free(data);
    if (code) pcre2_code_free(code);
    if (context) pcre2_match_context_free(context);
    data = nullptr;
    code = nullptr;
    context = nullptr;
  }
};

// Changed under the execution lock.
PROCESS Compiled kept;

bool build(Compiled& c, const char* p, I n) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p), static_cast<PCRE2_SIZE>(n), 0,
                                 &error, &offset, nullptr);
  if (!re) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    kerrDetail("parse", "regular expression at offset %zu: %s", static_cast<size_t>(offset),
               reinterpret_cast<char*>(message));
    return false;
  }
  pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);  // without JIT the interpreter matches instead
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(re, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  if (!data || !context) {
    if (data) pcre2_match_data_free(data);
    if (context) pcre2_match_context_free(context);
    pcre2_code_free(re);
    kerr("wsfull");
    return false;
  }
  pcre2_set_match_limit(context, MATCH_LIMIT);
  pcre2_set_heap_limit(context, HEAP_LIMIT);
  c.release();
  c.code = re;
  c.data = data;
  c.context = context;
  c.pattern.assign(p, static_cast<size_t>(n));
  return true;
}

// The compiled pattern for one call: the kept one when it is free, else a fresh one of the
// call's own.
struct Pattern {
  Compiled own;
  Compiled* c = nullptr;

  bool open(const char* p, I n) {
    if (!kept.busy) {
      bool same = kept.code && kept.pattern.size() == static_cast<size_t>(n) &&
                  std::memcmp(kept.pattern.data(), p, static_cast<size_t>(n)) == 0;
      if (!same && !build(kept, p, n)) return false;
      c = &kept;
    } else {
      if (!build(own, p, n)) return false;
      c = &own;
    }
    c->busy = true;
    return true;
  }
  ~Pattern() {
    if (c) c->busy = false;
    own.release();
  }
};

// One attempt at offset: 1 matched, 0 not, -1 an error (already raised).
int matchAt(Compiled* c, const char* s, I n, I offset, uint32_t options) {
  int rc = pcre2_match(c->code, reinterpret_cast<PCRE2_SPTR>(s), static_cast<PCRE2_SIZE>(n),
                       static_cast<PCRE2_SIZE>(offset), options, c->data, c->context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)  // the interpreter's own stack is the heap
    rc = pcre2_match(c->code, reinterpret_cast<PCRE2_SPTR>(s), static_cast<PCRE2_SIZE>(n),
                     static_cast<PCRE2_SIZE>(offset), options | PCRE2_NO_JIT, c->data, c->context);
  if (rc >= 0) return 1;
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT) {
    kerrDetail("limit", "regular expression: the match took too many steps");
    return -1;
  }
  PCRE2_UCHAR message[256];
  pcre2_get_error_message(rc, message, sizeof message);
  kerrDetail("domain", "regular expression: %s", reinterpret_cast<char*>(message));
  return -1;
}

// Calls found(start, end) for every match from left to right, matches never overlapping; after
// an empty match the next one must not be empty at the same place. False on an error or when
// found says stop.
template <class Found>
bool eachMatch(Compiled* c, const char* s, I n, Found found) {
  I offset = 0;
  uint32_t options = 0;
  while (offset <= n) {
    int m = matchAt(c, s, n, offset, options);
    if (m < 0) return false;
    if (m == 0) {
      if (!options) break;
      offset++;  // no non-empty match where the empty one was: move one byte on
      options = 0;
      continue;
    }
    PCRE2_SIZE* v = pcre2_get_ovector_pointer(c->data);
    I start = static_cast<I>(v[0]), end = static_cast<I>(v[1]);
    if (!found(start, end)) return false;
    offset = end;
    options = start == end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
  return true;
}
#endif

}  // namespace

K _rx(K x, K p) {
  const char *s, *pattern;
  I n, m;
  if (!textOf(x, s, n) || !textOf(p, pattern, m)) return kerr("type");
#ifdef W_HAVE_PCRE2
  Pattern compiled;
  if (!compiled.open(pattern, m)) return nullptr;
  Compiled* c = compiled.c;
  uint32_t groups = 0;
  pcre2_pattern_info(c->code, PCRE2_INFO_CAPTURECOUNT, &groups);
  K z = newK(T_LIST, 0);
  if (!z) return nullptr;
  bool ok = eachMatch(c, s, n, [&](I, I) {
    PCRE2_SIZE* v = pcre2_get_ovector_pointer(c->data);
    K one = newK(T_LIST, groups + 1);
    if (!one) return false;
    for (uint32_t g = 0; g <= groups; g++) {
      // A group that took no part in the match is the empty string.
      bool unset = v[2 * g] == PCRE2_UNSET;
      K piece = unset ? newString("", 0)
                      : newString(s + v[2 * g], static_cast<I>(v[2 * g + 1] - v[2 * g]));
      if (!piece) {
        cd(one);
        return false;
      }
      kK(one)[g] = piece;
    }
    bool added = kap(&z, &one) != nullptr;
    cd(one);
    return added;
  });
  if (!ok) {
    cd(z);
    return nullptr;
  }
  return z;
#else
  return kerrDetail("nyi", "regular expressions need PCRE2 (libpcre2-dev) when w is built");
#endif
}

K _rxr(K x, K p, K r) {
  const char *s, *pattern, *with = nullptr;
  I n, m, w = 0;
  bool function = r->t == T_FUNC;
  if (!textOf(x, s, n) || !textOf(p, pattern, m) || (!function && !textOf(r, with, w)))
    return kerr("type");
#ifdef W_HAVE_PCRE2
  Pattern compiled;
  if (!compiled.open(pattern, m)) return nullptr;
  Compiled* c = compiled.c;
  TextOut out;
  I done = 0;  // the text before this is in out
  bool ok = eachMatch(c, s, n, [&](I start, I end) {
    out.add(s + done, start - done);
    done = end;
    if (!function) {
      // $0 ... $99, ${name} and $$ in the replacement, as PCRE2 reads them, for this match; a
      // group that took no part is empty, as _rx gives it.
      PCRE2_UCHAR probe[1];
      PCRE2_SIZE length = 0;
      uint32_t options = PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH |
                         PCRE2_SUBSTITUTE_UNSET_EMPTY | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY;
      auto substitute = [&](PCRE2_UCHAR* buffer, PCRE2_SIZE* size) {
        return pcre2_substitute(c->code, reinterpret_cast<PCRE2_SPTR>(s),
                                static_cast<PCRE2_SIZE>(n), 0, options, c->data, c->context,
                                reinterpret_cast<PCRE2_SPTR>(with), static_cast<PCRE2_SIZE>(w),
                                buffer, size);
      };
      int rc = substitute(probe, &length);
      if (rc == PCRE2_ERROR_NOMEMORY) {
        K piece = newKraw(-T_CHAR, static_cast<I>(length));
        if (!piece) return false;
        rc = substitute(reinterpret_cast<PCRE2_UCHAR*>(kC(piece)), &length);
        if (rc >= 0) out.add(kC(piece), static_cast<I>(length));
        cd(piece);
      } else if (rc >= 0) {
        out.add(reinterpret_cast<char*>(probe), static_cast<I>(length));
      }
      if (rc < 0) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(rc, message, sizeof message);
        kerrDetail("domain", "regular expression replacement: %s",
                   reinterpret_cast<char*>(message));
        return false;
      }
      return true;
    }
    K piece = newString(s + start, end - start);
    if (!piece) return false;
    K args = newK(T_LIST, 1);
    if (!args) {
      cd(piece);
      return false;
    }
    kK(args)[0] = piece;
    K value = applyToArguments(&r, args);
    cd(args);
    if (!value) return false;
    const char* t;
    I k;
    bool text = textOf(value, t, k) && value->t != T_SYM;
    if (text) out.add(t, k);
    cd(value);
    if (!text) kerrDetail("type", "the replacing function must give a string");
    return text;
  });
  if (!ok) return nullptr;
  out.add(s + done, n - done);
  return out.take();
#else
  return kerrDetail("nyi", "regular expressions need PCRE2 (libpcre2-dev) when w is built");
#endif
}

}  // namespace w
