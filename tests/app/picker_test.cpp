// The folder picker through the headless layer: the browse request, the
// selection it opens on, what a choice stores, and the choices that store nothing.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/FolderPicker.h"
#include "app/MainWindow.h"
#include "app/ProgressWindow.h"
#include "app/Settings.h"
#include "posix/testing/testing_user.h"
#include "res/resource.h"
#include "support/PlatformFiles.h"
#include "support/Reports.h"
#include "support/TempDir.h"

namespace {

using tmtest::BrowseAnswer;

const char kSourceTitle[] = "同期元フォルダを指定してください。";

// Returning FALSE leaves each message to the default dialog handling, so the dialog offers its
// controls without the main window's own behaviour.
INT_PTR CALLBACK BareDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Reads a control of the main window back as ANSI bytes. The buffer is zeroed, so a failed read
// yields an empty string, and 600 bytes leave room beyond the 259-byte paths that these tests
// store.
std::string Label(int id) {
  char text[600] = {0};
  GetDlgItemTextA(MainWindow, id, text, sizeof text);
  return text;
}

// Gives each test a dialog built from the IDD_MAIN template, zeroed settings and a temporary
// current directory. A test scripts the browse dialog with Answer, calls PickFolder, then compares
// the slot in Settings, the label, Config.dat and the recorded message boxes.
class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    // Settings is a global that outlives a test. Zeroing it gives empty paths and slot 0, so no
    // folder stored by an earlier test can become a preselection.
    memset(&Settings, 0, sizeof Settings);
    AppInstance = GetModuleHandleA(nullptr);
    MainWindow =
        CreateDialogParamA(AppInstance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, BareDialogProc, 0);
    // A fatal failure in SetUp keeps the test body from running, so no test works on a null
    // window.
    ASSERT_NE(MainWindow, nullptr);
    WindowsReport.owner = MainWindow;  // as the main window's start sets it
  }
  void TearDown() override {
    tmtest::SetBrowseResponder(nullptr);
    tmtest::ResetWindows();
    MainWindow = nullptr;
    WindowsReport.owner = nullptr;
  }

  // The answer is captured by value because the responder is called later, when the argument is
  // gone. It stays in force for further calls until another Answer replaces it or TearDown clears
  // it.
  static void Answer(BrowseAnswer answer) {
    tmtest::SetBrowseResponder([answer](const tmtest::BrowseCall &) { return answer; });
  }
  static BrowseAnswer Folder(const std::string &path) {
    return BrowseAnswer{BrowseAnswer::Folder, path};
  }

  ReportInUse windows_{WindowsReport};  // as the main window's start sets it

  std::string ConfigPath() const { return dir_.hostPath() + "/Config.dat"; }
  bool ConfigWritten() const { return std::filesystem::exists(ConfigPath()); }
  // The settings as Config.dat holds them now.
  static SettingsRecord Saved() {
    // LoadSettings fills the global Settings, so the values in memory are set aside and put back
    // afterwards. A check of the file therefore leaves the slots as PickFolder left them.
    SettingsRecord memory = Settings;
    LoadSettings();
    SettingsRecord saved = Settings;
    Settings = memory;
    return saved;
  }

  TempDir dir_;
  // Declared after dir_, because members are built in order and destroyed in reverse: the folder
  // exists before this is built from it, and this is destroyed before the folder's own object.
  CurrentDirectory cwd_{dir_};
};

TEST_F(PickerTest, TheRequestComesFromTheMainWindowWithTheCallersTitle) {
  struct Case {
    const char *title;
    const char *shown;
  };
  // Cancelling is enough here, as the checks look at the request and not at a result. The same
  // answer serves both titles.
  Answer(BrowseAnswer{BrowseAnswer::Cancel, ""});
  for (Case c : {Case{kSourceTitle, kSourceTitle}, Case{nullptr, "フォルダを選択してください"}}) {
    PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], c.title);
    ASSERT_FALSE(tmtest::BrowseCalls().empty());
    const tmtest::BrowseCall &call = tmtest::BrowseCalls().back();
    EXPECT_EQ(call.owner, MainWindow);
    EXPECT_EQ(call.title, c.shown);
    EXPECT_EQ(call.flags, 0u);
    // The callback is the way a folder browse dialog takes its opening selection, so the
    // preselection tests below depend on it.
    EXPECT_TRUE(call.hadCallback);
  }
}

