#include "scan/EntryList.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/Names.h"

namespace entryrefs {
std::atomic<uintptr_t> Bases[kSlots];
}  // namespace entryrefs

EntryList SourceFiles;
EntryList SourceFolders;
EntryList DestFiles;
EntryList DestFolders;
EntryList Leftovers;
int32_t SourceFileCount;
int32_t SourceFolderCount;
int32_t DestFileCount;
int32_t DestFolderCount;

namespace {

// Records and folders are cut from blocks of the system's allocation
// granularity, each a region of its own and so aligned to its size: the
// block of any of them is its address rounded down. A block counts what it
// holds that is still in use (and, while a thread cuts from it, one more)
// and goes back to the system when that reaches 0, so a list that the run
// empties as it goes gives its memory back as it goes. A record too big for
// a shared block gets a block of its own.
constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kAlign = alignof(EntryRecord);
constexpr uint32_t kHashStart = 2166136261u;
static_assert(kAlign == 8 && kBlockBytes == (size_t{8} << entryrefs::kOffsetBits),
              "a reference's offset counts 8-byte units of a block");

// The table's slots: the first few for anchors, the rest for blocks. A free
// slot holds the next free one, shifted and marked odd (an address is
// even). Taken and given back under one lock; read without it by whoever
// reads records, which the lists' own hand-over orders after the write.
constexpr uint32_t kAnchorSlots = 1024;
std::mutex slotLock;

struct Slots {
  uint32_t next;  // never taken yet from here on
  uint32_t end;
  uint32_t free = 0;
  uint32_t held = 0;
  uint32_t most = UINT32_MAX;  // a limit for tests
};
Slots anchorSlots{1, kAnchorSlots};  // slot 0 is never used: reference 0 is none
Slots blockSlots{kAnchorSlots, entryrefs::kSlots};

// A slot for the item at `base`, or 0 when none is left.
uint32_t TakeSlot(Slots &slots, uintptr_t base) {
  std::lock_guard<std::mutex> hold(slotLock);
  if (slots.held >= slots.most) return 0;
  uint32_t slot = slots.free;
  if (slot != 0) {
    slots.free = static_cast<uint32_t>(entryrefs::Bases[slot].load(std::memory_order_relaxed) >> 1);
  } else {
    if (slots.next >= slots.end) return 0;
    slot = slots.next++;
  }
  ++slots.held;
  entryrefs::Bases[slot].store(base, std::memory_order_relaxed);
  return slot;
}

void GiveSlot(Slots &slots, uint32_t slot) {
  std::lock_guard<std::mutex> hold(slotLock);
  entryrefs::Bases[slot].store((static_cast<uintptr_t>(slots.free) << 1) | 1,
                               std::memory_order_relaxed);
  slots.free = slot;
  --slots.held;
}

struct Block {
  std::atomic<uint32_t> live;
  uint32_t slot;
};

constexpr size_t kBlockHeader = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;

Block *BlockOf(const void *item) {
  return reinterpret_cast<Block *>(reinterpret_cast<uintptr_t>(item) & ~(kBlockBytes - 1));
}

// A block and its slot; none when either is not to be had (then as when the
// memory is not: ERROR_NOT_ENOUGH_MEMORY).
Block *NewBlock(size_t bytes) {
  void *memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) return nullptr;
  const uint32_t slot = TakeSlot(blockSlots, reinterpret_cast<uintptr_t>(memory));
  if (slot == 0) {
    VirtualFree(memory, 0, MEM_RELEASE);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return new (memory) Block{{1}, slot};
}

void Release(const void *item) {
  Block *block = BlockOf(item);
  if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    GiveSlot(blockSlots, block->slot);
    block->~Block();
    VirtualFree(block, 0, MEM_RELEASE);
  }
}

// Where one thread cuts its items: files and folders from separate blocks,
// so that the blocks of a list that the run empties as it goes are freed
// as it goes.
struct Cutter {
  Block *block = nullptr;
  size_t used = 0;
  ~Cutter() {
    if (block != nullptr) Release(block + 1);
  }
  void *Cut(size_t bytes) {
    bytes = (bytes + kAlign - 1) / kAlign * kAlign;
    if (bytes > kBlockBytes - kBlockHeader) {
      Block *own = NewBlock(kBlockHeader + bytes);
      return own != nullptr ? reinterpret_cast<char *>(own) + kBlockHeader : nullptr;
    }
    if (block == nullptr || used + bytes > kBlockBytes) {
      Block *fresh = NewBlock(kBlockBytes);
      if (fresh == nullptr) return nullptr;
      if (block != nullptr) Release(block + 1);
      block = fresh;
      used = kBlockHeader;
    }
    block->live.fetch_add(1, std::memory_order_relaxed);
    void *item = reinterpret_cast<char *>(block) + used;
    used += bytes;
    return item;
  }
};

