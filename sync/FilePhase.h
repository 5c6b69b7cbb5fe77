// The file phase of a run: copy, update and delete files.
#ifndef TWINMIRROR_SYNC_FILEPHASE_H
#define TWINMIRROR_SYNC_FILEPHASE_H

struct EntryRecord;

extern int DateErrorAsked;
extern int FixSourceDates;

int SyncFiles();

// Whether two records name the same relative path: equal lengths, then equal
// bytes with the ASCII capitals folded. Also used by the folder phase.
int PathsMatch(const EntryRecord *a, const EntryRecord *b);

#endif
