// File times: FILETIMEs are 64-bit counts of 100 ns since 1601-01-01 UTC,
// kept exact to the file system's resolution (nanoseconds on ext4 and
// tmpfs: the 100 ns part survives a round trip).
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "posix/kernel/kernel_internal.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// 0 leaves a time as it is; all ones asks Windows to stop updating it,
// which here leaves it too.
bool Leaves(const FILETIME *time) {
  if (!time) return true;
  uint64_t value = tmkernel::FileTimeValue(*time);
  return value == 0 || value == UINT64_MAX;
}

}  // namespace

namespace tmkernel {

uint64_t FileTimeValue(const FILETIME &time) {
  return (uint64_t)time.dwHighDateTime << 32 | time.dwLowDateTime;
}

FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds) {
  int64_t units = (seconds + kSecondsFrom1601To1970) * kUnitsPerSecond + nanoseconds / 100;
  if (units < 0) units = 0;
  return FILETIME{(DWORD)(uint64_t)units, (DWORD)((uint64_t)units >> 32)};
}

timespec UnixFromFileTime(const FILETIME &time) {
  uint64_t units = FileTimeValue(time);
  timespec t;
  t.tv_sec = (time_t)(units / kUnitsPerSecond) - kSecondsFrom1601To1970;
  t.tv_nsec = (long)(units % kUnitsPerSecond) * 100;
  return t;
}

}  // namespace tmkernel

using namespace tmkernel;
using tmtest::FileCall;

BOOL GetFileTime(HANDLE file, FILETIME *creation, FILETIME *lastAccess, FILETIME *lastWrite) {
  if (DWORD error = CallFault(FileCall::kGetTimes)) return Fail(error);
  OpenFile *open = Lookup<OpenFile>(file);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  FileInfo info;
  if (int error = StatDescriptor(open->fd, info)) return Fail(ErrorFromErrno(error));
  if (creation) *creation = info.creation;
  if (lastAccess) *lastAccess = info.lastAccess;
  if (lastWrite) *lastWrite = info.lastWrite;
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME *creation, const FILETIME *lastAccess,
                 const FILETIME *lastWrite) {
  if (DWORD error = CallFault(FileCall::kSetTimes)) return Fail(error);
  OpenFile *open = Lookup<OpenFile>(file);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  // Windows sets times only through a handle that may write (Wine lets a
  // read handle do it too).
  if (!open->canWrite) return Fail(ERROR_ACCESS_DENIED);
  // A birth time cannot be set on Linux: the creation time is accepted and
  // left as it is.
  (void)creation;
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (!Leaves(lastAccess)) times[0] = UnixFromFileTime(*lastAccess);
  if (!Leaves(lastWrite)) times[1] = UnixFromFileTime(StoredWriteTime(open->fd, *lastWrite));
  if (futimens(open->fd, times) != 0) return FailErrno();
  return TRUE;
}

LONG CompareFileTime(const FILETIME *a, const FILETIME *b) {
  uint64_t x = FileTimeValue(*a), y = FileTimeValue(*b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void GetLocalTime(SYSTEMTIME *time) {
  if (tmkernel::HeldLocalTime(*time)) return;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  time->wYear = (WORD)(local.tm_year + 1900);
  time->wMonth = (WORD)(local.tm_mon + 1);
  time->wDayOfWeek = (WORD)local.tm_wday;
  time->wDay = (WORD)local.tm_mday;
  time->wHour = (WORD)local.tm_hour;
  time->wMinute = (WORD)local.tm_min;
  time->wSecond = (WORD)local.tm_sec;
  time->wMilliseconds = (WORD)(now.tv_nsec / 1000000);
}
