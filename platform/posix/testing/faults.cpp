// The file fault seam (see testing_files.h): the table that tests arm, and
// the checks that the file calls make.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "posix/kernel/kernel_internal.h"
#include "posix/testing/testing_files.h"

using tmtest::FaultMode;
using tmtest::FileCall;

namespace {

// Sizes the arrays indexed by kind, so kFreeSpace has to stay the last enumerator; it is 19 now,
// which gives 20 slots. A kind added after it would index past the arrays.
constexpr int kKinds = (int)FileCall::kFreeSpace + 1;

// One counted fault: the call numbered `at` fails (and, when persistent,
// every one after it).
struct CountedFault {
  int at = 0;  // 0: disarmed
  bool persistent = false;
  DWORD error = 0;
  // Counted from this fault's own arming. Arming another kind zeroes Faults::calls but leaves this
  // count, so a fault already waiting keeps its place.
  int calls = 0;

  // Advances the count and returns the error to fail with, or 0 to let the call through. With `at`
  // 3, the first two calls get 0 and the third gets the error; the fourth gets 0 again unless the
  // fault is persistent. While disarmed nothing is counted.
  DWORD Next() {
    if (at <= 0) return 0;
    ++calls;
    if (calls == at || (persistent && calls > at)) return error;
    return 0;
  }
};

// The default of each field means "not armed", because ResetFaults just assigns a fresh Faults. A
// new field needs such a default too.
struct Faults {
  CountedFault counted[kKinds];  // by kind, kAny last
  int calls[kKinds] = {};        // since the last arming
  bool fired = false;
  FileCall firedKind = FileCall::kAny;
  // A separate flag, so that a limit of 0 bytes still counts as a limit.
  bool diskLimited = false;
  uint64_t diskLeft = 0;
  bool freeLimited = false;
  uint64_t mostFree = 0;
  std::vector<std::string> vanishing;  // host paths
  bool roundWriteTimes = false;
  std::string shiftedFolder;  // host path; empty: no shift
  int64_t shiftUnits = 0;
  std::map<std::string, std::string> fileSystems;  // host folder -> name
  int killAt = 0;             // the call of any kind at which the process dies; 0: none
  int ignoreAt[kKinds] = {};  // the call of a kind that does nothing; 0: none
  int ignoreCalls[kKinds] = {};
  bool recording = false;
  std::vector<tmtest::FileEvent> events;
  std::string missingFolder;  // host path; empty: no count
  int missingNames = 0;
};

// Whether hostPath is `folder` or lies below it.
bool IsWithin(const std::string &hostPath, const std::string &folder) {
  if (hostPath.compare(0, folder.size(), folder) != 0) return false;
  // A matching prefix is not enough: "/a/bc" starts with "/a/b" but is not in it, so the next
  // character must be a slash. "/" is its own case, since it already ends in the slash.
  return hostPath.size() == folder.size() || hostPath[folder.size()] == '/' || folder == "/";
}

// Where an open file is now: the link that the process keeps for it.
std::string PathOfDescriptor(int fd) {
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink writes no terminating zero, so the string is built from the returned length. A
  // failure gives an empty path.
  ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, (size_t)n) : std::string();
}

// Guards `faults`. It is not recursive: a function that holds it must not call another one here
// that takes it.
std::mutex faultLock;
Faults faults;

void Arm(FileCall kind, int n, DWORD error, FaultMode mode) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.counted[(int)kind] = CountedFault{n, mode == FaultMode::kFromThenOn, error, 0};
  // Zeroes the counts of all kinds, not just this one, so FileCallsMade counts from the latest
  // arming of any fault.
  std::fill(std::begin(faults.calls), std::end(faults.calls), 0);
  faults.fired = false;
}

template <class Path>
void ArmVanishing(const Path *windowsPath) {
  std::string host;
  if (tmkernel::MapPath(tmkernel::WinPath(windowsPath), host) != ERROR_SUCCESS) return;
  std::lock_guard<std::mutex> lock(faultLock);
  // The same path armed twice is kept twice, and each entry is used up by one call.
  faults.vanishing.push_back(host);
}

template <class Path>
void AddFileSystem(const Path *windowsFolder, const char *name) {
  std::string host;
  if (tmkernel::MapPath(tmkernel::WinPath(windowsFolder), host) != ERROR_SUCCESS) return;
  std::lock_guard<std::mutex> lock(faultLock);
  faults.fileSystems[host] = name;
}

}  // namespace

