// Copying over a file after saving its old version into the difference folder.
#ifndef TWINMIRROR_SYNC_KEEPOLD_H
#define TWINMIRROR_SYNC_KEEPOLD_H

#include "report/Text.h"

// The target's current version goes to the same relative path below
// `differenceRoot` first, unless that root is empty or is the target root.
// Roots are absolute, in the \\?\ form, ending in a backslash.
int CopyKeepingOld(const WideString &fromRoot, const WideString &toRoot,
                   const WideString &differenceRoot, const WCHAR *path);
// Forgets which folders were found free of links; a run calls it before its
// first copy, so that nothing learnt in an earlier run is trusted.
void ForgetVerifiedFolders();

#endif
