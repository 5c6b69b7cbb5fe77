// What the phases share about paths: joining a root and a relative path, the
// matching rule for relative paths, and an index that finds a match at once.
#ifndef TWINMIRROR_SYNC_PATHS_H
#define TWINMIRROR_SYNC_PATHS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "scan/EntryList.h"

constexpr size_t kFullPathBytes = 520;

// Root followed by a relative path; 0 when they do not fit, so that a cut
// path never names some other file.
int JoinPath(char *buffer, const char *root, const char *path);

// The position after `done` of `total` items, the product taken in 64 bits.
int ItemPosition(int64_t done, int64_t total);

unsigned char FoldAscii(unsigned char c);

// Two relative paths are the same when they are equal after the ASCII
// capitals are folded; double-byte characters are compared whole.
int PathsMatch(const EntryRecord *a, const EntryRecord *b);

// Finds, among the records it was built from, the first in list order that
// matches a path, exactly as a search from the head would. Records that are
// removed from their list must be forgotten first.
struct PathIndex {
  std::vector<uint32_t> heads;      // per bucket: first slot + 1, or 0
  std::vector<uint32_t> next;       // per slot: next slot + 1 in the same bucket
  std::vector<EntryRecord *> slots;
  std::vector<uint32_t> hashes;
};

void BuildPathIndex(PathIndex &index, EntryRecord *first, int count);
EntryRecord *FindInIndex(const PathIndex &index, const EntryRecord *path);
void ForgetInIndex(PathIndex &index, const EntryRecord *record);

#endif
