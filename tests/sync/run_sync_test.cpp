// Whole runs started from the program's main window with the Execute button,
// on real folder trees, driven through the progress window as a user would:
// the folder checks, a full mirror with its report and log, the empty-source
// question, the mass-deletion question, a cancel, the log that cannot be
// created, failing phases, and a destination that holds a link to a folder
// outside it. The progress window shows every step as it comes (no pace), so
// a test sees and acts on each.
#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/ProgressWindow.h"
#include "app/RunController.h"
#include "app/Settings.h"
#include "app/SlotSettingsFile.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/WindowText.h"
#include "support/native/MainWindowRun.h"
#include "sync/FilePhase.h"
#include "sync/RunSync.h"
#include "sync/Workers.h"

namespace {

using trees::kRule;
using trees::Lines;
using trees::List;
using trees::Listing;
using trees::Put;

const FILETIME kTime = trees::TimeAt(1000);
constexpr int kSlot = 3;

const char kEmptySourceText[] =
    "同期元にファイルが一つも有りません。\n\n同期先の全削除になりますがよろしいですか？";
const char kReleaseLine[] = "■使用したメモリの解放を開始します。\r\n";
const char kFinished[] = "■処理が終了しました\r\n";

// Whether the main window is locked as a run locks it: BusyFlag set and every
// control that a run disables disabled.
bool Locked() {
  bool disabled = !IsWindowEnabled(GetDlgItem(MainWindow, IDC_CLEAR_SLOT));
  for (int id = IDC_SOURCE_PATH; id <= IDC_SLOT9; ++id)
    disabled = disabled && !IsWindowEnabled(GetDlgItem(MainWindow, id));
  return BusyFlag == 1 && disabled;
}

bool Unlocked() {
  bool enabled = IsWindowEnabled(GetDlgItem(MainWindow, IDC_CLEAR_SLOT));
  for (int id = IDC_SOURCE_PATH; id <= IDC_SLOT9; ++id)
    enabled = enabled && IsWindowEnabled(GetDlgItem(MainWindow, id));
  return BusyFlag == 0 && enabled;
}

// The box of a containment check: `inner` lies inside `outer`.
std::string InsideText(const char *inner, const char *outer) {
  return std::string(inner) + "が" + outer + "の中にあります。\n\n処理上問題が発生しますので\n" +
         outer + "の外に設定してください。";
}

// The box of a check that could not read a folder's attributes.
std::string MissingText(const char *folder, const std::string &path) {
  return std::string(folder) +
         "にアクセスできません。\n\nフォルダが削除されたようです。\nご確認ください。\n" + path;
}

std::string LogHeader() {
  return Lines({kRule, "■《Twinmirror》同期結果■", "実行日時：DATE（TIME）"});
}

std::string LogFooter(const char *state) {
  return Lines({kRule, state, kRule, "終了日時：DATE（TIME）", kRule});
}

const std::string kFinishedFooter = LogFooter("■処理が終了しました。");

// What the progress window showed when its button turned to "OK".
struct RunSeen {
  bool opened = false;
  bool lockedWhileRunning = false;
  bool lockedAtOk = false;
  bool unlockedAfter = false;
  std::string report;
  std::string title;
  std::vector<int> overall;
  std::vector<int> file;
};

class RunSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    tmtest::ResetFaults();
    memset(&Settings, 0, sizeof Settings);
    MainWindow = ProgressWindow = ReportBox = OverallBar = FileBar = StatusLine = nullptr;
    BusyFlag = CancelFlag = ProgressOpenFlag = 0;
    DateErrorAsked = FixSourceDates = 0;
    WindowsReport.pace = 0;
    cancelWhen_ = nullptr;
    onStart_ = nullptr;
    std::string base = dir_ / ("case" + std::to_string(++cases_) + "\\");
    source_ = base + "src\\";
    dest_ = base + "dst\\";
    diff_ = base + "dif\\";
    for (const std::string *folder : {&source_, &dest_, &diff_}) trees::MakeFolders(*folder);
    UseFolders(source_, dest_, diff_);
    Settings.currentSlot = kSlot;
    Settings.searchSubfolders = 1;
    Settings.writeLog = 1;
  }
  void TearDown() override {
    tmtest::ResetWindows();
    tmtest::ResetFaults();
    WindowsReport.pace = kProgressPaceMs;
  }
  // Fresh folders and settings for the next row of a table.
  void NextCase() {
    TearDown();
    SetUp();
  }

  static void UseFolders(const std::string &source, const std::string &dest,
                         const std::string &diff) {
    snprintf(Settings.sourcePaths[kSlot], kPathBytes, "%s", source.c_str());
    snprintf(Settings.destinationPaths[kSlot], kPathBytes, "%s", dest.c_str());
    snprintf(Settings.differencePaths[kSlot], kPathBytes, "%s", diff.c_str());
  }

  // A run of these folders with the options SetUp gives the slot.
  static RunOptions OptionsFor(const std::string &source, const std::string &dest,
                               const std::string &diff) {
    RunOptions run{};
    snprintf(run.source, kRootBytes, "%s", source.c_str());
    snprintf(run.destination, kRootBytes, "%s", dest.c_str());
    snprintf(run.difference, kRootBytes, "%s", diff.c_str());
    run.searchSubfolders = 1;
    run.writeLog = 1;
    return run;
  }

  // Starts the main window as the program entry does, from the settings
  // saved to Config.dat; runs `act` at its first idle moment, then exits.
  void WithMainWindow(const std::function<void(HWND)> &act) {
    ASSERT_EQ(SaveSettings(), 1);
    auto exit = [](HWND w) {
      if (!Unlocked()) {
        ADD_FAILURE() << "the main window stayed locked after the run";
        EnableMainControls(1);
      }
      Click(w, IDC_EXIT);
    };
    INT_PTR result = RunMainWindow({act, exit});
    tmtest::SetPumpHook(nullptr);
    EXPECT_EQ(result, 0);
  }

  // Presses Execute (or does `press`) and watches the run at every message
  // pump: `onStart_` runs at the first pump of the run, CANCEL is pressed
  // once at the first pump at which `cancelWhen_` holds, and OK once the
  // button reads "OK".
  RunSeen Execute(std::function<void(HWND)> press = [](HWND w) { Click(w, IDC_EXECUTE); }) {
    RunSeen seen;
    bool cancelled = false;
    bool closed = false;
    tmtest::SetPumpHook([&] {
      if (closed || ProgressWindow == nullptr || !IsWindow(ProgressWindow)) return;
      if (!seen.opened) {
        seen.opened = true;
        seen.lockedWhileRunning = Locked();
        if (onStart_) onStart_();
      }
      if (TextOf(GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON)) == "OK") {
        seen.lockedAtOk = Locked();
        seen.report = TextOf(ReportBox);
        seen.title = TextOf(ProgressWindow);
        seen.overall = tmtest::ProgressPositions(OverallBar);
        seen.file = tmtest::ProgressPositions(FileBar);
        closed = true;
        Click(ProgressWindow, IDC_PROGRESS_BUTTON);
      } else if (!cancelled && cancelWhen_ && cancelWhen_()) {
        cancelled = true;
        Click(ProgressWindow, IDC_PROGRESS_BUTTON);
      }
    });
    WithMainWindow([&](HWND w) {
      press(w);
      seen.unlockedAfter = Unlocked();
    });
    EXPECT_EQ(closed, seen.opened) << "the run never offered OK";
    return seen;
  }

  std::string Log() const { return trees::MaskStamps(trees::Bytes(diff_ + "Twinmirror.log")); }

  TempDir dir_;
  TempDir home_;  // the current directory, where Config.dat goes
  CurrentDirectory cwd_{home_};
  std::string source_, dest_, diff_;
  int cases_ = 0;
  std::function<bool()> cancelWhen_;
  std::function<void()> onStart_;
};

