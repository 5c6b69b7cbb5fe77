// The file fault seam (see testing_files.h): the state that tests arm, and
// the checks that the file calls make.
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "kernel_internal.h"
#include "testing_files.h"

namespace {

// One counted fault: the call numbered `at` fails (and, when persistent,
// every one after it).
struct CountedFault {
  int at = 0;  // 0: disarmed
  bool persistent = false;
  DWORD error = 0;
  // Counts only while armed, starting from the latest Arm.
  int calls = 0;

  // Replaces the whole object, so arming again restarts the count and drops the earlier fault; n =
  // 0 disarms.
  void Arm(int n, DWORD e, bool always) { *this = CountedFault{n, always, e, 0}; }
  // Returns 0 for no fault. Armed with n = 3, calls 1 and 2 pass and call 3 fails; call 4 passes
  // again unless the fault is persistent.
  DWORD Next() {
    if (at <= 0) return 0;
    ++calls;
    if (calls == at || (persistent && calls > at)) return error;
    return 0;
  }
};

// The default values mean that nothing is armed, which ResetFaults relies on.
struct Faults {
  CountedFault open, read, write;
  bool diskLimited = false;
  uint64_t diskLeft = 0;
  std::vector<std::string> vanishing;  // host paths
  bool roundWriteTimes = false;
  std::string shiftedFolder;  // host path; empty: no shift
  int64_t shiftUnits = 0;
  std::vector<std::pair<std::string, std::string>> volumes;  // host root, file system
};

// Whether hostPath is `folder` or lies below it.
bool IsWithin(const std::string &hostPath, const std::string &folder) {
  // A matching prefix is not enough: "/a/bc" starts with "/a/b" but is not below it, so the next
  // character must be a slash. The root "/" is its own case because its slash is already part of
  // the prefix.
  if (hostPath.compare(0, folder.size(), folder) != 0) return false;
  return hostPath.size() == folder.size() || hostPath[folder.size()] == '/' || folder == "/";
}

// Where an open file is now: the link that the process keeps for it.
std::string PathOfDescriptor(int fd) {
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink adds no terminator, so the length comes from n. A failure gives an empty path, which
  // IsWithin places below no armed folder.
  ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, (size_t)n) : std::string();
}

// Guards every access to faults. It is not recursive, and it is released before the slower file
// system work below.
std::mutex faultLock;
Faults faults;

}  // namespace

namespace tmtest {

void FailNthRead(int n, DWORD error) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.read.Arm(n, error, false);
}

void FailNthWrite(int n, DWORD error) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.write.Arm(n, error, false);
}

void FailNthOpen(int n, DWORD error) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.open.Arm(n, error, false);
}

// Shares one counter with FailNthRead, so whichever is called last replaces the other.
void FailReadsFrom(int n, DWORD error) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.read.Arm(n, error, true);
}

void FailWritesFrom(int n, DWORD error) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.write.Arm(n, error, true);
}

void DiskFullAfter(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.diskLimited = true;
  faults.diskLeft = bytes;
}

// The path is mapped once, here, and later compared as an exact host path. If the mapping fails,
// nothing is armed and the caller is not told.
void VanishBeforeOpen(const char *windowsPath) {
  std::string host;
  if (tmkernel::MapPath(windowsPath, host) != ERROR_SUCCESS) return;
  std::lock_guard<std::mutex> lock(faultLock);
  faults.vanishing.push_back(host);
}

void RoundWriteTimesTo2Seconds(bool on) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.roundWriteTimes = on;
}

// Only one folder can be shifted at a time; a later call replaces the earlier one.
void ShiftWriteTimesBelow(const char *windowsFolder, int64_t units) {
  std::string host;
  if (tmkernel::MapPath(windowsFolder, host) != ERROR_SUCCESS) return;
  std::lock_guard<std::mutex> lock(faultLock);
  faults.shiftedFolder = host;
  faults.shiftUnits = units;
}

