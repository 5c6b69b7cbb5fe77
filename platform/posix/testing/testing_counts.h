// Counts of what the system asked of its windows, for the benchmark: how many
// texts, bar positions and report lines a run set, and how often it pumped.
#ifndef TWINMIRROR_POSIX_TESTING_COUNTS_H
#define TWINMIRROR_POSIX_TESTING_COUNTS_H

namespace tmtest {

struct WindowOperationCounts {
  unsigned long long textSets;       // WM_SETTEXT (SetWindowTextA, SetDlgItemTextA)
  unsigned long long barPositions;   // PBM_SETPOS
  unsigned long long reportAppends;  // EM_REPLACESEL
  unsigned long long peeks;          // PeekMessageA calls: one per pump of an empty queue
  unsigned long long messages;       // every SendMessageA, the above included
};

// What was counted since the start or the last ClearWindowOperations.
WindowOperationCounts WindowOperations();
void ClearWindowOperations();

}  // namespace tmtest

#endif
