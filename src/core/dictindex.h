// Key lookup in dictionaries: a hash index kept beside a large dictionary's entry list, which
// stays the one record of the entries and their order.
#pragma once

#include "core/k.h"

namespace w {

// The position of the first entry of d whose key is the interned s, or -1.
I dictFind(K d, S s);

// Called by the memory manager for a dictionary that carries an index.
void dictionaryFreed(K d);
void dictionaryMoved(K from, K to);

}  // namespace w
