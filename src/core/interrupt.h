// The interrupt key. The signal handler only raises a flag; long-running loops poll it at
// safe points and stop with the error "break", so the workspace survives an interrupt.
#pragma once

#include <csignal>

namespace w {

// Raised by the SIGINT handler, lowered by the safe point that reports it.
extern volatile std::sig_atomic_t interruptFlag;

// True once per key press: the caller reports kerr("break") and unwinds.
inline bool takeInterrupt() {
  if (!interruptFlag) return false;
  interruptFlag = 0;
  return true;
}

}  // namespace w
