// One whole run: the checks, the scans and the phases, reported through the
// given report.
#ifndef TWINMIRROR_SYNC_RUNSYNC_H
#define TWINMIRROR_SYNC_RUNSYNC_H

#include "report/RunReport.h"
#include "sync/RunOptions.h"

// How a run that went past the checks ended.
enum class RunEnd {
  kFinished,   // every phase went through
  kDeclined,   // a question was answered so that nothing changed
  kFailed,     // the log could not be created, or a scan or a phase failed
  kCancelled,  // stopped by CANCEL, or what stands for it
};

// False when a check refused the run, true when it ran (whatever happened);
// then `end`, when given, says how it ended.
bool RunSync(const RunOptions &run, RunReport &report, RunEnd *end = nullptr);

#endif
