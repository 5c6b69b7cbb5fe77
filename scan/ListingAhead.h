// Folder listings read ahead on helper threads, for a scan that takes them
// in its own order: the entries of a folder as FindFirstFileW and
// FindNextFileW gave them, and the error that ended them.
#ifndef TWINMIRROR_SCAN_LISTINGAHEAD_H
#define TWINMIRROR_SCAN_LISTINGAHEAD_H

#include <stdint.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/Text.h"
#include "platform.h"

// One entry of a listing: what a search gives of it but the short name,
// without the room of a whole WIN32_FIND_DATAW. Its name lies in its
// listing's `names`, so that a listing takes two blocks of memory, not one
// an entry.
struct ListedEntry {
  DWORD attributes;
  FILETIME creation;
  FILETIME lastAccess;
  FILETIME lastWrite;
  DWORD sizeHigh;
  DWORD sizeLow;
  DWORD reserved0;  // the reparse tag of a link
  uint32_t nameStart;
  uint32_t nameLength;

  bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// One folder's listing. `opened` false: FindFirstFileW failed (`error` why);
// else `entries` holds every entry read and `error` is the error that ended
// them (ERROR_NO_MORE_FILES when they all were read).
struct FolderEntries {
  bool opened = false;
  DWORD error = ERROR_SUCCESS;
  std::vector<ListedEntry> entries;
  WideString names;  // the entries' names, one after another

  WideString NameOf(const ListedEntry &entry) const {
    return names.substr(entry.nameStart, entry.nameLength);
  }
  // The entry as FindNextFileW gives it.
  void Fill(const ListedEntry &entry, WIN32_FIND_DATAW &data) const;
};

// Reads a folder's whole listing on the calling thread.
void ReadListing(const WideString &pattern, FolderEntries &out);

// Whether a scan enters a subfolder, by its path relative to the root
// (ending in a backslash), as far as its name and path tell.
using EntersFolder = std::function<bool(const WideString &relative)>;

// The patterns of the subfolders that a scan enters below a listing of the
// folder at `relative` below `root`: every folder but "." and ".." that
// `enters`, without the links when `enterLinks` is off; each is the
// folder's path, a backslash and `pattern`, when that fits.
std::vector<WideString> PatternsBelow(const WideString &root, const WideString &relative,
                                      const FolderEntries &listing, bool enterLinks,
                                      const WideString &pattern, const EntersFolder &enters);

class ListingAhead {
 public:
  // A helper that has read a folder asks for the folders below it too, as
  // PatternsBelow gives them, so the helpers go on down the tree ahead of
  // the scan.
  ListingAhead(int threads, const WideString &root, bool enterLinks, const WideString &pattern,
               EntersFolder enters);
  // Drops what was not begun, waits for what was, and ends the threads.
  ~ListingAhead();
  ListingAhead(const ListingAhead &) = delete;
  ListingAhead &operator=(const ListingAhead &) = delete;

  // Asks for the listings of these search patterns, the subfolders (in the
  // scan's order) of the listing taken last (or last not found).
  // The helpers read the asked listings in the scan's order, as many ahead
  // of it as there is room for; the rest wait for room.
  void Ask(const std::vector<WideString> &patterns);
  // The listing of `pattern`: waits until a helper has read it, or reads it
  // on the calling thread when no helper has begun it (asking for the
  // folders below it, as a helper does). False when it was not asked for:
  // the caller reads it itself.
  bool Take(const WideString &pattern, FolderEntries &out);
  // Forgets the listings of these patterns that were not taken (a folder
  // left out after all), waiting for one that a helper is reading.
  void Drop(const std::vector<WideString> &patterns);

 private:
  // A folder's place in the scan's order: the indexes of the subfolders
  // that lead to it from the root, which sort as the scan takes them.
  using Place = std::vector<uint32_t>;
  // Not begun, by place: the listings that have room (`queued_`) come
  // before the ones waiting for it (`waiting_`) in the scan's order.
  using ByPlace = std::map<Place, const WideString *>;
  struct Asked {
    Place place;
    bool queued = false;  // in queued_; in waiting_ while neither this nor begun
    bool begun = false;
    bool done = false;
    FolderEntries listing;
  };
  void Work();
  void AskLocked(const Place &parent, const std::vector<WideString> &patterns);
  // Gives the room to the first listings in the scan's order that are not begun.
  void BalanceLocked();
  // Reads a listing; gives the patterns of the folders below it.
  std::vector<WideString> Read(const WideString &pattern, FolderEntries &listing);
  // Ends an entry that holds room.
  void EraseLocked(std::unordered_map<WideString, Asked>::iterator it);

  std::mutex lock_;
  std::condition_variable wake_;  // a listing asked for, or closing
  std::condition_variable done_;  // a listing read
  std::unordered_map<WideString, Asked> asked_;
  ByPlace queued_;
  ByPlace waiting_;
  size_t held_ = 0;  // entries in queued_, begun or done
  Place lastTaken_;
  uint32_t unasked_ = 0;  // listings taken that were not asked for
  bool closing_ = false;
  WideString root_;
  bool enterLinks_;
  WideString pattern_;
  EntersFolder enters_;
  std::vector<std::thread> threads_;
};

#endif