TEST_F(PickerTest, AChoiceIsStoredWithOneTrailingBackslashShownAndSaved) {
  using Paths = char(SettingsRecord::*)[kSlotCount][kPathBytes];
  struct Case {
    int id;
    // A pointer to member picks the array of slots that belongs to the control in id. The two must
    // agree within a row, since the label and the slot are checked against the same stored text.
    Paths paths;
    const char *chosen;
    const char *stored;
  };
  // A drive root or a path that already ends in a backslash stays as it is; "Z:\Data" gains one.
  // In code page 932, ソ and 表 end in the byte 0x5C, the code of the backslash, so a test of the
  // last byte alone would wrongly leave the separator out.
  const Case cases[] = {
      {IDC_SOURCE_PATH, &SettingsRecord::sourcePaths, "Z:\\", "Z:\\"},
      {IDC_DEST_PATH, &SettingsRecord::destinationPaths, "Z:\\Data", "Z:\\Data\\"},
      {IDC_DIFF_PATH, &SettingsRecord::differencePaths, "Z:\\Data\\", "Z:\\Data\\"},
      {IDC_SOURCE_PATH, &SettingsRecord::sourcePaths, "\\\\server\\share", "\\\\server\\share\\"},
      {IDC_DEST_PATH, &SettingsRecord::destinationPaths, "Z:\\w\\ソ", "Z:\\w\\ソ\\"},
      {IDC_DIFF_PATH, &SettingsRecord::differencePaths, "Z:\\w\\表", "Z:\\w\\表\\"},
      {IDC_SOURCE_PATH, &SettingsRecord::sourcePaths, "Z:\\w\\ソ\\", "Z:\\w\\ソ\\"},
  };
  for (const Case &c : cases) {
    memset(&Settings, 0, sizeof Settings);
    // A slot other than 0 shows that the saved record carries both the slot number and the path at
    // that index; with slot 0, a zeroed record would pass the currentSlot check.
    Settings.currentSlot = 4;
    // A neighbouring setting that has to survive the save. When the source itself is picked this
    // value is overwritten, which is why its check further down skips those rows.
    snprintf(Settings.sourcePaths[4], kPathBytes, "Z:\\kept\\");
    // Removes the previous row's file, so that Saved cannot pass on an old record. On the first
    // row there may be nothing to remove, and the result is ignored.
    unlink(ConfigPath().c_str());
    Answer(Folder(c.chosen));
    EXPECT_EQ(PickFolder(c.id, (Settings.*c.paths)[4], kSourceTitle), 1) << c.chosen;
    EXPECT_STREQ((Settings.*c.paths)[4], c.stored);
    EXPECT_EQ(Label(c.id), c.stored);
    SettingsRecord saved = Saved();
    EXPECT_STREQ((saved.*c.paths)[4], c.stored);
    EXPECT_EQ(saved.currentSlot, 4);
    if (c.paths != &SettingsRecord::sourcePaths) {
      EXPECT_STREQ(saved.sourcePaths[4], "Z:\\kept\\");
    }
    // The dialog hands its choice over as an item list that the caller must free; a count of 0
    // shows that PickFolder released it.
    EXPECT_EQ(tmtest::OutstandingItemLists(), 0);
  }
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(PickerTest, TheSlotFolderIsPreselectedWithoutItsBackslashExceptAtARoot) {
  struct Case {
    const char *slot;
    const char *selection;
  };
  // "Z:\" keeps its backslash because "Z:" alone means the drive's current directory, and "\"
  // would become empty. "Z:\w\ソ" is a slot without a separator: its final 0x5C belongs to the
  // character, and cutting it would leave half of ソ.
  const Case cases[] = {
      {"Z:\\", "Z:\\"},
      {"Z:\\work\\", "Z:\\work"},
      {"Z:\\w\\ソ\\", "Z:\\w\\ソ"},
      {"Z:\\w\\表\\", "Z:\\w\\表"},
      {"Z:\\w\\ソ", "Z:\\w\\ソ"},
      {"\\\\server\\share\\", "\\\\server\\share"},
      {"\\", "\\"},
  };
  Answer(BrowseAnswer{BrowseAnswer::Cancel, ""});
  for (const Case &c : cases) {
    snprintf(Settings.destinationPaths[0], kPathBytes, "%s", c.slot);
    // The label is set along with the slot, so that the checks after Cancel can tell an untouched
    // label from one that was cleared or rewritten.
    SetDlgItemTextA(MainWindow, IDC_DEST_PATH, c.slot);
    EXPECT_EQ(PickFolder(IDC_DEST_PATH, Settings.destinationPaths[0], nullptr), 0);
    const tmtest::BrowseCall &call = tmtest::BrowseCalls().back();
    // Tells a selection that was really sent from one that is merely empty by default.
    EXPECT_TRUE(call.selectionSent) << c.slot;
    EXPECT_EQ(call.selection, c.selection);
    // Cancel changes nothing and writes nothing.
    EXPECT_STREQ(Settings.destinationPaths[0], c.slot);
    EXPECT_EQ(Label(IDC_DEST_PATH), c.slot);
  }
  // Checked once after the loop: the temporary folder starts without Config.dat, so a write by any
  // row would still show here.
  EXPECT_FALSE(ConfigWritten());
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(PickerTest, AStoredDoubleByteNameIsPreselectedTheNextTime) {
  Answer(Folder("Z:\\w\\ソ"));
  // The second call reads the slot that this one fills, so it has to succeed first. "Z:\w\ソ" is
  // stored with a separator, and the next opening must take off that one byte and not the 0x5C
  // before it.
  ASSERT_EQ(PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], kSourceTitle), 1);
  Answer(BrowseAnswer{BrowseAnswer::Cancel, ""});
  PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], kSourceTitle);
  EXPECT_EQ(tmtest::BrowseCalls().back().selection, "Z:\\w\\ソ");
}

