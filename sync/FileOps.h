// The file operations that a run rests on: chunked copy and comparison with
// progress, forced deletion and folder creation along a path.
#ifndef TWINMIRROR_SYNC_FILEOPS_H
#define TWINMIRROR_SYNC_FILEOPS_H

#include "base/Text.h"
#include "platform.h"

// Takes a position from 0 to 10000; a non-zero result asks the operation to stop.
typedef int (*ProgressCallback)(int position);

constexpr DWORD kChunkBytes = 4194304;
constexpr size_t kIoBufferBytes = 16777216;

// What a lookup of a path tells. Only "file not found" and "path not found"
// mean absent; any other failure (a network drive that dropped, access
// denied) is a failure of its own, never taken for "not there".
enum class Presence { kAbsent, kPresent, kFailed };
Presence LookUp(const WideString &path, DWORD *attributes = nullptr);

// Every path is absolute, in the \\?\ form. A copy over an existing file
// replaces it only once the new one is whole, with its times and attributes;
// a stop or a failure removes the leftover and leaves the target as it was.
int CopyFileWithProgress(const WideString &source, const WideString &destination,
                         ProgressCallback progress);
// The three times that the last copy that succeeded gave its file, as the
// source's handle read them: the file phase checks the copy against them
// without opening the source again.
extern FILETIME CopiedTimes[3];
// The same, for a caller that has just looked the destination up.
int CopyOverTarget(const WideString &source, const WideString &destination,
                   ProgressCallback progress, Presence target, DWORD targetAttributes);
// The copy error box for a file that could not be copied from `source` to
// `destination`; returns 0.
int ShowCopyError(const WideString &source, const WideString &destination);
// A file replaced in place may keep its former letter case: the file at
// root + spelledNow takes the name (after the last backslash) that
// `spelling` gives, as a copy made anew would. Returns 1 when the name is so,
// else 0 after the copy error box (naming `source`).
int SpellAs(const WideString &source, const WideString &root, const WCHAR *spelledNow,
            const WCHAR *spelling);
// Gives a file these three times again, read-only or not: some file systems
// (fusefat) date a file anew when it is renamed. Returns 1 when they are set.
int RestampFile(const WideString &path, const FILETIME times[3]);
int CompareFileContents(const WideString &first, const WideString &second,
                        ProgressCallback progress, int *equal);
int DeleteFileForced(const WideString &path, DWORD attributes);
int RemoveFolderForced(const WideString &path);
// Creates every missing folder along the path, up to its last backslash (the
// whole path when it ends in one).
int EnsureFolderPath(const WideString &path);

#endif
