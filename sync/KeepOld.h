// Copying over a file after saving its old version into the difference folder.
#ifndef TWINMIRROR_SYNC_KEEPOLD_H
#define TWINMIRROR_SYNC_KEEPOLD_H

#include "base/Text.h"

// The target's current version goes to the same relative path below
// `differenceRoot` first, unless that root is empty or is the target root.
// Roots are absolute, in the \\?\ form, ending in a backslash.
int CopyKeepingOld(const WideString &fromRoot, const WideString &toRoot,
                   const WideString &differenceRoot, const WCHAR *path);
// Whether a folder along the relative path (a file's or a folder's), below
// the root, is a link: nothing may be created through one.
int PassesThroughLink(const WideString &root, const WCHAR *path);
// The path at which the difference folder keeps an entry of the destination:
// the root and the relative path, except that while the run's log is open a
// top-level Twinmirror.log is kept as Twinmirror.log.saved beside it. 0 when
// it does not fit.
int JoinKeptPath(WideString &out, const WideString &differenceRoot, const WCHAR *path);
// Forgets which folders were found free of links; a run calls it before its
// first copy, so that nothing learnt in an earlier run is trusted.
void ForgetVerifiedFolders();

#endif
