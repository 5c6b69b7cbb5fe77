// Copying over a file after saving its old version into the difference folder.
#ifndef TWINMIRROR_SYNC_KEEPOLD_H
#define TWINMIRROR_SYNC_KEEPOLD_H

int CopyKeepingOld(const char *fromRoot, const char *toRoot, const char *path);
// Forgets which folders were found free of links; a run calls it before its
// first copy, so that nothing learnt in an earlier run is trusted.
void ForgetVerifiedFolders();

#endif
