// The file fault seam of the native layer, for tests: every CreateFileA,
// ReadFile, WriteFile, FindFirstFileA, GetFileAttributesA and SetFileTime
// passes through it, and the volume calls ask it first, so a test can reach each failure path of
// the system without a special file system. Nothing is armed at start; ResetFaults disarms
// everything. Counts start at the call that arms them.
#ifndef TWINMIRROR_POSIX_TESTING_FILES_H
#define TWINMIRROR_POSIX_TESTING_FILES_H

#include <stdint.h>

#include <string>

#include "win_types.h"

namespace tmtest {

// The n-th ReadFile (WriteFile, CreateFileA) from now, counted from 1,
// fails with `error` and moves no byte; the calls before and after it work.
void FailNthRead(int n, DWORD error);
void FailNthWrite(int n, DWORD error);
void FailNthOpen(int n, DWORD error);
// The n-th ReadFile (WriteFile) from now and every one after it fail.
void FailReadsFrom(int n, DWORD error);
void FailWritesFrom(int n, DWORD error);

// The disk holds only `bytes` more bytes: a WriteFile (or a write of a text
// stream) that goes beyond them writes what fits, then fails with
// ERROR_DISK_FULL, as a real full disk does.
void DiskFullAfter(uint64_t bytes);

// The file or folder (with everything in it) at this Windows path is
// deleted right before the next CreateFileA, FindFirstFileA (searching in
// it or for it) or GetFileAttributesA that names it: a file that vanishes
// between two calls. Once only; several paths may be armed; a path whose
// folder does not exist arms nothing.
void VanishBeforeOpen(const char *windowsPath);

// SetFileTime rounds the last-write time up to an even 2 seconds, as FAT
// keeps it.
void RoundWriteTimesTo2Seconds(bool on);
// SetFileTime on a file below this Windows folder keeps the last-write time
// moved by `units` (100 ns each), as a volume that keeps no time it is given.
void ShiftWriteTimesBelow(const char *windowsFolder, int64_t units);

// The folder at this Windows path stands for the root of a volume whose file
// system is `fileSystem` ("FAT32"): GetVolumePathNameA of a path in it
// answers the folder, GetVolumeInformationA of the folder that name.
void MountVolumeAt(const char *windowsFolder, const char *fileSystem);

void ResetFaults();

// Everything written with OutputDebugStringA; a test clears it by assigning.
std::string &DebugOutput();

}  // namespace tmtest

#endif
