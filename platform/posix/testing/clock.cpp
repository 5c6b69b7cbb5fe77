// The clocks that a test holds (see testing_clock.h).
#include <optional>

#include "posix/kernel/kernel_internal.h"
#include "posix/testing/testing_clock.h"

namespace {

// The test's clock, while one is set.
std::optional<ULONGLONG> testTicks;
std::optional<SYSTEMTIME> testLocalTime;

}  // namespace

namespace tmtest {

void SetTicks(ULONGLONG milliseconds) { testTicks = milliseconds; }
void UseMonotonicClock() { testTicks.reset(); }
void SetLocalClock(const SYSTEMTIME &time) { testLocalTime = time; }
void UseSystemLocalClock() { testLocalTime.reset(); }

}  // namespace tmtest

namespace tmkernel {

bool HeldTicks(ULONGLONG &ticks) {
  if (!testTicks) return false;
  ticks = *testTicks;
  return true;
}

bool HeldLocalTime(SYSTEMTIME &time) {
  if (!testLocalTime) return false;
  time = *testLocalTime;
  return true;
}

}  // namespace tmkernel
