// Share modes as Windows enforces them, within this process: each open with
// data access (read, write or delete) is kept by the file's device and
// inode, with its access and share mode. A new open fails with
// ERROR_SHARING_VIOLATION when an earlier one does not share the access it
// asks for, or when it does not share the access an earlier one has. An open
// without data access (attributes only) takes part in none of this, as on
// Windows. Measured on Wine 8: replacing an existing file (CREATE_ALWAYS)
// counts as the access asked for, not as a write.
#include <sys/types.h>

#include <mutex>
#include <vector>

#include "posix/kernel/kernel_internal.h"

namespace {

constexpr DWORD kRead = 1, kWrite = 2, kDelete = 4;

struct Open {
  uint64_t ticket;
  tmkernel::FileKey key;
  DWORD access;  // kRead | kWrite | kDelete
  DWORD share;   // FILE_SHARE_*, which have the same bits
};

std::mutex shareLock;
std::vector<Open> opens;  // few at a time: a list is enough
uint64_t lastTicket = 0;

DWORD DataAccess(DWORD access) {
  DWORD data = 0;
  if (access & GENERIC_READ) data |= kRead;
  if (access & GENERIC_WRITE) data |= kWrite;
  if (access & DELETE) data |= kDelete;
  return data;
}

bool Same(const tmkernel::FileKey &a, const tmkernel::FileKey &b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

namespace tmkernel {

DWORD JoinOpens(const FileKey &key, DWORD access, DWORD share, uint64_t &ticket) {
  ticket = 0;
  DWORD data = DataAccess(access);
  if (data == 0) return ERROR_SUCCESS;
  share &= FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  std::lock_guard<std::mutex> lock(shareLock);
  for (const Open &open : opens) {
    if (!Same(open.key, key)) continue;
    if ((data & ~open.share) || (open.access & ~share)) return ERROR_SHARING_VIOLATION;
  }
  ticket = ++lastTicket;
  opens.push_back(Open{ticket, key, data, share});
  return ERROR_SUCCESS;
}

void LeaveOpens(uint64_t ticket) {
  if (ticket == 0) return;
  std::lock_guard<std::mutex> lock(shareLock);
  for (auto it = opens.begin(); it != opens.end(); ++it) {
    if (it->ticket == ticket) {
      opens.erase(it);
      return;
    }
  }
}

DWORD CheckDeletion(const FileKey &key) {
  std::lock_guard<std::mutex> lock(shareLock);
  for (const Open &open : opens)
    if (Same(open.key, key) && !(open.share & FILE_SHARE_DELETE)) return ERROR_SHARING_VIOLATION;
  return ERROR_SUCCESS;
}

bool IsOpen(const FileKey &key) {
  std::lock_guard<std::mutex> lock(shareLock);
  for (const Open &open : opens)
    if (Same(open.key, key)) return true;
  return false;
}

}  // namespace tmkernel
