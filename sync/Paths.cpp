#include "sync/Paths.h"

#include "platform.h"

int JoinPath(WideString &out, const WideString &root, const WCHAR *path) {
  out.assign(root);
  out.append(path);
  return PathFits(out) ? 1 : 0;
}

WideString ShownPath(const WideString &path) {
  static const WCHAR kLong[] = WTEXT("\\\\?\\");
  static const WCHAR kNetwork[] = WTEXT("\\\\?\\UNC\\");
  if (path.compare(0, 8, kNetwork) == 0) return WTEXT("\\\\") + path.substr(8);
  if (path.compare(0, 4, kLong) == 0) return path.substr(4);
  return path;
}

int ItemPosition(int64_t done, int64_t total) { return static_cast<int>(done * 10000 / total); }

namespace {

// Filled once from the system's own upper-casing, unit by unit; a surrogate
// stands for half a character and is never folded.
struct FoldTable {
  WCHAR units[65536];
  FoldTable() {
    for (size_t i = 0; i < 65536; ++i) units[i] = static_cast<WCHAR>(i);
    CharUpperBuffW(units, 65536);
    for (size_t i = 0xD800; i <= 0xDFFF; ++i) units[i] = static_cast<WCHAR>(i);
  }
};

const FoldTable &Folds() {
  static const FoldTable table;
  return table;
}

}  // namespace

WCHAR FoldUnit(WCHAR unit) { return Folds().units[unit]; }

bool FoldedEqual(const WCHAR *a, const WCHAR *b, size_t units) {
  const WCHAR *fold = Folds().units;
  for (size_t i = 0; i < units; ++i) {
    if (a[i] != b[i] && fold[a[i]] != fold[b[i]]) return false;
  }
  return true;
}

int PathsMatch(const EntryRecord *a, const EntryRecord *b) {
  if (a->pathLength != b->pathLength) return 0;
  return FoldedEqual(a->path, b->path, static_cast<size_t>(a->pathLength)) ? 1 : 0;
}

bool WindowsCanHold(const EntryRecord *record) {
  WCHAR previous = '\\';
  for (int32_t i = 0; i <= record->pathLength; ++i) {
    WCHAR c = i < record->pathLength ? record->path[i] : '\\';
    if (c == '\\') {
      if (previous == '.' || previous == ' ') return false;
    } else if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
               c == '|') {
      return false;
    }
    previous = c;
  }
  return true;
}

// Hashes the folded units, so paths that match hash alike.
uint32_t PathHash(const EntryRecord *record) {
  const WCHAR *fold = Folds().units;
  uint32_t hash = 2166136261u ^ static_cast<uint32_t>(record->pathLength);
  for (int32_t i = 0; i < record->pathLength; ++i) {
    WCHAR c = fold[record->path[i]];
    hash = (hash ^ (c & 0xFF)) * 16777619u;
    hash = (hash ^ (c >> 8)) * 16777619u;
  }
  return hash;
}

namespace {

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
  return FindInIndex(index, path, PathHash(path));
}

// A record that is in the index matches itself: met before any other match,
// it is the first.
EntryRecord *FindInIndex(const PathIndex &index, const EntryRecord *path, uint32_t hash) {
  for (uint32_t slot = index.heads[Bucket(index, hash)]; slot != 0; slot = index.next[slot - 1]) {
    EntryRecord *candidate = index.slots[slot - 1];
    if (candidate == path) return candidate;
    if (index.hashes[slot - 1] == hash && PathsMatch(path, candidate)) return candidate;
  }
  return nullptr;
}

void ForgetInIndex(PathIndex &index, const EntryRecord *record) {
  uint32_t *link = &index.heads[Bucket(index, PathHash(record))];
  while (*link != 0 && index.slots[*link - 1] != record) link = &index.next[*link - 1];
  if (*link != 0) *link = index.next[*link - 1];
}
