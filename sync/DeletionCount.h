// How many destination files a run would delete: those that no source file
// matches, found as the file phase finds its matches.
#ifndef TWINMIRROR_SYNC_DELETIONCOUNT_H
#define TWINMIRROR_SYNC_DELETIONCOUNT_H

// Reads SourceFiles and DestFiles as the scans left them; changes neither.
int CountFilesToDelete();

#endif
