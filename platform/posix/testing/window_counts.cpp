// The benchmark's counts of window operations: SendMessageA and PeekMessageA
// report every call here.
#include "posix/testing/testing_counts.h"
#include "posix/user/user_internal.h"

namespace {

tmtest::WindowOperationCounts Counts;

}  // namespace

namespace tmuser {

void CountSent(UINT message) {
  ++Counts.messages;
  switch (message) {
    case WM_SETTEXT:
      ++Counts.textSets;
      break;
    case PBM_SETPOS:
      ++Counts.barPositions;
      break;
    case EM_REPLACESEL:
      ++Counts.reportAppends;
      break;
  }
}

void CountPeek() { ++Counts.peeks; }

}  // namespace tmuser

namespace tmtest {

WindowOperationCounts WindowOperations() { return Counts; }
void ClearWindowOperations() { Counts = WindowOperationCounts{}; }

}  // namespace tmtest
