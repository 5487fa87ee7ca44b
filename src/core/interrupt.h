// Flags raised by signal handlers and polled at safe points. The interrupt key: long-running
// loops stop with the error "break", so the workspace survives an interrupt. Faults on file
// mappings: the run that read the lost pages ends with "file", and so does every later run that
// reads a value whose file was cut short.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include "core/process.h"

namespace w {

// Raised by the SIGINT handler, lowered by the safe point that reports it.
extern volatile std::sig_atomic_t interruptFlag;

// True once per key press: the caller reports kerr("break") and unwinds.
inline bool takeInterrupt() {
  if (!interruptFlag) return false;
  interruptFlag = 0;
  return true;
}

// Faults on file mappings counted by the fault handlers (io/textfile.cpp) since the last take.
PROCESS inline std::atomic<long> fileFaults{0};

// The file-backed pages of values loaded in place, so that the fault handlers can tell which
// value a lost page belongs to. A value is spoilt once one of its pages is found lost: from then
// on its file-backed pages are kept inaccessible between runs, and each access faults again
// (and is counted), so that no later result is made of the zero pages that replaced the lost
// ones. Slots are claimed and freed by the evaluating thread; the handlers, on any thread, only
// read them and raise `spoilt`. A slot is free while `start` is 0.
struct MappedRegion {
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> spoilt{false};
};
constexpr int MAPPED_REGIONS = 4096;
// Filled under the execution lock; the fault handlers mark entries spoilt.
PROCESS inline MappedRegion mappedRegions[MAPPED_REGIONS];

// Registers [start, end); false when every slot is taken (the caller then copies the value).
bool addMappedRegion(const void* start, const void* end);
// Forgets the region starting at start, before it is unmapped.
void removeMappedRegion(const void* start);
// The registered region holding address a, or null.
MappedRegion* findMappedRegion(uintptr_t a);
// Makes the pages of spoilt regions inaccessible again, after a run has reported "file".
void closeSpoiltRegions();

// True once for every fault counted since the last call. Spoilt values are closed again, so
// that their next use faults too.
inline bool takeFileFault() {
  if (!fileFaults.load(std::memory_order_relaxed)) return false;
  bool taken = fileFaults.exchange(0, std::memory_order_relaxed) != 0;
  if (taken) closeSpoiltRegions();
  return taken;
}

}  // namespace w
