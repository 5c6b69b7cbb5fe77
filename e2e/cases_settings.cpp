// A slot's settings dialog under Wine: opened from the system menu, set and
// saved into Twinmirror.ini beside Config.dat, opened again with what was
// saved; a bad value shows its box over the dialog, which stays open.
#include <string.h>

#include <algorithm>
#include <string>

#include "driver.h"
#include "run_support.h"

namespace {

const char kIniName[] = "Twinmirror.ini";

// UTF-16LE bytes with a BOM of a wide text.
std::string Utf16File(const wchar_t *text) {
  std::string bytes = "\xFF\xFE";
  for (; *text != L'\0'; ++text) {
    bytes += static_cast<char>(*text & 0xFF);
    bytes += static_cast<char>((*text >> 8) & 0xFF);
  }
  return bytes;
}

bool SetWide(HWND control, const wchar_t *text) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, kStateTimeoutMs, &result) != 0;
}

std::wstring WideText(HWND control) {
  static wchar_t text[4096];
  text[0] = L'\0';
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, kStateTimeoutMs, &result))
    return L"(no answer)";
  return text;
}

HWND WaitSettingsDialog(CaseContext &ctx, const App &app, const char *caption) {
  HWND dialog = nullptr;
  WaitUntil([&] {
    dialog = FindAppWindow(app, caption);
    return dialog != nullptr || !Running(app);
  });
  EXPECT(dialog != nullptr, "no dialog \"%s\"", caption);
  return dialog;
}

}  // namespace

E2E_CASE(SlotSettingsAreSetSavedAndShownAgain) {
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  REQUIRE(ClickAndWaitCheck(ctx, app, IDC_SLOT3, BST_CHECKED), "slot 3");
  REQUIRE(SystemMenuKey(ctx, app, 'S'), "system menu");
  HWND dialog = WaitSettingsDialog(ctx, app, "詳細設定（記憶 3）");
  REQUIRE(dialog != nullptr, "the dialog");
  EXPECT(!IsWindowEnabled(app.window), "the main window is enabled under the dialog");
  EXPECT(WideText(GetDlgItem(dialog, IDC_VERSIONS)) == L"1", "Versions does not show 1");
  EXPECT(WideText(GetDlgItem(dialog, IDC_KEEP_DAYS)) == L"0", "KeepDays does not show 0");
  REQUIRE(SetWide(GetDlgItem(dialog, IDC_VERSIONS), L"5"), "versions");
  REQUIRE(SetWide(GetDlgItem(dialog, IDC_KEEP_DAYS), L"30"), "days");
  REQUIRE(SetWide(GetDlgItem(dialog, IDC_EXCLUDE),
                  L"~$*\r\nThumbs.db\r\nnode_modules\\\r\n\\build\\\r\n\U0001F600*.tmp"),
          "patterns");
  DWORD_PTR result = 0;
  SendMessageTimeoutA(GetDlgItem(dialog, IDC_IGNORE_HOUR_SHIFT), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG,
                      kStateTimeoutMs, &result);
  ScreenshotWindow(ctx, "slot-settings.png", "詳細設定（記憶 3）");

  // A bad value: the box is the dialog's, and the dialog stays open.
  REQUIRE(SetWide(GetDlgItem(dialog, IDC_VERSIONS), L"100"), "versions");
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  HWND box = WaitMessageBox(app, "■詳細設定エラー");
  REQUIRE(box != nullptr, "no box for Versions=100");
  EXPECT(GetWindow(box, GW_OWNER) == dialog, "the box is not the dialog's");
  EXPECT_TEXT(
      "the box", TextOf(GetDlgItem(box, 0xFFFF)),
      "詳細設定の値が正しくありません。\nVersions には 1 から 99 までの数を指定してください。"
      "\n\n記憶：3\nVersions=100");
  PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  REQUIRE(WaitUntil([&] { return !IsWindow(box); }), "the box did not close");
  EXPECT(IsWindow(dialog), "the dialog closed after a bad value");
  std::string ini;
  EXPECT(!ReadWholeFile(Join(ctx.folder, kIniName), ini), "a bad value was saved");

  REQUIRE(SetWide(GetDlgItem(dialog, IDC_VERSIONS), L"5"), "versions");
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  REQUIRE(WaitUntil([&] { return !IsWindow(dialog); }), "OK did not close the dialog");
  REQUIRE(WaitUntil([&] { return IsWindowEnabled(app.window) != FALSE; }), "main window locked");
  EXPECT(ReadWholeFile(Join(ctx.folder, kIniName), ini), "no Twinmirror.ini");
  EXPECT_TEXT("Twinmirror.ini", ini,
              Utf16File(L"[Slot3]\r\nVersions=5\r\nKeepDays=30\r\n"
                        L"Exclude=~$*|Thumbs.db|node_modules\\|\\build\\|\U0001F600*.tmp\r\n"
                        L"IgnoreHourShift=1\r\n"));

  // Opened again, it shows what was saved; Cancel keeps the file.
  REQUIRE(SystemMenuKey(ctx, app, 'S'), "system menu");
  dialog = WaitSettingsDialog(ctx, app, "詳細設定（記憶 3）");
  REQUIRE(dialog != nullptr, "the dialog again");
  EXPECT(WideText(GetDlgItem(dialog, IDC_VERSIONS)) == L"5", "Versions");
  EXPECT(WideText(GetDlgItem(dialog, IDC_KEEP_DAYS)) == L"30", "KeepDays");
  EXPECT(WideText(GetDlgItem(dialog, IDC_EXCLUDE)) ==
             L"~$*\r\nThumbs.db\r\nnode_modules\\\r\n\\build\\\r\n\U0001F600*.tmp",
         "the patterns");
  DWORD_PTR check = 0;
  SendMessageTimeoutA(GetDlgItem(dialog, IDC_IGNORE_HOUR_SHIFT), BM_GETCHECK, 0, 0,
                      SMTO_ABORTIFHUNG, kStateTimeoutMs, &check);
  EXPECT(check == BST_CHECKED, "the hour shift is not checked");
  REQUIRE(SetWide(GetDlgItem(dialog, IDC_VERSIONS), L"9"), "versions");
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  REQUIRE(WaitUntil([&] { return !IsWindow(dialog); }), "Cancel did not close the dialog");
  std::string after;
  EXPECT(ReadWholeFile(Join(ctx.folder, kIniName), after) && after == ini,
         "Cancel changed Twinmirror.ini");
  Click(app, IDC_EXIT);
  EXPECT(WaitExitCode(app) == 0, "exit code after 終了");
}

