// The slot's settings dialog through the headless windows: opened from the
// system menu for the current slot, OK checks and saves Twinmirror.ini, a bad
// value shows a box and keeps the dialog open, Cancel saves nothing, and the
// dialog opened again shows what was saved.
#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>

#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/SlotSettingsFile.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "support/TempDir.h"
#include "support/WidePaths.h"
#include "support/WindowText.h"
#include "support/native/MainWindowRun.h"

namespace {

using Step = WindowStep;

// The dialog that is open over the main window: the newest top-level one.
HWND SettingsDialog() {
  // Destroyed handles and the main window itself are passed over, so null means that no dialog is
  // open. Several tests rely on that null to show that nothing opened.
  std::vector<HWND> windows = tmtest::TopLevelWindows();
  for (auto at = windows.rbegin(); at != windows.rend(); ++at)
    if (*at != MainWindow && IsWindow(*at)) return *at;
  return nullptr;
}

// The text is read through the wide calls and turned into UTF-8, so a pattern such as 😀* can be
// compared with a plain string.
std::string Wide(HWND dialog, int id) { return Utf8(WideTextOf(GetDlgItem(dialog, id))); }

void Type(HWND dialog, int id, const WideString &text) {
  SetDlgItemTextW(dialog, id, text.c_str());
}

// SendMessageA returns only after the click has been handled, so a caller may check or change
// state on the very next line.
void Press(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// The command is sent straight to the window, so a greyed menu item could not stop it. When no
// dialog appears, the program's own handling of the command has refused it.
const Step kOpen = [](HWND w) {
  tmtest::OpenSystemMenu(w);
  SendMessageA(w, WM_SYSCOMMAND, IDM_SLOT_SETTINGS, 0);
};
const Step kExit = [](HWND w) { Click(w, IDC_EXIT); };

class SlotSettingsDialogTest : public ::testing::Test {
 protected:
  // The globals outlive a single test, so each test puts them back. The current slot is also saved
  // to disk, in the temporary folder that cwd_ has already made current, so memory and disk agree
  // on slot 3 before the window starts.
  void SetUp() override {
    tmtest::ResetWindows();
    memset(&Settings, 0, sizeof Settings);
    Settings.currentSlot = 3;
    ASSERT_EQ(SaveSettings(), 1);
    MainWindow = nullptr;
    // A flag left at 1 by an earlier test would keep the dialog from opening, as
    // NothingOpensDuringARun shows.
    BusyFlag = 0;
    SystemMenuTrimmed = 0;
  }
  void TearDown() override { tmtest::ResetWindows(); }

  // Binary mode keeps the BOM and the CR LF pairs as they are on disk. The marker tells an absent
  // file from an empty one, which gives an empty string.
  std::string Ini() const {
    std::ifstream in(dir_.hostPath() + "/Twinmirror.ini", std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteIni(const std::string &bytes) const {
    std::ofstream(dir_.hostPath() + "/Twinmirror.ini", std::ios::binary | std::ios::trunc) << bytes;
  }
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  // The null folder gives the bare file name, which is looked up in the current directory, here
  // dir_.
  SlotSettings Saved(int slot) const {
    SlotSettingsFile file;
    EXPECT_EQ(ReadSlotSettingsFile(SlotSettingsPath(nullptr), file), IniStatus::kRead);
    return SlotSettingsOf(file, slot);
  }

  // Must stay declared before cwd_, which is built from it. Members are destroyed in reverse
  // order, so cwd_ also goes first.
  TempDir dir_;
  CurrentDirectory cwd_{dir_};
};

TEST_F(SlotSettingsDialogTest, SetSaveAndReopen) {
  // The blank line in the middle and the line end at the close must leave no empty pattern: four
  // patterns are saved with three bars between them, and shown again without the blank line.
  const WideString patterns = WTEXT("~$*\r\n\r\nnode_modules\\\r\n\\out\\\r\n😀*\r\n");
  const std::string saved = Utf8(WTEXT("~$*|node_modules\\|\\out\\|😀*"));
  const std::string shown = Utf8(WTEXT("~$*\r\nnode_modules\\\r\n\\out\\\r\n😀*"));
  HWND seen = nullptr;
  RunMainWindow({
      kOpen,
      [&](HWND w) {
        HWND d = SettingsDialog();
        // A failed ASSERT leaves only this lambda; the steps after it still run.
        ASSERT_NE(d, nullptr);
        seen = d;
        EXPECT_FALSE(IsWindowEnabled(w));  // modal over the main window
        EXPECT_EQ(TextOf(d), "詳細設定（記憶 3）");
        EXPECT_EQ(Wide(d, IDC_VERSIONS), "1");
        EXPECT_EQ(Wide(d, IDC_KEEP_DAYS), "0");
        EXPECT_EQ(Wide(d, IDC_EXCLUDE), "");
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_IGNORE_HOUR_SHIFT), BST_UNCHECKED);
        Type(d, IDC_VERSIONS, WTEXT("5"));
        Type(d, IDC_KEEP_DAYS, WTEXT("30"));
        Type(d, IDC_EXCLUDE, patterns);
        // A click toggles the box, so from unchecked it becomes checked and is saved as 1.
        Press(d, IDC_IGNORE_HOUR_SHIFT);
        Press(d, IDOK);
      },
      [&](HWND w) {
        EXPECT_FALSE(IsWindow(seen));
        EXPECT_TRUE(IsWindowEnabled(w));
        SlotSettings s = Saved(3);
        EXPECT_EQ(Utf8(s.versionsText), "5");
        EXPECT_EQ(Utf8(s.keepDaysText), "30");
        EXPECT_EQ(Utf8(s.excludeText), saved);
        EXPECT_EQ(Utf8(s.ignoreHourShiftText), "1");
        EXPECT_EQ(Ini().substr(0, 2), "\xFF\xFE");
      },
      kOpen,
      [&](HWND) {
        HWND d = SettingsDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Wide(d, IDC_VERSIONS), "5");
        EXPECT_EQ(Wide(d, IDC_KEEP_DAYS), "30");
        EXPECT_EQ(Wide(d, IDC_EXCLUDE), shown);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_IGNORE_HOUR_SHIFT), BST_CHECKED);
        // Cancel leaves the file as it was.
        Type(d, IDC_VERSIONS, WTEXT("7"));
        Press(d, IDCANCEL);
      },
      [&](HWND w) {
        // The 7 typed before Cancel must not have reached the file.
        EXPECT_EQ(Utf8(Saved(3).versionsText), "5");
        // Another slot has its own settings: the defaults.
        Click(w, IDC_SLOT4);
        kOpen(w);
      },
      [&](HWND) {
        HWND d = SettingsDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(TextOf(d), "詳細設定（記憶 4）");
        EXPECT_EQ(Wide(d, IDC_VERSIONS), "1");
        Type(d, IDC_VERSIONS, WTEXT("2"));
        Press(d, IDOK);
      },
      kExit,
  });
  // Saving slot 4 rewrites the same file, so slot 3 is read again to show that its section came
  // through with its 5.
  EXPECT_EQ(Utf8(Saved(4).versionsText), "2");
  EXPECT_EQ(Utf8(Saved(3).versionsText), "5");
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(SlotSettingsDialogTest, ABadValueShowsABoxAndTheDialogStaysOpen) {
  struct Case {
    int id;
    const WCHAR *text;
    const char *box;
  };
  const Case cases[] = {
      {IDC_VERSIONS, WTEXT("100"),
       "詳細設定の値が正しくありません。\nVersions には 1 から 99 までの数を指定してください。"
       "\n\n記憶：3\nVersions=100"},
      {IDC_VERSIONS, WTEXT("0"),
       "詳細設定の値が正しくありません。\nVersions には 1 から 99 までの数を指定してください。"
       "\n\n記憶：3\nVersions=0"},
      {IDC_KEEP_DAYS, WTEXT("36501"),
       "詳細設定の値が正しくありません。\n"
       "KeepDays には 0 から 36500 までの数を指定してください（0 は無期限）。"
       "\n\n記憶：3\nKeepDays=36501"},
      {IDC_EXCLUDE, WTEXT("*.tmp\r\nC:\\temp\\"),
       "詳細設定の値が正しくありません。\n除外パターンには < > : \" / を使えません。"
       "\n\n記憶：3\nExclude=C:\\temp\\"},
      {IDC_EXCLUDE, WTEXT("a|"),
       "詳細設定の値が正しくありません。\n除外パターンが空です（| が続いています）。"
       "\n\n記憶：3\nExclude=a|"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.box);
    // Each case starts a new main window and expects exactly one box, so the boxes recorded for
    // the case before must be gone.
    tmtest::ResetWindows();
    SystemMenuTrimmed = 0;
    HWND dialog = nullptr;
    RunMainWindow({kOpen,
                   [&](HWND) {
                     dialog = SettingsDialog();
                     ASSERT_NE(dialog, nullptr);
                     Type(dialog, c.id, c.text);
                     Press(dialog, IDOK);
                   },
                   [&](HWND w) {
                     ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
                     const tmtest::MessageBoxCall &box = tmtest::MessageBoxes()[0];
                     EXPECT_EQ(box.caption, "■詳細設定エラー");
                     EXPECT_EQ(box.text, c.box);
                     // The box belongs to the dialog, not to the main window, which is still
                     // disabled beneath it.
                     EXPECT_EQ(box.owner, dialog);
                     EXPECT_TRUE(IsWindow(dialog));
                     EXPECT_FALSE(IsWindowEnabled(w));
                     EXPECT_EQ(Ini(), "<missing>");
                     // The dialog has to close before kExit, because the main window stays
                     // disabled while it is open.
                     Press(dialog, IDCANCEL);
                   },
                   kExit});
    EXPECT_EQ(Ini(), "<missing>");
  }
}

