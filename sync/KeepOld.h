// Copying over a file after saving its old version into the difference folder.
#ifndef TWINMIRROR_SYNC_KEEPOLD_H
#define TWINMIRROR_SYNC_KEEPOLD_H

// The target's current version goes to the same relative path below
// `differenceRoot` first, unless that root is empty or is the target root.
int CopyKeepingOld(const char *fromRoot, const char *toRoot, const char *differenceRoot,
                   const char *path);
// Forgets which folders were found free of links; a run calls it before its
// first copy, so that nothing learnt in an earlier run is trusted.
void ForgetVerifiedFolders();

#endif
