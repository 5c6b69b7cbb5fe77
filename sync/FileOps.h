// The file operations that a run rests on: chunked copy and comparison with
// progress, forced deletion and folder creation along a path.
#ifndef TWINMIRROR_SYNC_FILEOPS_H
#define TWINMIRROR_SYNC_FILEOPS_H

#include <vector>

#include "base/Outcome.h"
#include "base/Text.h"
#include "platform.h"

// Takes a position from 0 to 10000; a non-zero result asks the operation to stop.
typedef int (*ProgressCallback)(int position);

// A copy or a comparison moves its data in chunks of this size, and reports
// its progress after each.
constexpr DWORD kChunkBytes = 4194304;

// Frees the calling thread's chunk buffers; a thread other than the
// program's own calls it before it ends.
void ReleaseScratchBuffers();

// What a lookup of a path tells. Only "file not found" and "path not found"
// mean absent; any other failure (a network drive that dropped, access
// denied) is a failure of its own, never taken for "not there".
enum class Presence { kAbsent, kPresent, kFailed };
Presence LookUp(const WideString &path, DWORD *attributes = nullptr);

// The three times that a copy gave its file, as the source's handle read
// them: the file phase checks the copy against them without opening the
// source again.
struct FileTimes {
  FILETIME creation;
  FILETIME lastAccess;
  FILETIME lastWrite;
  // Set by a copy whose source changed size or last-write time while it was
  // copied: the copy's bytes may be of neither version, so its last-write
  // time is one that the source's cannot match, and the next run copies it
  // again.
  bool sourceChanged = false;
};

// Every path is absolute, in the \\?\ form. A copy over an existing file
// replaces it only once the new one is whole, with its times and attributes;
// a stop or a failure removes the leftover and leaves the target as it was.
// kFailed comes after the copy error box; a stop at the last chunk still
// completes the copy. When done, `carried` (if given) holds the copy's times.
// A copy that replaces a file is flushed to the disk before it takes the
// file's place; with `flushNew` (a save, which must be on the disk before the
// version it keeps is replaced or deleted) a new file is flushed too.
Outcome CopyFileWithProgress(const WideString &source, const WideString &destination,
                             ProgressCallback progress, FileTimes *carried = nullptr,
                             bool flushNew = false);
// The same, for a caller that has just looked the destination up.
Outcome CopyOverTarget(const WideString &source, const WideString &destination,
                       ProgressCallback progress, Presence target, DWORD targetAttributes,
                       FileTimes *carried = nullptr, bool flushNew = false);
// Moves `from` over `target` (whose presence and attributes are given) in
// one step, within one volume. A read-only target has its bit cleared just
// before, and set again when the move fails; then GetLastError tells why
// (ERROR_NOT_SAME_DEVICE for another volume). A target given as absent is
// not replaced: one there after all fails the move (ERROR_ALREADY_EXISTS).
bool MoveIntoPlace(const WideString &from, const WideString &target, Presence present,
                   DWORD targetAttributes);
// A copy written whole beside its target (into the target's leftover name,
// base/Names.h) with the source's times and attributes, not yet in place.
struct PreparedCopy {
  WideString partial;  // empty when there is none
  FileTimes times;
};
// The first half of CopyOverTarget: writes the source into the target's
// temporary file, flushed to the disk when `flush` (it is to replace a
// version, or is a save). kCancelled leaves no temporary file; kFailed neither, after the
// copy error box. It changes nothing that has a real name, so it may run
// ahead of the run's order on a worker.
// `partialAt`, when given, is the temporary file's path instead (a name of
// the run's staging folder, sync/RunLock.h), on the target's volume.
Outcome PrepareCopy(const WideString &source, const WideString &destination,
                    ProgressCallback progress, bool flush, PreparedCopy &prepared,
                    const WideString &partialAt = WideString());
// The second half: moves the prepared copy over the target (whose presence
// and attributes are given) in one step. False after removing the temporary
// file and showing the copy error box.
bool PlaceCopy(const WideString &source, const WideString &destination, PreparedCopy &prepared,
               Presence target, DWORD targetAttributes);
// Removes a prepared copy that is not to be placed.
void DiscardCopy(PreparedCopy &prepared);
// The copy error box for a file that could not be copied from `source` to
// `destination`; returns false.
bool ShowCopyError(const WideString &source, const WideString &destination);
// A file replaced in place may keep its former letter case: the file at
// root + spelledNow takes the name (after the last backslash) that
// `spelling` gives, as a copy made anew would. True when the name is so,
// else false after the copy error box (naming `source`).
bool SpellAs(const WideString &source, const WideString &root, const WCHAR *spelledNow,
             const WCHAR *spelling);
// Gives a file these three times again, read-only or not: some file systems
// (fusefat) date a file anew when it is renamed. True when they are set.
bool RestampFile(const WideString &path, const FileTimes &times);
// Compares two files, their sizes first, then chunk by chunk; `equal` is 1
// when they hold the same bytes. A stop leaves `equal` at 1, meaning nothing.
// A file that cannot be opened or read fails without a box.
Outcome CompareFileContents(const WideString &first, const WideString &second,
                            ProgressCallback progress, int *equal);
// True when the file is deleted: after the delete, a lookup must find
// nothing there (a delete that says it worked may not have).
bool DeleteFileForced(const WideString &path, DWORD attributes);
// True when the folder is removed or was not there; the same lookup follows
// a removal.
bool RemoveFolderForced(const WideString &path);
// What EnsureFolderPath would find along the path without creating
// anything: every folder there, one to create (or a path it must walk to
// tell), or a failure.
enum class FolderPath { kThere, kMissing, kFails };
FolderPath LookAtFolderPath(const WideString &path);
// Creates every missing folder along the path, up to its last backslash (the
// whole path when it ends in one). Each folder it made is added to `made`
// (when given), the outermost first. A folder that another thread makes at
// the same moment counts as there.
bool EnsureFolderPath(const WideString &path, std::vector<WideString> *made = nullptr);
// The same two for a path known not to be there (a new file's, by the
// destination's list): the path itself is not looked up, which costs a
// file system a read of its whole folder for a name that is not there.
FolderPath LookAtFoldersAbove(const WideString &path);
bool EnsureFoldersAbove(const WideString &path, std::vector<WideString> *made = nullptr);

#endif
