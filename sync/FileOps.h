// The file operations that a run rests on: chunked copy and comparison with
// progress, forced deletion and folder creation along a path.
#ifndef TWINMIRROR_SYNC_FILEOPS_H
#define TWINMIRROR_SYNC_FILEOPS_H

#include "platform.h"

// Takes a position from 0 to 10000; a non-zero result asks the operation to stop.
typedef int (*ProgressCallback)(int position);

constexpr DWORD kChunkBytes = 4194304;
constexpr size_t kIoBufferBytes = 16777216;

int CopyFileWithProgress(const char *source, const char *destination, ProgressCallback progress);
int CompareFileContents(const char *first, const char *second, ProgressCallback progress,
                        int *equal);
int DeleteFileForced(const char *path, DWORD attributes);
int RemoveFolderForced(const char *path);
int EnsureFolderPath(const char *path);

#endif
