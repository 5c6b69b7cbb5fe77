// The folder picker: the shell's browse dialog, opened on the slot's folder,
// stores the chosen folder with exactly one trailing backslash.
#include "app/FolderPicker.h"

#include <stdio.h>
#include <string.h>

#include "app/MainWindow.h"
#include "app/Settings.h"
#include "base/Names.h"
#include "base/Text.h"
#include "report/RunReport.h"
#include "res/resource.h"

char PickerPath[260];

namespace {

// The initial selection as the Unicode dialog takes it.
WideString PickerSelection;

enum class Chosen { kStored, kUnsavable, kTooLong };

// The chosen folder in code page 932 into PickerPath, unless a character of
// it has no Shift-JIS form (Config.dat could not store the path) or it does
// not fit.
Chosen StoreChosenPath(const WCHAR *chosen) {
  BOOL lossy = FALSE;
  int bytes =
      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, chosen, -1, nullptr, 0, nullptr, &lossy);
  if (bytes <= 0 || lossy) return Chosen::kUnsavable;
  if (static_cast<size_t>(bytes) > sizeof PickerPath) return Chosen::kTooLong;
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, chosen, -1, PickerPath, sizeof PickerPath, nullptr,
                      nullptr);
  return Chosen::kStored;
}

// The last two characters of a path, as byte offsets (-1 when absent). The
// path is walked from its start with the lead-byte test, since the second
// byte of a double-byte character (ソ is 0x83 0x5C) can equal a backslash.
struct PathTail {
  int last;
  int beforeLast;
};

PathTail TailOf(const char *path) {
  PathTail tail = {-1, -1};
  for (int i = 0; path[i] != 0;) {
    tail.beforeLast = tail.last;
    tail.last = i;
    i += (IsDBCSLeadByte((BYTE)path[i]) && path[i + 1] != 0) ? 2 : 1;
  }
  return tail;
}

bool IsBackslashAt(const char *path, int offset) { return offset >= 0 && path[offset] == '\\'; }

// The selection the dialog opens on: the slot's folder without its trailing
// backslash (a drive root keeps it), or the current directory for an empty slot.
int PrepareInitialSelection(const char *path) {
  snprintf(PickerPath, sizeof PickerPath, "%.259s", path);
  if (PickerPath[0] == 0) {
    DWORD length = GetCurrentDirectoryA(sizeof PickerPath, PickerPath);
    if (length == 0) {
      return ShowError("■FilePathSelect", "ディレクトリの検索に失敗しました！");
    }
    // Too long for the buffer: the call only reports the size it needs.
    if (length >= sizeof PickerPath) PickerPath[0] = 0;
    return 1;
  }
  PathTail tail = TailOf(PickerPath);
  if (IsBackslashAt(PickerPath, tail.last) && tail.beforeLast >= 0 &&
      PickerPath[tail.beforeLast] != ':') {
    PickerPath[tail.last] = 0;
  }
  return 1;
}

// Frees an item list that the browse dialog returned, with the shell's allocator.
void FreeItemList(LPITEMIDLIST list) {
  LPMALLOC allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
    allocator->Free(list);
    allocator->Release();
  }
}

// Whether a folder (ending in a backslash) holds anything but no log of a
// run: then it is no difference folder yet, and its own files could be
// replaced by saved copies of the same names.
bool HoldsOtherFiles(const char *folder) {
  char probe[kPathBytes + 16];
  snprintf(probe, sizeof probe, "%s%s", folder, kLogFileName);
  DWORD log = GetFileAttributesA(probe);
  if (log != INVALID_FILE_ATTRIBUTES && !(log & FILE_ATTRIBUTE_DIRECTORY)) return false;
  snprintf(probe, sizeof probe, "%s*", folder);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(probe, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool holds = false;
  do {
    holds = strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0;
  } while (!holds && FindNextFileA(search, &found));
  FindClose(search);
  return holds;
}

// Asks before a folder that already holds files becomes a difference folder.
bool ConfirmDifferenceFolder(const char *folder) {
  if (!HoldsOtherFiles(folder)) return true;
  return MessageBoxA(MainWindow,
                     "このフォルダには既にファイルがあります。\n\n"
                     "変更分フォルダの中のファイルは、同じ名前の差分ファイルで上書きされることがあ"
                     "ります。\n"
                     "このフォルダを変更分フォルダにしますか？",
                     "■FilePathSelect", MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

}  // namespace

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) {
    SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

int PickFolder(int buttonId, char *path, const char *title) {
  if (!PrepareInitialSelection(path)) return 0;

  // The Unicode dialog, so that a folder is returned as it is spelled: the
  // ANSI one would give "?" for what code page 932 cannot spell.
  WideString shownTitle =
      Widen((title != nullptr && title[0] != 0) ? title : "フォルダを選択してください");
  PickerSelection = Widen(PickerPath);
  BROWSEINFOW request;
  memset(&request, 0, sizeof request);
  request.hwndOwner = MainWindow;
  request.pidlRoot = nullptr;
  request.pszDisplayName = nullptr;
  request.lpszTitle = shownTitle.c_str();
  request.ulFlags = 0;
  request.lpfn = BrowseCallback;
  request.lParam = (LPARAM)PickerSelection.c_str();
  request.iImage = 0;

  LPITEMIDLIST chosen = SHBrowseForFolderW(&request);
  if (chosen == nullptr) return 0;
  WCHAR chosenPath[MAX_PATH] = {0};
  BOOL gotPath = SHGetPathFromIDListW(chosen, chosenPath);
  FreeItemList(chosen);
  if (!gotPath || chosenPath[0] == 0) return 0;
  // Config.dat holds code page 932: a folder it cannot hold is refused, and
  // the slot keeps its folder.
  switch (StoreChosenPath(chosenPath)) {
    case Chosen::kStored:
      break;
    case Chosen::kUnsavable:
      return ShowError(
          "■FilePathSelect",
          "このフォルダのパスには、設定ファイルに保存できない文字が含まれています。\n%s",
          chosenPath);
    case Chosen::kTooLong:
      return ShowError("■FilePathSelect", "フォルダのパスが長すぎるため設定できません。\n%s",
                       chosenPath);
  }

  // No colon exception here: D:\ becomes D: and gets its backslash back below.
  PathTail tail = TailOf(PickerPath);
  if (IsBackslashAt(PickerPath, tail.last)) PickerPath[tail.last] = 0;

  // The folder, its one backslash and the terminator must fit the slot path;
  // a longer choice is refused, so the slot keeps its old folder.
  if (strlen(PickerPath) + 2 > (size_t)kPathBytes) {
    return ShowError("■FilePathSelect", "フォルダのパスが長すぎるため設定できません。\n%s",
                     PickerPath);
  }
  char folder[kPathBytes];
  int stored = snprintf(folder, sizeof folder, "%s\\", PickerPath);
  (void)stored;  // cannot be cut: the length was checked above
  if (buttonId == IDC_DIFF_PATH && !ConfirmDifferenceFolder(folder)) return 0;
  memcpy(path, folder, strlen(folder) + 1);
  SetDlgItemTextA(MainWindow, buttonId, path);
  SaveSettings();
  return 1;
}
