// The attributes of a file or folder by name, ANSI and wide alike: read
// (GetFileAttributes, GetFileAttributesEx) and set (SetFileAttributes),
// with read-only kept in the owner's write bit.
#include <sys/stat.h>

#include <string>

#include "posix/kernel/kernel_internal.h"

using namespace tmkernel;
using tmtest::FileCall;

namespace {

DWORD NoAttributes(DWORD error) {
  SetLastError(error);
  return INVALID_FILE_ATTRIBUTES;
}

// Looks the name up as GetFileAttributesA/W do: the attributes, or
// INVALID_FILE_ATTRIBUTES with the last error set; `info` holds what was
// found.
DWORD LookUpAttributes(const WinPath &name, FileInfo &info) {
  if (DWORD error = CallFault(FileCall::kGetAttributes)) return NoAttributes(error);
  std::string host;
  int missing = 0;
  if (DWORD error = MapPath(name, host, &info, &missing)) return NoAttributes(error);
  if (VanishIfArmed(host)) missing = StatPath(host, info);
  if (missing) return NoAttributes(ErrorFromErrno(missing));
  // "name\" names a folder; for a file it is a path through a file.
  if (name.EndsWithSeparator() && !info.isDirectory) return NoAttributes(ERROR_PATH_NOT_FOUND);
  return AttributesOf(LastName(host), info);
}

DWORD GetAttributes(const WinPath &name) {
  FileInfo info;
  return LookUpAttributes(name, info);
}

// The attributes, times and size of one lookup, without opening the file.
// A folder's size is 0, as its search entry shows.
BOOL GetAttributesEx(const WinPath &name, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || !information) return Fail(ERROR_INVALID_PARAMETER);
  FileInfo info;
  DWORD attributes = LookUpAttributes(name, info);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  auto *data = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(information);
  data->dwFileAttributes = attributes;
  data->ftCreationTime = info.creation;
  data->ftLastAccessTime = info.lastAccess;
  data->ftLastWriteTime = info.lastWrite;
  data->nFileSizeHigh = (DWORD)(info.size >> 32);
  data->nFileSizeLow = (DWORD)info.size;
  return TRUE;
}

// Only READONLY is kept, in the write bits: setting it clears all three,
// as Wine does, and clearing it gives the owner write permission back. The
// other attributes are accepted and not kept (see AttributesOf), and a
// link's own bits cannot change.
BOOL SetAttributes(const WinPath &name, DWORD attributes) {
  if (DWORD error = CallFault(FileCall::kSetAttributes)) return Fail(error);
  std::string host;
  FileInfo info;
  int missing = 0;
  if (DWORD error = MapPath(name, host, &info, &missing)) return Fail(error);
  if (missing) return Fail(ErrorFromErrno(missing));
  if (info.isLink) return TRUE;
  mode_t mode = info.mode & 07777;
  mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~0222 : mode | 0200;
  if (wanted != mode && chmod(host.c_str(), wanted) != 0) return FailErrno();
  return TRUE;
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR name) { return GetAttributes(WinPath(name)); }
DWORD GetFileAttributesW(LPCWSTR name) { return GetAttributes(WinPath(name)); }
BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  return GetAttributesEx(WinPath(name), level, information);
}
BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  return GetAttributesEx(WinPath(name), level, information);
}
BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
  return SetAttributes(WinPath(name), attributes);
}
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  return SetAttributes(WinPath(name), attributes);
}
