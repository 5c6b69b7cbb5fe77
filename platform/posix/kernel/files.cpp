// Open files: CreateFileA/W with their dispositions, access and share
// modes (sharing.cpp), and the reads, writes, flushes and size through a
// handle.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "posix/kernel/kernel_internal.h"

using namespace tmkernel;
using tmtest::FileCall;

namespace {

// The open(2) flags of an access and a disposition. A file is truncated
// only once its share modes have let the open join (see Truncates).
int OpenFlags(DWORD access, DWORD disposition) {
  bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
  bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : truncates ? O_RDWR : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW:
      return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      return flags | O_CREAT;
    default:
      return flags;
  }
}

bool Truncates(DWORD disposition) {
  return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}

// A handle for an open file, with what its access allows, once its share
// mode lets it join the other opens of the file; else the fd is closed.
HANDLE NewFileHandle(int fd, const FileInfo &info, DWORD access, DWORD share, bool truncate) {
  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->canRead = access & GENERIC_READ;
  file->canWrite = access & GENERIC_WRITE;
  if (DWORD error = JoinOpens(FileKeyOf(info), access, share, file->shareTicket))
    return FailHandle(error);
  if (truncate && ftruncate(fd, 0) != 0) return FailHandle(ErrorFromErrno(errno));
  return AddHandle(std::move(file));
}

// Opening an existing file to read, when its path is spelled as the file
// system keeps it (nearly always): one open settles it, and the facts come
// from the open file. Null when the path needs the full mapping.
HANDLE OpenAsSpelled(const WinPath &name, DWORD access, DWORD share) {
  std::string host;
  if (SpelledPath(name, host) != ERROR_SUCCESS || name.EndsWithSeparator()) return nullptr;
  VanishIfArmed(host);
  int fd = open(host.c_str(), OpenFlags(access, OPEN_EXISTING));
  if (fd < 0) return nullptr;
  FileInfo info;
  if (StatDescriptor(fd, info) != 0 || info.isDirectory) {
    close(fd);
    return nullptr;  // a folder is refused by the full mapping, as it always was
  }
  HANDLE handle = NewFileHandle(fd, info, access, share, false);
  if (handle != INVALID_HANDLE_VALUE) SetLastError(ERROR_SUCCESS);
  return handle;
}

// A folder opened with FILE_FLAG_BACKUP_SEMANTICS, as Windows opens one: for
// its times (FILE_WRITE_ATTRIBUTES or GENERIC_WRITE lets SetFileTime set
// them); it takes no part in the share modes of files.
HANDLE OpenFolder(const std::string &host, DWORD access) {
  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailHandle(ErrorFromErrno(errno));
  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->canWrite = access & (GENERIC_WRITE | FILE_WRITE_ATTRIBUTES);
  SetLastError(ERROR_SUCCESS);
  return AddHandle(std::move(file));
}

