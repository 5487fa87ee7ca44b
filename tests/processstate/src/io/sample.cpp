// Each kind of declaration the check must tell apart; the untagged variables are named bad*.
#include "core/process.h"

namespace w {

constexpr int LIMIT = 8;
const char* const names[] = {"a", "b"};
static const int table[2] = {1, 2};
int* const fixedPointer = nullptr;
K const eastConstant = nullptr;
PROCESS static int counted = 0;
thread_local int perThread = 0;
extern int declaredElsewhere;
struct Shape;
K function(K x);
template <class T> T twice(T t) { return t + t; }

static int badCounter = 0;
K badFirst = nullptr, badSecond = nullptr;
static K (*badHook)(K) = nullptr;
std::vector<std::pair<K, K>> badPairs;
char badBuffer[64];
char const* badEastPointer = nullptr;
struct {
  int inside;
} badStructure;

namespace {
/* a block comment: int notAVariable = 0; */
int badHidden = 0;
}  // namespace

}  // namespace w
