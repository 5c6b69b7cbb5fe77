// Folder listings read ahead on helper threads, for a scan that takes them
// in its own order: the entries of a folder as FindFirstFileW and
// FindNextFileW gave them, and the error that ended them.
#ifndef TWINMIRROR_SCAN_LISTINGAHEAD_H
#define TWINMIRROR_SCAN_LISTINGAHEAD_H

#include <stdint.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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
  // Beyond `mostHeldEntries` entries in the listings read and not yet
  // taken, the helpers begin no more listings until the scan takes some.
  static constexpr size_t kMostHeldEntries = 4096;
  ListingAhead(int threads, const WideString &root, bool enterLinks, const WideString &pattern,
               EntersFolder enters, size_t mostHeldEntries = kMostHeldEntries);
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
  // The most entries that the listings read and not yet taken held at once.
  size_t MostEntriesHeld();

 private:
  // A folder's place in the scan's order: the indexes of the subfolders
  // that lead to it from the root, each in a few bytes so that places sort
  // as bytes do as the scan takes them, and a place of a few levels takes
  // no block of its own.
  using Place = std::string;
  // An asked listing, by the folder's path relative to the root: its place,
  // and once read, its listing.
  struct Asked {
    Place place;
    bool queued = false;  // in queued_; in waiting_ while neither this nor begun
    bool begun = false;
    bool done = false;
    std::unique_ptr<FolderEntries> listing;
  };
  using AskedMap = std::unordered_map<WideString, Asked>;
  using AskedItem = AskedMap::value_type;
  struct ByPlace {
    bool operator()(const AskedItem *a, const AskedItem *b) const {
      return a->second.place < b->second.place;
    }
  };
  // Not begun, by place: the listings that have room (`queued_`) come
  // before the ones waiting for it (`waiting_`) in the scan's order.
  using Order = std::set<AskedItem *, ByPlace>;
  static void AppendIndex(Place &place, uint32_t index);
  void Work();
  void AskLocked(const Place &parent, const std::vector<WideString> &patterns);
  // Whether the listings held have the room of all, by count or by entries.
  bool FullLocked() const;
  // Gives the room to the first listings in the scan's order that are not begun.
  void BalanceLocked();
  // The folder of a pattern, relative to the root; false for one that is
  // not a pattern below the root.
  bool RelativeOf(const WideString &pattern, WideString &relative) const;
  // Reads a listing; gives the patterns of the folders below it.
  std::vector<WideString> Read(const WideString &pattern, FolderEntries &listing);
  // Ends an entry that holds room.
  void EraseLocked(AskedMap::iterator it);

  std::mutex lock_;
  std::condition_variable wake_;  // a listing asked for, or closing
  std::condition_variable done_;  // a listing read
  AskedMap asked_;
  Order queued_;
  Order waiting_;
  size_t held_ = 0;         // listings in queued_, begun or done
  size_t heldEntries_ = 0;  // the entries of the listings done and not taken
  size_t mostHeldEntries_;
  size_t mostEntriesHeld_ = 0;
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
