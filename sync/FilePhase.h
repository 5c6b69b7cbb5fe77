// The file phase of a run: copy, update and delete files.
#ifndef TWINMIRROR_SYNC_FILEPHASE_H
#define TWINMIRROR_SYNC_FILEPHASE_H

#include "sync/RunOptions.h"

extern int DateErrorAsked;
extern int FixSourceDates;

int SyncFiles(const RunOptions &run);

#endif
