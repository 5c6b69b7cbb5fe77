// Records of scanned files and folders, and the four lists of a run.
#ifndef TWINMIRROR_SCAN_ENTRYLIST_H
#define TWINMIRROR_SCAN_ENTRYLIST_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>

#include "base/Text.h"
#include "platform.h"

struct EntryRecord;
struct EntryLink;
struct PathFolder;

// Records, their folders and list anchors refer to one another by 32-bit
// references: the number of the memory block an item lies in (a slot in a
// table of blocks) and its offset there in 8-byte units. 0 is none; an
// anchor's `prev` is kAnchorMark, which also reads as none.
namespace entryrefs {
constexpr uint32_t kOffsetBits = 13;  // 8-byte units in a 64 KiB block
constexpr uint32_t kSlots = 1u << (32 - kOffsetBits);
constexpr uint32_t kAnchorMark = 0xFFFFFFFFu;
extern std::atomic<uintptr_t> Bases[kSlots];

inline void *Address(uint32_t ref) {
  if (ref == 0 || ref == kAnchorMark) return nullptr;
  return reinterpret_cast<char *>(Bases[ref >> kOffsetBits].load(std::memory_order_relaxed)) +
         (static_cast<uintptr_t>(ref & ((1u << kOffsetBits) - 1)) << 3);
}
uint32_t RefTo(const void *item);       // an item cut from a block
uint32_t RefTo(const EntryLink *link);  // a record or an anchor
inline uint32_t RefTo(const EntryRecord *record) {
  return RefTo(static_cast<const void *>(record));
}
inline uint32_t RefTo(const PathFolder *folder) { return RefTo(static_cast<const void *>(folder)); }
}  // namespace entryrefs

// A 32-bit reference that reads and writes as a pointer.
template <typename T>
class EntryRef {
 public:
  EntryRef() = default;
  EntryRef(T *item) : raw_(item != nullptr ? entryrefs::RefTo(item) : 0) {}  // NOLINT
  EntryRef &operator=(T *item) {
    raw_ = item != nullptr ? entryrefs::RefTo(item) : 0;
    return *this;
  }
  operator T *() const { return static_cast<T *>(entryrefs::Address(raw_)); }  // NOLINT
  T *operator->() const { return *this; }
  friend bool operator==(const EntryRef &a, const T *b) { return static_cast<T *>(a) == b; }
  friend bool operator==(const EntryRef &a, std::nullptr_t) {
    return static_cast<T *>(a) == nullptr;
  }
  uint32_t raw() const { return raw_; }
  void SetRaw(uint32_t raw) { raw_ = raw; }

 private:
  uint32_t raw_ = 0;
};

// The two link words that a record starts with. A list's anchor
// (EntryList) starts with them too, so the first record's prev refers to it
// and removing the head needs no special case.
struct EntryLink {
  EntryRef<EntryLink> prev;
  EntryRef<EntryRecord> next;
};

// A list's anchor. It holds a slot of the table of blocks for itself, so
// that records can refer to it; it is neither copied nor moved.
struct EntryList : EntryLink {
  EntryList();
  ~EntryList();
  EntryList(const EntryList &) = delete;
  EntryList &operator=(const EntryList &) = delete;
  uint32_t self;
};

// A folder that records' paths pass through: its name ending in a backslash,
// after its own parent's path. Shared by every record below it and freed
// with the last of them. `hashState` is the path hash's state after the
// folded units of the whole path that the folder ends.
struct PathFolder {
  const PathFolder *parent;
  std::atomic<uint32_t> users;
  int32_t pathLength;  // units of the path up to and with this folder's backslash
  uint32_t hashState;
  uint16_t nameLength;
  WCHAR name[];
};

// One record in an arena block: the fixed fields, the folder it lies in (none
// at the top), and its own name as the file system spells it (a folder's
// name ends in a backslash): one byte a unit when every unit is below 0x80
// (`narrowName`), else UTF-16. Its relative path is the folder's path and
// the name; EntryPath composes it.
struct EntryRecord : EntryLink {
  uint64_t size;
  FILETIME lastWriteTime;
  DWORD attributes;
  EntryRef<const PathFolder> parent;
  uint16_t nameLength;  // in units
  uint8_t narrowName;
  uint8_t flags;  // kSameInDestination
  alignas(WCHAR) unsigned char name[];
};

// A source file's flag: the destination's first file of its path was the
// same in its path's spelling, size, last-write time and attributes, and
// was not kept in the destination's list (the scans' pairing took it). A
// source folder's: the destination has a folder of its path, not kept in
// the destination's list.
constexpr uint8_t kSameInDestination = 1;

// A run: one list item in place of the records of source files of one
// folder, in list order, that were the same in the destination (flagged
// kSameInDestination too) and of which the run needs no more than their
// names. Its fixed fields are its own: `size` is the number of its files,
// `attributes` the bytes of their names, `nameLength` 0; its name part
// holds each file's name as its length (2 bytes), whether it is narrow
// (1 byte) and its units. SameRunReader gives its files as records.
constexpr uint8_t kSameRun = 2;
inline bool IsSameRun(const EntryRecord *record) { return (record->flags & kSameRun) != 0; }
// The files that a list item stands for: a run's, or 1.
inline int32_t FilesOf(const EntryRecord *record) {
  return IsSameRun(record) ? static_cast<int32_t>(record->size) : 1;
}

