// What the phases share about relative paths: the matching rule, and an
// index that finds a match at once.
#ifndef TWINMIRROR_SYNC_PATHS_H
#define TWINMIRROR_SYNC_PATHS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "base/LongPaths.h"
#include "base/Names.h"
#include "base/Text.h"
#include "scan/EntryList.h"

// The position after `done` of `total` items, the product taken in 64 bits.
int ItemPosition(int64_t done, int64_t total);

// Two relative paths are the same when they are equal unit for unit after
// FoldUnit, as NTFS matches names.
bool PathsMatch(const EntryRecord *a, const EntryRecord *b);
bool PathsMatch(const WideString &a, const WideString &b);

// Finds, among the records it was built from, the first in list order that
// matches a path, exactly as a search from the head would. Records that are
// removed from their list must be forgotten first.
struct PathIndex {
  // A record with its hash and the link of its bucket's chain together, so
  // that a step along a chain reads one place.
  struct Slot {
    EntryRef<EntryRecord> record;
    uint32_t hash;
    uint32_t next;  // next slot + 1 in the same bucket, or 0
  };
  std::vector<uint32_t> heads;  // per bucket: first slot + 1, or 0
  std::vector<Slot> slots;      // in list order
};

void BuildPathIndex(PathIndex &index, EntryRecord *first, int count);
EntryRecord *FindInIndex(const PathIndex &index, const EntryRecord *path);
// The same with the path's hash known (an index keeps those of its records).
EntryRecord *FindInIndex(const PathIndex &index, const EntryRecord *path, uint32_t hash);
uint32_t PathHash(const EntryRecord *record);
void ForgetInIndex(PathIndex &index, const EntryRecord *record);
// The same with the record's hash known: that of any path it matches.
void ForgetInIndex(PathIndex &index, const EntryRecord *record, uint32_t hash);

#endif
