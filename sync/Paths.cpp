#include "sync/Paths.h"

#include <stdio.h>

#include "platform.h"

int JoinPath(char *buffer, const char *root, const char *path) {
  int length = snprintf(buffer, kFullPathBytes, "%s%s", root, path);
  return length >= 0 && static_cast<size_t>(length) < kFullPathBytes;
}

int ItemPosition(int64_t done, int64_t total) {
  return static_cast<int>(done * 10000 / total);
}

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Windows folds only the ASCII letters of a name; a trail byte that looks like
// a capital (ア is 0x83 0x41) belongs to its character and is never folded.
int PathsMatch(const EntryRecord *a, const EntryRecord *b) {
  if (a->pathLength != b->pathLength) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(a->path);
  const unsigned char *q = reinterpret_cast<const unsigned char *>(b->path);
  for (int32_t i = 0; i < a->pathLength; ++i) {
    if (IsDBCSLeadByte(p[i])) {
      if (p[i] != q[i]) return 0;
      if (i + 1 < a->pathLength) {
        ++i;
        if (p[i] != q[i]) return 0;
      }
    } else if (FoldAscii(p[i]) != FoldAscii(q[i])) {
      return 0;
    }
  }
  return 1;
}

namespace {

// Walks the path as PathsMatch does, so paths that match hash alike.
uint32_t PathHash(const EntryRecord *record) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(record->path);
  uint32_t hash = 2166136261u ^ static_cast<uint32_t>(record->pathLength);
  for (int32_t i = 0; i < record->pathLength; ++i) {
    unsigned char c = p[i];
    if (IsDBCSLeadByte(c)) {
      hash = (hash ^ c) * 16777619u;
      if (i + 1 < record->pathLength) c = p[++i];
    } else {
      c = FoldAscii(c);
    }
    hash = (hash ^ c) * 16777619u;
  }
  return hash;
}

size_t Bucket(const PathIndex &index, uint32_t hash) { return hash & (index.heads.size() - 1); }

}  // namespace

void BuildPathIndex(PathIndex &index, EntryRecord *first, int count) {
  index.slots.clear();
  for (EntryRecord *r = first; r != nullptr && static_cast<int>(index.slots.size()) < count;
       r = r->next) {
    index.slots.push_back(r);
  }
  size_t buckets = 16;
  while (buckets < index.slots.size() * 2) buckets *= 2;
  index.heads.assign(buckets, 0);
  index.next.assign(index.slots.size(), 0);
  index.hashes.resize(index.slots.size());
  // Inserted from the back at each bucket's head, so every chain runs in list order.
  for (size_t i = index.slots.size(); i-- > 0;) {
    uint32_t hash = PathHash(index.slots[i]);
    index.hashes[i] = hash;
    size_t bucket = Bucket(index, hash);
    index.next[i] = index.heads[bucket];
    index.heads[bucket] = static_cast<uint32_t>(i + 1);
  }
}

EntryRecord *FindInIndex(const PathIndex &index, const EntryRecord *path) {
  uint32_t hash = PathHash(path);
  for (uint32_t slot = index.heads[Bucket(index, hash)]; slot != 0; slot = index.next[slot - 1]) {
    if (index.hashes[slot - 1] == hash && PathsMatch(path, index.slots[slot - 1])) {
      return index.slots[slot - 1];
    }
  }
  return nullptr;
}

void ForgetInIndex(PathIndex &index, const EntryRecord *record) {
  uint32_t *link = &index.heads[Bucket(index, PathHash(record))];
  while (*link != 0 && index.slots[*link - 1] != record) link = &index.next[*link - 1];
  if (*link != 0) *link = index.next[*link - 1];
}
