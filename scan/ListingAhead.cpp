#include "scan/ListingAhead.h"

#include <string>

#include "base/Handles.h"
#include "base/LongPaths.h"

namespace {

// Listings asked for and not yet taken, at most: each holds a folder's
// entries, so that memory stays small.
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
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread &thread : threads_) thread.join();
}

void ListingAhead::AskLocked(const std::vector<WideString> &patterns) {
  // The first of them, as many as there is room for, the first in front.
  const size_t room = asked_.size() < kMostAsked ? kMostAsked - asked_.size() : 0;
  for (size_t i = patterns.size() < room ? patterns.size() : room; i-- > 0;) {
    if (asked_.emplace(patterns[i], Asked()).second) queue_.push_front(patterns[i]);
  }
}

void ListingAhead::Ask(const std::vector<WideString> &patterns) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    AskLocked(patterns);
  }
  wake_.notify_all();
}

bool ListingAhead::Take(const WideString &pattern, FolderEntries &out) {
  std::unique_lock<std::mutex> hold(lock_);
  auto it = asked_.find(pattern);
  if (it == asked_.end()) return false;
  // One not begun is next in line (the scan takes its folders in the order
  // they are asked for, last asked first), so a helper begins it now.
  done_.wait(hold, [&] { return it->second.done; });
  out = std::move(it->second.listing);
  asked_.erase(it);
  return true;
}

void ListingAhead::Drop(const std::vector<WideString> &patterns) {
  std::unique_lock<std::mutex> hold(lock_);
  for (const WideString &pattern : patterns) {
    auto it = asked_.find(pattern);
    if (it == asked_.end()) continue;
    if (!it->second.begun) {
      for (auto queued = queue_.begin(); queued != queue_.end(); ++queued) {
        if (*queued == pattern) {
          queue_.erase(queued);
          break;
        }
      }
    } else {
      done_.wait(hold, [&] { return it->second.done; });
    }
    asked_.erase(it);
  }
}

void ListingAhead::Work() {
  for (;;) {
    WideString pattern;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return closing_ || !queue_.empty(); });
      if (closing_) break;
      pattern = std::move(queue_.front());
      queue_.pop_front();
      asked_[pattern].begun = true;
    }
    FolderEntries listing;
    ReadListing(pattern, listing);
    std::vector<WideString> below;
    if (listing.opened)
      below = PatternsBelow(
          root_, pattern.substr(root_.size(), pattern.size() - root_.size() - pattern_.size()),
          listing, enterLinks_, pattern_, enters_);
    {
      std::lock_guard<std::mutex> hold(lock_);
      Asked &asked = asked_[pattern];
      asked.listing = std::move(listing);
      asked.done = true;
      AskLocked(below);
    }
    done_.notify_all();
    if (!below.empty()) wake_.notify_all();
  }
}