TEST_F(SlotSettingsDialogTest, AFileThatCannotBeReadIsNeitherShownNorReplaced) {
  // The section and key are well formed, so only the missing BOM can cause the refusal.
  const std::string damaged = "[Slot3]\r\nVersions=4\r\n";  // no BOM
  WriteIni(damaged);
  RunMainWindow({kOpen,
                 [&](HWND w) {
                   EXPECT_EQ(SettingsDialog(), nullptr);
                   EXPECT_TRUE(IsWindowEnabled(w));
                 },
                 kExit});
  ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
  EXPECT_EQ(tmtest::MessageBoxes()[0].caption, "■詳細設定エラー");
  EXPECT_EQ(tmtest::MessageBoxes()[0].text,
            "詳細設定ファイルを読み込めません。\n\n"
            "UTF-16LE（BOM 付き）のテキストではありません。\nTwinmirror.ini");
  // Opening and leaving must not repair or overwrite the file, or the user's text would be lost.
  EXPECT_EQ(Ini(), damaged);
}

TEST_F(SlotSettingsDialogTest, ASaveThatFailsShowsItsBoxAndKeepsTheDialogOpen) {
  // An old value of 4 goes to disk first, so the failed save has something it could damage.
  SlotSettingsFile file;
  SlotSettings old;
  old.versions = 4;
  PutSlotSettings(file, 3, old);
  ASSERT_TRUE(WriteSlotSettingsFile(SlotSettingsPath(nullptr), file));
  const std::string before = Ini();
  HWND dialog = nullptr;
  RunMainWindow({kOpen,
                 [&](HWND) {
                   dialog = SettingsDialog();
                   ASSERT_NE(dialog, nullptr);
                   EXPECT_EQ(Wide(dialog, IDC_VERSIONS), "4");
                   Type(dialog, IDC_VERSIONS, WTEXT("9"));
                   // The fault is set only now, after the dialog has read the file, so it hits the
                   // first write of this save. It is cleared right after the click so that the
                   // second OK can succeed.
                   tmtest::FailNthCall(tmtest::FileCall::kWrite, 1, ERROR_DISK_FULL);
                   Press(dialog, IDOK);
                   tmtest::ResetFaults();
                 },
                 [&](HWND) {
                   ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
                   EXPECT_EQ(tmtest::MessageBoxes()[0].caption, "■FileSave");
                   EXPECT_EQ(tmtest::MessageBoxes()[0].text,
                             "ファイルの書き込みに失敗しました。\nTwinmirror.ini");
                   EXPECT_EQ(Ini(), before);
                   EXPECT_TRUE(IsWindow(dialog));
                   Press(dialog, IDOK);  // the next OK saves
                 },
                 kExit});
  // The 9 was typed only once, so the dialog kept it through the failed save.
  EXPECT_EQ(Utf8(Saved(3).versionsText), "9");
}

TEST_F(SlotSettingsDialogTest, NothingOpensDuringARun) {
  RunMainWindow({[](HWND w) {
                   BusyFlag = 1;
                   kOpen(w);
                   EXPECT_EQ(SettingsDialog(), nullptr);
                   // Cleared within the same step, so that kExit finds the program idle.
                   BusyFlag = 0;
                 },
                 kExit});
}

}  // namespace
