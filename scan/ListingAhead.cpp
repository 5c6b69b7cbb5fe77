/*
 * Helper threads read folder listings before a tree scan needs them, and the scan takes them one
 * by one, reading a listing itself when no helper has begun it. A listing asked for starts in
 * waiting_, moves to queued_ when there is room, is read without the lock, and stays in asked_
 * until Take or Drop removes it. Both sets are ordered by place, a parent's place plus a sibling
 * index, so that helpers begin with what a depth-first walk meets first. lock_ guards this shared
 * state; wake_ tells helpers of work or room, done_ tells the scan of a finished reading.
 */
#include "scan/ListingAhead.h"

#include <iterator>
#include <string>

#include "base/Handles.h"
#include "base/LongPaths.h"

namespace {

// Listings queued, being read or read ahead and not yet taken, at most
// (and ListingAhead::kMostHeldEntries bounds their entries): each holds a
// folder's entries, so that memory stays small however large the folders
// are. The others asked for wait with their paths only.
constexpr size_t kMostAsked = 256;

void AddEntry(FolderEntries &out, const WIN32_FIND_DATAW &data) {
  const size_t units = std::char_traits<WCHAR>::length(data.cFileName);
  // The name's start is the length of `names` before its own units are added, so the entry is
  // pushed first: after "ab", "cde" gets start 2 and length 3.
  out.entries.push_back(
      ListedEntry{data.dwFileAttributes, data.ftCreationTime, data.ftLastAccessTime,
                  data.ftLastWriteTime, data.nFileSizeHigh, data.nFileSizeLow, data.dwReserved0,
                  static_cast<uint32_t>(out.names.size()), static_cast<uint32_t>(units)});
  out.names.append(data.cFileName, units);
}

}  // namespace

void FolderEntries::Fill(const ListedEntry &entry, WIN32_FIND_DATAW &data) const {
  data = WIN32_FIND_DATAW();
  data.dwFileAttributes = entry.attributes;
  data.ftCreationTime = entry.creation;
  data.ftLastAccessTime = entry.lastAccess;
  data.ftLastWriteTime = entry.lastWrite;
  data.nFileSizeHigh = entry.sizeHigh;
  data.nFileSizeLow = entry.sizeLow;
  data.dwReserved0 = entry.reserved0;
  // Cut to leave room for the terminator, which copy() does not write.
  const size_t units = entry.nameLength < MAX_PATH - 1 ? entry.nameLength : MAX_PATH - 1;
  names.copy(data.cFileName, units, entry.nameStart);
  data.cFileName[units] = 0;
}

void ReadListing(const WideString &pattern, FolderEntries &out) {
  out = FolderEntries();
  WIN32_FIND_DATAW data;
  ScopedSearch search(FindFirstFileW(pattern.c_str(), &data));
  if (!search.valid()) {
    out.error = GetLastError();
    return;
  }
  out.opened = true;
  do {
    AddEntry(out, data);
  } while (FindNextFileW(search.get(), &data));
  // Why FindNextFileW ended the loop: ERROR_NO_MORE_FILES after a whole listing, another code when
  // it broke off.
  out.error = GetLastError();
}

std::vector<WideString> PatternsBelow(const WideString &root, const WideString &relative,
                                      const FolderEntries &listing, bool enterLinks,
                                      const WideString &pattern, const EntersFolder &enters) {
  std::vector<WideString> below;
  for (const ListedEntry &entry : listing.entries) {
    if (!entry.IsFolder()) continue;
    const WideString name = listing.NameOf(entry);
    if (name == WTEXT(".") || name == WTEXT("..")) continue;
    if (!enterLinks && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    // `relative` is empty or ends in a backslash: `b\` and a folder `c` give `b\c\`.
    const WideString inner = relative + name + WTEXT("\\");
    if (!enters(inner)) continue;
    WideString subfolder = root + inner + pattern;
    if (PathFits(subfolder)) below.push_back(std::move(subfolder));
  }
  return below;
}

ListingAhead::ListingAhead(int threads, const WideString &root, bool enterLinks,
                           const WideString &pattern, EntersFolder enters, size_t mostHeldEntries)
    : mostHeldEntries_(mostHeldEntries),
      root_(root),
      enterLinks_(enterLinks),
      pattern_(pattern),
      enters_(std::move(enters)) {
  // Helpers start in the body, once the members that Work uses are constructed. With no threads,
  // Take reads the listings itself.
  threads_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

ListingAhead::~ListingAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // asked_ is not cleared: a helper in the middle of a reading still points to its item there.
    // It finishes that listing, then sees closing_.
    closing_ = true;
    queued_.clear();
    waiting_.clear();
  }
  wake_.notify_all();
  for (std::thread &thread : threads_) thread.join();
}

