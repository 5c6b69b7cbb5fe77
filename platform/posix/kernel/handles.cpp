// The handle table: open files and directory searches behind HANDLE values
// that look like Windows' (small multiples of 4, never 0 or -1).
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "posix/kernel/kernel_internal.h"

namespace {

std::mutex tableLock;
std::vector<std::unique_ptr<tmkernel::KernelObject>> table;  // slot i is handle (i + 1) * 4

size_t SlotOf(HANDLE handle) { return (size_t)((uintptr_t)handle / 4) - 1; }

bool IsSlot(HANDLE handle) {
  uintptr_t value = (uintptr_t)handle;
  return value != 0 && value % 4 == 0 && SlotOf(handle) < table.size() && table[SlotOf(handle)];
}

}  // namespace

namespace tmkernel {

// A file opened with FILE_FLAG_DELETE_ON_CLOSE goes when its handle closes,
// as on Windows when that is its last handle (the flag counts as delete
// access, so other opens must share deletion), provided the path still names
// it. A process that is killed leaves it, where Windows would delete it.
OpenFile::~OpenFile() {
  LeaveOpens(shareTicket);
  if (fd >= 0) close(fd);
  if (deleteOnClose.empty()) return;
  struct stat now;
  if (stat(deleteOnClose.c_str(), &now) != 0 || now.st_dev != device || now.st_ino != inode) return;
  FolderLock turn(deleteOnClose);
  FolderChange change(deleteOnClose);
  if (unlink(deleteOnClose.c_str()) == 0) change.Done(false);
}

HANDLE AddHandle(std::unique_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(tableLock);
  size_t slot = 0;
  while (slot < table.size() && table[slot]) slot++;
  if (slot == table.size()) table.emplace_back();
  table[slot] = std::move(object);
  return (HANDLE)(uintptr_t)((slot + 1) * 4);
}

KernelObject *LookupHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(tableLock);
  return IsSlot(handle) ? table[SlotOf(handle)].get() : nullptr;
}

bool RemoveHandle(HANDLE handle) {
  std::unique_ptr<KernelObject> object;  // destroyed after the lock is let go
  std::lock_guard<std::mutex> lock(tableLock);
  if (!IsSlot(handle)) return false;
  object = std::move(table[SlotOf(handle)]);
  return true;
}

}  // namespace tmkernel

BOOL CloseHandle(HANDLE handle) {
  if (!tmkernel::ReleaseHandle<tmkernel::OpenFile>(handle))
    return tmkernel::Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}
