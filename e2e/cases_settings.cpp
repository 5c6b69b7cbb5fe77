// A slot's settings dialog under Wine: opened from the system menu, set and
// saved into Twinmirror.ini beside Config.dat, opened again with what was
// saved; a bad value shows its box over the dialog, which stays open.
#include <string.h>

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
