// The folder phase of a run: create missing folders, remove extra ones.
#ifndef TWINMIRROR_SYNC_FOLDERPHASE_H
#define TWINMIRROR_SYNC_FOLDERPHASE_H

#include "sync/RunOptions.h"

int SyncFolders(const RunOptions &run);

#endif
