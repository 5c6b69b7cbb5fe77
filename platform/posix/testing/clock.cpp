// The tick clock that a test holds (see testing_clock.h).
#include <optional>

#include "posix/kernel/kernel_internal.h"
#include "posix/testing/testing_clock.h"

namespace {

// The test's clock, while one is set.
std::optional<ULONGLONG> testTicks;

}  // namespace

namespace tmtest {

void SetTicks(ULONGLONG milliseconds) { testTicks = milliseconds; }
void UseMonotonicClock() { testTicks.reset(); }

}  // namespace tmtest

namespace tmkernel {

bool HeldTicks(ULONGLONG &ticks) {
  if (!testTicks) return false;
  ticks = *testTicks;
  return true;
}

}  // namespace tmkernel
