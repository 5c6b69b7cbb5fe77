#include "scan/ListingAhead.h"

#include <iterator>
#include <string>

#include "base/Handles.h"
#include "base/LongPaths.h"

namespace {

// Listings queued, being read or read ahead and not yet taken, at most: each
// holds a folder's entries, so that memory stays small. The others asked for
// wait with their patterns only.
constexpr size_t kMostAsked = 256;

void AddEntry(FolderEntries &out, const WIN32_FIND_DATAW &data) {
  const size_t units = std::char_traits<WCHAR>::length(data.cFileName);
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
    const WideString inner = relative + name + WTEXT("\\");
    if (!enters(inner)) continue;
    WideString subfolder = root + inner + pattern;
    if (PathFits(subfolder)) below.push_back(std::move(subfolder));
  }
  return below;
}

ListingAhead::ListingAhead(int threads, const WideString &root, bool enterLinks,
                           const WideString &pattern, EntersFolder enters)
    : root_(root), enterLinks_(enterLinks), pattern_(pattern), enters_(std::move(enters)) {
  threads_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

ListingAhead::~ListingAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    queued_.clear();
    waiting_.clear();
  }
  wake_.notify_all();
  for (std::thread &thread : threads_) thread.join();
}

void ListingAhead::BalanceLocked() {
  while (!waiting_.empty()) {
    auto first = waiting_.begin();
    if (held_ >= kMostAsked) {
      // Full: a waiting listing that the scan needs sooner than the last
      // one with room takes that one's room.
      if (queued_.empty() || !(first->first < std::prev(queued_.end())->first)) break;
      auto last = std::prev(queued_.end());
      asked_.find(*last->second)->second.queued = false;
      waiting_.insert(queued_.extract(last));
      --held_;
      first = waiting_.begin();
    }
    asked_.find(*first->second)->second.queued = true;
    queued_.insert(waiting_.extract(first));
    ++held_;
  }
}

void ListingAhead::AskLocked(const Place &parent, const std::vector<WideString> &patterns) {
  for (size_t i = 0; i < patterns.size(); ++i) {
    auto added = asked_.try_emplace(patterns[i]);
    if (!added.second) continue;
    Asked &asked = added.first->second;
    asked.place = parent;
    asked.place.push_back(static_cast<uint32_t>(i));
    waiting_.emplace(asked.place, &added.first->first);
  }
  BalanceLocked();
}

void ListingAhead::Ask(const std::vector<WideString> &patterns) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    AskLocked(lastTaken_, patterns);
  }
  wake_.notify_all();
}

void ListingAhead::EraseLocked(std::unordered_map<WideString, Asked>::iterator it) {
  asked_.erase(it);
  --held_;
  BalanceLocked();
}

std::vector<WideString> ListingAhead::Read(const WideString &pattern, FolderEntries &listing) {
  ReadListing(pattern, listing);
  if (!listing.opened) return {};
  return PatternsBelow(
      root_, pattern.substr(root_.size(), pattern.size() - root_.size() - pattern_.size()), listing,
      enterLinks_, pattern_, enters_);
}

bool ListingAhead::Take(const WideString &pattern, FolderEntries &out) {
  std::unique_lock<std::mutex> hold(lock_);
  auto it = asked_.find(pattern);
  if (it == asked_.end()) {
    // Read by the caller (the root): the folders it asks for next are
    // placed after those of any such listing before it.
    lastTaken_ = Place{unasked_++};
    return false;
  }
  Asked &asked = it->second;
  lastTaken_ = asked.place;
  if (!asked.begun) {
    // No helper has begun it: it is read here, at once.
    (asked.queued ? queued_ : waiting_).erase(asked.place);
    if (asked.queued) --held_;
    asked_.erase(it);
    BalanceLocked();
    hold.unlock();
    const std::vector<WideString> below = Read(pattern, out);
    hold.lock();
    AskLocked(lastTaken_, below);
    hold.unlock();
    wake_.notify_all();
    return true;
  }
  done_.wait(hold, [&] { return asked.done; });
  out = std::move(asked.listing);
  EraseLocked(it);
  hold.unlock();
  wake_.notify_all();
  return true;
}

void ListingAhead::Drop(const std::vector<WideString> &patterns) {
  std::unique_lock<std::mutex> hold(lock_);
  for (const WideString &pattern : patterns) {
    auto it = asked_.find(pattern);
    if (it == asked_.end()) continue;
    Asked &asked = it->second;
    if (!asked.begun) {
      (asked.queued ? queued_ : waiting_).erase(asked.place);
      if (!asked.queued) {
        asked_.erase(it);
        continue;
      }
    } else {
      done_.wait(hold, [&] { return asked.done; });
    }
    EraseLocked(it);
  }
  hold.unlock();
  wake_.notify_all();
}

void ListingAhead::Work() {
  for (;;) {
    WideString pattern;
    Place place;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return closing_ || !queued_.empty(); });
      if (closing_) break;
      // The first in the scan's order.
      auto first = queued_.begin();
      pattern = *first->second;
      place = first->first;
      queued_.erase(first);
      Asked &asked = asked_.find(pattern)->second;
      asked.queued = false;
      asked.begun = true;
    }
    FolderEntries listing;
    const std::vector<WideString> below = Read(pattern, listing);
    {
      std::lock_guard<std::mutex> hold(lock_);
      Asked &asked = asked_.find(pattern)->second;
      asked.listing = std::move(listing);
      asked.done = true;
      AskLocked(place, below);
    }
    done_.notify_all();
    wake_.notify_all();
  }
}