TEST_F(RunSyncTest, EachFailedCheckShowsItsBoxAndChangesNothingWhileNearNamesPass) {
  const std::string base = dir_.path();
  for (const char *file : {"Data\\f.txt", "Database\\g.txt", "Other\\o.txt"})
    Put(base + file, "x", kTime);
  for (const char *folder : {"Data\\backup\\", "Data\\Work\\", "Data\\diff\\"})
    trees::MakeFolders(base + folder);
  auto at = [&](const char *relative) { return base + relative; };
  const std::string missing = at("Missing\\");
  const std::string destInSource = InsideText("同期先フォルダ", "同期元フォルダ");
  const std::string sourceInDest = InsideText("同期元フォルダ", "同期先フォルダ");
  const std::string diffInSource = InsideText("変更分フォルダ", "同期元フォルダ");
  const std::string diffInDest = InsideText("変更分フォルダ", "同期先フォルダ");
  const std::string sourceInDiff = InsideText("同期元フォルダ", "変更分フォルダ");
  const std::string destInDiff = InsideText("同期先フォルダ", "変更分フォルダ");
  const std::string diffRoot =
      "変更分フォルダがルートになっています。\n\n必ず専用のフォルダを指定してください。\n"
      "変更分フォルダの中のファイルは、上書きされることがあります。";
  std::string lowerBase = base;
  for (char &c : lowerBase) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string source, dest, diff, text;
  };
  const Case cases[] = {
      {"", at("Other\\"), "", "検索対象が未設定です！"},
      {at("Data\\"), "", at("Other\\"), "検索対象が未設定です！"},
      {at("Data\\"), lowerBase + "data\\", "", "検索対象が同一フォルダです！"},
      {at("Data\\"), "Z:\\", "",
       "同期先がルートになっています。\n\n必ずフォルダを指定してください。\n"
       "ルートには、ゴミ箱などのシステムフォルダがあります。\n"
       "それらは、削除すると不具合が発生します。\n"
       "この制限は、その不具合を起きないようにするためです。"},
      {at("Data\\"), at("Data\\backup\\"), "", destInSource},
      {at("data\\"), at("DATA\\backup\\"), "", destInSource},
      {at("Data\\Work\\"), at("Data\\"), "", sourceInDest},
      {at("DATA\\Work\\"), at("data\\"), "", sourceInDest},
      {at("Data\\"), at("Other\\"), at("Data\\diff\\"), diffInSource},
      {at("data\\"), at("Other\\"), at("DATA\\diff\\"), diffInSource},
      {at("Other\\"), at("Data\\"), at("Data\\diff\\"), diffInDest},
      {at("Other\\"), at("DATA\\"), at("data\\diff\\"), diffInDest},
      {at("Data\\"), at("Other\\"), missing, MissingText("変更分フォルダ", missing)},
      {missing, at("Other\\"), "", MissingText("同期元フォルダ", missing)},
      {at("Data\\"), missing, "", MissingText("同期先フォルダ", missing)},
      // The difference folder is checked before the other two are looked for.
      {missing, at("Other\\"), missing + "d\\", diffInSource},
      {missing, at("Other\\"), at("Missing2\\"), MissingText("変更分フォルダ", at("Missing2\\"))},
      // A difference folder at a root is refused first of its checks; the
      // source or the destination inside it after the others.
      {at("Data\\"), at("Other\\"), "Z:\\", diffRoot},
      {at("Data\\"), at("Other\\"), "Y:\\", diffRoot},
      {at("Data\\Work\\"), at("Other\\"), at("Data\\"), sourceInDiff},
      {at("DATA\\Work\\"), at("Other\\"), at("data\\"), sourceInDiff},
      {at("Other\\"), at("Data\\Work\\"), at("Data\\"), destInDiff},
      {at("Other\\"), at("data\\work\\"), at("DATA\\"), destInDiff},
      {at("Data\\nosrc\\"), at("Other\\"), at("Data\\"), sourceInDiff},
      {at("Missing\\s\\"), at("Other\\"), missing, MissingText("変更分フォルダ", missing)},
      // A folder whose name only begins with another's is not inside it: the
      // run goes ahead (these rows come last, as they change the trees).
      {at("Data\\"), at("Database\\"), "", ""},
      {at("Database\\"), at("Data\\"), "", ""},
      {at("Data\\"), at("Other\\"), at("Database\\"), ""},
      {at("Other\\"), at("Data\\"), at("Database\\"), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source + " | " + c.dest + " | " + c.diff);
    tmtest::MessageBoxes().clear();
    UseFolders(c.source, c.dest, c.diff);
    const bool passes = c.text.empty();
    Listing before = List(base);
    RunSeen seen = Execute([&](HWND w) {
      EXPECT_EQ(RunSync(OptionsFor(c.source, c.dest, c.diff), WindowsReport), passes ? 1 : 0);
      if (passes) return;
      EXPECT_EQ(tmtest::TopLevelWindows(), std::vector<HWND>{w});
      ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
      const tmtest::MessageBoxCall &box = tmtest::MessageBoxes()[0];
      EXPECT_EQ(box.text, c.text);
      EXPECT_EQ(box.caption, "■同期処理エラー");
      EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
      EXPECT_EQ(box.owner, w);
    });
    EXPECT_EQ(seen.opened, passes);
    EXPECT_TRUE(seen.unlockedAfter);
    if (passes) {
      EXPECT_TRUE(tmtest::MessageBoxes().empty());
      EXPECT_NE(seen.report.find(kFinished), std::string::npos) << seen.report;
    } else {
      EXPECT_EQ(List(base), before);
    }
  }
}