TEST_F(PickerTest, AnEmptySlotOpensOnTheCurrentDirectory) {
  Answer(BrowseAnswer{BrowseAnswer::Cancel, ""});
  PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], kSourceTitle);
  // The temporary folder's path ends in a backslash, which the preselection drops, so the last
  // byte is cut from the expected text too.
  std::string expected = dir_.path().substr(0, dir_.path().size() - 1);
  EXPECT_EQ(tmtest::BrowseCalls().back().selection, expected);
}

TEST_F(PickerTest, ACurrentDirectoryTooLongForTheBufferSelectsNothing) {
  std::string deep = dir_.hostPath();
  // mkdir makes one level at a time, so the path grows by 39 bytes per round and ends between 300
  // and 338 bytes, beyond the 260 that a path with its terminator may take.
  while (deep.size() < 300) {
    deep += "/folder-of-forty-characters-in-its-name";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_EQ(chdir(deep.c_str()), 0);
  Answer(BrowseAnswer{BrowseAnswer::Cancel, ""});
  EXPECT_EQ(PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], kSourceTitle), 0);
  // Unlike a current directory that cannot be fetched at all, one that is too long still lets the
  // dialog open, with no selection and no message.
  ASSERT_EQ(tmtest::BrowseCalls().size(), 1u);
  EXPECT_EQ(tmtest::BrowseCalls().back().selection, "");
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(PickerTest, ACurrentDirectoryThatCannotBeFetchedOpensNoDialog) {
  std::string gone = dir_.hostPath() + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // On POSIX a process may stay in a directory that has been removed, but its path can no longer
  // be looked up. This makes the fetch itself fail.
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  // An answer that would be stored if the dialog opened, so the empty slot below also shows that
  // it was not asked.
  Answer(Folder("Z:\\never"));
  EXPECT_EQ(PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], kSourceTitle), 0);
  EXPECT_TRUE(tmtest::BrowseCalls().empty());
  EXPECT_STREQ(Settings.sourcePaths[0], "");
  ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
  EXPECT_EQ(tmtest::MessageBoxes()[0].caption, "■FilePathSelect");
  EXPECT_EQ(tmtest::MessageBoxes()[0].text, "ディレクトリの検索に失敗しました！");
}

