// The main window through the headless layer: the start sequence, slots,
// options, the two clear buttons, the lock during a run, window placement,
// the system menu and the error box.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/MainWindow.h"
#include "app/Settings.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "support/TempDir.h"
#include "support/native/MainWindowRun.h"

namespace {

// The size of Config.dat, and the base of the offsets in these tests: ten source paths of 260
// bytes from 0, ten destinations from 2600, ten difference folders from 5200, then 4-byte numbers:
// the slot at 7800, subfolders 7804, compare 7808, log 7812, the window's x 7816 and y 7820.
constexpr size_t kFileBytes = 7824;

using Step = WindowStep;

std::string Text(HWND dialog, int id) { return ControlText(dialog, id); }

// Copies the bytes instead of casting the pointer, so the offset needs no alignment. The string
// must hold at least offset + 4 bytes; nothing is checked here.
int32_t IntAt(const std::string &bytes, size_t offset) {
  int32_t value;
  memcpy(&value, bytes.data() + offset, 4);
  return value;
}

class MainWindowTest : public ::testing::Test {
 protected:
  // The settings, the window handle and the flags are globals that outlive a test. Each test
  // starts from zeros, as a fresh process would, before it runs the window.
  void SetUp() override {
    tmtest::ResetWindows();
    tmtest::FailIconLoad(false);
    tmtest::DebugOutput().clear();
    memset(&Settings, 0, sizeof Settings);
    MainWindow = nullptr;
    BusyFlag = 0;
    SystemMenuTrimmed = 0;
  }
  void TearDown() override {
    tmtest::ResetWindows();
    tmtest::FailIconLoad(false);
  }

  // The steps run in order, each with the main window's handle. A list usually ends with kExit,
  // since the call returns only once the window has ended; its result is the program's exit value.
  INT_PTR Run(std::deque<Step> steps) { return RunMainWindow(std::move(steps)); }

