// The registry the fault handlers consult for the pages of values loaded in place: a region is
// found by any address inside it and by none outside, slots are reused once freed, and when all
// are taken registration says so rather than overwriting one.
#include <gtest/gtest.h>

#include <vector>

#include "core/interrupt.h"

namespace w {
namespace {

const char* at(uintptr_t a) { return reinterpret_cast<const char*>(a); }

TEST(MappedRegions, FoundInsideOnly) {
  uintptr_t base = 0x7f0000000000;
  ASSERT_TRUE(addMappedRegion(at(base), at(base + 8192)));
  EXPECT_NE(findMappedRegion(base), nullptr);
  EXPECT_NE(findMappedRegion(base + 8191), nullptr);
  EXPECT_EQ(findMappedRegion(base + 8192), nullptr);
  EXPECT_EQ(findMappedRegion(base - 1), nullptr);
  removeMappedRegion(at(base));
  EXPECT_EQ(findMappedRegion(base), nullptr);
}

TEST(MappedRegions, FullThenReused) {
  uintptr_t base = 0x7e0000000000;
  int added = 0;
  while (addMappedRegion(at(base + added * 4096), at(base + added * 4096 + 4096))) added++;
  EXPECT_EQ(added, MAPPED_REGIONS);
  EXPECT_NE(findMappedRegion(base + 4096 * (MAPPED_REGIONS - 1)), nullptr);
  removeMappedRegion(at(base + 4096 * 7));
  EXPECT_EQ(findMappedRegion(base + 4096 * 7), nullptr);
  uintptr_t other = 0x7d0000000000;
  EXPECT_TRUE(addMappedRegion(at(other), at(other + 4096)));
  EXPECT_NE(findMappedRegion(other), nullptr);
  EXPECT_FALSE(addMappedRegion(at(other + 4096), at(other + 8192)));
  removeMappedRegion(at(other));
  for (int i = 0; i < MAPPED_REGIONS; i++) removeMappedRegion(at(base + i * 4096));
  EXPECT_EQ(findMappedRegion(base), nullptr);
  EXPECT_TRUE(addMappedRegion(at(other), at(other + 4096)));
  removeMappedRegion(at(other));
}

}  // namespace
}  // namespace w