namespace tmtest {

void FailNthCall(FileCall kind, int n, DWORD error, FaultMode mode) { Arm(kind, n, error, mode); }

int FileCallsMade(FileCall kind) {
  std::lock_guard<std::mutex> lock(faultLock);
  return faults.calls[(int)kind];
}

bool FaultFired() {
  std::lock_guard<std::mutex> lock(faultLock);
  return faults.fired;
}

FileCall FiredKind() {
  std::lock_guard<std::mutex> lock(faultLock);
  return faults.firedKind;
}

const char *FileCallName(FileCall kind) {
  // In the order of FileCall, which indexes it; a new kind needs its name at the same place.
  static const char *const kNames[kKinds] = {"open",
                                             "read",
                                             "write",
                                             "flush",
                                             "get size",
                                             "get times",
                                             "set times",
                                             "get attributes",
                                             "set attributes",
                                             "delete",
                                             "create folder",
                                             "remove folder",
                                             "find first",
                                             "find next",
                                             "read folder",
                                             "move",
                                             "volume",
                                             "any",
                                             "look up in folder",
                                             "free space"};
  return kNames[(int)kind];
}

void DiskFullAfter(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.diskLimited = true;
  faults.diskLeft = bytes;
}

void LimitFreeSpace(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.freeLimited = true;
  faults.mostFree = bytes;
}

void VanishBeforeOpen(const char *windowsPath) { ArmVanishing(windowsPath); }
void VanishBeforeOpen(const WCHAR *windowsPath) { ArmVanishing(windowsPath); }

void RoundWriteTimesTo2Seconds(bool on) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.roundWriteTimes = on;
}

void KillAtNthCall(int n) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.killAt = n;
  // CallFault compares killAt with the running count of kAny, so that count must restart for n to
  // be counted from here. This also restarts what FileCallsMade answers.
  std::fill(std::begin(faults.calls), std::end(faults.calls), 0);
}

void ShiftWriteTimesBelow(const char *windowsFolder, int64_t units) {
  std::string host;
  if (tmkernel::MapPath(tmkernel::WinPath(windowsFolder), host) != ERROR_SUCCESS) return;
  std::lock_guard<std::mutex> lock(faultLock);
  faults.shiftedFolder = host;
  // May be negative, which moves the times back.
  faults.shiftUnits = units;
}

void SetVolumeFileSystem(const char *windowsFolder, const char *name) {
  AddFileSystem(windowsFolder, name);
}
void SetVolumeFileSystem(const WCHAR *windowsFolder, const char *name) {
  AddFileSystem(windowsFolder, name);
}

void IgnoreNthCall(FileCall kind, int n) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.ignoreAt[(int)kind] = n;
  // Restarts only this kind's count; ignored calls are numbered apart from `calls` and from the
  // armed faults.
  faults.ignoreCalls[(int)kind] = 0;
}

void RecordFileEvents(bool on) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.recording = on;
  // Cleared when recording is turned off as well, so the events have to be fetched before that.
  faults.events.clear();
}

std::vector<FileEvent> RecordedFileEvents() {
  std::lock_guard<std::mutex> lock(faultLock);
  return faults.events;
}

void ResetFaults() {
  std::lock_guard<std::mutex> lock(faultLock);
  faults = Faults{};
}

void CountMissingNamesIn(const char *windowsFolder) {
  std::string host;
  // A null or empty folder leaves `host` empty, which stops the counting. Trailing slashes are
  // dropped because NoteMissingName compares the whole string; a lone "/" is kept.
  if (windowsFolder != nullptr && windowsFolder[0] != 0) {
    tmkernel::MapPath(windowsFolder, host);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
  }
  std::lock_guard<std::mutex> lock(faultLock);
  faults.missingFolder = host;
  faults.missingNames = 0;
}

int MissingNamesCounted() {
  std::lock_guard<std::mutex> lock(faultLock);
  return faults.missingNames;
}

}  // namespace tmtest

