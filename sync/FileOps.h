// The file operations that a run rests on: chunked copy and comparison with
// progress, forced deletion and folder creation along a path.
#ifndef TWINMIRROR_SYNC_FILEOPS_H
#define TWINMIRROR_SYNC_FILEOPS_H

#include "platform.h"
#include "report/Text.h"

// Takes a position from 0 to 10000; a non-zero result asks the operation to stop.
typedef int (*ProgressCallback)(int position);

constexpr DWORD kChunkBytes = 4194304;
constexpr size_t kIoBufferBytes = 16777216;

// Every path is absolute, in the \\?\ form.
int CopyFileWithProgress(const WideString &source, const WideString &destination,
                         ProgressCallback progress);
int CompareFileContents(const WideString &first, const WideString &second,
                        ProgressCallback progress, int *equal);
int DeleteFileForced(const WideString &path, DWORD attributes);
int RemoveFolderForced(const WideString &path);
// Creates every missing folder along the path, up to its last backslash (the
// whole path when it ends in one).
int EnsureFolderPath(const WideString &path);

#endif