// An index in one to five bytes, the first telling how many: a shorter
// index's bytes sort before a longer one's, and none is the start of
// another, so that places compare as their indexes do.
void ListingAhead::AppendIndex(Place &place, uint32_t index) {
  if (index < 0x80u) {
    place.push_back(static_cast<char>(index));
  } else if (index < 0x4000u) {
    // 300 (0x12C) becomes 0x81 0x2C. Lead bytes here run from 0x80 to 0xBF, between the one-byte
    // indexes and the 0xC0 to 0xDF of three bytes.
    place.push_back(static_cast<char>(0x80u | (index >> 8)));
    place.push_back(static_cast<char>(index & 0xFFu));
  } else if (index < 0x200000u) {
    place.push_back(static_cast<char>(0xC0u | (index >> 16)));
    place.push_back(static_cast<char>((index >> 8) & 0xFFu));
    place.push_back(static_cast<char>(index & 0xFFu));
  } else {
    place.push_back(static_cast<char>(0xF0u));
    for (int shift = 24; shift >= 0; shift -= 8)
      place.push_back(static_cast<char>((index >> shift) & 0xFFu));
  }
}

bool ListingAhead::FullLocked() const {
  return held_ >= kMostAsked || heldEntries_ >= mostHeldEntries_;
}

// Moves waiting listings into the queue, earliest place first. When full, with 2 and 5 queued and
// 3 waiting, 5 goes back and 3 takes its room, so held_ ends unchanged. Listings already begun
// keep their room.
void ListingAhead::BalanceLocked() {
  while (!waiting_.empty()) {
    auto first = waiting_.begin();
    if (FullLocked()) {
      // Full: a waiting listing that the scan needs sooner than the last
      // one with room takes that one's room.
      if (queued_.empty() || !ByPlace()(*first, *std::prev(queued_.end()))) break;
      auto last = std::prev(queued_.end());
      (*last)->second.queued = false;
      waiting_.insert(queued_.extract(last));
      --held_;
      first = waiting_.begin();
    }
    (*first)->second.queued = true;
    queued_.insert(waiting_.extract(first));
    ++held_;
  }
}

// Cuts root_ and the length of pattern_ off: with root `C:\a\` and pattern `*`, `C:\a\b\*` gives
// `b\`. The tail's text is not compared.
bool ListingAhead::RelativeOf(const WideString &pattern, WideString &relative) const {
  if (pattern.size() < root_.size() + pattern_.size() ||
      pattern.compare(0, root_.size(), root_) != 0)
    return false;
  relative.assign(pattern, root_.size(), pattern.size() - root_.size() - pattern_.size());
  return true;
}

void ListingAhead::AskLocked(const Place &parent, const std::vector<WideString> &patterns) {
  WideString relative;
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (!RelativeOf(patterns[i], relative)) continue;
    auto added = asked_.try_emplace(relative);
    // A path already asked for keeps its first place.
    if (!added.second) continue;
    Asked &asked = added.first->second;
    asked.place = parent;
    AppendIndex(asked.place, static_cast<uint32_t>(i));
    // Inserted after its place is complete, since the set sorts by it.
    waiting_.insert(&*added.first);
  }
  BalanceLocked();
}

void ListingAhead::Ask(const std::vector<WideString> &patterns) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The new places go below the listing taken last, so Ask belongs after the Take of the folder
    // that holds these patterns.
    AskLocked(lastTaken_, patterns);
  }
  wake_.notify_all();
}

// For an item counted in held_ and already out of both sets. The room it frees goes to waiting
// listings.
void ListingAhead::EraseLocked(AskedMap::iterator it) {
  if (it->second.listing) heldEntries_ -= it->second.listing->entries.size();
  asked_.erase(it);
  --held_;
  BalanceLocked();
}

