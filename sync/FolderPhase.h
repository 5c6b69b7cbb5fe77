// The folder phase of a run: create missing folders, remove extra ones.
#ifndef TWINMIRROR_SYNC_FOLDERPHASE_H
#define TWINMIRROR_SYNC_FOLDERPHASE_H

#include "base/Outcome.h"
#include "sync/RunOptions.h"
#include "sync/RunState.h"

// kCancelled when a stop ended it, at any point of either pass.
Outcome SyncFolders(const RunOptions &run, RunState &state);

#endif