  // Reads the file anew at each call, so a step sees what has been saved up to that moment. A file
  // that does not exist gives an empty string.
  std::string Config() const {
    std::ifstream in(dir_.hostPath() + "/Config.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteConfig(const std::string &bytes) const {
    std::ofstream(dir_.hostPath() + "/Config.dat", std::ios::binary | std::ios::trunc) << bytes;
  }
  // Reading still works, so a start can load the file and fail only when it saves.
  void MakeConfigReadOnly() const { chmod((dir_.hostPath() + "/Config.dat").c_str(), 0444); }

  // Fields that fill does not set are zero, which means an empty path, an option that is off, slot
  // 0 or position 0. A test therefore names only what it is about.
  static std::string ConfigWith(std::function<void(SettingsRecord &)> fill) {
    SettingsRecord record;
    memset(&record, 0, sizeof record);
    fill(record);
    return std::string(reinterpret_cast<const char *>(&record), kFileBytes);
  }

  TempDir dir_;
  // Declared after dir_ because it needs the folder to exist, and destroyed before it, so the
  // current directory is left before the folder is removed.
  CurrentDirectory cwd_{dir_};
};

const Step kExit = [](HWND w) { Click(w, IDC_EXIT); };

TEST_F(MainWindowTest, FirstStartShowsSlotZeroWithPlaceholdersAndWritesTheFile) {
  // Set at the end of the step. Without it, a step that never ran or was cut short by its ASSERT
  // would leave its expectations unmade with nothing to show it.
  bool checked = false;
  INT_PTR result = Run({[&](HWND w) {
                          EXPECT_EQ(IsDlgButtonChecked(w, IDC_SLOT0), BST_CHECKED);
                          for (int id = IDC_SLOT1; id <= IDC_SLOT9; ++id)
                            EXPECT_EQ(IsDlgButtonChecked(w, id), BST_UNCHECKED);
                          EXPECT_EQ(Text(w, IDC_SOURCE_PATH), "同期元フォルダを設定してください。");
                          EXPECT_EQ(Text(w, IDC_DEST_PATH), "同期先フォルダを設定してください。");
                          EXPECT_EQ(Text(w, IDC_DIFF_PATH), "差分フォルダを設定してください。");
                          for (int id : {IDC_SUBFOLDERS, IDC_COMPARE, IDC_WRITE_LOG})
                            EXPECT_EQ(IsDlgButtonChecked(w, id), BST_UNCHECKED);
                          RECT rect;
                          ASSERT_TRUE(GetWindowRect(w, &rect));
                          EXPECT_EQ(rect.left, 0);
                          EXPECT_EQ(rect.top, 0);
                          // The file is there with its full size before any click: the start
                          // itself writes it.
                          EXPECT_EQ(Config().size(), kFileBytes);
                          EXPECT_TRUE(IsWindowVisible(w));
                          checked = true;
                        },
                        kExit});
  EXPECT_TRUE(checked);
  EXPECT_EQ(result, 0);
  // The defaults are all zeros, and closing the window adds nothing to them.
  EXPECT_EQ(Config(), std::string(kFileBytes, '\0'));
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(MainWindowTest, StartShowsTheSavedSlotOptionsAndPosition) {
  WriteConfig(ConfigWith([](SettingsRecord &r) {
    strcpy(r.sourcePaths[4], "Z:\\src\\");
    // In Shift-JIS the second byte of 表 is 0x5C, the backslash, so a path handled byte by byte
    // could be cut or changed at that character.
    strcpy(r.differencePaths[4], "Z:\\表\\");
    r.currentSlot = 4;
    r.searchSubfolders = 1;
    r.compareContents = 7;  // any non-zero value is on
    r.writeLog = 1;
    r.windowX = -5000;  // a position on no screen is used unchanged
    r.windowY = 3000;
  }));
  Run({[&](HWND w) {
         EXPECT_EQ(IsDlgButtonChecked(w, IDC_SLOT4), BST_CHECKED);
         EXPECT_EQ(Text(w, IDC_SOURCE_PATH), "Z:\\src\\");
         // Only the destination was left empty, so only this field shows its placeholder beside
         // the two saved paths.
         EXPECT_EQ(Text(w, IDC_DEST_PATH), "同期先フォルダを設定してください。");
         EXPECT_EQ(Text(w, IDC_DIFF_PATH), "Z:\\表\\");
         for (int id : {IDC_SUBFOLDERS, IDC_COMPARE, IDC_WRITE_LOG})
           EXPECT_EQ(IsDlgButtonChecked(w, id), BST_CHECKED);
         RECT rect;
         ASSERT_TRUE(GetWindowRect(w, &rect));
         EXPECT_EQ(rect.left, -5000);
         EXPECT_EQ(rect.top, 3000);
         // The start's own move carries more than SWP_NOSIZE and saves nothing new.
         EXPECT_EQ(IntAt(Config(), 7816), -5000);
       },
       kExit});
}

TEST_F(MainWindowTest, OptionBoxesStoreTheirStateAndSaveAtOnce) {
  struct Case {
    int id;
    size_t offset;
  };
  Run({[&](HWND w) {
         for (Case c :
              {Case{IDC_SUBFOLDERS, 7804}, Case{IDC_COMPARE, 7808}, Case{IDC_WRITE_LOG, 7812}}) {
           // Each box is clicked twice and the file read after each click, so both the 1 and the 0
           // must be saved at once, at the box's own offset.
           Click(w, c.id);
           EXPECT_EQ(IntAt(Config(), c.offset), 1) << c.id;
           Click(w, c.id);
           EXPECT_EQ(IntAt(Config(), c.offset), 0) << c.id;
         }
         // One more click leaves this option on at the end, so that the values in memory after the
         // window has closed differ between the options.
         Click(w, IDC_COMPARE);
       },
       kExit});
  EXPECT_EQ(Settings.compareContents, 1);
  EXPECT_EQ(Settings.searchSubfolders, 0);
}

TEST_F(MainWindowTest, ChoosingASlotShowsItsPathsAndSavesIt) {
  WriteConfig(ConfigWith([](SettingsRecord &r) {
    strcpy(r.sourcePaths[3], "Z:\\three\\");
    strcpy(r.destinationPaths[3], "Z:\\bak\\");
  }));
  Run({[&](HWND w) {
         Click(w, IDC_SLOT3);
         for (int id = IDC_SLOT0; id <= IDC_SLOT9; ++id)
           EXPECT_EQ(IsDlgButtonChecked(w, id), id == IDC_SLOT3 ? BST_CHECKED : BST_UNCHECKED);
         EXPECT_EQ(Text(w, IDC_SOURCE_PATH), "Z:\\three\\");
         EXPECT_EQ(Text(w, IDC_DEST_PATH), "Z:\\bak\\");
         EXPECT_EQ(Text(w, IDC_DIFF_PATH), "差分フォルダを設定してください。");
         EXPECT_EQ(IntAt(Config(), 7800), 3);
         // From a filled slot to an empty one: the placeholder must replace slot 3's path, not
         // leave it standing.
         Click(w, IDC_SLOT9);
         EXPECT_EQ(Text(w, IDC_SOURCE_PATH), "同期元フォルダを設定してください。");
         EXPECT_EQ(IntAt(Config(), 7800), 9);
       },
       kExit});
}

TEST_F(MainWindowTest, ClearDifferenceAndClearSlotTouchOnlyTheCurrentSlot) {
  WriteConfig(ConfigWith([](SettingsRecord &r) {
    strcpy(r.sourcePaths[2], "Z:\\s\\");
    strcpy(r.destinationPaths[2], "Z:\\d\\");
    strcpy(r.differencePaths[2], "Z:\\diff\\");
    strcpy(r.differencePaths[5], "Z:\\other\\");
    r.currentSlot = 2;
  }));
  Run({[&](HWND w) {
         Click(w, IDC_CLEAR_DIFF);
         EXPECT_EQ(Text(w, IDC_DIFF_PATH), "差分フォルダを設定してください。");
         EXPECT_EQ(Text(w, IDC_SOURCE_PATH), "Z:\\s\\");
         EXPECT_EQ(Text(w, IDC_DEST_PATH), "Z:\\d\\");
         std::string bytes = Config();
         // Slot 2's entry in the difference table: 5200 + 520 = 5720.
         size_t diff2 = 5200 + 260 * 2;
         EXPECT_EQ(bytes[diff2], '\0');
         EXPECT_EQ(bytes.substr(diff2 + 1, 7), ":\\diff\\");  // only the first byte is cleared
         EXPECT_STREQ(bytes.data() + 5200 + 260 * 5, "Z:\\other\\");

         Click(w, IDC_CLEAR_SLOT);
         for (int id : {IDC_SOURCE_PATH, IDC_DEST_PATH, IDC_DIFF_PATH})
           EXPECT_NE(Text(w, id).find("を設定してください。"), std::string::npos);
         // Clearing the slot goes further than clearing the difference folder: all 260 bytes of
         // the slot's entry become zero in each of the three tables, the rest of the old
         // difference path included. Slot 5 must stay as it was.
         bytes = Config();
         for (size_t table : {0u, 2600u, 5200u})
           EXPECT_EQ(bytes.substr(table + 260 * 2, 260), std::string(260, '\0'));
         EXPECT_STREQ(bytes.data() + 5200 + 260 * 5, "Z:\\other\\");
       },
       kExit});
}

TEST_F(MainWindowTest, BusyWindowIgnoresCommandsAndCloseButStillSavesMoves) {
  WriteConfig(ConfigWith([](SettingsRecord &r) { strcpy(r.sourcePaths[0], "Z:\\s\\"); }));
  bool stillOpen = false;
  Run({[&](HWND w) {
         // Puts the window in the state it has during a run: the controls are disabled and
         // BusyFlag is set, and both are undone by the call with 1 in the next step.
         EnableMainControls(0);
         EXPECT_EQ(BusyFlag, 1);
         // Relies on the control numbers from IDC_SOURCE_PATH to IDC_SLOT9 being consecutive. The
         // clear button is asked for on its own below.
         for (int id = IDC_SOURCE_PATH; id <= IDC_SLOT9; ++id)
           EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, id))) << id;
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_CLEAR_SLOT)));
         // Sent straight to the window, since a disabled button takes no click: this shows that
         // the window itself refuses the command while busy.
         SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_CLEAR_SLOT, BN_CLICKED), 0);
         SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_EXIT, BN_CLICKED), 0);
         // Posted, so it is handled between this step and the next, where the window must still be
         // there.
         PostMessageA(w, WM_CLOSE, 0, 0);
       },
       [&](HWND w) {
         stillOpen = IsWindow(w);
         EXPECT_EQ(Text(w, IDC_SOURCE_PATH), "Z:\\s\\");
         SetWindowPos(w, nullptr, 40, 30, 0, 0, SWP_NOSIZE);
         EXPECT_EQ(IntAt(Config(), 7816), 40);
         EnableMainControls(1);
         EXPECT_EQ(BusyFlag, 0);
         for (int id = IDC_SOURCE_PATH; id <= IDC_SLOT9; ++id)
           EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, id))) << id;
         EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_CLEAR_SLOT)));
         // The same close message again, now that the window is no longer busy; this time it must
         // end the window, as no kExit follows.
         PostMessageA(w, WM_CLOSE, 0, 0);
       }});
  EXPECT_TRUE(stillOpen);
}

