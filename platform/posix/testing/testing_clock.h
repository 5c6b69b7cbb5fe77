// The clocks of the native layer, for tests: GetTickCount64 follows the
// monotonic clock until a test sets the time; from then on it answers with
// the time set, which moves only when the test sets it again. GetLocalTime
// likewise answers a local time that a test set, until it is let go.
#ifndef TWINMIRROR_POSIX_TESTING_CLOCK_H
#define TWINMIRROR_POSIX_TESTING_CLOCK_H

#include "posix/win_types.h"

namespace tmtest {

void SetTicks(ULONGLONG milliseconds);
// Back to the monotonic clock.
void UseMonotonicClock();

// The local time that GetLocalTime answers from now on.
void SetLocalClock(const SYSTEMTIME &time);
// Back to the system's local time.
void UseSystemLocalClock();

}  // namespace tmtest

#endif
