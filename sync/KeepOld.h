// Copying over a file after saving its old version into the difference folder.
#ifndef TWINMIRROR_SYNC_KEEPOLD_H
#define TWINMIRROR_SYNC_KEEPOLD_H

// The target's current version goes to the same relative path below
// `differenceRoot` first, unless that root is empty or is the target root.
int CopyKeepingOld(const char *fromRoot, const char *toRoot, const char *differenceRoot,
                   const char *path);
// Whether a folder along the relative path (a file's or a folder's), below
// the root, is a link: nothing may be created through one.
int PassesThroughLink(const char *root, const char *path);
// The path at which the difference folder keeps an entry of the destination:
// the root and the relative path, except that while the run's log is open a
// top-level Twinmirror.log is kept as Twinmirror.log.saved beside it. 0 when
// it does not fit.
int JoinKeptPath(char *buffer, const char *differenceRoot, const char *path);
// Forgets which folders were found free of links; a run calls it before its
// first copy, so that nothing learnt in an earlier run is trusted.
void ForgetVerifiedFolders();

#endif
