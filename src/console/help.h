// Help at the console: the reference pages of docs/, built into the binary as text, listed by
// topic and printed one entry at a time.
#pragma once

#include "core/k.h"

namespace w {

struct HelpPage {
  cS name;  // the page's file name without ".md"
  cS text;  // the page's markdown
};
extern const HelpPage HELP_PAGES[];  // ends with a null name

// The console command \h: topic is the rest of the line after "\h". An empty topic lists the
// topics; a page name lists that page's entries; anything else prints the entries it names,
// or says that there is none. True when the line was a help command.
bool helpCommand(cS topic);

}  // namespace w
