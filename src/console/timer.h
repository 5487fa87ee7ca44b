// The timer: a background thread that calls the function .w.ts every tmr_ival milliseconds
// while the interval is set.
#pragma once

#include "core/k.h"

namespace w {

extern volatile I tmr_ival;  // milliseconds; 0 turns the timer off

void startTimer();                      // once, from the main loop
void setTimerInterval(I milliseconds);  // \t n

}  // namespace w