void MountVolumeAt(const char *windowsFolder, const char *fileSystem) {
  std::string host;
  if (tmkernel::MapPath(windowsFolder, host) != ERROR_SUCCESS) return;
  std::lock_guard<std::mutex> lock(faultLock);
  faults.volumes.emplace_back(host, fileSystem);
}

void ResetFaults() {
  std::lock_guard<std::mutex> lock(faultLock);
  faults = Faults{};
}

}  // namespace tmtest

namespace tmkernel {

DWORD OpenFault() {
  std::lock_guard<std::mutex> lock(faultLock);
  return faults.open.Next();
}

DWORD ReadFault() {
  std::lock_guard<std::mutex> lock(faultLock);
  return faults.read.Next();
}

DWORD WriteFault() {
  std::lock_guard<std::mutex> lock(faultLock);
  return faults.write.Next();
}

// May grant less than was asked for, and the grant is used up at once. With 100 bytes left, two
// requests for 60 get 60 and then 40, and later ones get 0.
uint64_t TakeDiskSpace(uint64_t wanted) {
  std::lock_guard<std::mutex> lock(faultLock);
  if (!faults.diskLimited) return wanted;
  uint64_t granted = wanted < faults.diskLeft ? wanted : faults.diskLeft;
  faults.diskLeft -= granted;
  return granted;
}

bool VanishIfArmed(const std::string &hostPath) {
  {
    std::lock_guard<std::mutex> lock(faultLock);
    auto it = std::find(faults.vanishing.begin(), faults.vanishing.end(), hostPath);
    if (it == faults.vanishing.end()) return false;
    // Each arming works once; a path armed twice vanishes on two separate calls.
    faults.vanishing.erase(it);
  }
  FolderChange change(hostPath);
  std::error_code error;
  // remove_all returns 0 when nothing was there, and then the folder index needs no update. An
  // error returns the largest value, so a partly removed tree is reported as a change too.
  if (std::filesystem::remove_all(hostPath, error) > 0) change.Done(false);
  return true;
}

// Copies the settings under the lock, then rounds, then shifts. The shift comes last, so a shifted
// time need not be a multiple of two seconds.
FILETIME StoredWriteTime(int fd, const FILETIME &time) {
  bool round;
  std::string shiftedFolder;
  int64_t shift;
  {
    std::lock_guard<std::mutex> lock(faultLock);
    round = faults.roundWriteTimes;
    shiftedFolder = faults.shiftedFolder;
    shift = faults.shiftUnits;
  }
  uint64_t value = FileTimeValue(time);
  if (round) {
    constexpr uint64_t kTwoSeconds = 20000000;
    // Rounds up: 20000001 becomes 40000000, while an exact 20000000 stays.
    value = (value + kTwoSeconds - 1) / kTwoSeconds * kTwoSeconds;
  }
  // The descriptor's path is looked up only when a shift is armed. A negative shift works through
  // unsigned wraparound.
  if (!shiftedFolder.empty() && IsWithin(PathOfDescriptor(fd), shiftedFolder))
    value += (uint64_t)shift;
  return FILETIME{(DWORD)value, (DWORD)(value >> 32)};
}

// Leaves root and fileSystem untouched when it returns false. With volumes at "/m" and "/m/n",
// "/m/n/f" gets the second; if one folder is mounted twice, the first mount wins.
bool InjectedVolume(const std::string &hostPath, std::string &root, std::string &fileSystem) {
  std::lock_guard<std::mutex> lock(faultLock);
  bool found = false;
  for (const auto &volume : faults.volumes) {
    // The deepest root that holds the path, as with nested mount points.
    if (IsWithin(hostPath, volume.first) && (!found || volume.first.size() > root.size())) {
      root = volume.first;
      fileSystem = volume.second;
      found = true;
    }
  }
  return found;
}

}  // namespace tmkernel
