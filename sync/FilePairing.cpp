#include "sync/FilePairing.h"

#include "base/Names.h"
#include "sync/FatVolumes.h"
#include "sync/Paths.h"

namespace {

constexpr uint32_t kMayStandIn = 0x80000000u;

// How far the source runs ahead of a destination that waits for it, in
// files: the destination wakes once per this many, not once per file.
constexpr int32_t kLead = 512;

// How far the source may run ahead of a destination listed at the same
// time, in files: then it waits until the destination is a lead closer, so
// that the source records not yet paired (and not yet packed) stay few.
constexpr int32_t kMostAhead = 8192;

// How far behind the source scan's last file a flagged file must be to be
// packed before the scan ends.
constexpr int32_t kPackBehind = 2048;

// The source's files offered at once.
constexpr size_t kOfferBatch = 64;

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

FilePairing::FilePairing(bool packSame) {
  if (packSame) packer_ = std::make_unique<SameRunPacker>();
}

void FilePairing::TakePackableLocked() {
  // Those far enough behind the source scan: a later record follows each,
  // so the scan writes none of their links any more, and they lie in
  // blocks and folders that it no longer counts its new records in (two
  // threads changing one count slow both). Taken in the order flagged; one
  // not behind enough holds back those after it.
  while (!toPack_.empty() && (sourceEnded_ || static_cast<int32_t>(toPack_.front().order) <
                                                  sourceCount_ - kPackBehind)) {
    packing_.push_back(toPack_.front().record);
    toPack_.pop_front();
  }
}

void FilePairing::PackTaken() {
  // Out of memory, a record stays as it is: the phase reads it as before.
  for (EntryRecord *record : packing_) static_cast<void>(packer_->Pack(record));
  packing_.clear();
}

void FilePairing::SourceListed(EntryRecord *record, bool mayStandIn) {
  // Offered to the destination's thread in batches, under one lock each:
  // a lock taken by both threads for every file slows both.
  offered_.push_back(Offered{record, PathHash(record), mayStandIn});
  if (offered_.size() >= kOfferBatch) OfferBatch();
}

void FilePairing::OfferBatch() {
  std::unique_lock<std::mutex> hold(lock_);
  for (const Offered &offer : offered_) {
    const uint32_t order = static_cast<uint32_t>(sourceCount_++);
    if (!destEnded_)
      sources_.Insert(offer.record, offer.hash, order | (offer.mayStandIn ? kMayStandIn : 0));
  }
  offered_.clear();
  if (destWaits_ && sourceCount_ >= wakeAt_) moved_.notify_all();
  // The destination waits only while the source is behind it, so both never wait.
  if (alongside_ && !destEnded_ && sourceCount_ - destCount_ > kMostAhead) {
    sourceWaits_ = true;
    moved_.wait(hold,
                [this] { return destEnded_ || sourceCount_ - destCount_ <= kMostAhead - kLead; });
    sourceWaits_ = false;
  }
}

void FilePairing::DestinationAlongside() {
  std::lock_guard<std::mutex> hold(lock_);
  alongside_ = true;
}

bool FilePairing::DestinationListed(const EntryRecord *record) {
  const uint32_t hash = PathHash(record);
  std::unique_lock<std::mutex> hold(lock_);
  const bool taken = PairLocked(record, hash, hold);
  if (!toPack_.empty()) {
    // Packed without the lock, on this thread, which alone packs until it
    // ends: the source's thread only appends after the records taken, and
    // reads none of them.
    TakePackableLocked();
    hold.unlock();
    PackTaken();
  }
  return taken;
}

bool FilePairing::PairLocked(const EntryRecord *record, uint32_t hash,
                             std::unique_lock<std::mutex> &hold) {
  ++destCount_;
  if (sourceWaits_ && sourceCount_ - destCount_ <= kMostAhead - kLead) moved_.notify_all();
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
    const uint32_t order = sources_.slots[at - 1].order;
    sources_.Remove(at);
    if ((order & kMayStandIn) != 0 && SameInAll(source, record, a_, b_)) {
      source->flags |= kSameInDestination;
      // `a_` holds the source's path now.
      if (packer_ != nullptr && source->size < kFatFileLimit &&
          WindowsCanHold(a_.data(), a_.size()))
        toPack_.push_back(Flagged{source, order & ~kMayStandIn});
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
  if (!offered_.empty()) OfferBatch();
  std::vector<Offered>().swap(offered_);
  std::lock_guard<std::mutex> hold(lock_);
  sourceEnded_ = true;
  if (destEnded_ && packer_ != nullptr) {
    // The destination's thread has ended: what it could not pack yet is
    // packed here.
    TakePackableLocked();
    PackTaken();
    packer_.reset();
  }
  moved_.notify_all();
}

void FilePairing::DestinationEnded() {
  std::lock_guard<std::mutex> hold(lock_);
  if (packer_ != nullptr) {
    // The source's thread packs only once this has ended; what is too close
    // to the end of a source scan still under way is packed at that end.
    TakePackableLocked();
    PackTaken();
    if (sourceEnded_) packer_.reset();
  }
  destEnded_ = true;
  moved_.notify_all();
  sources_.Clear();
  kept_.Clear();
  sourceFolders_.Clear();
}