TEST_F(MainWindowTest, EnterAndEscapeDoNotCloseTheWindow) {
  bool stillOpen = false;
  Run({[&](HWND w) {
         // The commands a dialog receives for Enter and Escape. They are posted and so dealt with
         // before the next step looks at the window.
         PostMessageA(w, WM_COMMAND, IDOK, 0);
         PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
       },
       [&](HWND w) { stillOpen = IsWindow(w); }, kExit});
  EXPECT_TRUE(stillOpen);
}

TEST_F(MainWindowTest, MaximisingKeepsSizeAndPlace) {
  Run({[&](HWND w) {
         SetWindowPos(w, nullptr, 120, 80, 0, 0, SWP_NOSIZE);
         RECT before, after;
         GetWindowRect(w, &before);
         // Two ways to maximise: the system command that the title bar sends, and a direct
         // ShowWindow below. Both must leave the rectangle byte for byte as it was.
         SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
         GetWindowRect(w, &after);
         EXPECT_FALSE(IsZoomed(w));
         EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
         ShowWindow(w, SW_MAXIMIZE);
         GetWindowRect(w, &after);
         EXPECT_FALSE(IsZoomed(w));
         EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
       },
       kExit});
}

TEST_F(MainWindowTest, SystemMenuIsTrimmedOnItsFirstOpeningOnly) {
  Run({[&](HWND w) {
         tmtest::OpenSystemMenu(w);
         HMENU menu = GetSystemMenu(w, FALSE);
         // Move, Minimize, a separator, Close, then a separator, the preview
         // and the slot's settings.
         ASSERT_EQ(GetMenuItemCount(menu), 7);
         // The standard menu also has seven entries. Trimming takes out Restore, Size and
         // Maximize, which leaves four, and adds three, so the count alone proves little and the
         // entries are checked by their ids.
         EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(SC_MOVE));
         EXPECT_EQ(GetMenuItemID(menu, 1), static_cast<UINT>(SC_MINIMIZE));
         EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(SC_CLOSE));
         EXPECT_EQ(GetMenuItemID(menu, 4), 0u);
         EXPECT_EQ(GetMenuItemID(menu, 5), static_cast<UINT>(IDM_PREVIEW));
         char text[40] = {0};
         GetMenuStringA(menu, 5, text, sizeof text, MF_BYPOSITION);
         EXPECT_STREQ(text, "プレビュー(&P)");
         EXPECT_EQ(GetMenuItemID(menu, 6), static_cast<UINT>(IDM_SLOT_SETTINGS));
         GetMenuStringA(menu, 6, text, sizeof text, MF_BYPOSITION);
         EXPECT_STREQ(text, "詳細設定(&S)...");
         GetSystemMenu(w, TRUE);  // back to the standard menu
         tmtest::OpenSystemMenu(w);
         EXPECT_EQ(GetMenuItemCount(GetSystemMenu(w, FALSE)), 7);
       },
       kExit});
  EXPECT_EQ(SystemMenuTrimmed, 1);
}

