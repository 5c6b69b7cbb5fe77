#include "sync/FileOps.h"

#include <stdint.h>
#include <string.h>

#include "report/RunReport.h"

namespace {

// Only the first chunk's worth of each is ever filled; contents are scratch.
char CopyBuffer[kIoBufferBytes];
char FirstCompareBuffer[kIoBufferBytes];
char SecondCompareBuffer[kIoBufferBytes];

// Longest joined path: a root and a relative path.
constexpr size_t kPrefixBytes = 520;

HANDLE OpenForReading(const char *path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

uint64_t SizeOf(HANDLE file) {
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  return (static_cast<uint64_t>(high) << 32) | low;
}

enum class WalkShortcut { kAllThere, kFails, kWalk };

// What the folder above the last backslash tells before the walk of
// EnsureFolderPath. When it exists as a folder, every shorter prefix does too,
// so the walk would create nothing: a file copied into an existing folder
// costs one lookup instead of one per folder from the drive down. When it is
// a file, the walk would fail there. Only a path whose prefixes the walk
// resolves the same way qualifies: a drive path with no empty name, no "." or
// ".." and no name ending in a dot or a space, which the system resolves by
// other rules. Anything else, and a missing folder, takes the walk.
WalkShortcut LookAtDeepestFolder(const char *path) {
  if (path[0] == '\\') return WalkShortcut::kWalk;
  size_t last = 0;
  size_t nameStart = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    BYTE c = static_cast<BYTE>(path[i]);
    if (IsDBCSLeadByte(c)) {
      if (path[i + 1] == '\0') return WalkShortcut::kWalk;
      ++i;
    } else if (c == '\\') {
      const char *name = path + nameStart;
      size_t length = i - nameStart;
      if (length == 0 || name[length - 1] == '.' || name[length - 1] == ' ')
        return WalkShortcut::kWalk;
      last = i;
      nameStart = i + 1;
    }
  }
  char prefix[kPrefixBytes];
  if (last == 0 || last >= sizeof prefix) return WalkShortcut::kWalk;
  memcpy(prefix, path, last);
  prefix[last] = '\0';
  DWORD found = GetFileAttributesA(prefix);
  if (found == INVALID_FILE_ATTRIBUTES) return WalkShortcut::kWalk;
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

// Moves the source's data into the destination chunk by chunk. Returns 1 when
// the data is complete, 2 when the callback asked to stop, 0 on a failure.
int CopyData(HANDLE source, HANDLE destination, ProgressCallback progress) {
  uint64_t size = SizeOf(source);
  uint64_t remaining = size;
  while (remaining > 0) {
    DWORD chunk = remaining < kChunkBytes ? static_cast<DWORD>(remaining) : kChunkBytes;
    remaining -= chunk;
    if (!ReadChunk(source, CopyBuffer, chunk)) return 0;
    DWORD written = 0;
    if (!WriteFile(destination, CopyBuffer, chunk, &written, nullptr) || written != chunk) return 0;
    int stop = Report(progress, Position(size - remaining, size));
    if (remaining == 0) break;  // complete: the copy is finished whatever was asked
    if (stop != 0) return 2;
  }
  return 1;
}

int CarryTimes(HANDLE source, HANDLE destination) {
  FILETIME creation, lastAccess, lastWrite;
  if (!GetFileTime(source, &creation, &lastAccess, &lastWrite)) return 0;
  return SetFileTime(destination, &creation, &lastAccess, &lastWrite) ? 1 : 0;
}

}  // namespace

int CopyFileWithProgress(const char *source, const char *destination, ProgressCallback progress) {
  Report(progress, 0);
  // Only a destination that this call created (or truncated) is removed on a
  // failure: a file that stood there and was never opened is left alone.
  bool created = false;
  HANDLE in = OpenForReading(source);
  if (in != INVALID_HANDLE_VALUE) {
    HANDLE out = CreateFileA(destination, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      CloseHandle(in);
    } else {
      created = true;
      int copied = CopyData(in, out, progress);
      int timed = copied == 1 && CarryTimes(in, out);
      CloseHandle(in);
      CloseHandle(out);
      if (copied == 2) {
        DeleteFileForced(destination, GetFileAttributesA(destination));
        return 1;
      }
      if (timed) {
        // Set only after both handles are closed, so a read-only copy is complete.
        DWORD attributes = GetFileAttributesA(source);
        if (attributes != INVALID_FILE_ATTRIBUTES && SetFileAttributesA(destination, attributes)) {
          return 1;
        }
      }
    }
  }
  if (created) DeleteFileForced(destination, GetFileAttributesA(destination));
  return ShowError("■ファイルコピーエラー", "ファイルをコピーするのに失敗しました。\n\n%s\n%s",
                   source, destination);
}

int CompareFileContents(const char *first, const char *second, ProgressCallback progress,
                        int *equal) {
  *equal = 1;
  Report(progress, 0);
  HANDLE a = OpenForReading(first);
  if (a == INVALID_HANDLE_VALUE) return 0;
  HANDLE b = OpenForReading(second);
  if (b == INVALID_HANDLE_VALUE) {
    CloseHandle(a);
    return 0;
  }
  int result = 1;
  uint64_t size = SizeOf(a);
  if (size != SizeOf(b)) {
    *equal = 0;
  } else {
    uint64_t remaining = size;
    while (remaining > 0) {
      DWORD chunk = remaining < kChunkBytes ? static_cast<DWORD>(remaining) : kChunkBytes;
      remaining -= chunk;
      if (!ReadChunk(a, FirstCompareBuffer, chunk) || !ReadChunk(b, SecondCompareBuffer, chunk)) {
        result = 0;
        break;
      }
      // A stop leaves equal at 1, meaning nothing; the chunk is not compared.
      if (Report(progress, Position(size - remaining, size)) != 0) break;
      if (memcmp(FirstCompareBuffer, SecondCompareBuffer, chunk) != 0) {
        *equal = 0;
        break;
      }
    }
  }
  CloseHandle(a);
  CloseHandle(b);
  return result;
}

int DeleteFileForced(const char *path, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  bool cleared = false;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    if (!SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY)) return 0;
    cleared = true;
  }
  if (DeleteFileA(path)) return 1;
  if (cleared) SetFileAttributesA(path, attributes);  // leave the file as it was
  return 0;
}

