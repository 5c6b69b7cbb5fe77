// What the phases share about paths: joining a root and a relative path, the
// matching rule for relative paths, and an index that finds a match at once.
#ifndef TWINMIRROR_SYNC_PATHS_H
#define TWINMIRROR_SYNC_PATHS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "report/Text.h"
#include "scan/EntryList.h"

// The longest path, in UTF-16 units with its terminator, that the file calls
// take in the \\?\ form.
constexpr size_t kLongestPathUnits = 32767;

// `out` becomes the root followed by the relative path; 0 when the result
// would pass the longest path, so that a cut path never names some other file
// (`out` then still holds the whole path, to be named in a box).
int JoinPath(WideString &out, const WideString &root, const WCHAR *path);
// Whether a path fits a file call.
inline bool PathFits(const WideString &path) { return path.size() < kLongestPathUnits; }

// A path as people write it, for a box: without the \\?\ prefix
// (\\?\UNC\ becomes \\ again).
WideString ShownPath(const WideString &path);

// The position after `done` of `total` items, the product taken in 64 bits.
int ItemPosition(int64_t done, int64_t total);

// A UTF-16 unit upper-cased as the file system matches names: the case
// table that CompareStringOrdinal uses when it ignores case. Surrogates stay.
WCHAR FoldUnit(WCHAR unit);
// Whether `units` units of two texts are equal after folding.
bool FoldedEqual(const WCHAR *a, const WCHAR *b, size_t units);

// Two relative paths are the same when they are equal unit for unit after
// FoldUnit, as NTFS matches names.
int PathsMatch(const EntryRecord *a, const EntryRecord *b);

// Whether Windows can hold every name of a relative path: none holds one of
// : * ? " < > | or a control character, or ends in a dot or a space. (Such
// names exist on Linux file systems, natively and under Wine.)
bool WindowsCanHold(const EntryRecord *record);

// Finds, among the records it was built from, the first in list order that
// matches a path, exactly as a search from the head would. Records that are
// removed from their list must be forgotten first.
struct PathIndex {
  // A record with its hash and the link of its bucket's chain together, so
  // that a step along a chain reads one place.
  struct Slot {
    EntryRecord *record;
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
