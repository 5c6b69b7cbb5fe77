// Sleep and the tick clock: GetTickCount64 counts milliseconds of the
// monotonic clock, or answers the time that a test holds (testing/clock.cpp).
#include <errno.h>
#include <time.h>

#include "posix/kernel/kernel_internal.h"

void Sleep(DWORD milliseconds) {
  timespec left{(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

ULONGLONG GetTickCount64(void) {
  ULONGLONG held;
  if (tmkernel::HeldTicks(held)) return held;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (ULONGLONG)now.tv_sec * 1000 + (ULONGLONG)now.tv_nsec / 1000000;
}