TEST_F(MainWindowTest, OnlyAUsersMoveIsSaved) {
  struct Case {
    UINT flags;
    bool saved;
  };
  Run({[&](HWND w) {
         int x = 10;
         // A move is saved for exactly two sets of flags, SWP_NOSIZE alone and SWP_NOSIZE with
         // SWP_NOZORDER and SWP_NOACTIVATE. One of the two extra flags without the other, or a
         // call that also sizes or shows the window, saves nothing.
         for (Case c : {Case{SWP_NOSIZE, true}, Case{SWP_NOSIZE | SWP_NOZORDER, false},
                        Case{SWP_NOSIZE | SWP_NOACTIVATE, false},
                        Case{SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, true},
                        Case{SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOMOVE, false}, Case{0, false}}) {
           int before = IntAt(Config(), 7816);
           // x is new for each case, 20 to 70, so a save that should not happen shows as a changed
           // value. In the first case 20 must be in the file; in the second the file must still
           // say 20 and not 30.
           x += 10;
           SetWindowPos(w, nullptr, x, x + 1, 300, 200, c.flags);
           std::string bytes = Config();
           EXPECT_EQ(IntAt(bytes, 7816), c.saved ? x : before) << c.flags;
           if (c.saved) {
             EXPECT_EQ(IntAt(bytes, 7820), x + 1);
           }
         }
       },
       kExit});
}

