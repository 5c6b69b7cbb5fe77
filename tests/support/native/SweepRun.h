// One whole run through the windows' report, headless, answered as a person
// in a hurry would: every box OK, the date question No, and OK pressed as
// soon as the progress window offers it.
#ifndef TWINMIRROR_TESTS_SWEEPRUN_H
#define TWINMIRROR_TESTS_SWEEPRUN_H

#include <string>
#include <vector>

#include "sync/RunOptions.h"

struct RunOutcome {
  int result = 0;                  // what RunSync returned
  std::string report;              // the report box's text when OK was offered
  std::vector<std::string> boxes;  // caption and text of every box, in order
  bool Finished() const;           // ended with "■処理が終了しました" and no box
  // Said that something failed: a box, or a report line of a failure.
  bool Reported() const;
};

RunOutcome RunToTheEnd(const RunOptions &run);

// The three folders src\, dst\ and dif\ below `base` (a Windows path ending
// in a backslash, its host folder `hostBase`), made empty again, with the
// file outside.txt beside them removed; returns their Windows paths.
struct Roots {
  std::string source, dest, diff;
};
Roots FreshRoots(const std::string &base, const std::string &hostBase);

// A run of three folders below a Windows path base, everything on.
RunOptions AllOn(const std::string &source, const std::string &dest, const std::string &diff);

#endif