TEST_F(PickerTest, AnItemWithoutAPathStoresNothing) {
  snprintf(Settings.sourcePaths[0], kPathBytes, "Z:\\old\\");
  SetDlgItemTextA(MainWindow, IDC_SOURCE_PATH, "Z:\\old\\");
  // The user confirms an item that has no file system path. That is no cancel: an item list comes
  // back and has to be freed although nothing is stored.
  Answer(BrowseAnswer{BrowseAnswer::ItemWithoutPath, ""});
  EXPECT_EQ(PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], kSourceTitle), 0);
  EXPECT_STREQ(Settings.sourcePaths[0], "Z:\\old\\");
  EXPECT_EQ(Label(IDC_SOURCE_PATH), "Z:\\old\\");
  EXPECT_EQ(tmtest::OutstandingItemLists(), 0);
  EXPECT_FALSE(ConfigWritten());
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(PickerTest, AChoiceTooLongForTheSlotIsRefusedWithAMessage) {
  // A path of n bytes on drive Z:.
  auto longPath = [](size_t n) { return "Z:\\" + std::string(n - 3, 'a'); };
  struct Refusal {
    std::string chosen;
    bool stored;
  };
  // The limit is 260 bytes with the terminator. The last row has 257 + 2 = 259 bytes and ends in
  // 0x5C, but still needs a separator: 260 bytes, and 261 with the terminator. Taking its last
  // byte for a backslash would let it through.
  const Refusal table[] = {
      {longPath(258), true},                // 259 bytes with its backslash, then the terminator
      {longPath(258) + "\\", true},         // 259 bytes that already end in one
      {longPath(259), false},               // no room left for the backslash
      {longPath(257) + "\x83\x5C", false},  // ends in ソ, whose 0x5C is no backslash
  };
  for (const Refusal &c : table) {
    snprintf(Settings.sourcePaths[0], kPathBytes, "Z:\\old\\");
    SetDlgItemTextA(MainWindow, IDC_SOURCE_PATH, "Z:\\old\\");
    unlink(ConfigPath().c_str());
    // The boxes add up over the rows, so a refusal is recognised by one more than before.
    size_t boxes = tmtest::MessageBoxes().size();
    Answer(Folder(c.chosen));
    int result = PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], kSourceTitle);
    if (c.stored) {
      // Looking at the last byte is enough here, because no row that is stored ends in a
      // double-byte character.
      std::string expected = c.chosen.back() == '\\' ? c.chosen : c.chosen + "\\";
      EXPECT_EQ(result, 1);
      EXPECT_EQ(std::string(Settings.sourcePaths[0]), expected);
      EXPECT_TRUE(ConfigWritten());
      EXPECT_EQ(tmtest::MessageBoxes().size(), boxes);
      continue;
    }
    EXPECT_EQ(result, 0) << c.chosen.size();
    EXPECT_STREQ(Settings.sourcePaths[0], "Z:\\old\\");
    EXPECT_EQ(Label(IDC_SOURCE_PATH), "Z:\\old\\");
    EXPECT_FALSE(ConfigWritten());
    ASSERT_EQ(tmtest::MessageBoxes().size(), boxes + 1);
    const auto &box = tmtest::MessageBoxes().back();
    EXPECT_EQ(box.caption, "■FilePathSelect");
    EXPECT_NE(box.text.find(c.chosen), std::string::npos);
    EXPECT_EQ(box.owner, MainWindow);
    EXPECT_EQ(box.style, MB_OK | MB_ICONINFORMATION);
  }
}

