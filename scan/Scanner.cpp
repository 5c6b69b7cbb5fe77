#include "scan/Scanner.h"

#include "base/Handles.h"
#include "base/LongPaths.h"
#include "base/Names.h"
#include "report/RunReport.h"

// The search error box; the failing path follows the text.
#define SEARCH_ERROR_TEXT                                                                                                        \
  "以下のフォルダを検索できませんでした。\n検索可能なファイルが無いか、\n"                      \
  "パスが非常に長いためにアクセスできないなど\n何らかの不具合があるものと思われます。\n" \
  "外部からアクセスできるか確認してみて下さい。\n\n"

namespace {

const char kSearchErrorCaption[] = "■検索エラー";

EntryLink *LastOf(EntryLink *list) {
  while (list->next != nullptr) list = list->next;
  return list;
}

// One scan's state, made by ScanFolder and handed down every level.
struct ScanContext {
  explicit ScanContext(const ScanRequest &asked)
      : request(asked),
        pattern(Widen(asked.pattern)),
        fileTail(LastOf(asked.files)),
        folderTail(LastOf(asked.folders)),
        leftoverTail(asked.leftovers != nullptr ? LastOf(asked.leftovers) : nullptr) {}

  const ScanRequest &request;
  WideString pattern;
  EntryLink *fileTail;
  EntryLink *folderTail;
  EntryLink *leftoverTail;  // null: leftovers are listed as any file
  int32_t fileCount = 0;
  int32_t folderCount = 0;
  // The entries left out by the request's exclusions so far.
  int32_t excludedCount = 0;
  // The path of the file being recorded, kept from file to file so that its
  // room is taken once.
  WideString filePath;
};

const WIN32_FIND_DATAW kNoFindData = {};

bool IsDotName(const WCHAR *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Ends a level with the search error: the search is closed before the box,
// which names the level's search path, or for what failed below it, the
// relative path of the entry.
Outcome FailLevel(ScopedSearch &search, const WideString &path) {
  search.Close();
  ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", ShownPath(path));
  return Outcome::kFailed;
}

// The same for a subfolder whose search path would pass the longest path.
Outcome FailTooLong(ScopedSearch &search, const WCHAR *name) {
  search.Close();
  ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "※パスが長すぎます - %s\\", name);
  return Outcome::kFailed;
}

// Whether the request's exclusions leave the entry at `path` out; counted.
bool LeftOut(ScanContext &scan, const WideString &path) {
  if (scan.request.exclude == nullptr || !IsExcluded(*scan.request.exclude, path)) return false;
  ++scan.excludedCount;
  return true;
}

bool AppendRecord(EntryLink *&tail, const WideString &path, const WIN32_FIND_DATAW &data) {
  EntryRecord *record = NewEntry(tail, path.data(), path.size(), &data);
  if (record == nullptr) return false;
  tail = record;
  return true;
}

Outcome ScanLevel(ScanContext &scan, const WideString &relative);

// Handles one folder entry of the level `relative`, whose search is still
// open: kDone to go on, kCancelled to end the level because of a stop,
// kFailed after a failure that it has reported, having closed the search
// first.
Outcome ScanSubfolder(ScanContext &scan, ScopedSearch &search, const WideString &relative,
                      const WIN32_FIND_DATAW &data) {
  if (IsDotName(data.cFileName) || !scan.request.recurse) return Outcome::kDone;
  WideString path = relative + data.cFileName + WTEXT("\\");
  if (LeftOut(scan, path)) return Outcome::kDone;
  if (!scan.request.enterLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Not entered: the link gets its folder record here, with nothing below it.
    if (!AppendRecord(scan.folderTail, path, kNoFindData)) return FailLevel(search, path);
    ++scan.folderCount;
    return Outcome::kDone;
  }
  if (!PathFits(scan.request.root + path + scan.pattern))
    return FailTooLong(search, data.cFileName);
  Outcome below = ScanLevel(scan, path);
  if (below == Outcome::kFailed) return FailLevel(search, path);
  // A level ends with its subfolder only when CancelFlag is set: it tests the
  // flag, not the progress call's answer.
  return CancelFlag ? Outcome::kCancelled : Outcome::kDone;
}

// Appends one file's record; answers as ScanSubfolder does. A leftover of an
// unfinished copy goes to its own list, when the scan sets those aside.
Outcome ScanFile(ScanContext &scan, ScopedSearch &search, const WideString &relative,
                 const WIN32_FIND_DATAW &data) {
  // A run's lock at the top of a root is no user file (sync/RunLock.h).
  if (relative.empty() && IsLockFileName(data.cFileName)) return Outcome::kDone;
  WideString &path = scan.filePath.assign(relative).append(data.cFileName);
  if (LeftOut(scan, path)) return Outcome::kDone;
  if (scan.leftoverTail != nullptr && IsPartialName(data.cFileName)) {
    if (!AppendRecord(scan.leftoverTail, path, data)) return FailLevel(search, path);
    return Outcome::kDone;
  }
  if (!AppendRecord(scan.fileTail, path, data)) return FailLevel(search, path);
  ++scan.fileCount;
  if (scan.request.progress && scan.request.progress(scan.fileCount) != 0)
    return Outcome::kCancelled;
  return Outcome::kDone;
}

// Lists one level: its files, its subfolders depth first, then (below the
// root) its own folder record, after everything beneath it.
Outcome ScanLevel(ScanContext &scan, const WideString &relative) {
  if (CancelFlag) return Outcome::kCancelled;
  const int32_t excludedBefore = scan.excludedCount;
  WideString pattern = scan.request.root + relative + scan.pattern;
  WIN32_FIND_DATAW data;
  ScopedSearch search(FindFirstFileW(pattern.c_str(), &data));
  if (!search.valid()) return FailLevel(search, pattern);
  do {
    Outcome entry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        ? ScanSubfolder(scan, search, relative, data)
                        : ScanFile(scan, search, relative, data);
    if (entry != Outcome::kDone) return entry;
  } while (FindNextFileW(search.get(), &data));
  // Only "no more files" ends the entries; any other failure (a network drive
  // that dropped, an I/O error) leaves the list short, so the folder fails.
  if (GetLastError() != ERROR_NO_MORE_FILES) return FailLevel(search, pattern);
  search.Close();

  if (!scan.request.recurse || relative.empty()) return Outcome::kDone;
  if (!AppendRecord(scan.folderTail, relative, kNoFindData)) return FailLevel(search, pattern);
  if (scan.excludedCount != excludedBefore) {
    EntryRecord *folder = static_cast<EntryRecord *>(scan.folderTail);
    folder->attributes = kFolderHoldsExcluded;
  }
  ++scan.folderCount;
  return Outcome::kDone;
}

}  // namespace

Outcome ScanFolder(const ScanRequest &request, ScanResult &result) {
  result = ScanResult();
  if (CancelFlag) return Outcome::kCancelled;
  ScanContext scan(request);
  if (!PathFits(request.root + scan.pattern)) {
    ScopedSearch none;
    return FailLevel(none, request.root + scan.pattern);
  }
  if (request.progress && request.progress(0) != 0) return Outcome::kCancelled;
  result.begun = true;
  Outcome listed = ScanLevel(scan, WideString());
  if (listed == Outcome::kFailed) return listed;
  result.fileCount = scan.fileCount;
  result.folderCount = scan.folderCount;
  return listed;
}