void ReleaseFolder(const PathFolder *folder) {
  while (folder != nullptr &&
         const_cast<PathFolder *>(folder)->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const PathFolder *parent = folder->parent;
    const_cast<PathFolder *>(folder)->~PathFolder();
    Release(folder);
    folder = parent;
  }
}

uint32_t HashUnits(uint32_t state, const WCHAR *units, size_t count) {
  const WCHAR *fold = FoldedUnits();
  for (size_t i = 0; i < count; ++i) state = (state ^ fold[units[i]]) * 16777619u;
  return state;
}

// The folders of the last path appended on this thread, outermost first,
// each held once, and that path's folder part: a path from the same
// folders (as a scan gives them, depth first) shares them.
struct FolderChain {
  std::vector<PathFolder *> folders;
  WideString path;
  ~FolderChain() {
    for (PathFolder *folder : folders) ReleaseFolder(folder);
  }
};

// All that a thread keeps of the lists, in one object: the Windows build's
// threads run the destructors of several thread-local objects in an order
// that may free one before another's destructor has run, so there is one.
struct ThreadCutters {
  WideString paths[4];  // EntryPath's, reused in turn
  unsigned turn = 0;
  Cutter files;
  Cutter folders;
  FolderChain chain;  // destroyed first: its folders lie in `folders`' blocks
};

thread_local ThreadCutters Cutters;

// Makes the chain the folders of path[0, end); false when out of memory.
bool FollowChain(FolderChain &chain, const WCHAR *path, size_t end) {
  size_t depth = 0;
  while (depth < chain.folders.size()) {
    const size_t folderEnd = static_cast<size_t>(chain.folders[depth]->pathLength);
    const size_t folderStart = folderEnd - chain.folders[depth]->nameLength;
    if (folderEnd > end || memcmp(path + folderStart, chain.path.data() + folderStart,
                                  (folderEnd - folderStart) * sizeof(WCHAR)) != 0)
      break;
    ++depth;
  }
  while (chain.folders.size() > depth) {
    ReleaseFolder(chain.folders.back());
    chain.folders.pop_back();
  }
  size_t at = depth > 0 ? static_cast<size_t>(chain.folders.back()->pathLength) : 0;
  chain.path.resize(at);
  while (at < end) {
    size_t next = at;
    while (path[next] != '\\') ++next;
    ++next;
    const size_t nameLength = next - at;
    void *memory = Cutters.folders.Cut(offsetof(PathFolder, name) + nameLength * sizeof(WCHAR));
    if (memory == nullptr) return false;
    PathFolder *parent = chain.folders.empty() ? nullptr : chain.folders.back();
    PathFolder *folder = new (memory) PathFolder;
    folder->parent = parent;
    folder->users.store(1, std::memory_order_relaxed);
    folder->pathLength = static_cast<int32_t>(next);
    folder->nameLength = static_cast<uint16_t>(nameLength);
    memcpy(folder->name, path + at, nameLength * sizeof(WCHAR));
    folder->hashState =
        HashUnits(parent != nullptr ? parent->hashState : kHashStart, path + at, nameLength);
    if (parent != nullptr) parent->users.fetch_add(1, std::memory_order_relaxed);
    chain.folders.push_back(folder);
    chain.path.append(path + at, nameLength);
    at = next;
  }
  return true;
}

// Where a record's name begins: its fixed fields without the padding that
// sizeof would add after the name's start.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kNameOffset = offsetof(EntryRecord, name);
#pragma GCC diagnostic pop

void FreeRecord(EntryRecord *record) {
  ReleaseFolder(record->parent);
  record->~EntryRecord();
  Release(record);
}

}  // namespace

uint32_t entryrefs::RefTo(const void *item) {
  const Block *block = BlockOf(item);
  const uintptr_t offset = reinterpret_cast<uintptr_t>(item) - reinterpret_cast<uintptr_t>(block);
  return (block->slot << kOffsetBits) | static_cast<uint32_t>(offset >> 3);
}

uint32_t entryrefs::RefTo(const EntryLink *link) {
  if (link->prev.raw() == kAnchorMark) return static_cast<const EntryList *>(link)->self;
  return RefTo(static_cast<const void *>(link));
}

