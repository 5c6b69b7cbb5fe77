#include "sync/RunLock.h"

#include "report/RunReport.h"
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

}  // namespace

bool IsLockFileName(const WCHAR *name) {
  static const WideString lockName = Widen(kLockFileName);
  size_t units = 0;
  while (name[units] != 0) ++units;
  return units == lockName.size() && FoldedEqual(name, lockName.data(), units);
}

bool RunLocks::Take(const RunOptions &run) {
  struct Root {
    const WideString &root;
    const char *kind;
    const char *shown;
    HANDLE &handle;
  } roots[] = {
      {run.destinationRoot, "同期先フォルダ", run.destination, destination_},
      {run.differenceRoot, "変更分フォルダ", run.difference, difference_},
  };
  for (Root &r : roots) {
    if (r.root.empty()) continue;
    LockResult result = OpenLock(r.root, r.handle);
    if (result == LockResult::kTaken) continue;
    if (result == LockResult::kNotMade && run.preview) continue;
    Release();
    return Refuse(result, r.kind, r.shown);
  }
  return true;
}

void RunLocks::Release() {
  for (HANDLE *handle : {&destination_, &difference_}) {
    if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
  }
}
