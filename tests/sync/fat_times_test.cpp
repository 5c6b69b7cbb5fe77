// When a copy's last-write time stands for its source's: FAT keeps 2-second
// steps, exFAT 10-millisecond ones, other volumes the exact time.
#include <gtest/gtest.h>
#include <stdint.h>

#include "support/Trees.h"
#include "sync/FatVolumes.h"

namespace {

using trees::TimeAt;

// The leeway depends on the copy's time: a copy on a 2-second step may be less than 2 seconds off
// its source, but not the full step. So a source at 103.9999999 s matches a copy at 102 s, while
// 100 s against 102 s does not.
TEST(SameWriteTime, ACopyOnAVolumesStepStandsForItsSourceWithinTheStep) {
  constexpr int64_t kUnit = 1;  // 100 ns
  // Counted in 100 ns units, so exFAT's step is 10 * 10000 = 100000 units.
  constexpr int64_t kMillisecond = 10000;
  struct Case {
    const char *name;
    // The two are not interchangeable: a source at 102 s with a copy at 102.9999999 s differs,
    // because that copy lies on no step.
    FILETIME source, copy;
    bool same;
  } cases[] = {
      {"equal, off every step", TimeAt(101, 5), TimeAt(101, 5), true},
      {"FAT rounded up", TimeAt(101, 5), TimeAt(102), true},
      {"FAT rounded down", TimeAt(103, 9999999), TimeAt(102), true},
      {"two seconds off an even second", TimeAt(100), TimeAt(102), false},
      {"odd second, half a second off", TimeAt(100, 5000000), TimeAt(101), false},
      {"exFAT rounded", TimeAt(101, 10 * kMillisecond - kUnit), TimeAt(101, 10 * kMillisecond),
       true},
      {"10 ms off a 10 ms step", TimeAt(101, 10 * kMillisecond), TimeAt(101, 20 * kMillisecond),
       false},
      {"exact volume, one unit off", TimeAt(101, 5), TimeAt(101, 6), false},
      {"source on a step, copy not", TimeAt(102), TimeAt(101, 19999999), false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for (const Case &c : cases) EXPECT_EQ(SameWriteTime(c.source, c.copy) != 0, c.same) << c.name;
}

}  // namespace