// Config.dat holds code page 932: a folder that Shift-JIS cannot spell is
// refused, named as it is; one it can spell (ソ, ～) is stored in it.
TEST_F(PickerTest, AFolderThatConfigDatCannotHoldIsRefusedWithItsName) {
  struct Case {
    std::u16string chosen;
    const char *stored;  // null: refused
  };
  // A conversion that replaced a character it cannot spell would store the name of a different
  // folder, so these names must be refused before the slot is touched. The emoji is a surrogate
  // pair, two UTF-16 units for one character.
  const Case cases[] = {
      {u"Z:\\caf\u00e9", nullptr},
      {u"Z:\\\ud55c\uae00\\sub", nullptr},
      {u"Z:\\emoji\U0001F600", nullptr},
      {u"Z:\\\u301c", nullptr},  // the wave dash that Shift-JIS spells as U+FF5E
      {u"Z:\\\u30bd\uff5e", "Z:\\ソ～\\"},
  };
  for (const Case &c : cases) {
    snprintf(Settings.sourcePaths[0], kPathBytes, "Z:\\old\\");
    SetDlgItemTextA(MainWindow, IDC_SOURCE_PATH, "Z:\\old\\");
    unlink(ConfigPath().c_str());
    tmtest::MessageBoxes().clear();
    Answer(BrowseAnswer{BrowseAnswer::Folder, "", c.chosen});
    int result = PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], kSourceTitle);
    ASSERT_FALSE(tmtest::BrowseCalls().empty());
    // The request must be the wide one: a path returned in the ANSI code page would already have
    // lost the characters that this test is about.
    EXPECT_TRUE(tmtest::BrowseCalls().back().wide);
    if (c.stored != nullptr) {
      EXPECT_EQ(result, 1);
      EXPECT_STREQ(Settings.sourcePaths[0], c.stored);
      EXPECT_TRUE(ConfigWritten());
      EXPECT_TRUE(tmtest::MessageBoxes().empty());
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(Settings.sourcePaths[0], "Z:\\old\\");
    EXPECT_EQ(Label(IDC_SOURCE_PATH), "Z:\\old\\");
    EXPECT_FALSE(ConfigWritten());
    ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
    const tmtest::MessageBoxCall &box = tmtest::MessageBoxes().back();
    // The message names the folder with the very characters that code page 932 lacks, so it has to
    // be a wide box as well.
    EXPECT_TRUE(box.wide);
    EXPECT_EQ(box.caption, "■FilePathSelect");
    EXPECT_EQ(box.wideText,
              u"\u3053\u306e\u30d5\u30a9\u30eb\u30c0\u306e\u30d1\u30b9\u306b\u306f\u3001"
              u"\u8a2d\u5b9a\u30d5\u30a1\u30a4\u30eb\u306b\u4fdd\u5b58\u3067\u304d\u306a"
              u"\u3044\u6587\u5b57\u304c\u542b\u307e\u308c\u3066\u3044\u307e\u3059\u3002\n" +
                  c.chosen);
    EXPECT_EQ(box.owner, MainWindow);
  }
}