// Source and destination differ in every way that a file or folder can.
void MakeMirrorTrees(const std::string &source, const std::string &dest) {
  Put(source + "same.txt", "same", kTime);
  Put(source + "upd.txt", "new version", trees::TimeAt(2000));
  Put(source + "new.txt", "new", kTime);
  Put(source + "ro.txt", "read-only, new", trees::TimeAt(3000), FILE_ATTRIBUTE_READONLY);
  Put(source + "sub\\c.txt", "c", kTime);
  Put(source + "表\\ソ.txt", "so", kTime);  // both names end in the byte 0x5C
  trees::MakeFolders(source + "empty\\");
  Put(dest + "same.txt", "same", kTime);
  Put(dest + "upd.txt", "old version", trees::TimeAt(500));
  Put(dest + "ro.txt", "read-only, old", trees::TimeAt(600), FILE_ATTRIBUTE_READONLY);
  Put(dest + "extra.txt", "extra", kTime);
  Put(dest + "gone\\old.txt", "gone", kTime);
}

TEST_F(RunSyncTest, FullMirrorThenASecondRunThatFindsEverythingTheSame) {
  MakeMirrorTrees(source_, dest_);
  const Listing source = List(source_);
  RunSeen seen = Execute();

  EXPECT_EQ(List(source_), source);
  EXPECT_EQ(List(dest_), source);
  EXPECT_NE(trees::Attributes(dest_ + "ro.txt") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(trees::Units(trees::WriteTime(dest_ + "upd.txt")), trees::Units(trees::TimeAt(2000)));
  Listing kept = List(diff_);
  ASSERT_EQ(kept.erase("Twinmirror.log"), 1u);
  EXPECT_EQ(kept, (Listing{{"upd.txt", "old version"},
                           {"ro.txt", "read-only, old"},
                           {"extra.txt", "extra"},
                           {"gone\\", ""},
                           {"gone\\old.txt", "gone"}}));
  EXPECT_EQ(seen.report,
            "■同期処理を開始します。\r\n"
            "      1：new.txt\r\n      2：ro.txt\r\n      3：same.txt\r\n"
            "      4：sub\\c.txt\r\n      5：upd.txt\r\n      6：表\\ソ.txt\r\n"
            "■同期先の余分なファイルを削除します。\r\n"
            "      1：extra.txt\r\n      2：gone\\old.txt\r\n"
            "■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n" +
                std::string(kReleaseLine) + kFinished);
  EXPECT_EQ(Log(),
            LogHeader() +
                Lines({kRule, "■ファイルの同期", "      1:[ Copy ]new.txt",
                       "      2:[Update]ro.txt", "      3:[ Same ]same.txt",
                       "      4:[ Copy ]sub\\c.txt", "      5:[Update]upd.txt",
                       "      6:[ Copy ]表\\ソ.txt", kRule, "■同期先の余計なファイルの削除",
                       "      1:[Delete]extra.txt", "      2:[Delete]gone\\old.txt", kRule,
                       "■フォルダの同期開始", "      0:[ Make ]empty\\", "      1:[ Make ]sub\\",
                       "      2:[ Make ]表\\", "      3:[Delete]gone\\"}) +
                kFinishedFooter);
  EXPECT_EQ(seen.title, "同一ファイル：検索 元 6 － 先 5ファイル");
  EXPECT_TRUE(seen.lockedWhileRunning);
  EXPECT_TRUE(seen.lockedAtOk);
  EXPECT_TRUE(seen.unlockedAfter);
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
  // The release frees 6 source files, 3 source folders and the destination's
  // one folder (its files all left the list) in one sweep.
  ASSERT_GE(seen.overall.size(), 12u);
  EXPECT_EQ(std::vector<int>(seen.overall.end() - 12, seen.overall.end()),
            (std::vector<int>{0, 0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}));
  ASSERT_FALSE(seen.file.empty());
  EXPECT_EQ(seen.file.back(), 0);

  RunSeen again = Execute();
  EXPECT_EQ(List(dest_), source);
  kept.erase("Twinmirror.log");
  Listing keptAgain = List(diff_);
  keptAgain.erase("Twinmirror.log");
  EXPECT_EQ(keptAgain, kept);
  EXPECT_EQ(Log(), LogHeader() +
                       Lines({kRule, "■ファイルの同期", "      1:[ Same ]new.txt",
                              "      2:[ Same ]ro.txt", "      3:[ Same ]same.txt",
                              "      4:[ Same ]sub\\c.txt", "      5:[ Same ]upd.txt",
                              "      6:[ Same ]表\\ソ.txt", kRule, "■同期先の余計なファイルの削除",
                              kRule, "■フォルダの同期開始"}) +
                       kFinishedFooter);
  EXPECT_TRUE(again.unlockedAfter);
}

// A source with only an empty folder, and a destination with files and a folder.
void MakeEmptySource(const std::string &source, const std::string &dest) {
  trees::MakeFolders(source + "e\\");
  Put(dest + "x.txt", "x", kTime);
  Put(dest + "d\\y.txt", "y", kTime);
}

void ExpectEmptySourceQuestion(HWND owner) {
  ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
  const tmtest::MessageBoxCall &box = tmtest::MessageBoxes()[0];
  EXPECT_EQ(box.caption, "《動作確認》");
  EXPECT_EQ(box.text, kEmptySourceText);
  EXPECT_EQ(box.style, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
  EXPECT_EQ(box.owner, owner);
}

// The system menu's preview: the progress window as for a run, its report
// the lines that the run's log would hold and their counts; no question is
// asked and nothing on disk changes, the log included.
TEST_F(RunSyncTest, TheSystemMenusPreviewShowsTheLogsLinesAndChangesNothing) {
  auto preview = [](HWND w) {
    tmtest::OpenSystemMenu(w);
    SendMessageA(w, WM_SYSCOMMAND, IDM_PREVIEW, 0);
  };
  MakeMirrorTrees(source_, dest_);
  Listing before = List(dir_.path());
  RunSeen seen = Execute(preview);
  EXPECT_EQ(List(dir_.path()), before);
  EXPECT_EQ(
      seen.report,
      Lines({kRule, "■ファイルの同期", "      1:[ Copy ]new.txt", "      2:[Update]ro.txt",
             "      3:[ Same ]same.txt", "      4:[ Copy ]sub\\c.txt", "      5:[Update]upd.txt",
             "      6:[ Copy ]表\\ソ.txt", kRule, "■同期先の余計なファイルの削除",
             "      1:[Delete]extra.txt", "      2:[Delete]gone\\old.txt", kRule,
             "■フォルダの同期開始", "      0:[ Make ]empty\\", "      1:[ Make ]sub\\",
             "      2:[ Make ]表\\", "      3:[Delete]gone\\"}) +
          "コピー 3　更新 2　同一 1　削除 2　フォルダ作成 3　フォルダ削除 1\r\n");
  // Its title says it is a preview, never to be taken for a run.
  EXPECT_EQ(seen.title, "プレビュー：同一ファイル：検索 元 6 － 先 5ファイル");
  EXPECT_TRUE(seen.lockedWhileRunning);
  EXPECT_TRUE(seen.unlockedAfter);
  EXPECT_TRUE(tmtest::MessageBoxes().empty());

  NextCase();
  MakeEmptySource(source_, dest_);
  before = List(dir_.path());
  seen = Execute(preview);
  EXPECT_EQ(List(dir_.path()), before);
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
  EXPECT_EQ(seen.report,
            Lines({kRule, "■ファイルの同期", kRule, "■同期先の余計なファイルの削除",
                   "      1:[Delete]d\\y.txt", "      2:[Delete]x.txt", kRule,
                   "■フォルダの同期開始", "      0:[ Make ]e\\", "      1:[Delete]d\\"}) +
                "コピー 0　更新 0　同一 0　削除 2　フォルダ作成 1　フォルダ削除 1\r\n");
  EXPECT_EQ(seen.title, "プレビュー：同一ファイル：検索 元 0 － 先 2ファイル");
}

TEST_F(RunSyncTest, EmptySourceDeclinedChangesNothingAndScansNoDestination) {
  MakeEmptySource(source_, dest_);
  const Listing before = List(dir_.path());
  HWND owner = nullptr;
  tmtest::SetMessageBoxResponder([&owner](const tmtest::MessageBoxCall &box) {
    owner = MainWindow;
    return box.caption == "《動作確認》" ? IDCANCEL : IDOK;
  });
  RunSeen seen = Execute();
  ExpectEmptySourceQuestion(owner);
  EXPECT_EQ(seen.report, std::string(kReleaseLine) + kFinished);
  EXPECT_EQ(seen.title, "同一ファイル：検索　元 0 ファイル");
  Listing after = List(dir_.path());
  after.erase("case1\\dif\\Twinmirror.log");
  EXPECT_EQ(after, before);
  EXPECT_EQ(Log(), LogHeader() + kFinishedFooter);
}

TEST_F(RunSyncTest, EmptySourceAcceptedEmptiesTheDestinationIntoTheDifferenceFolder) {
  MakeEmptySource(source_, dest_);
  RunSeen seen = Execute();  // the default answer is OK
  ExpectEmptySourceQuestion(MainWindow);
  EXPECT_EQ(List(dest_), (Listing{{"e\\", ""}}));
  Listing kept = List(diff_);
  ASSERT_EQ(kept.erase("Twinmirror.log"), 1u);
  EXPECT_EQ(kept, (Listing{{"x.txt", "x"}, {"d\\", ""}, {"d\\y.txt", "y"}}));
  EXPECT_EQ(seen.report,
            "■同期処理を開始します。\r\n■同期先の余分なファイルを削除します。\r\n"
            "      1：d\\y.txt\r\n      2：x.txt\r\n"
            "■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n" +
                std::string(kReleaseLine) + kFinished);
  EXPECT_EQ(Log(),
            LogHeader() +
                Lines({kRule, "■ファイルの同期", kRule, "■同期先の余計なファイルの削除",
                       "      1:[Delete]d\\y.txt", "      2:[Delete]x.txt", kRule,
                       "■フォルダの同期開始", "      0:[ Make ]e\\", "      1:[Delete]d\\"}) +
                kFinishedFooter);
}

// A run that would delete at least 10 destination files and more than half of
// them asks after both scans; Cancel ends it with nothing changed. The files
// that would go are those that no source file matches, letter case aside.
TEST_F(RunSyncTest, AMassDeletionIsAskedFirstAndCancelChangesNothing) {
  struct Case {
    const char *name;
    int destFiles;    // f00.txt, f01.txt, ...
    int sourceFiles;  // the first of them, their names in capitals
    int answer;       // 0: no question
    bool cancelWhileOpen;
  };
  const Case cases[] = {
      {"11 of 20, Cancel", 20, 9, IDCANCEL, false},
      {"11 of 20, OK", 20, 9, IDOK, false},
      {"10 of 12", 12, 2, IDCANCEL, false},
      {"10 of 20: half", 20, 10, 0, false},
      {"9 of 11: fewer than 10", 11, 2, 0, false},
      {"CANCEL pressed while it is open, then OK", 20, 9, IDOK, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    char name[16];
    for (int i = 0; i < c.destFiles; ++i) {
      snprintf(name, sizeof name, "f%02d.txt", i);
      Put(dest_ + name, "old", kTime);
      snprintf(name, sizeof name, "F%02d.TXT", i);
      if (i < c.sourceFiles) Put(source_ + name, "old", kTime);
    }
    const Listing before = List(dir_.path());
    tmtest::SetMessageBoxResponder([&c](const tmtest::MessageBoxCall &) {
      if (c.cancelWhileOpen) Click(ProgressWindow, IDC_PROGRESS_BUTTON);
      return c.answer;
    });
    RunSeen seen = Execute();
    const int deleted = c.destFiles - c.sourceFiles;
    if (c.answer == 0) {
      EXPECT_TRUE(tmtest::MessageBoxes().empty());
      EXPECT_EQ(List(dest_).size(), static_cast<size_t>(c.sourceFiles));
      continue;
    }
    ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
    const tmtest::MessageBoxCall &box = tmtest::MessageBoxes()[0];
    EXPECT_EQ(box.caption, "■同期処理の確認");
    EXPECT_EQ(box.text, "同期先フォルダのファイル " + std::to_string(c.destFiles) + " 個のうち " +
                            std::to_string(deleted) +
                            " 個が削除されます。\n\n同期元フォルダが正しいか確認してください。\n"
                            "処理を続けますか？");
    // Cancel is the default button: Enter deletes nothing.
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_EQ(box.owner, MainWindow);
    EXPECT_EQ(seen.title, "同一ファイル：検索 元 " + std::to_string(c.sourceFiles) + " － 先 " +
                              std::to_string(c.destFiles) + "ファイル");
    if (c.answer == IDOK && !c.cancelWhileOpen) {
      EXPECT_EQ(List(dest_).size(), static_cast<size_t>(c.sourceFiles));
      EXPECT_EQ(List(diff_).size(), static_cast<size_t>(deleted + 1));  // and the log
      continue;
    }
    Listing after = List(dir_.path());
    after.erase("case" + std::to_string(cases_) + "\\dif\\Twinmirror.log");
    EXPECT_EQ(after, before);
    EXPECT_EQ(seen.report, std::string(kReleaseLine) +
                               (c.cancelWhileOpen ? "■処理が中断されました\r\n" : kFinished));
    EXPECT_EQ(Log(), LogHeader() + (c.cancelWhileOpen ? LogFooter("■処理が中断されました。")
                                                      : kFinishedFooter));
  }
}

// After OK to an empty source, the run does not ask again about what it deletes.
TEST_F(RunSyncTest, AnEmptySourceIsAskedAboutOnce) {
  for (int i = 0; i < 12; ++i) Put(dest_ + "f" + std::to_string(i) + ".txt", "old", kTime);
  Execute();
  ExpectEmptySourceQuestion(MainWindow);
  EXPECT_TRUE(List(dest_).empty());
}

TEST_F(RunSyncTest, CancelDuringALongCopyLeavesNoPartOfItAndSkipsTheRest) {
  Put(source_ + "a.txt", "a", kTime);
  Put(source_ + "big.bin", std::string(10 << 20, 'b'), kTime);  // chunks of 4, 4 and 2 MiB
  Put(source_ + "z.txt", "z", kTime);
  trees::MakeFolders(source_ + "sub\\");
  Put(dest_ + "extra.txt", "extra", kTime);
  cancelWhen_ = [] {
    const std::vector<int> &file = tmtest::ProgressPositions(FileBar);
    return std::any_of(file.begin(), file.end(), [](int p) { return p > 0 && p < 10000; });
  };
  RunSeen seen = Execute();
  EXPECT_EQ(CancelFlag, 1);
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}, {"extra.txt", "extra"}}));
  EXPECT_EQ(List(diff_).size(), 1u);  // the log alone
  EXPECT_EQ(seen.report,
            std::string("■同期処理を開始します。\r\n      1：a.txt\r\n      2：big.bin\r\n") +
                kReleaseLine + "■処理が中断されました\r\n");
  EXPECT_EQ(Log(), LogHeader() + Lines({kRule, "■ファイルの同期", "      1:[ Copy ]a.txt"}) +
                       LogFooter("■処理が中断されました。"));
  // The release still runs whole: 3 source files, the destination's extra
  // file and the source's folder.
  ASSERT_GE(seen.overall.size(), 7u);
  EXPECT_EQ(std::vector<int>(seen.overall.end() - 7, seen.overall.end()),
            (std::vector<int>{0, 0, 2000, 4000, 6000, 8000, 10000}));
  EXPECT_TRUE(seen.unlockedAfter);
}

