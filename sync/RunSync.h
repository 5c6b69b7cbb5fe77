// One whole run: the checks, the scans and the phases, reported through the
// given report.
#ifndef TWINMIRROR_SYNC_RUNSYNC_H
#define TWINMIRROR_SYNC_RUNSYNC_H

#include "report/RunReport.h"
#include "sync/RunOptions.h"

// Returns 0 when a check refused the run, 1 when it ran (whatever happened).
int RunSync(const RunOptions &run, RunReport &report);

#endif
