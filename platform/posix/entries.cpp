// Files and folders by name: attributes, deletion, moves, folders made and
// removed, and the current directory. Windows refuses to delete a read-only
// file or remove a read-only folder; the layer checks the bit itself, since
// POSIX permissions stop nothing for root.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kernel_internal.h"

using namespace tmkernel;

namespace {

DWORD NoAttributes(DWORD error) {
  SetLastError(error);
  return INVALID_FILE_ATTRIBUTES;
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR name) {
  std::string host;
  FileInfo info;
  int missing = 0;
  if (DWORD error = MapPath(name, host, &info, &missing)) return NoAttributes(error);
  if (VanishIfArmed(host)) missing = StatPath(host, info);
  if (missing) return NoAttributes(ErrorFromErrno(missing));
  // "name\" names a folder; for a file it is a path through a file.
  if (EndsWithSeparator(name) && !info.isDirectory) return NoAttributes(ERROR_PATH_NOT_FOUND);
  return AttributesOf(LastName(host), info);
}

// Only READONLY is kept, in the write bits: setting it clears all three,
// as Wine does, and clearing it gives the owner write permission back. The
// other attributes are accepted and not kept (see AttributesOf), and a
// link's own bits cannot change.
BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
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

BOOL DeleteFileA(LPCSTR name) {
  std::string host;
  FileInfo info;
  int missing = 0;
  if (DWORD error = MapPath(name, host, &info, &missing)) return Fail(error);
  if (missing) return Fail(ErrorFromErrno(missing));
  // DeleteFileA deletes no folder, nor a link to one.
  if (info.isDirectory || IsReadOnly(info)) return Fail(ERROR_ACCESS_DENIED);
  FolderChange change(host);
  if (unlink(host.c_str()) != 0) return FailErrno();
  change.Done(false);
  return TRUE;
}

namespace {

// rename, keeping the folder indexes right.
bool Rename(const std::string &fromHost, const std::string &toHost) {
  FolderChange leaving(fromHost);
  FolderChange arriving(toHost);
  if (rename(fromHost.c_str(), toHost.c_str()) != 0) return false;
  leaving.Done(false);
  arriving.Done(true);
  return true;
}

}  // namespace

// A move within one volume, as rename does it: the name is replaced in one
// step, so a reader sees the old file or the new one, never a part. Windows
// refuses to replace a folder or a read-only file, and replaces an existing
// file only when asked to; a replaced name keeps its spelling, as under Wine.
// With MOVEFILE_WRITE_THROUGH the move is on the disk when the call returns.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  std::string fromHost, toHost;
  FileInfo fromInfo, toInfo;
  int fromMissing = 0, toMissing = 0;
  if (DWORD error = MapPath(from, fromHost, &fromInfo, &fromMissing)) return Fail(error);
  if (fromMissing) return Fail(ErrorFromErrno(fromMissing));
  if (DWORD error = MapPath(to, toHost, &toInfo, &toMissing)) return Fail(error);
  if (toMissing && toMissing != ENOENT) return Fail(ErrorFromErrno(toMissing));
  bool sameFile = fromHost == toHost;
  if (!toMissing && !sameFile) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (toInfo.isDirectory || IsReadOnly(toInfo)) return Fail(ERROR_ACCESS_DENIED);
  }
  if (!sameFile && !Rename(fromHost, toHost)) return FailErrno();  // EXDEV: another volume
  if (flags & MOVEFILE_WRITE_THROUGH) {
    int folder = open(ParentOf(toHost).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return FailErrno();
    int synced = fsync(folder);
    close(folder);
    if (synced != 0) return FailErrno();
  }
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (DWORD error = MapPath(name, host)) return Fail(error);
  FolderChange change(host);
  if (mkdir(host.c_str(), 0777) != 0) return FailErrno();  // EEXIST: ERROR_ALREADY_EXISTS
  change.Done(true);
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR name) {
  std::string host;
  FileInfo info;
  int missing = 0;
  if (DWORD error = MapPath(name, host, &info, &missing)) return Fail(error);
  if (missing) return Fail(ErrorFromErrno(missing));
  if (!info.isDirectory) return Fail(ERROR_DIRECTORY);
  if (IsReadOnly(info)) return Fail(ERROR_ACCESS_DENIED);
  FolderChange change(host);
  // A link to a folder goes itself, as a junction does on Windows, whatever
  // its target holds.
  int result = info.isLink ? unlink(host.c_str()) : rmdir(host.c_str());
  if (result != 0)
    return errno == EEXIST || errno == ENOTEMPTY ? Fail(ERROR_DIR_NOT_EMPTY) : FailErrno();
  change.Done(false);
  return TRUE;
}

// Answers with a Z: path. When the buffer is too small, the answer is the
// size needed, terminator included, and nothing is written.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return FailErrno();
  std::string path = WindowsPathOf(cwd);
  if (!buffer || size < path.size() + 1) return (DWORD)path.size() + 1;
  memcpy(buffer, path.c_str(), path.size() + 1);
  return (DWORD)path.size();
}
