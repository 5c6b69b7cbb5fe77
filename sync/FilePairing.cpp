#include "sync/FilePairing.h"

#include "base/Names.h"
#include "sync/Paths.h"

namespace {

constexpr uint32_t kMayStandIn = 0x80000000u;

// How far the source runs ahead of a destination that waits for it, in
// files: the destination wakes once per this many, not once per file.
constexpr int32_t kLead = 512;

bool SameInAll(const EntryRecord *s, const EntryRecord *d, WideString &a, WideString &b) {
  if (s->size != d->size || s->attributes != d->attributes ||
      s->lastWriteTime.dwLowDateTime != d->lastWriteTime.dwLowDateTime ||
      s->lastWriteTime.dwHighDateTime != d->lastWriteTime.dwHighDateTime ||
      EntryPathLength(s) != EntryPathLength(d))
    return false;
  EntryPathInto(s, a);
  EntryPathInto(d, b);
  return a == b;
}

}  // namespace

void FilePairing::Table::Insert(EntryRecord *record, uint32_t hash, uint32_t order) {
  if (live + 1 > heads.size()) {
    // Twice the buckets, every live slot chained anew.
    heads.assign(heads.empty() ? 64 : heads.size() * 2, 0);
    for (size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].record == nullptr) continue;
      uint32_t &head = heads[slots[i].hash & (heads.size() - 1)];
      slots[i].next = head;
      head = static_cast<uint32_t>(i + 1);
    }
  }
  uint32_t at = firstFree;
  if (at != 0) {
    firstFree = slots[at - 1].next;
  } else {
    slots.push_back(Slot{});
    at = static_cast<uint32_t>(slots.size());
  }
  uint32_t &head = heads[hash & (heads.size() - 1)];
  slots[at - 1] = Slot{record, hash, order, head};
  head = at;
  ++live;
}

uint32_t FilePairing::Table::Find(const EntryRecord *path, uint32_t hash, WideString &a,
                                  WideString &b) const {
  if (heads.empty()) return 0;
  uint32_t best = 0;
  for (uint32_t at = heads[hash & (heads.size() - 1)]; at != 0; at = slots[at - 1].next) {
    const Slot &slot = slots[at - 1];
    if (slot.hash != hash || EntryPathLength(path) != EntryPathLength(slot.record)) continue;
    EntryPathInto(path, a);
    EntryPathInto(slot.record, b);
    if (!FoldedEqual(a.data(), b.data(), a.size())) continue;
    if (best == 0 || (slot.order & ~kMayStandIn) < (slots[best - 1].order & ~kMayStandIn))
      best = at;
  }
  return best;
}

void FilePairing::Table::Remove(uint32_t at) {
  uint32_t *link = &heads[slots[at - 1].hash & (heads.size() - 1)];
  while (*link != at) link = &slots[*link - 1].next;
  *link = slots[at - 1].next;
  slots[at - 1] = Slot{};
  slots[at - 1].next = firstFree;
  firstFree = at;
  --live;
}

void FilePairing::Table::Clear() {
  std::vector<uint32_t>().swap(heads);
  std::vector<Slot>().swap(slots);
  firstFree = 0;
  live = 0;
}

void FilePairing::SourceListed(EntryRecord *record, bool mayStandIn) {
  const uint32_t hash = PathHash(record);
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t order = static_cast<uint32_t>(sourceCount_++);
  if (!destEnded_) sources_.Insert(record, hash, order | (mayStandIn ? kMayStandIn : 0));
  if (destWaits_ && sourceCount_ >= wakeAt_) moved_.notify_one();
}

bool FilePairing::DestinationListed(const EntryRecord *record) {
  const uint32_t hash = PathHash(record);
  std::unique_lock<std::mutex> hold(lock_);
  ++destCount_;
  // The destination trails the source by their counts, so that in trees
  // alike each destination file finds its source file listed already.
  if (!sourceEnded_ && sourceCount_ < destCount_) {
    wakeAt_ = destCount_ + kLead;
    destWaits_ = true;
    moved_.wait(hold, [this] { return sourceEnded_ || sourceCount_ >= wakeAt_; });
    destWaits_ = false;
  }
  // An earlier file of this path was kept: it and every later one pair in
  // the phase, in list order.
  if (kept_.Find(record, hash, a_, b_) != 0) return false;
  const uint32_t at = sources_.Find(record, hash, a_, b_);
  if (at != 0) {
    EntryRecord *source = sources_.slots[at - 1].record;
    const bool mayStandIn = (sources_.slots[at - 1].order & kMayStandIn) != 0;
    sources_.Remove(at);
    if (mayStandIn && SameInAll(source, record, a_, b_)) {
      source->flags |= kSameInDestination;
      return true;
    }
  }
  kept_.Insert(const_cast<EntryRecord *>(record), hash, 0);
  return false;
}

void FilePairing::SourceFolderListed(EntryRecord *record) {
  const uint32_t hash = PathHash(record);
  std::lock_guard<std::mutex> hold(lock_);
  if (!destEnded_) sourceFolders_.Insert(record, hash, 0);
}

bool FilePairing::DestinationFolderListed(const EntryRecord *record) {
  const uint32_t hash = PathHash(record);
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t at = sourceFolders_.Find(record, hash, a_, b_);
  if (at == 0) return false;
  EntryRecord *source = sourceFolders_.slots[at - 1].record;
  source->flags |= kSameInDestination;
  return true;
}

void FilePairing::SourceEnded() {
  std::lock_guard<std::mutex> hold(lock_);
  sourceEnded_ = true;
  moved_.notify_all();
}

void FilePairing::DestinationEnded() {
  std::lock_guard<std::mutex> hold(lock_);
  destEnded_ = true;
  sources_.Clear();
  kept_.Clear();
  sourceFolders_.Clear();
}
