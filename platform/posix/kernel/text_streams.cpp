// The text streams of the Windows C runtime (OpenTextStream): text mode
// turns "\n" into CR LF and back, the file calls' fault seam, share modes
// and full disk apply to them as to CreateFileA.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "posix/kernel/kernel_internal.h"
#include "posix/testing/testing_files.h"

using namespace tmkernel;

namespace {

// A text-mode stream, as the Windows C runtime's: "\n" is written as CR LF
// and CR LF is read as "\n" (a binary stream, mode "b", is left as it is).
struct TextStream {
  int fd = -1;
  bool text = true;
  int pending = -1;  // a byte read ahead after a CR
  uint64_t shareTicket = 0;
};

ssize_t ReadSome(int fd, char *buffer, size_t size) {
  ssize_t n;
  do n = read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

// Writes all bytes, or fails with ENOSPC when the fault seam's disk is full.
bool WriteAll(int fd, const char *bytes, size_t size) {
  size_t fits = (size_t)TakeDiskSpace(size), done = 0;
  while (done < fits) {
    ssize_t n = write(fd, bytes + done, fits - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += (size_t)n;
  }
  if (fits < size) errno = ENOSPC;
  return fits == size;
}

ssize_t StreamRead(void *cookie, char *buffer, size_t size) {
  TextStream *s = static_cast<TextStream *>(cookie);
  if (size == 0) return 0;
  size_t have = 0;
  if (s->pending >= 0) {
    buffer[have++] = (char)s->pending;
    s->pending = -1;
  }
  ssize_t n = ReadSome(s->fd, buffer + have, size - have);
  if (n < 0 && have == 0) return -1;
  if (n > 0) have += (size_t)n;
  if (!s->text) return (ssize_t)have;
  size_t out = 0;
  for (size_t i = 0; i < have; i++) {
    char c = buffer[i];
    if (c == '\r' && i + 1 < have && buffer[i + 1] == '\n') continue;
    if (c == '\r' && i + 1 == have) {
      char next;
      if (ReadSome(s->fd, &next, 1) == 1) {
        if (next == '\n')
          c = '\n';
        else
          s->pending = (unsigned char)next;
      }
    }
    buffer[out++] = c;
  }
  return (ssize_t)out;
}

ssize_t StreamWrite(void *cookie, const char *bytes, size_t size) {
  TextStream *s = static_cast<TextStream *>(cookie);
  char chunk[8192];
  size_t taken = 0;
  while (taken < size) {
    size_t start = taken, length = 0;
    while (taken < size && length + 2 <= sizeof chunk) {
      if (s->text && bytes[taken] == '\n') chunk[length++] = '\r';
      chunk[length++] = bytes[taken++];
    }
    if (!WriteAll(s->fd, chunk, length)) return start > 0 ? (ssize_t)start : -1;
  }
  return (ssize_t)size;
}

int StreamClose(void *cookie) {
  TextStream *s = static_cast<TextStream *>(cookie);
  LeaveOpens(s->shareTicket);
  int result = close(s->fd);
  delete s;
  return result == 0 ? 0 : EOF;
}

// The C runtime reports a failed open through errno.
FILE *FailStream(DWORD error, int errnoValue) {
  SetLastError(error);
  errno = errnoValue;
  return nullptr;
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EINVAL;
  }
}

}  // namespace

// Modes "r", "w" and "a", each with an optional "+", and "b" for a binary
// stream. Like the runtime's fopen, it refuses to write to a read-only file,
// and shares reading and writing but not deletion.
FILE *OpenTextStream(LPCSTR path, LPCSTR mode) {
  if (DWORD error = CallFault(tmtest::FileCall::kOpen)) return FailStream(error, ErrnoOf(error));
  if (!path || !mode || !strchr("rwa", mode[0])) return FailStream(ERROR_INVALID_PARAMETER, EINVAL);
  bool plus = strchr(mode, '+') != nullptr;
  bool writes = mode[0] != 'r' || plus;
  int flags = O_CLOEXEC | (plus ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
  if (mode[0] == 'w') flags |= O_CREAT;
  if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
  std::string host;
  if (DWORD error = MapPath(WinPath(path), host)) return FailStream(error, ErrnoOf(error));
  FileInfo info;
  bool exists = StatPath(host, info) == 0;
  if (exists && info.isDirectory) return FailStream(ERROR_ACCESS_DENIED, EISDIR);
  if (exists && writes && IsReadOnly(info)) return FailStream(ERROR_ACCESS_DENIED, EACCES);
  std::optional<FolderLock> turn;
  std::optional<FolderChange> change;
  if (!exists && (flags & O_CREAT)) {
    turn.emplace(host);
    change.emplace(host);
  }
  int fd = open(host.c_str(), flags, 0666);
  if (fd < 0) return FailStream(ErrorFromErrno(errno), errno);
  if (change) change->Done(true);
  TextStream *stream = new TextStream;
  stream->fd = fd;
  DWORD access = (writes ? GENERIC_WRITE : 0) | (mode[0] == 'r' || plus ? GENERIC_READ : 0);
  int statError = StatDescriptor(fd, info);
  DWORD joined = statError ? ErrorFromErrno(statError)
                           : JoinOpens(FileKeyOf(info), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       stream->shareTicket);
  // "w" empties the file only once it may be opened for writing.
  if (!joined && mode[0] == 'w' && ftruncate(fd, 0) != 0) joined = ErrorFromErrno(errno);
  if (joined != ERROR_SUCCESS) {
    StreamClose(stream);
    return FailStream(joined, joined == ERROR_SHARING_VIOLATION ? EACCES : EIO);
  }
  stream->text = strchr(mode, 'b') == nullptr;
  char cookieMode[3] = {mode[0], plus ? '+' : '\0', '\0'};
  FILE *file = fopencookie(stream, cookieMode, {StreamRead, StreamWrite, nullptr, StreamClose});
  if (!file) {
    int error = errno;
    StreamClose(stream);
    return FailStream(ErrorFromErrno(error), error);
  }
  return file;
}
