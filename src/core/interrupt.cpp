// The registry of file-backed value pages that the fault handlers consult; kept in the core
// because releasing a value (memory.cpp) must forget its pages before they are unmapped.
#include "core/interrupt.h"

#include <sys/mman.h>

#include "core/process.h"

namespace w {

// Slots in use, so that the common case (no value loaded in place) costs no scan, and the
// slots ever used: scans stop there.
PROCESS static std::atomic<int> regionsInUse{0};
PROCESS static std::atomic<int> slotsReached{0};

bool addMappedRegion(const void* start, const void* end) {
  for (int i = 0; i < MAPPED_REGIONS; i++) {
    MappedRegion& r = mappedRegions[i];
    if (r.start.load(std::memory_order_relaxed)) continue;
    if (i >= slotsReached.load(std::memory_order_relaxed))
      slotsReached.store(i + 1, std::memory_order_release);
    r.spoilt.store(false, std::memory_order_relaxed);
    r.end.store(reinterpret_cast<uintptr_t>(end), std::memory_order_relaxed);
    r.start.store(reinterpret_cast<uintptr_t>(start), std::memory_order_release);
    regionsInUse++;
    return true;
  }
  return false;
}

void removeMappedRegion(const void* start) {
  if (!regionsInUse) return;
  uintptr_t s = reinterpret_cast<uintptr_t>(start);
  for (int i = 0, n = slotsReached.load(std::memory_order_relaxed); i < n; i++) {
    MappedRegion& r = mappedRegions[i];
    if (r.start.load(std::memory_order_relaxed) != s) continue;
    r.start.store(0, std::memory_order_release);
    regionsInUse--;
    return;
  }
}

MappedRegion* findMappedRegion(uintptr_t a) {
  if (!regionsInUse.load(std::memory_order_relaxed)) return nullptr;
  for (int i = 0, n = slotsReached.load(std::memory_order_acquire); i < n; i++) {
    MappedRegion& r = mappedRegions[i];
    uintptr_t s = r.start.load(std::memory_order_acquire);
    if (s && a >= s && a < r.end.load(std::memory_order_relaxed)) return &r;
  }
  return nullptr;
}

void closeSpoiltRegions() {
  if (!regionsInUse) return;
  for (int i = 0, n = slotsReached.load(std::memory_order_relaxed); i < n; i++) {
    MappedRegion& r = mappedRegions[i];
    uintptr_t s = r.start.load(std::memory_order_acquire);
    if (!s || !r.spoilt.load(std::memory_order_relaxed)) continue;
    ::mprotect(reinterpret_cast<void*>(s), r.end.load(std::memory_order_relaxed) - s, PROT_NONE);
  }
}

}  // namespace w
