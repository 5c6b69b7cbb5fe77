// The file phase of a run: copy, update and delete files.
#ifndef TWINMIRROR_SYNC_FILEPHASE_H
#define TWINMIRROR_SYNC_FILEPHASE_H

#include <stdint.h>

#include <optional>

#include "base/Outcome.h"
#include "sync/RunOptions.h"
#include "sync/RunState.h"

extern int DateErrorAsked;
extern int FixSourceDates;

// kCancelled when a stop ended it, at any point of either pass.
Outcome SyncFiles(const RunOptions &run, RunState &state);

// How many bytes of the files decided ahead of the one being finished the
// workers may have under way (the first file ahead goes whatever its size):
// 512 MiB a worker, and no more than a quarter of the space that the
// destination's volume had free when the pass began, so that the temporary
// files fill no nearly full volume that a serial run would not. Without
// `freeBytes` (its read failed), 512 MiB in all.
uint64_t MostBytesAhead(int workers, std::optional<uint64_t> freeBytes);

#endif