namespace tmkernel {

DWORD CallFault(FileCall kind) {
  std::lock_guard<std::mutex> lock(faultLock);
  faults.calls[(int)kind]++;
  faults.calls[(int)FileCall::kAny]++;
  // The kill comes before any fault is looked at and before the caller goes on. The count is at
  // least 1 here, so a killAt of 0 never matches.
  if (faults.calls[(int)FileCall::kAny] == faults.killAt) raise(SIGKILL);
  // Both counters move, so a fault of the kind and one of any kind each see
  // every call they count.
  DWORD ofKind = faults.counted[(int)kind].Next();
  DWORD ofAny = faults.counted[(int)FileCall::kAny].Next();
  // When both are due on the same call, the error armed for the kind wins over the one for kAny.
  DWORD error = ofKind ? ofKind : ofAny;
  // Only the first failure is noted, so under a persistent fault FiredKind still names the call
  // where the trouble began.
  if (error && !faults.fired) {
    faults.fired = true;
    faults.firedKind = kind;
  }
  return error;
}

bool IgnoredCall(FileCall kind) {
  std::lock_guard<std::mutex> lock(faultLock);
  if (faults.ignoreAt[(int)kind] <= 0) return false;
  // True for exactly one call: with ignoreAt 2 the answers are false, true, then false from there
  // on.
  return ++faults.ignoreCalls[(int)kind] == faults.ignoreAt[(int)kind];
}

void NoteFileEvent(FileCall kind, const std::string &hostPath, const std::string &to) {
  std::lock_guard<std::mutex> lock(faultLock);
  if (faults.recording) faults.events.push_back(tmtest::FileEvent{kind, hostPath, to});
}

void NoteFlush(int fd) {
  {
    // The lock is released before NoteFileEvent takes it again; holding it across that call would
    // lock the same mutex twice. The early return spares looking up the path when nothing is
    // recorded.
    std::lock_guard<std::mutex> lock(faultLock);
    if (!faults.recording) return;
  }
  NoteFileEvent(FileCall::kFlush, PathOfDescriptor(fd), std::string());
}

void NoteMissingName(const std::string &hostFolder) {
  std::lock_guard<std::mutex> lock(faultLock);
  if (!faults.missingFolder.empty() && hostFolder == faults.missingFolder) ++faults.missingNames;
}

namespace {

// A call of a kind that kAny does not count: counted and armed on its own.
DWORD FaultOfOwnKind(FileCall kind) {
  std::lock_guard<std::mutex> lock(faultLock);
  // The count of kAny stays put, so neither a fault armed for kAny nor KillAtNthCall sees this
  // call.
  faults.calls[(int)kind]++;
  DWORD error = faults.counted[(int)kind].Next();
  if (error && !faults.fired) {
    faults.fired = true;
    faults.firedKind = kind;
  }
  return error;
}

}  // namespace

DWORD LookUpFault() { return FaultOfOwnKind(FileCall::kLookUpFolder); }

DWORD FreeSpaceFault() { return FaultOfOwnKind(FileCall::kFreeSpace); }

uint64_t FreeSpaceShown(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(faultLock);
  return faults.freeLimited && faults.mostFree < bytes ? faults.mostFree : bytes;
}

uint64_t TakeDiskSpace(uint64_t wanted) {
  std::lock_guard<std::mutex> lock(faultLock);
  if (!faults.diskLimited) return wanted;
  // Grants what still fits. With 100 bytes left, a first request for 60 gets 60, a second gets 40,
  // and later ones get 0; a grant smaller than the request tells the caller that the disk is full.
  uint64_t granted = wanted < faults.diskLeft ? wanted : faults.diskLeft;
  faults.diskLeft -= granted;
  return granted;
}

bool VanishIfArmed(const std::string &hostPath) {
  {
    std::lock_guard<std::mutex> lock(faultLock);
    auto it = std::find(faults.vanishing.begin(), faults.vanishing.end(), hostPath);
    if (it == faults.vanishing.end()) return false;
    // Removed from the list before the deletion, so the path vanishes once. faultLock is released
    // before the folder's lock is taken, so the two are not held together here.
    faults.vanishing.erase(it);
  }
  FolderLock turn(hostPath);
  FolderChange change(hostPath);
  std::error_code error;
  // remove_all returns the number of entries removed, 0 when nothing was there. On an error it
  // returns the largest value, so Done is called then too, when part of the tree may already be
  // gone.
  if (std::filesystem::remove_all(hostPath, error) > 0) change.Done(false);
  return true;
}

FILETIME StoredWriteTime(int fd, const FILETIME &time) {
  bool round;
  std::string shiftedFolder;
  int64_t shift;
  {
    // Copies the settings, so that the descriptor's path is looked up without holding the lock.
    std::lock_guard<std::mutex> lock(faultLock);
    round = faults.roundWriteTimes;
    shiftedFolder = faults.shiftedFolder;
    shift = faults.shiftUnits;
  }
  uint64_t value = FileTimeValue(time);
  if (round) {
    constexpr uint64_t kTwoSeconds = 20000000;
    // Rounds up in units of 100 ns: 20000001 becomes 40000000, while 40000000 stays as it is.
    value = (value + kTwoSeconds - 1) / kTwoSeconds * kTwoSeconds;
  }
  // Applied after the rounding, so the shift is not rounded away. A negative shift works through
  // unsigned wraparound.
  if (!shiftedFolder.empty() && IsWithin(PathOfDescriptor(fd), shiftedFolder))
    value += (uint64_t)shift;
  return FILETIME{(DWORD)value, (DWORD)(value >> 32)};
}

std::string InjectedFileSystem(const std::string &hostFolder) {
  std::lock_guard<std::mutex> lock(faultLock);
  // Matches the folder itself only; a path below it gets an empty name. InjectedVolumeRoot finds
  // the folder for such a path.
  auto it = faults.fileSystems.find(hostFolder);
  return it == faults.fileSystems.end() ? std::string() : it->second;
}

bool InjectedVolumeRoot(const std::string &hostPath, std::string &root) {
  std::lock_guard<std::mutex> lock(faultLock);
  bool found = false;
  for (const auto &[folder, name] : faults.fileSystems) {
    bool below = hostPath == folder || (hostPath.compare(0, folder.size(), folder) == 0 &&
                                        (folder == "/" || hostPath[folder.size()] == '/'));
    // The deepest folder wins: with "/a" and "/a/b" both set, "/a/b/c" gets "/a/b". `found` is
    // tested first because `root` may hold the caller's old text until a match; without a match it
    // is left untouched.
    if (below && (!found || folder.size() > root.size())) {
      root = folder;
      found = true;
    }
  }
  return found;
}

}  // namespace tmkernel
