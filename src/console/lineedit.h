// Reading the console's lines from standard input: through libedit or GNU readline at a
// terminal when the build has one, else the plain reader; the interrupt key; name completion.
#pragma once

#include <string>
#include <vector>

#include "core/k.h"

namespace w {

// What readConsoleLine returns when the interrupt key abandoned the line being typed.
constexpr I LINE_INTERRUPTED = -2;

// SIGINT raises interruptFlag and makes a wait for console input return. Called at start-up
// and by the loop that reads the console, on its thread: the key is handed on to that thread.
void installInterruptHandler();

// One line of standard input with its newline in a fresh heap string *s: the length, -1 at
// the end of input, or LINE_INTERRUPTED. The prompt is shown only by a line editor.
I readConsoleLine(S* s, I* n, cS promptText);

bool lineEditing();  // standard input and output are a terminal and a line editor is built in
void saveHistory();  // writes ~/.w_history; safe to call on any exit path, more than once

// Completion of the word that ends text (the line up to the cursor): the candidates, each a
// whole word, and in *wordStart where that word begins. Empty inside a string or for an empty
// word.
std::vector<std::string> completions(const std::string& text, size_t* wordStart);

// The plain reader at a terminal drops the escape sequences of cursor and function keys; true
// when it dropped one.
bool stripEscapes(std::string& line);

}  // namespace w
