// Folders by name, ANSI and wide alike: made (CreateDirectory) and removed
// (RemoveDirectory), and the current directory. Windows refuses to remove a
// read-only folder; the layer checks the bit itself, since POSIX permissions
// stop nothing for root.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "posix/kernel/kernel_internal.h"

using namespace tmkernel;
using tmtest::FileCall;

namespace {

BOOL CreateFolder(const WinPath &name) {
  if (DWORD error = CallFault(FileCall::kCreateFolder)) return Fail(error);
  std::string host;
  if (DWORD error = MapPath(name, host)) return Fail(error);
  FolderLock turn(host);
  FolderChange change(host);
  if (mkdir(host.c_str(), 0777) != 0) return FailErrno();  // EEXIST: ERROR_ALREADY_EXISTS
  change.Done(true);
  return TRUE;
}

BOOL RemoveFolder(const WinPath &name) {
  if (DWORD error = CallFault(FileCall::kRemoveFolder)) return Fail(error);
  if (IgnoredCall(FileCall::kRemoveFolder)) return TRUE;
  std::string host;
  FileInfo info;
  int missing = 0;
  if (DWORD error = MapPath(name, host, &info, &missing)) return Fail(error);
  if (missing) return Fail(ErrorFromErrno(missing));
  if (!info.isDirectory) return Fail(ERROR_DIRECTORY);
  if (IsReadOnly(info)) return Fail(ERROR_ACCESS_DENIED);
  FolderLock turn(host);
  FolderChange change(host);
  // A link to a folder goes itself, as a junction does on Windows, whatever
  // its target holds.
  int result = info.isLink ? unlink(host.c_str()) : rmdir(host.c_str());
  if (result != 0)
    return errno == EEXIST || errno == ENOTEMPTY ? Fail(ERROR_DIR_NOT_EMPTY) : FailErrno();
  change.Done(false);
  return TRUE;
}

}  // namespace

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) { return CreateFolder(WinPath(name)); }
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) { return CreateFolder(WinPath(name)); }
BOOL RemoveDirectoryA(LPCSTR name) { return RemoveFolder(WinPath(name)); }
BOOL RemoveDirectoryW(LPCWSTR name) { return RemoveFolder(WinPath(name)); }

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
