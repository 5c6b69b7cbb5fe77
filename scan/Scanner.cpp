#include "scan/Scanner.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "app/MainWindow.h"
#include "report/Progress.h"

// The search error box; the failing path follows the text.
#define SEARCH_ERROR_TEXT                                                  \
  "以下のフォルダを検索できませんでした。\n検索可能なファイルが無いか、\n" \
  "パスが非常に長いためにアクセスできないなど\n何らかの不具合があるものと思われます。\n" \
  "外部からアクセスできるか確認してみて下さい。\n\n"

namespace {

const char kSearchErrorCaption[] = "■検索エラー";

// A level's path buffer holds twice MAX_PATH.
constexpr size_t kLevelBufferBytes = 2 * MAX_PATH;

// A subfolder is entered only while its level's relative path and its name
// together stay within this, so no relative path exceeds 468 bytes.
constexpr size_t kLongestEnteredPath = 467;

// Scanner state, set by ScanFolder for one scan at a time.
int32_t ScanRecurse;
int ScanEnterLinks;
EntryLink *ScanFileTail;
EntryLink *ScanFolderTail;
int (*ScanProgress)(int);
int32_t ScanFileCount;
int32_t ScanFolderCount;
char ScanPattern[MAX_PATH];

const WIN32_FIND_DATAA kNoFindData = {};

// Formats into a fixed buffer; false when the result would not fit, so a
// path is never cut short or written past its buffer.
__attribute__((format(printf, 3, 4))) bool Compose(char *buffer, size_t size,
                                                   const char *format, ...) {
  va_list args;
  va_start(args, format);
  int length = vsnprintf(buffer, size, format, args);
  va_end(args);
  return length >= 0 && static_cast<size_t>(length) < size;
}

int ScanLevel(const char *root, const char *relative);

// Handles one folder entry of a level whose relative path is `relative`.
// Returns 1 to go on, 0 after a failure that it has reported, 2 to end the
// level with 1 because of a stop. `buffer` is the level's buffer.
int ScanSubfolder(const char *root, const char *relative, const WIN32_FIND_DATAA &data,
                  char *buffer) {
  const char *name = data.cFileName;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 1;
  if (!ScanRecurse) return 1;
  if (strlen(relative) + strlen(name) > kLongestEnteredPath) {
    snprintf(buffer, kLevelBufferBytes, "※パスが長すぎます - %s\\", name);
    return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", buffer);
  }
  if (!Compose(buffer, kLevelBufferBytes, "%s%s\\", relative, name)) {
    return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s%s\\", relative, name);
  }
  if (!ScanEnterLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Not entered: the link gets its folder record here, with nothing below it.
    EntryRecord *record = NewEntry(ScanFolderTail, buffer, &kNoFindData);
    if (record == nullptr) return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", buffer);
    ScanFolderTail = record;
    ++ScanFolderCount;
    return 1;
  }
  if (!ScanLevel(root, buffer)) return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", buffer);
  return CancelFlag ? 2 : 1;
}

// Appends one file's record. Returns 1 to go on, 0 after a reported failure,
// 2 when the progress function asked to stop.
int ScanFile(const char *relative, const WIN32_FIND_DATAA &data, char *buffer) {
  if (!Compose(buffer, kLevelBufferBytes, "%s%s", relative, data.cFileName)) {
    return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s%s", relative, data.cFileName);
  }
  EntryRecord *record = NewEntry(ScanFileTail, buffer, &data);
  if (record == nullptr) return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", buffer);
  ScanFileTail = record;
  ++ScanFileCount;
  if (ScanProgress != nullptr && ScanProgress(ScanFileCount) != 0) return 2;
  return 1;
}

// Lists one level: its files, its subfolders depth first, then (below the
// root) its own folder record, after everything beneath it.
int ScanLevel(const char *root, const char *relative) {
  if (CancelFlag) return 1;
  char buffer[kLevelBufferBytes];
  WIN32_FIND_DATAA data;
  if (!Compose(buffer, sizeof buffer, "%s%s%s", root, relative, ScanPattern)) {
    return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s%s%s", root, relative, ScanPattern);
  }
  HANDLE search = FindFirstFileA(buffer, &data);
  if (search == INVALID_HANDLE_VALUE) {
    return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", buffer);
  }
  // FindNextFileA returning 0 ends the entries, whatever the reason.
  do {
    int result = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                     ? ScanSubfolder(root, relative, data, buffer)
                     : ScanFile(relative, data, buffer);
    if (result != 1) {
      FindClose(search);
      return result == 2 ? 1 : 0;
    }
  } while (FindNextFileA(search, &data));
  FindClose(search);

  if (!ScanRecurse || relative[0] == '\0') return 1;
  EntryRecord *record = NewEntry(ScanFolderTail, relative, &kNoFindData);
  if (record == nullptr) return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", buffer);
  ScanFolderTail = record;
  ++ScanFolderCount;
  return 1;
}

}  // namespace

int ScanFolder(const char *root, const char *pattern, EntryLink *fileTail, int32_t *fileCount,
               EntryLink *folderTail, int32_t *folderCount, int32_t recurse,
               int (*progress)(int), int enterLinks) {
  *fileCount = 0;
  *folderCount = 0;
  if (CancelFlag) return 0;
  ScanRecurse = recurse;
  ScanEnterLinks = enterLinks;
  ScanFileTail = fileTail;
  ScanFolderTail = folderTail;
  ScanProgress = progress;
  ScanFileCount = 0;
  ScanFolderCount = 0;
  if (!Compose(ScanPattern, sizeof ScanPattern, "%s", pattern)) {
    return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s%s", root, pattern);
  }
  if (progress != nullptr && progress(0) != 0) return 0;
  if (!ScanLevel(root, "")) return 0;
  *fileCount = ScanFileCount;
  *folderCount = ScanFolderCount;
  return 1;
}
