// Regions of memory from VirtualAlloc: where they start, what they hold,
// and their release.
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "platform.h"

namespace {

// Allocates regions of several sizes and holds them together, checking where each starts, that it
// reads as zero and that it takes writes, before releasing them. A second test pins that a refused
// release leaves the region allocated.
constexpr uintptr_t kGranularity = 64 * 1024;

TEST(VirtualMemory, RegionsStartOnTheGranularityZeroFilledAndWritable) {
  const SIZE_T sizes[] = {1, 4096, 64 * 1024, 64 * 1024 + 1, 300 * 1024};
  std::vector<unsigned char *> regions;
  for (SIZE_T size : sizes) {
    auto *region = static_cast<unsigned char *>(
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(region, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % kGranularity, 0u) << size;
    size_t nonzero = 0;
    for (SIZE_T i = 0; i < size; ++i) nonzero += region[i] != 0;
    EXPECT_EQ(nonzero, 0u) << size;
    // Each byte holds its index modulo 256: for 4096 bytes the last is 255, for 64 * 1024 + 1 it
    // is 0. It is read back once all regions exist, so an overlap reaching it could show.
    for (SIZE_T i = 0; i < size; ++i) region[i] = static_cast<unsigned char>(i);
    regions.push_back(region);
  }
  for (size_t k = 0; k < regions.size(); ++k) {
    EXPECT_EQ(regions[k][sizes[k] - 1], static_cast<unsigned char>(sizes[k] - 1));
    EXPECT_TRUE(VirtualFree(regions[k], 0, MEM_RELEASE));
  }
}

TEST(VirtualMemory, AReleaseNeedsSizeZero) {
  void *region = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(region, nullptr);
  SetLastError(0);
  EXPECT_FALSE(VirtualFree(region, 4096, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

}  // namespace
