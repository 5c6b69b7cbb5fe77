// Copying over a file after saving its old version into the difference folder.
#ifndef TWINMIRROR_SYNC_KEEPOLD_H
#define TWINMIRROR_SYNC_KEEPOLD_H

int CopyKeepingOld(const char *fromRoot, const char *toRoot, const char *path);

#endif