EntryList::EntryList() {
  const uint32_t slot = TakeSlot(anchorSlots, reinterpret_cast<uintptr_t>(this));
  // More anchors at once than the program ever makes: a fault of the program.
  if (slot == 0) abort();
  self = slot << entryrefs::kOffsetBits;
  prev.SetRaw(entryrefs::kAnchorMark);
}

EntryList::~EntryList() { GiveSlot(anchorSlots, self >> entryrefs::kOffsetBits); }

void LimitNewEntryBlocks(uint32_t more) {
  std::lock_guard<std::mutex> hold(slotLock);
  blockSlots.most = more < UINT32_MAX - blockSlots.held ? blockSlots.held + more : UINT32_MAX;
}

EntryRecord *NewEntry(EntryLink *tail, const WCHAR *path, size_t length,
                      const WIN32_FIND_DATAW *data) {
  // The name is what follows the last backslash before the path's last unit,
  // so that a folder's name keeps its own backslash.
  size_t nameStart = length > 0 ? length - 1 : 0;
  while (nameStart > 0 && path[nameStart - 1] != '\\') --nameStart;
  const size_t nameLength = length - nameStart;
  if (nameLength > UINT16_MAX) return nullptr;
  if (!FollowChain(Cutters.chain, path, nameStart)) return nullptr;
  const bool folder = length > 0 && path[length - 1] == '\\';
  bool narrow = true;
  for (size_t i = nameStart; i < length && narrow; ++i) narrow = path[i] < 0x80;
  void *memory = (folder ? Cutters.folders : Cutters.files)
                     .Cut(kNameOffset + nameLength * (narrow ? 1 : sizeof(WCHAR)));
  if (memory == nullptr) return nullptr;
  EntryRecord *record = new (memory) EntryRecord;
  record->next = nullptr;
  record->parent = nullptr;
  if (narrow) {
    for (size_t i = 0; i < nameLength; ++i)
      record->name[i] = static_cast<unsigned char>(path[nameStart + i]);
  } else {
    memcpy(record->name, path + nameStart, nameLength * sizeof(WCHAR));
  }
  record->narrowName = narrow;
  record->flags = 0;
  record->nameLength = static_cast<uint16_t>(nameLength);
  record->size = (static_cast<uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
  record->attributes = data->dwFileAttributes;
  record->lastWriteTime = data->ftLastWriteTime;
  if (!Cutters.chain.folders.empty()) {
    PathFolder *parent = Cutters.chain.folders.back();
    parent->users.fetch_add(1, std::memory_order_relaxed);
    record->parent = parent;
  }
  // Appends only: the tail's former next is not read, it is always null.
  tail->next = record;
  record->prev = tail;
  return record;
}

void RemoveEntry(EntryRecord *record) {
  if (record->prev == nullptr) return;
  // The anchor stands in for a record, so the head is unlinked like any other.
  record->prev->next = record->next;
  if (record->next != nullptr) record->next->prev = record->prev;
  FreeRecord(record);
}

void MoveEntry(EntryRecord *record, EntryLink *tail) {
  record->prev->next = record->next;
  if (record->next != nullptr) record->next->prev = record->prev;
  record->next = nullptr;
  record->prev = tail;
  tail->next = record;
}

void FreeEntryList(EntryRecord *first, int32_t start, int32_t total, int (*progress)(int)) {
  int64_t k = 0;
  for (EntryRecord *record = first; record != nullptr;) {
    EntryRecord *next = record->next;
    const int32_t files = FilesOf(record);
    FreeRecord(record);
    // A step for each file, a run's too. A total that does not count these
    // records cannot give a position.
    for (int32_t i = 0; i < files; ++i, ++k) {
      if (progress != nullptr && total > 0)
        progress(static_cast<int>((static_cast<int64_t>(start) + k) * 10000 / total));
    }
    record = next;
  }
}

int CountEntries(const EntryRecord *first) {
  int count = 0;
  for (const EntryRecord *record = first; record != nullptr; record = record->next) ++count;
  return count;
}

int CountFiles(const EntryRecord *first) {
  int count = 0;
  for (const EntryRecord *record = first; record != nullptr; record = record->next)
    count += FilesOf(record);
  return count;
}

namespace {
// A run's file: its name's length (2 bytes), whether it is narrow, its units.
constexpr size_t kRunFileHead = 3;
}  // namespace

SameRunPacker::~SameRunPacker() {
  if (block_ != nullptr) Release(static_cast<Block *>(block_) + 1);
}

bool SameRunPacker::Pack(EntryRecord *record) {
  const size_t nameBytes = record->nameLength * (record->narrowName ? 1 : sizeof(WCHAR));
  const size_t bytes = kRunFileHead + nameBytes;
  Block *block = static_cast<Block *>(block_);
  EntryLink *before = record->prev;
  EntryRecord *run = last_;
  if (run == nullptr || static_cast<EntryLink *>(run) != before ||
      run->parent.raw() != record->parent.raw() || used_ + bytes > kBlockBytes) {
    size_t start = (used_ + kAlign - 1) / kAlign * kAlign;
    if (block == nullptr || start + kNameOffset + bytes > kBlockBytes) {
      Block *fresh = NewBlock(kBlockBytes);
      if (fresh == nullptr) return false;
      if (block != nullptr) Release(block + 1);
      block_ = block = fresh;
      start = kBlockHeader;
    }
    block->live.fetch_add(1, std::memory_order_relaxed);
    run = new (reinterpret_cast<char *>(block) + start) EntryRecord;
    run->size = 0;
    run->lastWriteTime = FILETIME{};
    run->attributes = 0;
    run->parent = record->parent;
    if (record->parent != nullptr)
      const_cast<PathFolder *>(static_cast<const PathFolder *>(record->parent))
          ->users.fetch_add(1, std::memory_order_relaxed);
    run->nameLength = 0;
    run->narrowName = 0;
    run->flags = kSameInDestination | kSameRun;
    // Linked before the record, which then leaves the list as any other.
    run->prev = before;
    run->next = record;
    before->next = run;
    record->prev = run;
    used_ = start + kNameOffset;
    last_ = run;
  }
  unsigned char *at = reinterpret_cast<unsigned char *>(block) + used_;
  const uint16_t units = record->nameLength;
  memcpy(at, &units, sizeof units);
  at[2] = record->narrowName;
  memcpy(at + kRunFileHead, record->name, nameBytes);
  used_ += bytes;
  run->size += 1;
  run->attributes += static_cast<DWORD>(bytes);
  RemoveEntry(record);
  return true;
}

void SameRunReader::Start(const EntryRecord *run) {
  run_ = run;
  index_ = 0;
  offset_ = 0;
}

std::unique_ptr<unsigned char[]> SameRunReader::Next() {
  if (AtEnd()) return nullptr;
  const unsigned char *at = run_->name + offset_;
  uint16_t units;
  memcpy(&units, at, sizeof units);
  const bool narrow = at[2] != 0;
  const size_t nameBytes = units * (narrow ? 1 : sizeof(WCHAR));
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[kNameOffset + nameBytes]);
  EntryRecord *record = new (bytes.get()) EntryRecord;
  record->prev = nullptr;
  record->next = nullptr;
  record->size = 0;
  record->lastWriteTime = FILETIME{};
  record->attributes = 0;
  record->parent = run_->parent;
  record->nameLength = units;
  record->narrowName = narrow;
  record->flags = kSameInDestination;
  memcpy(record->name, at + kRunFileHead, nameBytes);
  offset_ += kRunFileHead + nameBytes;
  ++index_;
  return bytes;
}

