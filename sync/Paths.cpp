#include "sync/Paths.h"

#include "platform.h"

int ItemPosition(int64_t done, int64_t total) { return static_cast<int>(done * 10000 / total); }

bool PathsMatch(const EntryRecord *a, const EntryRecord *b) {
  const int32_t length = EntryPathLength(a);
  if (length != EntryPathLength(b)) return false;
  const WCHAR *pathA = EntryPath(a);
  return FoldedEqual(pathA, EntryPath(b), static_cast<size_t>(length));
}

bool PathsMatch(const WideString &a, const WideString &b) {
  return a.size() == b.size() && FoldedEqual(a.data(), b.data(), a.size());
}

// Hashes the folded units, so paths that match hash alike (the folders' part
// is hashed once, with the folder); the last steps carry the high bits of
// the units down into the bits that pick a bucket.
uint32_t PathHash(const EntryRecord *record) {
  uint32_t hash =
      (EntryHashState(record) ^ static_cast<uint32_t>(EntryPathLength(record))) * 16777619u;
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  return hash ^ (hash >> 13);
}

namespace {

size_t Bucket(const PathIndex &index, uint32_t hash) { return hash & (index.heads.size() - 1); }

}  // namespace

void BuildPathIndex(PathIndex &index, EntryRecord *first, int count) {
  index.slots.clear();
  // Counted first, so that the slots take no more room than they need.
  size_t records = 0;
  for (EntryRecord *r = first; r != nullptr && records < static_cast<size_t>(count); r = r->next)
    ++records;
  index.slots.reserve(records);
  for (EntryRecord *r = first; r != nullptr && static_cast<int>(index.slots.size()) < count;
       r = r->next) {
    index.slots.push_back(PathIndex::Slot{r, PathHash(r), 0});
  }
  size_t buckets = 16;
  while (buckets < index.slots.size()) buckets *= 2;
  index.heads.assign(buckets, 0);
  // Inserted from the back at each bucket's head, so every chain runs in list order.
  for (size_t i = index.slots.size(); i-- > 0;) {
    uint32_t &head = index.heads[Bucket(index, index.slots[i].hash)];
    index.slots[i].next = head;
    head = static_cast<uint32_t>(i + 1);
  }
}

EntryRecord *FindInIndex(const PathIndex &index, const EntryRecord *path) {
  return FindInIndex(index, path, PathHash(path));
}

// A record that is in the index matches itself: met before any other match,
// it is the first.
EntryRecord *FindInIndex(const PathIndex &index, const EntryRecord *path, uint32_t hash) {
  for (uint32_t at = index.heads[Bucket(index, hash)]; at != 0;) {
    const PathIndex::Slot &slot = index.slots[at - 1];
    if (slot.record == path) return slot.record;
    if (slot.hash == hash && PathsMatch(path, slot.record)) return slot.record;
    at = slot.next;
  }
  return nullptr;
}

void ForgetInIndex(PathIndex &index, const EntryRecord *record) {
  ForgetInIndex(index, record, PathHash(record));
}

void ForgetInIndex(PathIndex &index, const EntryRecord *record, uint32_t hash) {
  uint32_t *link = &index.heads[Bucket(index, hash)];
  while (*link != 0 && index.slots[*link - 1].record != record) link = &index.slots[*link - 1].next;
  if (*link != 0) *link = index.slots[*link - 1].next;
}
