#include "scan/Scanner.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "report/RunReport.h"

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

// Ends a level with the search error: the search is closed before the box.
int FailLevel(HANDLE search, const char *shown) {
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  return ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", shown);
}

// The same for a path that did not fit its buffer: it is shown as far as a
// box can show it, from a buffer of its own.
int FailComposing(HANDLE search, const char *first, const char *second, const char *third) {
  char shown[kLevelBufferBytes];
  snprintf(shown, sizeof shown, "%s%s%s", first, second, third);
  return FailLevel(search, shown);
}

int ScanLevel(const char *root, const char *relative);

// Handles one folder entry of the level `relative`, whose search is still
// open. Returns 1 to go on, 2 to end the level with 1 because of a stop, 0
// after a failure that it has reported, having closed the search first.
int ScanSubfolder(HANDLE search, const char *root, const char *relative,
                  const WIN32_FIND_DATAA &data, char *buffer) {
  const char *name = data.cFileName;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 1;
  if (!ScanRecurse) return 1;
  if (strlen(relative) + strlen(name) > kLongestEnteredPath) {
    snprintf(buffer, kLevelBufferBytes, "※パスが長すぎます - %s\\", name);
    return FailLevel(search, buffer);
  }
  if (!Compose(buffer, kLevelBufferBytes, "%s%s\\", relative, name)) {
    return FailComposing(search, relative, name, "\\");
  }
  if (!ScanEnterLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Not entered: the link gets its folder record here, with nothing below it.
    EntryRecord *record = NewEntry(ScanFolderTail, buffer, &kNoFindData);
    if (record == nullptr) return FailLevel(search, buffer);
    ScanFolderTail = record;
    ++ScanFolderCount;
    return 1;
  }
  if (!ScanLevel(root, buffer)) return FailLevel(search, buffer);
  return CancelFlag ? 2 : 1;
}

// Appends one file's record; returns as ScanSubfolder does.
int ScanFile(HANDLE search, const char *relative, const WIN32_FIND_DATAA &data, char *buffer) {
  if (!Compose(buffer, kLevelBufferBytes, "%s%s", relative, data.cFileName)) {
    return FailComposing(search, relative, data.cFileName, "");
  }
  EntryRecord *record = NewEntry(ScanFileTail, buffer, &data);
  if (record == nullptr) return FailLevel(search, buffer);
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
    return FailComposing(INVALID_HANDLE_VALUE, root, relative, ScanPattern);
  }
  HANDLE search = FindFirstFileA(buffer, &data);
  if (search == INVALID_HANDLE_VALUE) return FailLevel(search, buffer);
  // FindNextFileA returning 0 ends the entries, whatever the reason.
  do {
    int result = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                     ? ScanSubfolder(search, root, relative, data, buffer)
                     : ScanFile(search, relative, data, buffer);
    if (result == 0) return 0;
    if (result == 2) {
      FindClose(search);
      return 1;
    }
  } while (FindNextFileA(search, &data));
  FindClose(search);

  if (!ScanRecurse || relative[0] == '\0') return 1;
  EntryRecord *record = NewEntry(ScanFolderTail, relative, &kNoFindData);
  if (record == nullptr) return FailLevel(INVALID_HANDLE_VALUE, buffer);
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
    return FailComposing(INVALID_HANDLE_VALUE, root, pattern, "");
  }
  if (progress != nullptr && progress(0) != 0) return 0;
  if (!ScanLevel(root, "")) return 0;
  *fileCount = ScanFileCount;
  *folderCount = ScanFolderCount;
  return 1;
}