TEST_F(MainWindowTest, FailedSaveAfterAMoveEndsTheProgramWithMinusTwo) {
  INT_PTR result = Run({[&](HWND w) {
                          // Only now, inside the step, so that the start's own save has already
                          // succeeded and adds no box to the two counted below.
                          MakeConfigReadOnly();
                          Click(w, IDC_SUBFOLDERS);  // a failed save here keeps the window
                          EXPECT_TRUE(IsWindow(w));
                          SetWindowPos(w, nullptr, 70, 60, 0, 0, SWP_NOSIZE);
                        },
                        [&](HWND) { ADD_FAILURE() << "the window should have ended"; }});
  EXPECT_EQ(result, -2);
  ASSERT_EQ(tmtest::MessageBoxes().size(), 2u);
  for (const auto &box : tmtest::MessageBoxes()) {
    EXPECT_EQ(box.caption, "■FileSave");
    EXPECT_EQ(box.text, "ファイルの書き込みに失敗しました。\nConfig.dat");
    EXPECT_EQ(box.style, MB_OK | MB_ICONINFORMATION);
  }
  // Memory is changed before the file is written, and a failed save does not take the change back;
  // the same holds for the window's position.
  EXPECT_EQ(Settings.searchSubfolders, 1);  // the new value stays in memory
  EXPECT_EQ(Settings.windowX, 70);
}

TEST_F(MainWindowTest, FailedSaveAtStartIsReportedAndTheStartGoesOn) {
  WriteConfig(std::string(kFileBytes, '\0'));
  MakeConfigReadOnly();
  bool started = false;
  // The start saves once and fails once, which gives the single box below. The window appears
  // nevertheless, and leaving it still gives 0.
  INT_PTR result = Run({[&](HWND w) { started = IsWindowVisible(w); }, kExit});
  EXPECT_TRUE(started);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
  EXPECT_EQ(tmtest::MessageBoxes()[0].caption, "■FileSave");
}

TEST_F(MainWindowTest, IconThatCannotBeLoadedEndsTheProgramBeforeSettingsAreRead) {
  tmtest::FailIconLoad(true);
  // No steps, because the window ends before any could run.
  INT_PTR result = Run({});
  EXPECT_EQ(result, -1);
  ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
  EXPECT_EQ(tmtest::MessageBoxes()[0].caption, "■IconSet");
  EXPECT_EQ(tmtest::MessageBoxes()[0].text, "アイコンの設定に失敗しました。");
  // No Config.dat was created, although a normal first start writes one.
  EXPECT_TRUE(Config().empty());
}

TEST_F(MainWindowTest, ErrorBoxIsOwnedByTheMainWindowAndCutAt518Bytes) {
  Run({[&](HWND w) {
         std::string longText(600, 'x');
         // The box and the debug output both get the text cut to 518 bytes, and the call returns
         // 0. An empty caption, as in the next call, is replaced by "Error".
         EXPECT_EQ(ShowError("■Test", "%s", longText.c_str()), 0);
         EXPECT_EQ(ShowError("", "a%db", 5), 0);
         ASSERT_EQ(tmtest::MessageBoxes().size(), 2u);
         EXPECT_EQ(tmtest::MessageBoxes()[0].owner, w);
         EXPECT_EQ(tmtest::MessageBoxes()[0].text, std::string(518, 'x'));
         EXPECT_EQ(tmtest::MessageBoxes()[1].caption, "Error");
         EXPECT_EQ(tmtest::MessageBoxes()[1].text, "a5b");
         // One line for each call, in order, as caption, " : " and text.
         EXPECT_EQ(tmtest::DebugOutput(), "■Test : " + std::string(518, 'x') + "\nError : a5b\n");
       },
       kExit});
}

TEST_F(MainWindowTest, IconIsSetForBothSizesWithTheSmallImage) {
  Run({[&](HWND w) {
         LRESULT small = SendMessageA(w, WM_GETICON, ICON_SMALL, 0);
         LRESULT big = SendMessageA(w, WM_GETICON, ICON_BIG, 0);
         // Without this, two missing icons would pass as equal.
         EXPECT_NE(small, 0);
         EXPECT_EQ(small, big);
       },
       kExit});
}

}  // namespace