TEST_F(RunSyncTest, CancelAtOtherMomentsEndsTheRunAsInterrupted) {
  const std::string interrupted = std::string(kReleaseLine) + "■処理が中断されました\r\n";
  struct Case {
    const char *name;
    std::function<void()> build;
    std::function<std::string()> report;
    std::string log;
    Listing dest;
  };
  const Case cases[] = {
      {"source scan",
       [this] {
         Put(source_ + "a.txt", "a", kTime);
         Put(source_ + "b.txt", "b", kTime);
         Put(dest_ + "x.txt", "x", kTime);
         cancelWhen_ = [] { return TextOf(ProgressWindow) == "同一ファイル：検索　元 1 ファイル"; };
       },
       [] { return std::string(); },
       "",
       {{"x.txt", "x"}}},
      // CANCEL pressed while the empty-source question is open, then OK:
      // the destination scan refuses to start.
      {"question",
       [this] {
         trees::MakeFolders(source_ + "e\\");
         Put(dest_ + "x.txt", "x", kTime);
         tmtest::SetMessageBoxResponder([](const tmtest::MessageBoxCall &) {
           Click(ProgressWindow, IDC_PROGRESS_BUTTON);
           return IDOK;
         });
       },
       [this] { return "検索結果：同期先の検索に失敗しました\r\n" + dest_ + "\r\n"; },
       "",
       {{"x.txt", "x"}}},
      {"release",
       [this] {
         Put(source_ + "a.txt", "a", kTime);
         Put(dest_ + "x.txt", "x", kTime);
         cancelWhen_ = [] { return TextOf(ReportBox).find(kReleaseLine) != std::string::npos; };
       },
       [] {
         return std::string(
             "■同期処理を開始します。\r\n      1：a.txt\r\n"
             "■同期先の余分なファイルを削除します。\r\n"
             "      1：x.txt\r\n■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n");
       },
       Lines({kRule, "■ファイルの同期", "      1:[ Copy ]a.txt", kRule,
              "■同期先の余計なファイルの削除", "      1:[Delete]x.txt", kRule,
              "■フォルダの同期開始"}),
       {{"a.txt", "a"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    c.build();
    RunSeen seen = Execute();
    EXPECT_EQ(seen.report, c.report() + interrupted);
    EXPECT_EQ(Log(), LogHeader() + c.log + LogFooter("■処理が中断されました。"));
    EXPECT_EQ(List(dest_), c.dest);
    ASSERT_FALSE(seen.overall.empty());
    EXPECT_EQ(seen.overall.back(), 10000);
  }
}

// Refused before anything was listed: the report gives the reason alone,
// without the release and the end line of a finished run.
TEST_F(RunSyncTest, LogThatCannotBeCreatedEndsTheRunBeforeAnyScan) {
  trees::MakeFolders(diff_ + "Twinmirror.log\\");  // a folder stands where the log goes
  Put(source_ + "a.txt", "a", kTime);
  Put(dest_ + "extra.txt", "extra", kTime);
  const Listing before = List(dir_.path());
  RunSeen seen = Execute();
  EXPECT_EQ(List(dir_.path()), before);
  EXPECT_EQ(seen.report, "結果出力ファイルの作成に失敗しました\r\n" + diff_ + "Twinmirror.log\r\n");
  EXPECT_EQ(seen.title, "■同一ファイル");  // no scan renamed the window
  EXPECT_EQ(seen.overall, std::vector<int>{});
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
  EXPECT_TRUE(seen.unlockedAfter);
}

// A disk that fills while the log is written: the run's own changes are
// made, and the report says that the log is not whole before it ends.
TEST_F(RunSyncTest, ALogThatCannotBeWrittenWholeIsReported) {
  Put(source_ + "a.txt", "a", kTime);
  Put(dest_ + "a.txt", "a", kTime);
  onStart_ = [] { tmtest::DiskFullAfter(16); };  // Config.dat is saved before
  RunSeen seen = Execute();
  const std::string tail = kReleaseLine + std::string("結果出力ファイルの作成に失敗しました\r\n") +
                           diff_ + "Twinmirror.log\r\n" + kFinished;
  ASSERT_GE(seen.report.size(), tail.size());
  EXPECT_EQ(seen.report.substr(seen.report.size() - tail.size()), tail);
  EXPECT_EQ(Log().size(), 16u);
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

// A log of which nothing could be written leaves no empty file behind.
TEST_F(RunSyncTest, ALogThatGotNothingIsNotLeftBehind) {
  Put(source_ + "a.txt", "a", kTime);
  Put(dest_ + "a.txt", "a", kTime);
  onStart_ = [] { tmtest::DiskFullAfter(0); };  // Config.dat is saved before
  RunSeen seen = Execute();
  const std::string tail = kReleaseLine + std::string("結果出力ファイルの作成に失敗しました\r\n") +
                           diff_ + "Twinmirror.log\r\n" + kFinished;
  ASSERT_GE(seen.report.size(), tail.size());
  EXPECT_EQ(seen.report.substr(seen.report.size() - tail.size()), tail);
  EXPECT_FALSE(trees::Exists(diff_ + "Twinmirror.log"));
}

TEST_F(RunSyncTest, ScanAndPhaseFailuresAreReportedAndTheRunStillEnds) {
  const std::string fileError =
      "ファイルの同期中にエラーが発生しました。\r\n"
      "ドライブの容量不足か、書込み禁止の設定がされているかもしれません。\r\n"
      "同期先のドライブをご確認ください。\r\n";
  struct Case {
    const char *name;
    std::function<void()> build;
    std::function<std::string()> report;
    std::string log;
    std::vector<std::string> boxes;
    Listing dest;
  };
  const Case cases[] = {
      {"destination scan",
       [this] {
         Put(source_ + "a.txt", "a", kTime);
         // Armed at the run's first pump, after the checks that look at the
         // destination: with workers its listing may begin before that
         // pump, so the run takes one thread, which lists it after the
         // source.
         ChooseDefaultWorkerCount(1);
         onStart_ = [this] { tmtest::VanishBeforeOpen(dest_.c_str()); };
       },
       [this] { return "検索結果：同期先の検索に失敗しました\r\n" + dest_ + "\r\n"; },
       "",
       {"■検索エラー"},
       {}},
      // A file stands where a copied file needs its folder.
      {"file phase",
       [this] {
         Put(source_ + "x\\f.txt", "f", kTime);
         trees::MakeFolders(source_ + "y\\");
         Put(dest_ + "x", "file", kTime);
       },
       [&] { return "■同期処理を開始します。\r\n      1：x\\f.txt\r\n" + fileError; },
       Lines({kRule, "■ファイルの同期", "※ファイルの同期中にエラーが発生しました。",
              "ドライブの容量不足か、書込み禁止の設定がされているかもしれません。",
              "同期先のドライブをご確認ください。"}),
       {"■ファイルコピーエラー"},
       {{"x", "file"}}},
      // A file in the difference folder stands where a removed folder is kept.
      {"folder phase",
       [this] {
         Put(source_ + "a.txt", "a", kTime);
         Put(dest_ + "a.txt", "a", kTime);
         trees::MakeFolders(dest_ + "gone\\");
         Put(diff_ + "gone", "file", kTime);
       },
       []() -> std::string {
         return "■同期処理を開始します。\r\n      1：a.txt\r\n"
                "■同期先の余分なファイルを削除します。\r\n"
                "■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n"
                "フォルダの同期中にエラーが発生しました。\r\n";
       },
       Lines({kRule, "■ファイルの同期", "      1:[ Same ]a.txt", kRule,
              "■同期先の余計なファイルの削除", kRule, "■フォルダの同期開始",
              "       :■フォルダを作成できませんでした：gone\\"}),
       {},
       {{"a.txt", "a"}, {"gone\\", ""}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    c.build();
    const Listing source = List(source_);
    RunSeen seen = Execute();
    ChooseDefaultWorkerCount(0);
    EXPECT_EQ(seen.report, c.report() + kReleaseLine + kFinished);
    EXPECT_EQ(Log(), LogHeader() + c.log + kFinishedFooter);
    std::vector<std::string> boxes;
    for (const tmtest::MessageBoxCall &box : tmtest::MessageBoxes()) boxes.push_back(box.caption);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(List(source_), source);
    EXPECT_EQ(List(dest_), c.dest);
    EXPECT_TRUE(seen.unlockedAfter);
  }
}

TEST_F(RunSyncTest, TheOptionsDecideTheLogAndTheFolderPhase) {
  struct Case {
    const char *name;
    int writeLog, withDifference, subfolders;
    const char *log;  // the bytes of the difference folder's Twinmirror.log after the run
    Listing dest;
  };
  const Case cases[] = {
      {"log on, no difference folder", 1, 0, 1, "old", {{"a.txt", "a"}, {"e\\", ""}}},
      {"log off", 0, 1, 1, "old", {{"a.txt", "a"}, {"e\\", ""}}},
      {"subfolders off", 0, 1, 0, "old", {{"a.txt", "a"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    Put(source_ + "a.txt", "a", kTime);
    trees::MakeFolders(source_ + "e\\");
    Put(diff_ + "Twinmirror.log", "old", kTime);
    Settings.writeLog = c.writeLog;
    Settings.searchSubfolders = c.subfolders;
    if (!c.withDifference) Settings.differencePaths[kSlot][0] = '\0';
    RunSeen seen = Execute();
    EXPECT_EQ(seen.report,
              std::string("■同期処理を開始します。\r\n      1：a.txt\r\n"
                          "■同期先の余分なファイルを削除します。\r\n") +
                  (c.subfolders ? "■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n" : "") +
                  kReleaseLine + kFinished);
    EXPECT_EQ(trees::Bytes(diff_ + "Twinmirror.log"), c.log);
    EXPECT_EQ(List(diff_).size(), 1u);
    EXPECT_EQ(List(dest_), c.dest);
  }
}

TEST_F(RunSyncTest, ALinkInTheDestinationIsRemovedWithoutTouchingWhatItPointsTo) {
  TempDir outside;
  Put(outside / "o1.txt", "one", kTime);
  Put(outside / "deep\\o2.txt", "two", kTime);
  const Listing outsideBefore = List(outside.path());
  Put(source_ + "a.txt", "a", kTime);
  std::string destHost = dir_.hostPath() + "/case1/dst/link";
  ASSERT_EQ(symlink(outside.hostPath().c_str(), destHost.c_str()), 0);
  RunSeen seen = Execute();
  EXPECT_EQ(List(outside.path()), outsideBefore);
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}}));
  EXPECT_EQ(List(diff_),
            (Listing{{"Twinmirror.log", trees::Bytes(diff_ + "Twinmirror.log")}, {"link\\", ""}}));
  EXPECT_EQ(Log(), LogHeader() +
                       Lines({kRule, "■ファイルの同期", "      1:[ Copy ]a.txt", kRule,
                              "■同期先の余計なファイルの削除", kRule, "■フォルダの同期開始",
                              "      0:[Delete]link\\"}) +
                       kFinishedFooter);
  EXPECT_NE(seen.report.find(kFinished), std::string::npos);
}

TEST_F(RunSyncTest, ASourceFolderNamedLikeADestinationLinkIsNotWrittenThroughIt) {
  TempDir outside;
  Put(outside / "a.txt", "outside", kTime);
  const Listing outsideBefore = List(outside.path());
  Put(source_ + "link\\a.txt", "from the source", trees::TimeAt(2000));
  Put(source_ + "link\\new.txt", "new", kTime);
  std::string destHost = dir_.hostPath() + "/case1/dst/link";
  ASSERT_EQ(symlink(outside.hostPath().c_str(), destHost.c_str()), 0);
  RunSeen seen = Execute();
  EXPECT_EQ(List(outside.path()), outsideBefore);
  EXPECT_NE(seen.report.find("ファイルの同期中にエラーが発生しました。"), std::string::npos);
  ASSERT_FALSE(tmtest::MessageBoxes().empty());
  EXPECT_EQ(tmtest::MessageBoxes().back().caption, "■ファイルコピーエラー");
}

// An empty source folder below a folder that is a link in the destination is
// not created through the link: the folder phase fails and says so.
TEST_F(RunSyncTest, ASourceFolderBelowADestinationLinkIsNotCreatedThroughIt) {
  TempDir outside;
  Put(outside / "o.txt", "outside", kTime);
  const Listing outsideBefore = List(outside.path());
  trees::MakeFolders(source_ + "link\\new\\deeper\\");
  std::string destHost = dir_.hostPath() + "/case1/dst/link";
  ASSERT_EQ(symlink(outside.hostPath().c_str(), destHost.c_str()), 0);
  RunSeen seen = Execute();
  EXPECT_EQ(List(outside.path()), outsideBefore);
  EXPECT_NE(
      seen.report.find("■フォルダの同期を取ります。\r\nフォルダの同期中にエラーが発生しました。"),
      std::string::npos)
      << seen.report;
}

// A folder found free of links in one run is looked at again in the next: it
// may have become a link in between.
TEST_F(RunSyncTest, AFolderThatBecameALinkSinceTheLastRunIsNotWrittenThroughIt) {
  Put(source_ + "link\\a.txt", "first", kTime);
  Execute();
  ASSERT_EQ(List(dest_), (Listing{{"link\\", ""}, {"link\\a.txt", "first"}}));
  TempDir outside;
  Put(outside / "a.txt", "outside", kTime);
  const Listing outsideBefore = List(outside.path());
  std::string destHost = dir_.hostPath() + "/case1/dst/link";
  std::filesystem::remove_all(destHost);
  ASSERT_EQ(symlink(outside.hostPath().c_str(), destHost.c_str()), 0);
  Put(source_ + "link\\a.txt", "second", trees::TimeAt(2000));
  RunSeen seen = Execute();
  EXPECT_EQ(List(outside.path()), outsideBefore);
  EXPECT_NE(seen.report.find("ファイルの同期中にエラーが発生しました。"), std::string::npos);
}

// Execute and the preview read the slot's section of Twinmirror.ini beside
// Config.dat for each run. A file that cannot be read, or a value that
// cannot be honoured, shows its box over the main window and refuses the
// run: nothing changes and the file stays as it is. Another slot's bad value
// is not this slot's concern.
TEST_F(RunSyncTest, EachRunReadsTheSlotsSettingsAndOneThatCannotBeHonouredRefusesIt) {
  const std::string ini = home_ / "Twinmirror.ini";
  const std::string settingsBox = "詳細設定の値が正しくありません。\n";
  struct Case {
    std::vector<const char *> lines;  // empty: a file that is not UTF-16LE text
    std::string box;                  // empty: the run goes ahead
  } cases[] = {
      {{},
       "詳細設定ファイルを読み込めません。\n\nUTF-16LE（BOM 付き）のテキストではありません。\n"
       "Twinmirror.ini"},
      {{"[Slot3]", "Versions=0"},
       settingsBox + "Versions には 1 から 99 までの数を指定してください。\n\n記憶：3\nVersions=0"},
      {{"[slot3]", "Exclude=a|:b"},
       settingsBox + "除外パターンには < > : \" / を使えません。\n\n記憶：3\nExclude=:b"},
      {{"[Slot4]", "Versions=0", "[Slot3]", "Exclude=skip.txt"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.box);
    NextCase();
    Put(source_ + "a.txt", "a", kTime);
    Put(source_ + "skip.txt", "skip", kTime);
    if (c.lines.empty()) {
      Put(ini, "[Slot3]\r\nExclude=skip.txt\r\n", kTime);
    } else {
      SlotSettingsFile file;
      for (const char *line : c.lines) file.lines.push_back(Widen(line));
      ASSERT_TRUE(WriteSlotSettingsFile(SlotSettingsPath(nullptr), file));
    }
    const std::string iniBytes = trees::Bytes(ini);
    const Listing before = List(dir_.path());
    for (bool preview : {true, false}) {
      SCOPED_TRACE(preview);
      tmtest::MessageBoxes().clear();
      RunSeen seen = Execute([&](HWND w) {
        if (preview)
          EXPECT_EQ(PreviewCurrentSlot(), c.box.empty() ? 1 : 0);
        else
          Click(w, IDC_EXECUTE);
        if (c.box.empty()) return;
        ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
        const tmtest::MessageBoxCall &box = tmtest::MessageBoxes()[0];
        EXPECT_EQ(box.caption, "■詳細設定エラー");
        EXPECT_EQ(box.text, c.box);
        EXPECT_EQ(box.owner, w);
      });
      EXPECT_EQ(seen.opened, c.box.empty());
      EXPECT_TRUE(seen.unlockedAfter);
      EXPECT_EQ(trees::Bytes(ini), iniBytes);
    }
    if (c.box.empty()) {
      EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}}));
    } else {
      EXPECT_EQ(List(dir_.path()), before);
    }
  }
}

}  // namespace
