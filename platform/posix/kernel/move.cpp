// Moves: MoveFileExA/W rename a file or folder within one volume, as
// Windows does. A move between volumes fails with ERROR_NOT_SAME_DEVICE,
// even with MOVEFILE_COPY_ALLOWED: nothing here copies instead.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "posix/kernel/kernel_internal.h"

using namespace tmkernel;
using tmtest::FileCall;

namespace {

constexpr DWORD kKnownFlags =
    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;

bool SameFile(const FileInfo &a, const FileInfo &b) {
  return !a.isLink && !b.isLink && a.device == b.device && a.inode == b.inode;
}

// MOVEFILE_WRITE_THROUGH: the move is on the disk when the call returns.
void SyncFolder(const std::string &hostFolder) {
  int fd = open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

BOOL Move(const WinPath &from, const WinPath &to, DWORD flags) {
  if (DWORD error = CallFault(FileCall::kMove)) return Fail(error);
  if (flags & ~kKnownFlags) return Fail(ERROR_INVALID_PARAMETER);
  std::string source, target;
  FileInfo sourceInfo, targetInfo;
  int sourceMissing = 0, targetMissing = 0;
  if (DWORD error = MapPath(from, source, &sourceInfo, &sourceMissing)) return Fail(error);
  if (sourceMissing) return Fail(ErrorFromErrno(sourceMissing));
  if (DWORD error = MapPath(to, target, &targetInfo, &targetMissing)) return Fail(error);
  if (targetMissing && targetMissing != ENOENT) return Fail(ErrorFromErrno(targetMissing));
  bool replaces = targetMissing == 0;
  if (replaces && SameFile(sourceInfo, targetInfo)) {
    // The same file by another spelling: only the letter case of its name
    // changes, as the new name spells it.
    std::string spelled;
    if (SpelledPath(to, spelled) == ERROR_SUCCESS)
      target = JoinPath(ParentOf(target), std::string(LastName(spelled)));
    if (target == source) return TRUE;
    replaces = false;
  }
  if (replaces) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    // Windows replaces no folder, nor with one, and no read-only file (the
    // bit is checked here, since POSIX permissions stop nothing for root);
    // nor a file that is open, whatever its share mode (measured on Wine 8).
    if (targetInfo.isDirectory || sourceInfo.isDirectory || IsReadOnly(targetInfo) ||
        IsOpen(FileKeyOf(targetInfo)))
      return Fail(ERROR_ACCESS_DENIED);
  }
  // A file open without FILE_SHARE_DELETE cannot be renamed.
  if (DWORD error = CheckDeletion(FileKeyOf(sourceInfo))) return Fail(error);
  FolderLock turn(source, target);
  FolderChange gone(source);
  FolderChange made(target);
  if (rename(source.c_str(), target.c_str()) != 0)
    return Fail(errno == EXDEV ? ERROR_NOT_SAME_DEVICE : ErrorFromErrno(errno));
  gone.Done(false);
  made.Done(true, &gone);
  NoteFileEvent(FileCall::kMove, source, target);
  if (flags & MOVEFILE_WRITE_THROUGH) {
    SyncFolder(ParentOf(target));
    if (ParentOf(source) != ParentOf(target)) SyncFolder(ParentOf(source));
  }
  return TRUE;
}

}  // namespace

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  return Move(WinPath(existing), WinPath(newName), flags);
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
  return Move(WinPath(existing), WinPath(newName), flags);
}
