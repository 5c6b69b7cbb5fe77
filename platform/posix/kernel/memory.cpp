// Regions of memory: anonymous mappings cut to start on the allocation
// granularity, as VirtualAlloc's regions do. The size of each region is
// kept for its release.
#include <sys/mman.h>

#include <map>
#include <mutex>

#include "posix/kernel/kernel_internal.h"

namespace {

constexpr size_t kGranularity = 64 * 1024;
constexpr size_t kPage = 4096;

std::mutex regionLock;

std::map<uintptr_t, size_t> &Regions() {
  static std::map<uintptr_t, size_t> regions;
  return regions;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  if (address != nullptr || size == 0 || type != (MEM_RESERVE | MEM_COMMIT) ||
      protect != PAGE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t bytes = (size + kPage - 1) / kPage * kPage;
  if (bytes < size || bytes + kGranularity < bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Mapped with a granule to spare, then the parts before the first
  // granule boundary and after the region are given back.
  void *mapped = mmap(nullptr, bytes + kGranularity, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kGranularity - 1) / kGranularity * kGranularity;
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + bytes + kGranularity;
  if (end > aligned + bytes)
    munmap(reinterpret_cast<void *>(aligned + bytes), end - aligned - bytes);
  std::lock_guard<std::mutex> hold(regionLock);
  Regions()[aligned] = bytes;
  return reinterpret_cast<LPVOID>(aligned);
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  if (type != MEM_RELEASE || size != 0) return tmkernel::Fail(ERROR_INVALID_PARAMETER);
  size_t bytes = 0;
  {
    std::lock_guard<std::mutex> hold(regionLock);
    auto found = Regions().find(reinterpret_cast<uintptr_t>(address));
    if (found == Regions().end()) return tmkernel::Fail(ERROR_INVALID_ADDRESS);
    bytes = found->second;
    Regions().erase(found);
  }
  munmap(address, bytes);
  return TRUE;
}
