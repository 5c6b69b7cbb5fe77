#include "sync/FileOps.h"

#include <stdint.h>
#include <string.h>

#include <new>

#include "base/Handles.h"
#include "base/LongPaths.h"
#include "base/Names.h"
#include "report/RunReport.h"

namespace {

// One chunk each, per thread (the workers of a run copy and compare at the
// same time), taken at a thread's first use and freed by
// ReleaseScratchBuffers; the contents are scratch, never read across calls.
// Plain pointers: a thread-local object with a destructor is not safe at a
// thread's end in every C++ runtime this is built with.
// Each starts on a page: the kernel copies from the page cache into a
// buffer that is not aligned to 64 bytes several times slower (measured on
// Linux: 0.39 s against 0.07 s a GiB read from a warm cache).
enum Scratch { kCopyBuffer, kFirstCompareBuffer, kSecondCompareBuffer, kScratchBuffers };
thread_local char *ThreadScratch[kScratchBuffers] = {};
constexpr std::align_val_t kScratchAlignment{4096};

char *ScratchBuffer(Scratch which) {
  char *&buffer = ThreadScratch[which];
  if (buffer == nullptr)
    buffer = static_cast<char *>(::operator new[](kChunkBytes, kScratchAlignment));
  return buffer;
}

HANDLE OpenForReading(const WideString &path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// An open file's size; false when it cannot be had (a low part of all ones
// is a size only when no error is set).
bool SizeOf(HANDLE file, uint64_t *size) {
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
  *size = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

// Where the folders of a path begin: after its root (\\?\X:\ or
// \\?\UNC\server\share\, or the plain forms of these), which is never tested
// or created. 0 when the path has no such root.
size_t FirstFolderAt(const WideString &path) {
  const PathPrefix prefix = PrefixOf(path);
  const size_t start = PrefixUnits(prefix);
  if (prefix == PathPrefix::kLong ||
      (prefix == PathPrefix::kNone && path.size() >= 2 && path[1] == ':')) {
    // A drive: the folders begin after its backslash.
    size_t slash = path.find('\\', start);
    return slash == WideString::npos ? 0 : slash + 1;
  }
  // A network root: the server's and the share's names come first.
  size_t server = path.find('\\', start);
  if (server == WideString::npos) return 0;
  size_t share = path.find('\\', server + 1);
  return share == WideString::npos ? 0 : share + 1;
}

enum class WalkShortcut { kAllThere, kFails, kWalk };

// What the folder above the last backslash tells before the walk of
// EnsureFolderPath. When it exists as a folder, every shorter prefix does too,
// so the walk would create nothing: a file copied into an existing folder
// costs one lookup instead of one per folder from the drive down. When it is
// a file, the walk would fail there. Only a path whose prefixes the walk
// resolves the same way qualifies: no empty name, no "." or ".." and no name
// ending in a dot or a space. Anything else, and a missing folder, takes the
// walk; a lookup that fails is the failure of the path.
WalkShortcut LookAtDeepestFolder(const WideString &path, size_t first) {
  size_t last = WideString::npos;
  size_t nameStart = first;
  for (size_t i = first; i < path.size(); ++i) {
    if (path[i] != '\\') continue;
    size_t length = i - nameStart;
    if (length == 0) return WalkShortcut::kWalk;
    WCHAR end = path[i - 1];
    if (end == '.' || end == ' ') return WalkShortcut::kWalk;
    last = i;
    nameStart = i + 1;
  }
  if (last == WideString::npos) return WalkShortcut::kWalk;
  DWORD found = 0;
  switch (LookUp(path.substr(0, last), &found)) {
    case Presence::kAbsent:
      return WalkShortcut::kWalk;
    case Presence::kFailed:  // the folder could not be asked: no walk past it
      return WalkShortcut::kFails;
    case Presence::kPresent:
      break;
  }
  return (found & FILE_ATTRIBUTE_DIRECTORY) ? WalkShortcut::kAllThere : WalkShortcut::kFails;
}

// Position after `done` of `size` bytes, in hundredths of a percent.
int Position(uint64_t done, uint64_t size) { return static_cast<int>(done * 10000 / size); }

int Report(ProgressCallback progress, int position) {
  return progress != nullptr ? progress(position) : 0;
}

// Reads exactly `bytes` or fails.
bool ReadChunk(HANDLE file, char *buffer, DWORD bytes) {
  DWORD read = 0;
  return ReadFile(file, buffer, bytes, &read, nullptr) && read == bytes;
}

// Moves `size` bytes of the source's data into the destination chunk by
// chunk; kFailed shows nothing.
Outcome CopyData(HANDLE source, HANDLE destination, uint64_t size, ProgressCallback progress) {
  char *buffer = size > 0 ? ScratchBuffer(kCopyBuffer) : nullptr;
  uint64_t remaining = size;
  while (remaining > 0) {
    DWORD chunk = remaining < kChunkBytes ? static_cast<DWORD>(remaining) : kChunkBytes;
    remaining -= chunk;
    if (!ReadChunk(source, buffer, chunk)) return Outcome::kFailed;
    DWORD written = 0;
    if (!WriteFile(destination, buffer, chunk, &written, nullptr) || written != chunk)
      return Outcome::kFailed;
    int stop = Report(progress, Position(size - remaining, size));
    if (remaining == 0) break;  // complete: the copy is finished whatever was asked
    if (stop != 0) return Outcome::kCancelled;
  }
  return Outcome::kDone;
}

// What an open source file is as its copy begins and ends.
struct SourceState {
  FileTimes times;
  uint64_t size = 0;
};

bool ReadState(HANDLE source, SourceState &state) {
  return GetFileTime(source, &state.times.creation, &state.times.lastAccess,
                     &state.times.lastWrite) &&
         SizeOf(source, &state.size);
}

uint64_t TimeValue(const FILETIME &time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME TimeOf(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// The times that a copy carries: those that the source had when its copy
// began, which its bytes belong to, never those read at its end. When the
// source changed on the way, the copy's last-write time must differ from the
// source's now beyond any file system's step (2 seconds on FAT, see
// SameWriteTime), so that the next run copies it again: a source now later by
// 4 seconds or more leaves the start's time; otherwise the copy is dated 10
// seconds before the start.
FileTimes CarriedTimes(const SourceState &start, const SourceState &end) {
  constexpr uint64_t kClearlyLater = 40000000;  // 4 seconds
  constexpr uint64_t kBackdate = 100000000;     // 10 seconds
  FileTimes carried = start.times;
  const uint64_t before = TimeValue(start.times.lastWrite);
  const uint64_t after = TimeValue(end.times.lastWrite);
  carried.sourceChanged = end.size != start.size || after != before;
  if (carried.sourceChanged && (after < before || after - before < kClearlyLater))
    carried.lastWrite = TimeOf(before > kBackdate ? before - kBackdate : 0);
  return carried;
}

}  // namespace

void ReleaseScratchBuffers() {
  for (char *&buffer : ThreadScratch) {
    if (buffer != nullptr) ::operator delete[](buffer, kScratchAlignment);
    buffer = nullptr;
  }
}

Presence LookUp(const WideString &path, DWORD *attributes) {
  DWORD found = GetFileAttributesW(path.c_str());
  if (attributes != nullptr) *attributes = found;
  if (found != INVALID_FILE_ATTRIBUTES) return Presence::kPresent;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Presence::kAbsent
                                                                        : Presence::kFailed;
}

namespace {

// Removes a leftover of an earlier write to the same path, read-only or not.
bool RemoveLeftover(const WideString &partial) {
  DWORD attributes = 0;
  switch (LookUp(partial, &attributes)) {
    case Presence::kAbsent:
      return true;
    case Presence::kPresent:
      return DeleteFileForced(partial, attributes);
    case Presence::kFailed:
      break;
  }
  return false;
}

// Opens the leftover for writing, truncating one that an earlier write left;
// one that refuses (read-only, hidden or system: its attributes were set just
// before its move) is removed first.
HANDLE CreatePartial(const WideString &partial) {
  auto open = [&] {
    return CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE out = open();
  if (out != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return out;
  constexpr DWORD kRefusing =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  DWORD attributes = 0;
  if (LookUp(partial, &attributes) != Presence::kPresent || !(attributes & kRefusing) ||
      !RemoveLeftover(partial)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return open();
}

// Whether the file at `path` is listed under exactly `name`.
bool HasName(const WideString &path, const WCHAR *name) {
  WIN32_FIND_DATAW data;
  ScopedSearch search(FindFirstFileW(path.c_str(), &data));
  return search.valid() && WideString(data.cFileName) == name;
}

}  // namespace

bool MoveIntoPlace(const WideString &partial, const WideString &target, Presence present,
                   DWORD targetAttributes) {
  bool cleared = false;
  if (present == Presence::kPresent && (targetAttributes & FILE_ATTRIBUTE_READONLY)) {
    if (!SetFileAttributesW(target.c_str(), targetAttributes & ~FILE_ATTRIBUTE_READONLY))
      return false;
    cleared = true;
  }
  // Only a target known to be there is replaced: one that appeared since
  // makes the move fail (ERROR_ALREADY_EXISTS), never goes unsaved.
  const DWORD flags = present == Presence::kPresent ? MOVEFILE_REPLACE_EXISTING : 0;
  if (MoveFileExW(partial.c_str(), target.c_str(), flags)) return true;
  const DWORD error = GetLastError();
  if (cleared) SetFileAttributesW(target.c_str(), targetAttributes);
  SetLastError(error);
  return false;
}

namespace {

// Every failure of a copy: the copy error box.
Outcome FailPreparing(const WideString &source, const WideString &destination) {
  ShowCopyError(source, destination);
  return Outcome::kFailed;
}

}  // namespace

Outcome CopyFileWithProgress(const WideString &source, const WideString &destination,
                             ProgressCallback progress, FileTimes *carried, bool flushNew) {
  DWORD attributes = 0;
  Presence target = LookUp(destination, &attributes);
  return CopyOverTarget(source, destination, progress, target, attributes, carried, flushNew);
}

Outcome CopyOverTarget(const WideString &source, const WideString &destination,
                       ProgressCallback progress, Presence target, DWORD targetAttributes,
                       FileTimes *carried, bool flushNew) {
  if (target == Presence::kFailed) {
    Report(progress, 0);
    return FailPreparing(source, destination);
  }
  // An old version is replaced only by a new one that is on the disk, and a
  // save is on the disk before what it keeps is replaced or deleted.
  PreparedCopy prepared;
  const Outcome copied = PrepareCopy(source, destination, progress,
                                     target == Presence::kPresent || flushNew, prepared);
  if (copied != Outcome::kDone) return copied;
  if (!PlaceCopy(source, destination, prepared, target, targetAttributes)) return Outcome::kFailed;
  if (carried != nullptr) *carried = prepared.times;
  return Outcome::kDone;
}

Outcome PrepareCopy(const WideString &source, const WideString &destination,
                    ProgressCallback progress, bool flush, PreparedCopy &prepared,
                    const WideString &partialAt) {
  prepared = PreparedCopy();
  Report(progress, 0);
  const WideString partial = partialAt.empty() ? PartialPathOf(destination) : partialAt;
  // Only the leftover is ever removed on a failure: the target stays as it was.
  bool created = false;
  ScopedHandle in(OpenForReading(source));
  if (in.valid()) {
    ScopedHandle out(CreatePartial(partial));
    if (out.valid()) {
      created = true;
      SourceState start;
      SourceState end;
      Outcome copied = ReadState(in.get(), start)
                           ? CopyData(in.get(), out.get(), start.size, progress)
                           : Outcome::kFailed;
      FileTimes times;
      bool timed = copied == Outcome::kDone && ReadState(in.get(), end);
      if (timed) {
        times = CarriedTimes(start, end);
        timed = SetFileTime(out.get(), &times.creation, &times.lastAccess, &times.lastWrite) != 0;
      }
      bool stored = timed && (!flush || FlushFileBuffers(out.get()));
      in.Close();
      out.Close();
      if (copied == Outcome::kCancelled) {
        RemoveLeftover(partial);
        return Outcome::kCancelled;
      }
      if (stored) {
        // Set only after both handles are closed, so a read-only copy is
        // complete; a new file already has the plain ARCHIVE of most files.
        DWORD attributes = GetFileAttributesW(source.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes == FILE_ATTRIBUTE_ARCHIVE ||
             SetFileAttributesW(partial.c_str(), attributes))) {
          prepared.partial = partial;
          prepared.times = times;
          return Outcome::kDone;
        }
      }
    }
  }
  in.Close();
  if (created) RemoveLeftover(partial);
  return FailPreparing(source, destination);
}

bool PlaceCopy(const WideString &source, const WideString &destination, PreparedCopy &prepared,
               Presence target, DWORD targetAttributes) {
  // The whole file takes the target's name.
  if (MoveIntoPlace(prepared.partial, destination, target, targetAttributes)) {
    prepared.partial.clear();
    return true;
  }
  DiscardCopy(prepared);
  return ShowCopyError(source, destination);
}

void DiscardCopy(PreparedCopy &prepared) {
  if (!prepared.partial.empty()) RemoveLeftover(prepared.partial);
  prepared.partial.clear();
}

bool ShowCopyError(const WideString &source, const WideString &destination) {
  return ShowError("■ファイルコピーエラー", "ファイルをコピーするのに失敗しました。\n\n%s\n%s",
                   ShownPath(source), ShownPath(destination));
}

bool SpellAs(const WideString &source, const WideString &root, const WCHAR *spelledNow,
             const WCHAR *spelling) {
  const WideString now = root + spelledNow;
  const size_t name = now.rfind('\\') + 1;
  const WCHAR *wanted = spelling;
  for (const WCHAR *c = spelling; *c != 0; ++c)
    if (*c == '\\') wanted = c + 1;
  if (now.compare(name, WideString::npos, wanted) == 0) return true;
  WideString spelled(now, 0, name);
  spelled += wanted;
  if (MoveFileExW(now.c_str(), spelled.c_str(), 0) && HasName(spelled, wanted)) return true;
  // Wine on a case-sensitive file system takes a rename to the same name in
  // other letters for no change: the file goes by its leftover name, so a
  // stop between the two moves leaves nothing that the source lacks.
  const WideString interim = PartialPathOf(spelled);
  if (MoveFileExW(now.c_str(), interim.c_str(), MOVEFILE_REPLACE_EXISTING) &&
      MoveFileExW(interim.c_str(), spelled.c_str(), 0))
    return true;
  return ShowCopyError(source, spelled);
}

bool RestampFile(const WideString &path, const FileTimes &times) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
  if (readOnly && !SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
    return false;
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  bool set =
      file.valid() && SetFileTime(file.get(), &times.creation, &times.lastAccess, &times.lastWrite);
  file.Close();
  if (readOnly && !SetFileAttributesW(path.c_str(), attributes)) return false;
  return set;
}

Outcome CompareFileContents(const WideString &first, const WideString &second,
                            ProgressCallback progress, int *equal) {
  *equal = 1;
  Report(progress, 0);
  ScopedHandle a(OpenForReading(first));
  if (!a.valid()) return Outcome::kFailed;
  ScopedHandle b(OpenForReading(second));
  if (!b.valid()) return Outcome::kFailed;
  uint64_t size = 0, otherSize = 0;
  if (!SizeOf(a.get(), &size) || !SizeOf(b.get(), &otherSize)) return Outcome::kFailed;
  if (size != otherSize) {
    *equal = 0;
    return Outcome::kDone;
  }
  char *firstChunk = size > 0 ? ScratchBuffer(kFirstCompareBuffer) : nullptr;
  char *secondChunk = size > 0 ? ScratchBuffer(kSecondCompareBuffer) : nullptr;
  uint64_t remaining = size;
  while (remaining > 0) {
    DWORD chunk = remaining < kChunkBytes ? static_cast<DWORD>(remaining) : kChunkBytes;
    remaining -= chunk;
    if (!ReadChunk(a.get(), firstChunk, chunk) || !ReadChunk(b.get(), secondChunk, chunk))
      return Outcome::kFailed;
    // A stop leaves equal at 1, meaning nothing; the chunk is not compared.
    if (Report(progress, Position(size - remaining, size)) != 0) return Outcome::kCancelled;
    if (memcmp(firstChunk, secondChunk, chunk) != 0) {
      *equal = 0;
      break;
    }
  }
  return Outcome::kDone;
}

namespace {

// Whether an entry that a delete or a removal said it took is gone. Windows
// only marks a file for deletion, which happens when its last handle closes,
// and Wine reports success even when that deletion then fails (an immutable
// file, a read-only mount): only a lookup that finds nothing settles it, and
// a lookup that fails leaves it unsettled.
bool Gone(const WideString &path) { return LookUp(path) == Presence::kAbsent; }

}  // namespace

bool DeleteFileForced(const WideString &path, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  bool cleared = false;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    cleared = true;
  }
  if (DeleteFileW(path.c_str()) && Gone(path)) return true;
  if (cleared) SetFileAttributesW(path.c_str(), attributes);  // leave the file as it was
  return false;
}

bool RemoveFolderForced(const WideString &path) {
  DWORD attributes = 0;
  Presence present = LookUp(path, &attributes);
  if (present != Presence::kPresent) return present == Presence::kAbsent;  // not there: removed
  const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
  if (readOnly) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (RemoveDirectoryW(path.c_str()) && Gone(path)) return true;
  if (readOnly) SetFileAttributesW(path.c_str(), attributes);
  return false;
}

FolderPath LookAtFolderPath(const WideString &path) {
  if (path.empty() || !PathFits(path)) return FolderPath::kFails;
  DWORD attributes = 0;
  switch (LookUp(path, &attributes)) {
    case Presence::kPresent:
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FolderPath::kThere : FolderPath::kFails;
    case Presence::kFailed:
      return FolderPath::kFails;
    case Presence::kAbsent:
      break;
  }
  return LookAtFoldersAbove(path);
}

FolderPath LookAtFoldersAbove(const WideString &path) {
  if (path.empty() || !PathFits(path)) return FolderPath::kFails;
  switch (LookAtDeepestFolder(path, FirstFolderAt(path))) {
    case WalkShortcut::kAllThere:
      return FolderPath::kThere;
    case WalkShortcut::kFails:
      return FolderPath::kFails;
    case WalkShortcut::kWalk:
      break;
  }
  return FolderPath::kMissing;
}

namespace {

// Creates the missing folders along the path that the look found; each one
// made is added to `made` (when given), the outermost first.
bool MakeFolders(const WideString &path, FolderPath found, std::vector<WideString> *made) {
  switch (found) {
    case FolderPath::kThere:
      return true;
    case FolderPath::kFails:
      return false;
    case FolderPath::kMissing:
      break;
  }
  size_t first = FirstFolderAt(path);
  // Each prefix that a backslash ends, from the first folder down.
  WideString prefix;
  for (size_t at = path.find('\\', first); at != WideString::npos; at = path.find('\\', at + 1)) {
    prefix.assign(path, 0, at);
    DWORD found = 0;
    switch (LookUp(prefix, &found)) {
      case Presence::kPresent:
        if (!(found & FILE_ATTRIBUTE_DIRECTORY)) return false;
        break;
      case Presence::kAbsent:
        if (CreateDirectoryW(prefix.c_str(), nullptr)) {
          if (made != nullptr) made->push_back(prefix);
        } else if (GetLastError() != ERROR_ALREADY_EXISTS ||
                   LookUp(prefix, &found) != Presence::kPresent ||
                   !(found & FILE_ATTRIBUTE_DIRECTORY)) {
          return false;
        }
        break;
      case Presence::kFailed:
        return false;
    }
  }
  return true;
}

}  // namespace

bool EnsureFolderPath(const WideString &path, std::vector<WideString> *made) {
  return MakeFolders(path, LookAtFolderPath(path), made);
}

bool EnsureFoldersAbove(const WideString &path) {
  return MakeFolders(path, LookAtFoldersAbove(path), nullptr);
}
