// The roots of a run as the file calls take them, made once when it starts.
#ifndef TWINMIRROR_SYNC_ROOTS_H
#define TWINMIRROR_SYNC_ROOTS_H

#include "base/Text.h"
#include "sync/RunOptions.h"

// A root as Config.dat holds it (code page 932, ending in a backslash)
// made absolute and normalised, then given the \\?\ form (\\?\UNC\ for a
// network root), still ending in a backslash. Empty for an empty root.
WideString LongRoot(const char *root);

// Fills the run's wide roots from its code-page-932 ones.
void PrepareRoots(RunOptions &run);

#endif
