// The file phase of a run: copy, update and delete files.
#ifndef TWINMIRROR_SYNC_FILEPHASE_H
#define TWINMIRROR_SYNC_FILEPHASE_H

#include "base/Outcome.h"
#include "sync/RunOptions.h"
#include "sync/RunState.h"

extern int DateErrorAsked;
extern int FixSourceDates;

// kCancelled when a stop ended it, at any point of either pass.
Outcome SyncFiles(const RunOptions &run, RunState &state);

#endif