int RemoveFolderForced(const char *path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 1;  // not there counts as removed
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (RemoveDirectoryA(path)) return 1;
    SetFileAttributesA(path, attributes);
    return 0;
  }
  return RemoveDirectoryA(path) ? 1 : 0;
}

int EnsureFolderPath(const char *path) {
  if (path == nullptr || path[0] == '\0') return 0;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
  switch (LookAtDeepestFolder(path)) {
    case WalkShortcut::kAllThere:
      return 1;
    case WalkShortcut::kFails:
      return 0;
    case WalkShortcut::kWalk:
      break;
  }

  size_t length = strlen(path);
  size_t i = 0;
  if (path[0] == '\\' && path[1] == '\\') {
    // A network path: the server part is never tested or created, so the walk
    // starts just after the backslash that ends the server name.
    const char *slash = strchr(path + 2, '\\');
    i = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : length;
  }
  char prefix[kPrefixBytes];
  while (i < length) {
    BYTE c = static_cast<BYTE>(path[i]);
    // Steps over a double-byte character whole: its trail byte may be 0x5C.
    if (IsDBCSLeadByte(c)) {
      if (path[i + 1] == '\0') break;
      i += 2;
      continue;
    }
    if (c == '\\') {
      if (i >= sizeof prefix) return 0;  // a prefix that would not fit is refused
      memcpy(prefix, path, i);
      prefix[i] = '\0';
      DWORD found = GetFileAttributesA(prefix);
      if (found != INVALID_FILE_ATTRIBUTES) {
        if (!(found & FILE_ATTRIBUTE_DIRECTORY)) return 0;
      } else if (!CreateDirectoryA(prefix, nullptr)) {
        return 0;
      }
    }
    ++i;
  }
  return 1;
}
