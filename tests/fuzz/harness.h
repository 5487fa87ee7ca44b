// What every fuzz target shares: one start of the interpreter, a scratch working directory, a
// sandbox for the targets that run language text, and the resets that keep one input from
// changing what the next one sees.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/k.h"

namespace fuzz {

enum class Sandbox { Files, Closed };

// Starts the interpreter once and moves into a fresh scratch directory (so corpus and artifact
// paths given to a target must be absolute). Closed also refuses the calls through which
// language text could reach outside (running programs, sockets, removing or renaming files),
// for the targets that evaluate what they receive.
void start(Sandbox sandbox);

// Clears the error state after an input.
void resetErrors();
// After an input that ran language text: also puts back the global tree with the standard
// library, and the random seed. Aborts when the input left a return's unwinding behind.
void resetState();

// The bytes as a character vector.
w::K bytes(const uint8_t* data, size_t size);

// Writes the bytes to the named file in the scratch directory; false when it cannot.
bool writeFile(const char* name, const uint8_t* data, size_t size);

// Text that may run: no I/O verbs, no names that read the keyboard, load scripts, change the
// environment, end the process or reach the network. The bytes of a message carry zeros of
// their own framing (binary); evaluated text there ends at a zero, so only plain text refuses
// them.
enum class Bytes { Text, Binary };
bool harmless(const uint8_t* data, size_t size, Bytes kind = Bytes::Text);

}  // namespace fuzz