const WCHAR *EntryPath(const EntryRecord *record) {
  WideString &path = Cutters.paths[Cutters.turn++ % 4];
  EntryPathInto(record, path);
  return path.c_str();
}

void EntryPathInto(const EntryRecord *record, WideString &path) {
  const size_t length = static_cast<size_t>(EntryPathLength(record));
  path.resize(length);
  WCHAR *end = path.data() + length;
  end -= record->nameLength;
  if (record->narrowName) {
    for (size_t i = 0; i < record->nameLength; ++i) end[i] = record->name[i];
  } else {
    memcpy(end, record->name, record->nameLength * sizeof(WCHAR));
  }
  for (const PathFolder *folder = record->parent; folder != nullptr; folder = folder->parent) {
    end -= folder->nameLength;
    memcpy(end, folder->name, folder->nameLength * sizeof(WCHAR));
  }
}

uint32_t EntryHashState(const EntryRecord *record) {
  uint32_t state = record->parent != nullptr ? record->parent->hashState : kHashStart;
  if (!record->narrowName)
    return HashUnits(state, reinterpret_cast<const WCHAR *>(record->name), record->nameLength);
  const WCHAR *fold = FoldedUnits();
  for (size_t i = 0; i < record->nameLength; ++i)
    state = (state ^ fold[record->name[i]]) * 16777619u;
  return state;
}
