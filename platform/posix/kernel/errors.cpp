// Win32 error codes: the thread's last error, and the one mapping from errno.
#include <errno.h>

#include "posix/kernel/kernel_internal.h"

namespace {

// Holds one error code per thread, so a failure in one thread leaves another's code alone. The
// failure helpers store a code and return the caller's failure value in one expression. Success
// does not clear the code unless the caller sets ERROR_SUCCESS itself.
thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

namespace tmkernel {

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;  // a name on the way is a file
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    // OpenPath replaces this with ERROR_FILE_EXISTS when its open fails.
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EIO:
      return ERROR_IO_DEVICE;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    // An unlisted errno still maps to a failure, not to ERROR_SUCCESS.
    default:
      return ERROR_GEN_FAILURE;
  }
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The result is non-null, so OpenPath returns a sharing failure from OpenAsSpelled at once, while
// null sends it on to the full mapping.
HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Call it straight after the failing call, before anything else can change errno.
BOOL FailErrno() { return Fail(ErrorFromErrno(errno)); }

// EIO is ERROR_IO_DEVICE, as Windows answers a device's I/O error.
DWORD ReadingError(int error) {
  // ENOENT, ENOTDIR and ELOOP become ERROR_READ_FAULT, so a failed read is not reported as a
  // missing name; EACCES stays ERROR_ACCESS_DENIED.
  DWORD mapped = ErrorFromErrno(error);
  return mapped == ERROR_FILE_NOT_FOUND || mapped == ERROR_PATH_NOT_FOUND ? ERROR_READ_FAULT
                                                                          : mapped;
}

}  // namespace tmkernel

DWORD GetLastError(void) { return lastError; }

void SetLastError(DWORD error) { lastError = error; }
