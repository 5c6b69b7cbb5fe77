// Deleting a file by name, ANSI and wide alike. Windows refuses to delete a
// read-only file or a file open without delete sharing; the layer checks the
// read-only bit itself, since POSIX permissions stop nothing for root.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "posix/kernel/kernel_internal.h"

using namespace tmkernel;
using tmtest::FileCall;

namespace {

BOOL DeleteFilePath(const WinPath &name) {
  if (DWORD error = CallFault(FileCall::kDelete)) return Fail(error);
  if (IgnoredCall(FileCall::kDelete)) return TRUE;
  std::string host;
  FileInfo info;
  int missing = 0;
  if (DWORD error = MapPath(name, host, &info, &missing)) return Fail(error);
  if (missing) return Fail(ErrorFromErrno(missing));
  // DeleteFileA deletes no folder, nor a link to one.
  if (info.isDirectory || IsReadOnly(info)) return Fail(ERROR_ACCESS_DENIED);
  // A file open without FILE_SHARE_DELETE cannot be deleted.
  if (DWORD error = CheckDeletion(FileKeyOf(info))) return Fail(error);
  FolderLock turn(host);
  FolderChange change(host);
  if (unlink(host.c_str()) != 0) return FailErrno();
  change.Done(false);
  NoteFileEvent(FileCall::kDelete, host, std::string());
  return TRUE;
}

}  // namespace

BOOL DeleteFileA(LPCSTR name) { return DeleteFilePath(WinPath(name)); }
BOOL DeleteFileW(LPCWSTR name) { return DeleteFilePath(WinPath(name)); }