extern EntryList SourceFiles;
extern EntryList SourceFolders;
extern EntryList DestFiles;
extern EntryList DestFolders;
// Files that the destination scan set aside by their name as the leftovers
// of unfinished copies; the run settles them after the scan.
extern EntryList Leftovers;
extern int32_t SourceFileCount;
extern int32_t SourceFolderCount;
extern int32_t DestFileCount;
extern int32_t DestFolderCount;

// Lets the lists take at most `more` memory blocks of records and folders
// beyond those they hold now, so that a test meets the limit of what their
// references can tell apart (UINT32_MAX: no limit but that one). A record
// beyond it is not made, as when memory runs out (ERROR_NOT_ENOUGH_MEMORY).
void LimitNewEntryBlocks(uint32_t more);

// Appends a record for the relative `path` after `tail`. The folders of its
// path are shared with the records appended before it on this thread.
EntryRecord *NewEntry(EntryLink *tail, const WCHAR *path, size_t length,
                      const WIN32_FIND_DATAW *data);
void RemoveEntry(EntryRecord *record);
// Unlinks a record from its list and appends it after `tail`, the last
// record of another list (or its anchor, when that list is empty).
void MoveEntry(EntryRecord *record, EntryLink *tail);
void FreeEntryList(EntryRecord *first, int32_t start, int32_t total, int (*progress)(int));
int CountEntries(const EntryRecord *first);
// The files that the items from `first` on stand for (a run counts its files).
int CountFiles(const EntryRecord *first);

// Packs source files' records into runs. It cuts the runs from blocks of
// its own, so that the run cut last grows in place while the next record
// packed is of its folder and follows it in the list. Used by one thread at
// a time, by the one that may change the list.
class SameRunPacker {
 public:
  SameRunPacker() = default;
  ~SameRunPacker();
  SameRunPacker(const SameRunPacker &) = delete;
  SameRunPacker &operator=(const SameRunPacker &) = delete;
  // Takes a file's record (flagged kSameInDestination, in a list, and not
  // the last of one that a scan appends to) out of the list into a run:
  // the run before it when that is the last one cut, of the same folder,
  // with room; else a new run in its place. The record is freed. False
  // when memory runs out: the record stays.
  bool Pack(EntryRecord *record);

 private:
  void *block_ = nullptr;  // the block that runs are cut from now
  size_t used_ = 0;
  EntryRecord *last_ = nullptr;  // the run cut last from it
};

// A run's files in order, each as a record of its own (its size, time and
// attributes 0, flagged kSameInDestination, in no list, its folder the
// run's): valid while the run is.
class SameRunReader {
 public:
  // Starts at the first file of `run`.
  void Start(const EntryRecord *run);
  bool Started() const { return run_ != nullptr; }
  // The next file, in memory of its own; null after the last.
  std::unique_ptr<unsigned char[]> Next();
  bool AtEnd() const { return run_ == nullptr || index_ >= run_->size; }
  void Stop() { run_ = nullptr; }
  // A record of the kind Next gives, at its start.
  static const EntryRecord *RecordIn(const std::unique_ptr<unsigned char[]> &bytes) {
    return reinterpret_cast<const EntryRecord *>(bytes.get());
  }

 private:
  const EntryRecord *run_ = nullptr;
  uint64_t index_ = 0;
  size_t offset_ = 0;
};

// Calls `visit` with the record of each file from `first` on, in list
// order: a run's files as records of their own, each valid during its call.
template <typename Visit>
void ForEachFile(const EntryRecord *first, Visit visit) {
  for (const EntryRecord *record = first; record != nullptr; record = record->next) {
    if (!IsSameRun(record)) {
      visit(record);
      continue;
    }
    SameRunReader files;
    files.Start(record);
    while (std::unique_ptr<unsigned char[]> own = files.Next()) visit(SameRunReader::RecordIn(own));
  }
}

inline int32_t EntryPathLength(const EntryRecord *record) {
  const PathFolder *parent = record->parent;
  return (parent != nullptr ? parent->pathLength : 0) + record->nameLength;
}
// The record's relative path, NUL-terminated, in one of a few buffers of the
// calling thread that later calls reuse in turn: valid until the fourth call
// after it on the same thread.
const WCHAR *EntryPath(const EntryRecord *record);
// The same into a string of the caller's.
void EntryPathInto(const EntryRecord *record, WideString &path);
// The path hash's state after the folded units of the record's path (the
// folders' part kept, the name's added).
uint32_t EntryHashState(const EntryRecord *record);
// Whether the record's name ends in a backslash (a folder's record).
inline bool EndsInBackslash(const EntryRecord *record) {
  if (record->nameLength == 0) return false;
  const size_t last = record->nameLength - 1u;
  return record->narrowName ? record->name[last] == '\\'
                            : reinterpret_cast<const WCHAR *>(record->name)[last] == '\\';
}

#endif
