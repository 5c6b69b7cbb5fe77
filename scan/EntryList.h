// Records of scanned files and folders, and the four lists of a run.
#ifndef TWINMIRROR_SCAN_ENTRYLIST_H
#define TWINMIRROR_SCAN_ENTRYLIST_H

#include <stdint.h>

#include <atomic>

#include "platform.h"

struct EntryRecord;

// The two link words that a record starts with. A list's anchor is a bare
// EntryLink, so the first record's prev points at it and removing the head
// needs no special case.
struct EntryLink {
  EntryLink *prev;
  EntryRecord *next;
};

// A folder that records' paths pass through: its name ending in a backslash,
// after its own parent's path. Shared by every record below it and freed
// with the last of them. `hashState` is the path hash's state after the
// folded units of the whole path that the folder ends.
struct PathFolder {
  const PathFolder *parent;
  std::atomic<uint32_t> users;
  int32_t pathLength;  // units of the path up to and with this folder's backslash
  uint32_t hashState;
  uint16_t nameLength;
  WCHAR name[];
};

// One record in an arena block: the fixed fields, the folder it lies in (null
// at the top), and its own name as the file system spells it (a folder's
// name ends in a backslash): one byte a unit when every unit is below 0x80
// (`narrowName`), else UTF-16. Its relative path is the folder's path and
// the name; EntryPath composes it.
struct EntryRecord : EntryLink {
  uint64_t size;
  FILETIME lastWriteTime;
  DWORD attributes;
  uint16_t nameLength;  // in units
  uint8_t narrowName;
  const PathFolder *parent;
  alignas(WCHAR) unsigned char name[];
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

// Appends a record for the relative `path` after `tail`. The folders of its
// path are shared with the records appended before it on this thread.
EntryRecord *NewEntry(EntryLink *tail, const WCHAR *path, size_t length,
                      const WIN32_FIND_DATAW *data);
void RemoveEntry(EntryRecord *record);
// Unlinks a record from its list and appends it after `tail`, the last
// record of another list (or its anchor, when that list is empty).
void MoveEntry(EntryRecord *record, EntryLink *tail);
void FreeEntryList(EntryRecord *first, int32_t start, int32_t total, int (*progress)(int));
int CountEntries(const EntryRecord *first);

inline int32_t EntryPathLength(const EntryRecord *record) {
  return (record->parent != nullptr ? record->parent->pathLength : 0) + record->nameLength;
}
// The record's relative path, NUL-terminated, in one of a few buffers of the
// calling thread that later calls reuse in turn: valid until the fourth call
// after it on the same thread.
const WCHAR *EntryPath(const EntryRecord *record);
// The path hash's state after the folded units of the record's path (the
// folders' part kept, the name's added).
uint32_t EntryHashState(const EntryRecord *record);
// Whether the record's name ends in a backslash (a folder's record).
inline bool EndsInBackslash(const EntryRecord *record) {
  if (record->nameLength == 0) return false;
  const size_t last = record->nameLength - 1u;
  return record->narrowName ? record->name[last] == '\\'
                            : reinterpret_cast<const WCHAR *>(record->name)[last] == '\\';
}

#endif
