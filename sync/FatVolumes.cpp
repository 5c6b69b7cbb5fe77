#include "sync/FatVolumes.h"

#include <string.h>

#include <vector>

namespace {

constexpr uint64_t kTwoSeconds = 20000000;  // in 100-nanosecond units
constexpr uint64_t kTenMilliseconds = 100000;
constexpr uint64_t kOneHour = 36000000000;

uint64_t ValueOf(const FILETIME &time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME TimeOf(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

}  // namespace

bool SameWriteTime(const FILETIME &source, const FILETIME &copy) {
  uint64_t s = ValueOf(source);
  uint64_t c = ValueOf(copy);
  uint64_t gap = s > c ? s - c : c - s;
  if (gap == 0) return true;
  // A time on a step is what such a volume keeps; one off the steps came
  // from a volume that keeps exact times, and must be equal.
  if (c % kTwoSeconds == 0 && gap < kTwoSeconds) return true;
  return c % kTenMilliseconds == 0 && gap < kTenMilliseconds;
}

bool HourShiftedWriteTime(const FILETIME &source, const FILETIME &copy) {
  uint64_t s = ValueOf(source);
  if (s >= kOneHour && SameWriteTime(TimeOf(s - kOneHour), copy)) return true;
  return s <= UINT64_MAX - kOneHour && SameWriteTime(TimeOf(s + kOneHour), copy);
}

bool OnFatVolume(const WideString &root) {
  // The volume's path is no longer than the root's.
  std::vector<WCHAR> volume(root.size() + 2);
  WCHAR fileSystem[MAX_PATH];
  if (!GetVolumePathNameW(root.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
    return false;
  if (!GetVolumeInformationW(volume.data(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                             MAX_PATH))
    return false;
  static const WCHAR kFat[] = {'F', 'A', 'T', 0};
  static const WCHAR kFat32[] = {'F', 'A', 'T', '3', '2', 0};
  auto same = [&](const WCHAR *name) {
    for (int i = 0;; ++i) {
      if (fileSystem[i] != name[i]) return false;
      if (name[i] == 0) return true;
    }
  };
  return same(kFat) || same(kFat32);
}