namespace {

// The names in a folder (not below it), files and folders alike.
std::string NamesIn(const std::string &folder) {
  std::string names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (strcmp(data.cFileName, ".") != 0 && strcmp(data.cFileName, "..") != 0)
      names += std::string(data.cFileName) + "\n";
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return names;
}

// Whether `name` is "a YYYY-MM-DD HHMMSS.txt", with " (n)" before the
// extension or not: a version of a.txt.
bool IsVersionOfA(const std::string &name) {
  if (name.size() < 23 || name.compare(0, 2, "a ") != 0) return false;
  if (name.compare(name.size() - 4, 4, ".txt") != 0) return false;
  const char shape[] = "dddd-dd-dd dddddd";
  for (size_t i = 0; i + 1 < sizeof shape; ++i) {
    char c = name[2 + i];
    if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) return false;
  }
  std::string rest = name.substr(19, name.size() - 23);
  return rest.empty() || (rest.size() >= 4 && rest.compare(0, 2, " (") == 0 && rest.back() == ')');
}

}  // namespace

// Settings made in the dialog hold for the runs of the real program: the
// excluded names are left alone on both sides, a copy an hour off is the
// same, and after five runs the difference folder keeps a.txt's three latest
// old versions, each named with its run's time and no plain a.txt. A value
// that cannot be honoured then refuses the run with its box.
E2E_CASE(SlotSettingsHoldForTheRuns) {
  RunScaffold run(ctx);
  App &app = run.app;
  const TreeEntry source[] = {
      {"a.txt", "A1", 10000, false},  {"Thumbs.db", "source thumbs", 1000, false},
      {"cache\\", nullptr, 0, false}, {"cache\\x.bin", "x", 1000, false},
      {"h.txt", "H", 5000, false},
  };
  const TreeEntry dest[] = {
      {"a.txt", "A0", 0, false},
      {"Thumbs.db", "dest thumbs", 3000, false},
      {"cache\\", nullptr, 0, false},
      {"cache\\y.bin", "y", 3000, false},
      {"h.txt", "H", 5000 + 3600 * 1000, false},
  };
  REQUIRE(run.Start(source, dest, run.Config(1, 0, 1)), "start");
  REQUIRE(SystemMenuKey(ctx, app, 'S'), "system menu");
  HWND dialog = WaitSettingsDialog(ctx, app, "詳細設定（記憶 0）");
  REQUIRE(dialog != nullptr, "the dialog");
  REQUIRE(SetWide(GetDlgItem(dialog, IDC_VERSIONS), L"3"), "versions");
  REQUIRE(SetWide(GetDlgItem(dialog, IDC_EXCLUDE), L"thumbs.DB\r\ncache\\"), "patterns");
  DWORD_PTR result = 0;
  SendMessageTimeoutA(GetDlgItem(dialog, IDC_IGNORE_HOUR_SHIFT), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG,
                      kStateTimeoutMs, &result);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  REQUIRE(WaitUntil([&] { return !IsWindow(dialog); }), "OK did not close the dialog");
  REQUIRE(WaitUntil([&] { return IsWindowEnabled(app.window) != FALSE; }), "main window locked");

  for (int i = 1; i <= 5; ++i) {
    if (i > 1) {
      // The source's a.txt changes before each further run, 10 s later.
      std::string path = Join(run.source.c_str(), "a.txt");
      DeleteFileA(path.c_str());
      std::string content = "A" + std::to_string(i);
      const TreeEntry next[] = {{"a.txt", content.c_str(), 10000 * i, false}};
      REQUIRE(BuildTree(ctx, run.source, next, Count(next)), "the next a.txt");
    }
    std::string date = LongDateNow();
    HWND progress = run.RunToEnd();
    REQUIRE(progress != nullptr, "run %d", i);
    CloseProgress(ctx, app, progress);
    if (i == 1) {
      EXPECT_TEXT("the first log", MaskedLog(ctx, run.LogPath(), date),
                  LogHeaderText() + kRule + "■ファイルの同期\r\n      1:[Update]a.txt\r\n" +
                      "      2:[ Same ]h.txt\r\n" + kRule + "■同期先の余計なファイルの削除\r\n" +
                      kRule + "■フォルダの同期開始\r\n" + LogFooterText(false));
    }
  }
  const TreeEntry destAfter[] = {
      {"a.txt", "A5", 50000, false},
      {"Thumbs.db", "dest thumbs", 3000, false},
      {"cache\\", nullptr, 0, false},
      {"cache\\y.bin", "y", 3000, false},
      {"h.txt", "H", 5000 + 3600 * 1000, false},
  };
  EXPECT_TREE(run.dest, destAfter);
  // Twinmirror.log and three versions of a.txt, holding A2, A3 and A4.
  std::string names = NamesIn(run.diff);
  int versions = 0;
  std::string kept;
  for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string name = names.substr(at, end - at);
    if (name == "Twinmirror.log") continue;
    EXPECT(IsVersionOfA(name), "not a version of a.txt in the difference folder: %s", name.c_str());
    ++versions;
    std::string bytes;
    ReadWholeFile(run.diff + name, bytes);
    kept += bytes;
  }
  EXPECT(versions == 3, "%d versions kept, want 3:\n%s", versions, names.c_str());
  std::sort(kept.begin(), kept.end());
  EXPECT_TEXT("the versions' contents, sorted", kept, "234AAA");

  // A bad value written into the file: the run is refused with its box.
  std::string ini = Utf16File(L"[Slot0]\r\nVersions=0\r\n");
  {
    HANDLE file = CreateFileA(Join(ctx.folder, kIniName).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE, "cannot write Twinmirror.ini");
    DWORD put = 0;
    WriteFile(file, ini.data(), static_cast<DWORD>(ini.size()), &put, nullptr);
    CloseHandle(file);
  }
  const std::string before = Snapshot(run.base);
  Click(app, IDC_EXECUTE);
  ANSWER_BOX(
      "■詳細設定エラー",
      "詳細設定の値が正しくありません。\nVersions には 1 から 99 までの数を指定してください。"
      "\n\n記憶：0\nVersions=0",
      IDOK);
  REQUIRE(WaitUntil([&] { return IsWindowEnabled(app.window) != FALSE; }), "main window locked");
  EXPECT(FindProgressWindow(app) == nullptr, "a refused run opened its progress window");
  EXPECT_TEXT("the trees after the refusal", Snapshot(run.base), before);
  run.Exit();
}
