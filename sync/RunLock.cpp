#include "sync/RunLock.h"

#include <stdio.h>

#include <atomic>
#include <string>

#include "base/Handles.h"
#include "report/RunReport.h"
#include "sync/FileOps.h"
#include "sync/Paths.h"

namespace {

const char kHeldCaption[] = "■実行中";
const char kCheckCaption[] = "■同期処理エラー";

enum class LockResult { kTaken, kHeld, kNotMade };

// Opens the lock in `root` (ending in a backslash) alone: no other open of
// it can join, and it goes when the handle closes.
LockResult OpenLock(const WideString &root, HANDLE &handle) {
  WideString path = root + Widen(kLockFileName);
  handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return LockResult::kTaken;
  return GetLastError() == ERROR_SHARING_VIOLATION ? LockResult::kHeld : LockResult::kNotMade;
}

// The box of a lock that refuses the run; the folder is named as Config.dat
// holds it. Returns false.
bool Refuse(LockResult result, const char *folderKind, const char *folder) {
  if (result == LockResult::kHeld) {
    ShowError(kHeldCaption,
              "%sは、別の同期処理が使用中です。\n\n"
              "同じフォルダの同期は、同時に一つしか行えません。\n"
              "その処理が終わってから、もう一度実行してください。\n%s",
              folderKind, folder);
  } else {
    ShowError(kCheckCaption,
              "%sに Twinmirror.lock を作成できません。\n\n"
              "書込み禁止の設定がされているかもしれません。\nご確認ください。\n%s",
              folderKind, folder);
  }
  return false;
}

bool WriteTimeOf(const WideString &folder, FILETIME &time) {
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (!GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &facts)) return false;
  time = facts.ftLastWriteTime;
  return true;
}

// Sets a folder's last-write time, through the folder opened as Windows
// opens one for that (without its last backslash).
bool SetWriteTime(const WideString &root, const FILETIME &time) {
  WideString folder = root.substr(0, root.size() - 1);
  HANDLE handle = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool set = SetFileTime(handle, nullptr, nullptr, &time) != 0;
  return CloseHandle(handle) && set;
}

// A report line, in a preview's report too.
void TellLine(const WideString &line) {
  if (ActiveReport->preview) {
    AppendPreviewText(line);
  } else {
    AppendProgressText(line);
  }
}

void TellTimeNotKept(const WideString &root) {
  TellLine(FormatText("フォルダの日付の復元に失敗しました\r\n%s\r\n", {ShownPath(root)}));
}

// Each thread of a run writes its new versions in a folder of its own in the
// staging folder: a file system makes the files of one folder one after
// another, and the workers make theirs in different folders at once.
constexpr int kStagingFolders = 16;
std::atomic<int> nextStagingFolder{0};
thread_local int threadStagingFolder = -1;

// Makes the staging folder in the destination root with its folders, or
// takes one that a killed run left. False when it cannot be made; `staging`
// stays empty when something other than a plain folder has its name (the
// run then writes each new version beside its target).
bool MakeStaging(const WideString &root, WideString &staging) {
  const WideString folder = root + kWideStagingFolderName;
  if (!CreateDirectoryW(folder.c_str(), nullptr)) {
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    DWORD attributes = 0;
    if (LookUp(folder, &attributes) != Presence::kPresent) return false;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return true;
  }
  for (int i = 0; i < kStagingFolders; ++i) {
    const WideString each = folder + WTEXT("\\") + Widen(std::to_string(i).c_str());
    if (!CreateDirectoryW(each.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  staging = folder + WTEXT("\\");
  return true;
}

// Removes a folder of the run's own with everything in it (only a killed
// run's or a removal that failed leaves files). One that is gone (removed
// with the root during the run) counts as removed.
bool RemoveWithContents(const WideString &folder, int depth) {
  if (RemoveDirectoryW(folder.c_str())) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  if (error != ERROR_DIR_NOT_EMPTY) return false;
  const WideString inside = folder + WTEXT("\\");
  WIN32_FIND_DATAW data;
  ScopedSearch search(FindFirstFileW((inside + WTEXT("*")).c_str(), &data));
  bool listed = false;
  if (search.valid()) {
    do {
      const WideString name(data.cFileName);
      if (name == WTEXT(".") || name == WTEXT("..")) continue;
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileForced(inside + name, data.dwFileAttributes);
      } else if (depth > 0) {
        RemoveWithContents(inside + name, depth - 1);
      }
    } while (FindNextFileW(search.get(), &data));
    // A listing cut short is a failure, as the scans take it.
    listed = GetLastError() == ERROR_NO_MORE_FILES;
  }
  search.Close();
  return RemoveFolderForced(folder) && listed;
}

}  // namespace

bool RunLocks::Take(const RunOptions &run) {
  struct Root {
    const WideString &root;
    const char *kind;
    const char *shown;
    Held &held;
  } roots[] = {
      {run.destinationRoot, "同期先フォルダ", run.destination, destination_},
      {run.differenceRoot, "変更分フォルダ", run.difference, difference_},
  };
  for (Root &r : roots) {
    if (r.root.empty()) continue;
    Held &held = r.held;
    held.root = r.root;
    held.timesKnown = WriteTimeOf(r.root, held.before);
    LockResult result = OpenLock(r.root, held.handle);
    if (result == LockResult::kTaken && &held == &destination_ && !run.preview &&
        !MakeStaging(r.root, held.staging))
      result = LockResult::kNotMade;
    if (result == LockResult::kTaken) {
      held.timesKnown = held.timesKnown && WriteTimeOf(r.root, held.locked);
      continue;
    }
    if (result == LockResult::kNotMade && run.preview) continue;
    Release(false);
    return Refuse(result, r.kind, r.shown);
  }
  return true;
}

// Closes the lock, which deletes it; when the root's time shows no other
// change of its entries since the lock was made, it is given back.
void RunLocks::Let(Held &held, bool tell) {
  if (held.handle == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  bool looked = held.timesKnown && WriteTimeOf(held.root, now);
  // A root that is gone (removed during the run) has no time to give back.
  bool gone = held.timesKnown && !looked &&
              (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
  bool untouched = looked && CompareFileTime(&now, &held.locked) == 0;
  if (!held.staging.empty()) {
    if (!RemoveWithContents(held.staging.substr(0, held.staging.size() - 1), 1) && tell)
      TellLine(
          FormatText("作業用フォルダの削除に失敗しました\r\n%s\r\n", {ShownPath(held.staging)}));
    held.staging.clear();
  }
  CloseHandle(held.handle);
  held.handle = INVALID_HANDLE_VALUE;
  bool kept = gone || (looked && (!untouched || SetWriteTime(held.root, held.before)));
  if (!kept && tell) TellTimeNotKept(held.root);
}

void RunLocks::Release(bool tell) {
  Let(destination_, tell);
  Let(difference_, tell);
}

WideString StagedPathOf(const WideString &staging, int number) {
  if (staging.empty()) return WideString();
  if (threadStagingFolder < 0) threadStagingFolder = nextStagingFolder++ % kStagingFolders;
  char name[32];
  snprintf(name, sizeof name, "%d\\%d", threadStagingFolder, number);
  return staging + Widen(name) + kPartialSuffix;
}
