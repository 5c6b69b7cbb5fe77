#include "sync/FatVolumes.h"

#include <string.h>

namespace {

constexpr uint64_t kTwoSeconds = 20000000;  // in 100-nanosecond units
constexpr uint64_t kTenMilliseconds = 100000;

uint64_t ValueOf(const FILETIME &time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

int SameWriteTime(const FILETIME &source, const FILETIME &copy) {
  uint64_t s = ValueOf(source);
  uint64_t c = ValueOf(copy);
  uint64_t gap = s > c ? s - c : c - s;
  if (gap == 0) return 1;
  // A time on a step is what such a volume keeps; one off the steps came
  // from a volume that keeps exact times, and must be equal.
  if (c % kTwoSeconds == 0 && gap < kTwoSeconds) return 1;
  return c % kTenMilliseconds == 0 && gap < kTenMilliseconds;
}

int OnFatVolume(const char *root) {
  char volume[MAX_PATH];
  char fileSystem[MAX_PATH];
  if (!GetVolumePathNameA(root, volume, sizeof volume)) return 0;
  if (!GetVolumeInformationA(volume, nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                             sizeof fileSystem))
    return 0;
  return strcmp(fileSystem, "FAT") == 0 || strcmp(fileSystem, "FAT32") == 0;
}
