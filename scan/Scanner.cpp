#include "scan/Scanner.h"

#include "report/RunReport.h"
#include "sync/FileOps.h"
#include "sync/Paths.h"
#include "sync/RunLock.h"

// The search error box; the failing path follows the text.
#define SEARCH_ERROR_TEXT                                                                                                        \
  "以下のフォルダを検索できませんでした。\n検索可能なファイルが無いか、\n"                      \
  "パスが非常に長いためにアクセスできないなど\n何らかの不具合があるものと思われます。\n" \
  "外部からアクセスできるか確認してみて下さい。\n\n"

namespace {

const char kSearchErrorCaption[] = "■検索エラー";

// Scanner state, set by ScanFolder for one scan at a time.
int32_t ScanRecurse;
int ScanEnterLinks;
EntryLink *ScanLeftoverTail;  // null: leftovers are listed as any file
EntryLink *ScanFileTail;
EntryLink *ScanFolderTail;
int (*ScanProgress)(int);
int32_t ScanFileCount;
int32_t ScanFolderCount;
WideString ScanRoot;
WideString ScanPattern;
// The path of the file being recorded, kept from file to file so that its
// room is taken once.
WideString ScanFilePath;

const WIN32_FIND_DATAW kNoFindData = {};

bool IsDotName(const WCHAR *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Ends a level with the search error: the search is closed before the box,
// which names the level's search path, or for what failed below it, the
// relative path of the entry.
int FailLevel(HANDLE search, const WideString &path) {
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", ShownPath(path));
}

// The same for a subfolder whose search path would pass the longest path.
int FailTooLong(HANDLE search, const WCHAR *name) {
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "※パスが長すぎます - %s\\", name);
}

bool AppendRecord(EntryLink *&tail, const WideString &path, const WIN32_FIND_DATAW &data) {
  EntryRecord *record = NewEntry(tail, path.data(), path.size(), &data);
  if (record == nullptr) return false;
  tail = record;
  return true;
}

int ScanLevel(const WideString &relative);

// Handles one folder entry of the level `relative`, whose search is still
// open. Returns 1 to go on, 2 to end the level with 1 because of a stop, 0
// after a failure that it has reported, having closed the search first.
int ScanSubfolder(HANDLE search, const WideString &relative, const WIN32_FIND_DATAW &data) {
  if (IsDotName(data.cFileName) || !ScanRecurse) return 1;
  WideString path = relative + data.cFileName + WTEXT("\\");
  if (!ScanEnterLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Not entered: the link gets its folder record here, with nothing below it.
    if (!AppendRecord(ScanFolderTail, path, kNoFindData)) return FailLevel(search, path);
    ++ScanFolderCount;
    return 1;
  }
  if (!PathFits(ScanRoot + path + ScanPattern)) return FailTooLong(search, data.cFileName);
  if (!ScanLevel(path)) return FailLevel(search, path);
  return CancelFlag ? 2 : 1;
}

// Appends one file's record; returns as ScanSubfolder does. A leftover of an
// unfinished copy goes to its own list, when the scan sets those aside.
int ScanFile(HANDLE search, const WideString &relative, const WIN32_FIND_DATAW &data) {
  // A run's lock at the top of a root is no user file (sync/RunLock.h).
  if (relative.empty() && IsLockFileName(data.cFileName)) return 1;
  WideString &path = ScanFilePath.assign(relative).append(data.cFileName);
  if (ScanLeftoverTail != nullptr && IsPartialName(data.cFileName)) {
    if (!AppendRecord(ScanLeftoverTail, path, data)) return FailLevel(search, path);
    return 1;
  }
  if (!AppendRecord(ScanFileTail, path, data)) return FailLevel(search, path);
  ++ScanFileCount;
  if (ScanProgress != nullptr && ScanProgress(ScanFileCount) != 0) return 2;
  return 1;
}

// Lists one level: its files, its subfolders depth first, then (below the
// root) its own folder record, after everything beneath it.
int ScanLevel(const WideString &relative) {
  if (CancelFlag) return 1;
  WideString pattern = ScanRoot + relative + ScanPattern;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return FailLevel(search, pattern);
  do {
    int result = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                     ? ScanSubfolder(search, relative, data)
                     : ScanFile(search, relative, data);
    if (result == 0) return 0;
    if (result == 2) {
      FindClose(search);
      return 1;
    }
  } while (FindNextFileW(search, &data));
  // Only "no more files" ends the entries; any other failure (a network drive
  // that dropped, an I/O error) leaves the list short, so the folder fails.
  if (GetLastError() != ERROR_NO_MORE_FILES) return FailLevel(search, pattern);
  FindClose(search);

  if (!ScanRecurse || relative.empty()) return 1;
  if (!AppendRecord(ScanFolderTail, relative, kNoFindData))
    return FailLevel(INVALID_HANDLE_VALUE, pattern);
  ++ScanFolderCount;
  return 1;
}

}  // namespace

int ScanFolder(const WideString &root, const char *pattern, EntryLink *fileTail, int32_t *fileCount,
               EntryLink *folderTail, int32_t *folderCount, int32_t recurse, int (*progress)(int),
               int links) {
  *fileCount = 0;
  *folderCount = 0;
  if (CancelFlag) return 0;
  ScanRecurse = recurse;
  ScanEnterLinks = links & kEnterLinks;
  ScanLeftoverTail = nullptr;
  if (links & kDropLeftovers) {
    ScanLeftoverTail = &Leftovers;
    while (ScanLeftoverTail->next != nullptr) ScanLeftoverTail = ScanLeftoverTail->next;
  }
  ScanFileTail = fileTail;
  ScanFolderTail = folderTail;
  ScanProgress = progress;
  ScanFileCount = 0;
  ScanFolderCount = 0;
  ScanRoot = root;
  ScanPattern = Widen(pattern);
  if (!PathFits(ScanRoot + ScanPattern)) return FailLevel(INVALID_HANDLE_VALUE, root + ScanPattern);
  if (progress != nullptr && progress(0) != 0) return 0;
  if (!ScanLevel(WideString())) return 0;
  *fileCount = ScanFileCount;
  *folderCount = ScanFolderCount;
  return 1;
}