// A difference folder's saved copies replace files of the same names, so a
// folder that already holds anything but a run's log is asked for first.
TEST_F(PickerTest, ADifferenceFolderThatAlreadyHoldsFilesIsAskedForFirst) {
  const std::string question =
      "このフォルダには既にファイルがあります。\n\n"
      "変更分フォルダの中のファイルは、同じ名前の差分ファイルで上書きされることがあります。\n"
      "このフォルダを変更分フォルダにしますか？";
  struct Case {
    const char *name;
    std::vector<const char *> entries;  // a trailing backslash makes a folder
    int id;
    int answer;  // 0: no question expected
  };
  // The log counts as the mark of an earlier run only when it is a file: a folder of that name
  // still brings the question. With the log present, other files are accepted unasked, and a
  // destination is not asked about at all.
  const Case cases[] = {
      {"empty", {}, IDC_DIFF_PATH, 0},
      {"a file, OK", {"a.txt"}, IDC_DIFF_PATH, IDOK},
      {"a file, Cancel", {"a.txt"}, IDC_DIFF_PATH, IDCANCEL},
      {"a folder, Cancel", {"sub\\"}, IDC_DIFF_PATH, IDCANCEL},
      {"a folder named like the log", {"Twinmirror.log\\"}, IDC_DIFF_PATH, IDCANCEL},
      {"a run's log and saved files", {"Twinmirror.log", "a.txt"}, IDC_DIFF_PATH, 0},
      {"a file, for the destination", {"a.txt"}, IDC_DEST_PATH, 0},
  };
  // Kept apart from the current directory, where Config.dat is written. Each row gets a folder of
  // its own, f1, f2 and so on, so no row sees the entries of another.
  TempDir folders;
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string chosen = folders / ("f" + std::to_string(++n));
    ASSERT_TRUE(CreateDirectoryA(chosen.c_str(), nullptr));
    for (const char *entry : c.entries) {
      std::string path = chosen + "\\" + entry;
      if (path.back() == '\\') {
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
      } else {
        ASSERT_TRUE(platformtest::WriteBytes(path, "x"));
      }
    }
    char *slot = c.id == IDC_DIFF_PATH ? Settings.differencePaths[0] : Settings.destinationPaths[0];
    snprintf(slot, kPathBytes, "Z:\\old\\");
    SetDlgItemTextA(MainWindow, c.id, "Z:\\old\\");
    unlink(ConfigPath().c_str());
    tmtest::MessageBoxes().clear();
    tmtest::SetMessageBoxResponder([&c](const tmtest::MessageBoxCall &) { return c.answer; });
    Answer(Folder(chosen));

    int result = PickFolder(c.id, slot, nullptr);

    // Both 0 (not asked) and IDOK end in a stored path; IDCANCEL leaves slot, label and file as
    // they were.
    const bool stored = c.answer != IDCANCEL;
    if (c.answer == 0) {
      EXPECT_TRUE(tmtest::MessageBoxes().empty());
    } else {
      ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
      const tmtest::MessageBoxCall &box = tmtest::MessageBoxes()[0];
      EXPECT_EQ(box.caption, "■FilePathSelect");
      EXPECT_EQ(box.text, question);
      EXPECT_EQ(box.style, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
      EXPECT_EQ(box.owner, MainWindow);
    }
    EXPECT_EQ(result, stored ? 1 : 0);
    std::string expected = stored ? chosen + "\\" : "Z:\\old\\";
    EXPECT_EQ(std::string(slot), expected);
    EXPECT_EQ(Label(c.id), expected);
    EXPECT_EQ(ConfigWritten(), stored);
    EXPECT_EQ(tmtest::OutstandingItemLists(), 0);
  }
  // The responder holds a reference to the loop's row, which no longer exists here.
  tmtest::SetMessageBoxResponder(nullptr);
}

TEST_F(PickerTest, AFailedSaveKeepsTheNewPathAndStillSucceeds) {
  // The file must exist before it can be made read-only; the save inside PickFolder then fails on
  // opening it.
  SaveSettings();
  ASSERT_EQ(chmod(ConfigPath().c_str(), 0444), 0);
  Answer(Folder("Z:\\new"));
  // The result 1 says that the choice was taken, not that it reached the disk. The one box carries
  // the caption of the save, not the picker's own "■FilePathSelect".
  EXPECT_EQ(PickFolder(IDC_SOURCE_PATH, Settings.sourcePaths[0], kSourceTitle), 1);
  EXPECT_STREQ(Settings.sourcePaths[0], "Z:\\new\\");
  EXPECT_EQ(Label(IDC_SOURCE_PATH), "Z:\\new\\");
  ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
  EXPECT_EQ(tmtest::MessageBoxes().back().caption, "■FileSave");
}

}  // namespace
