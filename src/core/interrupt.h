// Flags raised by signal handlers and polled at safe points. The interrupt key: long-running
// loops stop with the error "break", so the workspace survives an interrupt. Faults on file
// mappings: the run that read the lost pages ends with "file".
#pragma once

#include <atomic>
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

// Faults on file mappings counted by the SIGBUS handler (io/textfile.cpp) since the last take.
inline std::atomic<long> fileFaults{0};

// True once for every fault counted since the last call.
inline bool takeFileFault() {
  if (!fileFaults.load(std::memory_order_relaxed)) return false;
  return fileFaults.exchange(0, std::memory_order_relaxed) != 0;
}

}  // namespace w