// Runs without lock_, on helpers and on the scan's thread, so enters_ has to bear calls from
// several threads at once.
std::vector<WideString> ListingAhead::Read(const WideString &pattern, FolderEntries &listing) {
  ReadListing(pattern, listing);
  if (!listing.opened) return {};
  return PatternsBelow(
      root_, pattern.substr(root_.size(), pattern.size() - root_.size() - pattern_.size()), listing,
      enterLinks_, pattern_, enters_);
}

bool ListingAhead::Take(const WideString &pattern, FolderEntries &out) {
  WideString relative;
  std::unique_lock<std::mutex> hold(lock_);
  auto it = RelativeOf(pattern, relative) ? asked_.find(relative) : asked_.end();
  if (it == asked_.end()) {
    // Read by the caller (the root): the folders it asks for next are
    // placed after those of any such listing before it.
    lastTaken_.clear();
    AppendIndex(lastTaken_, unasked_++);
    return false;
  }
  Asked &asked = it->second;
  lastTaken_ = asked.place;
  if (!asked.begun) {
    // No helper has begun it: it is read here, at once.
    (asked.queued ? queued_ : waiting_).erase(&*it);
    if (asked.queued) --held_;
    asked_.erase(it);
    BalanceLocked();
    hold.unlock();
    const std::vector<WideString> below = Read(pattern, out);
    hold.lock();
    // lastTaken_ must still be this listing's place after the unlocked reading, so Take calls may
    // not overlap.
    AskLocked(lastTaken_, below);
    hold.unlock();
    wake_.notify_all();
    return true;
  }
  done_.wait(hold, [&] { return asked.done; });
  // Counted before the move empties the entries; the reset below then keeps EraseLocked from
  // subtracting them again.
  heldEntries_ -= asked.listing->entries.size();
  out = std::move(*asked.listing);
  asked.listing.reset();
  EraseLocked(it);
  hold.unlock();
  wake_.notify_all();
  return true;
}

void ListingAhead::Drop(const std::vector<WideString> &patterns) {
  WideString relative;
  std::unique_lock<std::mutex> hold(lock_);
  for (const WideString &pattern : patterns) {
    if (!RelativeOf(pattern, relative)) continue;
    auto it = asked_.find(relative);
    if (it == asked_.end()) continue;
    Asked &asked = it->second;
    if (!asked.begun) {
      (asked.queued ? queued_ : waiting_).erase(&*it);
      if (!asked.queued) {
        // A waiting listing has no share in held_, so EraseLocked would count it wrongly.
        asked_.erase(it);
        continue;
      }
    } else {
      // The helper will still write through its pointer to this item, so it cannot be erased
      // before `done`.
      done_.wait(hold, [&] { return asked.done; });
    }
    EraseLocked(it);
  }
  hold.unlock();
  wake_.notify_all();
}

size_t ListingAhead::MostEntriesHeld() {
  std::lock_guard<std::mutex> hold(lock_);
  return mostEntriesHeld_;
}

void ListingAhead::Work() {
  for (;;) {
    WideString pattern;
    Place place;
    AskedItem *item;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // While the listings read hold entries enough, the next ones wait
      // for the scan to take some (or are read by the scan itself).
      wake_.wait(hold, [this] {
        // The limit is checked before a reading, not during it: with a limit of 1000 and 900 held,
        // a folder of 500 brings the total to 1400.
        return closing_ || (!queued_.empty() && heldEntries_ < mostHeldEntries_);
      });
      if (closing_) break;
      // The first in the scan's order.
      auto first = queued_.begin();
      item = *first;
      queued_.erase(first);
      item->second.queued = false;
      // From here Take and Drop wait for `done` instead of erasing the item, which keeps `item`
      // valid without the lock.
      item->second.begun = true;
      place = item->second.place;
      pattern = root_ + item->first + pattern_;
    }
    auto listing = std::make_unique<FolderEntries>();
    const std::vector<WideString> below = Read(pattern, *listing);
    {
      std::lock_guard<std::mutex> hold(lock_);
      heldEntries_ += listing->entries.size();
      if (heldEntries_ > mostEntriesHeld_) mostEntriesHeld_ = heldEntries_;
      item->second.listing = std::move(listing);
      item->second.done = true;
      // Asked under the same lock as `done`: otherwise the scan could take this listing and then
      // look for a subfolder not yet in asked_.
      AskLocked(place, below);
    }
    done_.notify_all();
    wake_.notify_all();
  }
}