HANDLE OpenPath(const WinPath &name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (DWORD error = CallFault(FileCall::kOpen)) return FailHandle(error);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)))
    return FailHandle(ERROR_INVALID_PARAMETER);
  const bool deleteOnClose = flags & FILE_FLAG_DELETE_ON_CLOSE;
  if (deleteOnClose) access |= DELETE;  // as Windows asks for it
  if (disposition == OPEN_EXISTING && !(access & GENERIC_WRITE) && !deleteOnClose) {
    if (HANDLE handle = OpenAsSpelled(name, access, share)) return handle;
  }
  std::string host;
  FileInfo info;
  int missing = 0;
  if (DWORD error = MapPath(name, host, &info, &missing)) return FailHandle(error);
  if (VanishIfArmed(host)) missing = StatPath(host, info);
  if (missing && missing != ENOENT) return FailHandle(ErrorFromErrno(missing));
  bool exists = missing == 0;
  // A file's name cannot be empty; a folder's path may end in a separator.
  if (name.EndsWithSeparator() && !(exists && info.isDirectory))
    return FailHandle(ERROR_INVALID_NAME);
  if (exists && info.isDirectory) {
    if ((flags & FILE_FLAG_BACKUP_SEMANTICS) && disposition == OPEN_EXISTING)
      return OpenFolder(host, access);
    return FailHandle(ERROR_ACCESS_DENIED);
  }
  // Windows refuses to write to or replace a read-only file. The bit is
  // checked here, since POSIX permissions stop nothing for root.
  if (exists && IsReadOnly(info) &&
      ((access & GENERIC_WRITE) || Truncates(disposition) || deleteOnClose))
    return FailHandle(ERROR_ACCESS_DENIED);
  int openFlags = OpenFlags(access, disposition);
  std::optional<FolderLock> turn;
  std::optional<FolderChange> change;
  if (!exists && (openFlags & O_CREAT)) {
    turn.emplace(host);
    change.emplace(host);
  }
  // A new file takes the read-only attribute from the flags; the others are
  // not kept (see AttributesOf).
  int fd = open(host.c_str(), openFlags, (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666);
  if (fd < 0) return FailHandle(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
  if (change) change->Done(true);
  if (int error = StatDescriptor(fd, info)) {
    close(fd);
    return FailHandle(ErrorFromErrno(error));
  }
  HANDLE handle = NewFileHandle(fd, info, access, share, exists && Truncates(disposition));
  if (handle == INVALID_HANDLE_VALUE) return handle;
  if (deleteOnClose) {
    OpenFile *file = Lookup<OpenFile>(handle);
    file->deleteOnClose = host;
    file->device = info.device;
    file->inode = info.inode;
  }
  // CREATE_ALWAYS and OPEN_ALWAYS tell whether the file was there before.
  bool tells = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(exists && tells ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
  return OpenPath(WinPath(name), access, share, disposition, flags);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flags, HANDLE) {
  return OpenPath(WinPath(name), access, share, disposition, flags);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void *) {
  if (read) *read = 0;
  OpenFile *open = Lookup<OpenFile>(file);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  if (!open->canRead) return Fail(ERROR_ACCESS_DENIED);
  if (DWORD error = CallFault(FileCall::kRead)) return Fail(error);
  DWORD done = 0;
  while (done < toRead) {
    ssize_t n = ::read(open->fd, (char *)buffer + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno();
    if (n == 0) break;  // the end of the file: TRUE with fewer bytes
    done += (DWORD)n;
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void *) {
  if (written) *written = 0;
  OpenFile *open = Lookup<OpenFile>(file);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  if (!open->canWrite) return Fail(ERROR_ACCESS_DENIED);
  if (DWORD error = CallFault(FileCall::kWrite)) return Fail(error);
  DWORD fits = (DWORD)TakeDiskSpace(toWrite);
  DWORD done = 0;
  while (done < fits) {
    ssize_t n = ::write(open->fd, (const char *)buffer + done, fits - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      if (written) *written = done;
      return Fail(ErrorFromErrno(error));  // ENOSPC: ERROR_DISK_FULL after what fitted
    }
    done += (DWORD)n;
  }
  if (written) *written = done;
  return done == toWrite ? TRUE : Fail(ERROR_DISK_FULL);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  if (DWORD error = CallFault(FileCall::kGetSize)) {
    SetLastError(error);
    return INVALID_FILE_SIZE;
  }
  OpenFile *open = Lookup<OpenFile>(file);
  struct stat st;
  if (!open || fstat(open->fd, &st) != 0) {
    SetLastError(open ? ErrorFromErrno(errno) : ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = (uint64_t)st.st_size;
  if (sizeHigh) *sizeHigh = (DWORD)(size >> 32);
  // A low word that equals INVALID_FILE_SIZE is told from a failure by the
  // last error, as on Windows.
  SetLastError(ERROR_SUCCESS);
  return (DWORD)size;
}

// The identity is the device and the inode of the open file: a folder
// reached through a link has the identity of the folder itself.
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  if (DWORD error = CallFault(FileCall::kGetAttributes)) return Fail(error);
  OpenFile *open = Lookup<OpenFile>(file);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  if (!information) return Fail(ERROR_INVALID_PARAMETER);
  FileInfo info;
  if (int error = StatDescriptor(open->fd, info)) return Fail(ErrorFromErrno(error));
  struct stat st;
  if (fstat(open->fd, &st) != 0) return FailErrno();
  *information = BY_HANDLE_FILE_INFORMATION{};
  information->dwFileAttributes = AttributesOf(std::string_view(), info);
  information->ftCreationTime = info.creation;
  information->ftLastAccessTime = info.lastAccess;
  information->ftLastWriteTime = info.lastWrite;
  information->dwVolumeSerialNumber = (DWORD)info.device;
  information->nFileSizeHigh = (DWORD)(info.size >> 32);
  information->nFileSizeLow = (DWORD)info.size;
  information->nNumberOfLinks = (DWORD)st.st_nlink;
  information->nFileIndexHigh = (DWORD)((uint64_t)info.inode >> 32);
  information->nFileIndexLow = (DWORD)info.inode;
  return TRUE;
}

// Windows flushes only through a handle that may write.
BOOL FlushFileBuffers(HANDLE file) {
  if (DWORD error = CallFault(FileCall::kFlush)) return Fail(error);
  OpenFile *open = Lookup<OpenFile>(file);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  if (!open->canWrite) return Fail(ERROR_ACCESS_DENIED);
  if (fsync(open->fd) != 0) return FailErrno();
  NoteFlush(open->fd);
  return TRUE;
}
