// Records of scanned files and folders, and the four lists of a run.
#ifndef TWINMIRROR_SCAN_ENTRYLIST_H
#define TWINMIRROR_SCAN_ENTRYLIST_H

#include <stdint.h>

#include "platform.h"

struct EntryRecord;

// The two link words that a record starts with. A list's anchor is a bare
// EntryLink, so the first record's prev points at it and removing the head
// needs no special case.
struct EntryLink {
  EntryLink *prev;
  EntryRecord *next;
};

// One heap block: the fixed fields, then the relative path as the file
// system spells it (UTF-16, pathLength units) and its NUL inline.
struct EntryRecord : EntryLink {
  uint64_t size;
  DWORD attributes;
  FILETIME lastWriteTime;
  int32_t pathLength;
  WCHAR path[];
};

extern EntryLink SourceFiles;
extern EntryLink SourceFolders;
extern EntryLink DestFiles;
extern EntryLink DestFolders;
// Files that the destination scan set aside by their name as the leftovers
// of unfinished copies; the run settles them after the scan.
extern EntryLink Leftovers;
extern int32_t SourceFileCount;
extern int32_t SourceFolderCount;
extern int32_t DestFileCount;
extern int32_t DestFolderCount;

EntryRecord *NewEntry(EntryLink *tail, const WCHAR *path, size_t length,
                      const WIN32_FIND_DATAW *data);
void RemoveEntry(EntryRecord *record);
// Unlinks a record from its list and appends it after `tail`, the last
// record of another list (or its anchor, when that list is empty).
void MoveEntry(EntryRecord *record, EntryLink *tail);
void FreeEntryList(EntryRecord *first, int32_t start, int32_t total, int (*progress)(int));
int CountEntries(const EntryRecord *first);

#endif
