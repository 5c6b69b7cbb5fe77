// The file fault seam of the native layer, for tests: every file call that
// the system makes, ANSI and wide alike, passes through one table, so a test
// can reach each failure path of the system without a special file system,
// and a sweep can fail each call of a run in turn. Nothing is armed at
// start; ResetFaults disarms everything.
#ifndef TWINMIRROR_POSIX_TESTING_FILES_H
#define TWINMIRROR_POSIX_TESTING_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "posix/win_types.h"

namespace tmtest {

// The kinds of file call, each counted on its own. A failed call does
// nothing else: it sets the last error and returns its failure value.
enum class FileCall {
  kOpen,           // CreateFileA/W, OpenTextStream
  kRead,           // ReadFile
  kWrite,          // WriteFile
  kFlush,          // FlushFileBuffers
  kGetSize,        // GetFileSize
  kGetTimes,       // GetFileTime
  kSetTimes,       // SetFileTime
  kGetAttributes,  // GetFileAttributesA/W, GetFileAttributesExA/W, GetFileInformationByHandle
  kSetAttributes,  // SetFileAttributesA/W
  kDelete,         // DeleteFileA/W
  kCreateFolder,   // CreateDirectoryA/W
  kRemoveFolder,   // RemoveDirectoryA/W
  kFindFirst,      // FindFirstFileA/W
  kFindNext,       // FindNextFileA/W
  kReadFolder,     // reading a folder's next entry (readdir), within FindFirstFileA/W: the
                   // search hands out what was read, then FindNextFileA/W fails with the
                   // error (FindFirstFileA/W, when nothing was read)
  kMove,           // MoveFileExA/W
  kVolume,         // GetVolumePathNameW, GetVolumeInformationW
  kAny,            // every call of the kinds above
  // Not one of kAny's: reading a folder (its next entry) to look up a name
  // that is not there as spelled; the call that looks the path up fails with
  // the error. Whether a lookup reads the folder depends on what the layer
  // knows of it from before, not on the call alone, so it is counted and
  // armed on its own and moves no count that a sweep numbers its calls by.
  kLookUpFolder,
  // Not one of kAny's either: GetDiskFreeSpaceExW. The run reads it once to
  // bound its work ahead and, when it fails, takes a fixed bound instead, so
  // its failure leaves nothing to report; it is armed on its own.
  kFreeSpace,
};

enum class FaultMode {
  kOnce,        // only the n-th call fails: a transient fault
  kFromThenOn,  // the n-th call and every one after it fail: a persistent fault
};

// The n-th call of `kind` from now, counted from 1, fails with `error`. One
// fault per kind can be armed at a time, and one for kAny besides; arming
// one replaces the earlier one of that kind.
void FailNthCall(FileCall kind, int n, DWORD error, FaultMode mode = FaultMode::kOnce);
// The n-th DeleteFileA/W or RemoveDirectoryA/W (`kind` kDelete or
// kRemoveFolder) from now reports success and does nothing, as Wine does for
// a file that cannot be deleted after all (an immutable file, a read-only
// mount). One per kind; counted apart from the faults.
void IgnoreNthCall(FileCall kind, int n);

// The calls of `kind` made since the last arming or ResetFaults, whether
// they failed or not: a run without faults tells a sweep how many failure
// points it has.
int FileCallsMade(FileCall kind = FileCall::kAny);
// Whether an armed fault has failed a call since the last arming or
// ResetFaults.
bool FaultFired();
// The kind of the first call that an armed fault failed (kAny before one
// did), and a kind's name, for a test's message.
FileCall FiredKind();
const char *FileCallName(FileCall kind);

// Counts, from now, every time a path whose last name is not in the folder
// at this Windows path is resolved, whichever call named it (a lookup, a
// create, a move's target): on a file system that reads a whole folder to
// learn that a name is not there (Wine's), each is a read of that folder.
// One folder at a time; ResetFaults stops the count.
void CountMissingNamesIn(const char *windowsFolder);
int MissingNamesCounted();

// The disk holds only `bytes` more bytes: a WriteFile (or a write of a text
// stream) that goes beyond them writes what fits, then fails with
// ERROR_DISK_FULL, as a real full disk does.
void DiskFullAfter(uint64_t bytes);

// GetDiskFreeSpaceExW answers at most `bytes` free (for the caller and in
// all) on every volume: a destination that is nearly full.
void LimitFreeSpace(uint64_t bytes);

// The file or folder (with everything in it) at this Windows path is
// deleted right before the next CreateFileA/W, FindFirstFileA/W (searching
// in it or for it) or GetFileAttributes(Ex)A/W that names it: a file that
// vanishes between two calls. Once only; several paths may be armed; a path
// whose folder does not exist arms nothing.
void VanishBeforeOpen(const char *windowsPath);
void VanishBeforeOpen(const WCHAR *windowsPath);

// SetFileTime rounds the last-write time up to an even 2 seconds, as FAT
// keeps it.
void RoundWriteTimesTo2Seconds(bool on);

// SetFileTime on a file at or below this Windows folder keeps the last-write
// time off by `units` (100 ns): a destination whose times drift beyond what
// FAT's steps explain.
void ShiftWriteTimesBelow(const char *windowsFolder, int64_t units);

// The folder at this Windows path (ending in a backslash) is taken for the
// root of a volume with this file system ("FAT", "FAT32", "exFAT", "NTFS"):
// GetVolumePathNameW answers it for the paths below it and
// GetVolumeInformationW answers the name for it.
void SetVolumeFileSystem(const char *windowsFolder, const char *fileSystemName);
void SetVolumeFileSystem(const WCHAR *windowsFolder, const char *fileSystemName);

// What reached the disk, in order, while recording is on: each flush that
// went through (`path`: the flushed file), move (`path` to `to`) and delete
// (`path`), as host paths. A test reads from it that a file was on the disk
// before another one was replaced or deleted.
struct FileEvent {
  FileCall kind;  // kFlush, kMove or kDelete
  std::string path;
  std::string to;
};
void RecordFileEvents(bool on);
std::vector<FileEvent> RecordedFileEvents();

// The process dies by SIGKILL at the start of its n-th file call of any kind
// from now, as a crash or a power cut would end it there.
void KillAtNthCall(int n);

void ResetFaults();

// Everything written with OutputDebugStringA; a test clears it by assigning.
std::string &DebugOutput();

}  // namespace tmtest

#endif
