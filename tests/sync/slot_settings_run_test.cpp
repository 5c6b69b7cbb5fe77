// Whole runs with a slot's settings beyond Config.dat, on both builds: the
// exclusions leave files and folders alone on both sides, in the report, the
// log, the preview and the mass-deletion question; the one-hour shift counts
// as the same time unless the contents are compared; every saved version is
// named with the run's start time and at most so many are kept; and a value
// that cannot be honoured refuses the run before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ProgressWindow.h"
#include "res/resource.h"
#include "support/Trees.h"
#include "support/WidePaths.h"
#include "sync/RunSync.h"
#include "sync/Versions.h"

#ifndef _WIN32
#include "posix/testing/testing.h"
#endif

namespace {

using trees::kRule;
using trees::Lines;
using trees::List;
using trees::Listing;
using trees::Put;
using trees::TimeAt;

const FILETIME kTime = TimeAt(1000);

// The windows' report, run unattended: boxes and questions are recorded
// (in code page 932, as the test's texts are)
// instead of shown (a modal box could not be answered here), a question is
// answered with `answer`, and OK is pressed as soon as the run shows it,
// after the report box's text is taken.
class RecordedWindows : public WindowReport {
 public:
  std::vector<std::string> boxes;
  std::vector<Question> questions;
  int answer = IDCANCEL;
  std::string report;

  void ShowBox(const WCHAR *caption, const WCHAR *text) override {
    boxes.push_back(ShiftJisForm(WideString(caption)) + ": " + ShiftJisForm(WideString(text)));
  }
  int Ask(Question question, const WCHAR *, const WCHAR *, UINT) override {
    questions.push_back(question);
    return answer;
  }
  void ShowEnd() override {
    WindowReport::ShowEnd();
    int length = GetWindowTextLengthW(ReportBox);
    WideString text(static_cast<size_t>(length) + 1, 0);
    GetWindowTextW(ReportBox, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    report = ShiftJisForm(text);
    HWND button = GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON);
    PostMessageW(ProgressWindow, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  }
};

class SlotSettingsRunTest : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    // The run opens its own progress window.
    DestroyWindow(ProgressWindow);
    ProgressWindow = nullptr;
    run_.writeLog = 1;
    run_.slot = 4;
    report_ = RecordedWindows();
    report_.instance = GetModuleHandleA(nullptr);
  }

  // A run of the case's folders with a fresh report.
  int Run() {
    report_.boxes.clear();
    report_.questions.clear();
    report_.report.clear();
    return RunSync(run_, report_, &end_);
  }

  // The log without its header and footer.
  std::string LogLines() const {
    std::string log = trees::Bytes(diff_ + "Twinmirror.log");
    const std::string rule = std::string(kRule) + "\r\n";
    size_t first = log.find(rule, rule.size());  // after the header's rule
    size_t footer = log.rfind(rule + "■処理");
    if (first == std::string::npos || footer == std::string::npos || footer < first) return log;
    return log.substr(first, footer - first);
  }

  RecordedWindows report_;
  RunEnd end_ = RunEnd::kFinished;
};

TEST_F(SlotSettingsRunTest, ExcludedItemsAreLeftAloneOnBothSidesAndNamedNowhere) {
  run_.settings.excludeText = WTEXT("~$*|Thumbs.db|node_modules\\|\\build\\|*.TMP");
  Put(source_ + "a.txt", "a", kTime);
  Put(source_ + "~$報告書.docx", "lock", kTime);
  Put(source_ + "c.tmp", "c", kTime);
  Put(source_ + "node_modules\\x.js", "x", kTime);
  Put(source_ + "build\\o.obj", "o", kTime);
  Put(source_ + "sub\\build\\k.txt", "k", kTime);  // \build\ is the top's only
  Put(source_ + "sub\\Thumbs.db", "thumbs", kTime);
  Put(dest_ + "~$報告書.docx", "old lock", TimeAt(10));
  Put(dest_ + "Thumbs.db", "thumbs", kTime);
  Put(dest_ + "node_modules\\y.js", "y", kTime);
  Put(dest_ + "old\\~$x.docx", "x", kTime);  // keeps its folder, which the source lacks
  Put(dest_ + "old\\gone.txt", "gone", kTime);
  Put(dest_ + "build\\z.obj", "z", kTime);
  const Listing destBefore = List(dest_);

  const std::string lines =
      Lines({kRule, "■ファイルの同期", "      1:[ Copy ]a.txt", "      2:[ Copy ]sub\\build\\k.txt",
             kRule, "■同期先の余計なファイルの削除", "      1:[Delete]old\\gone.txt", kRule,
             "■フォルダの同期開始", "      0:[ Make ]sub\\build\\", "      1:[ Make ]sub\\"});
  run_.preview = 1;
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(List(dest_), destBefore);
  EXPECT_EQ(report_.report,
            lines + "コピー 2　更新 0　同一 0　削除 1　フォルダ作成 2　フォルダ削除 0\r\n");

  run_.preview = 0;
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(end_, RunEnd::kFinished);
  EXPECT_EQ(report_.boxes, std::vector<std::string>{});
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"},
                                  {"~$報告書.docx", "old lock"},
                                  {"Thumbs.db", "thumbs"},
                                  {"node_modules\\", ""},
                                  {"node_modules\\y.js", "y"},
                                  {"old\\", ""},
                                  {"old\\~$x.docx", "x"},
                                  {"build\\", ""},
                                  {"build\\z.obj", "z"},
                                  {"sub\\", ""},
                                  {"sub\\build\\", ""},
                                  {"sub\\build\\k.txt", "k"}}));
  EXPECT_EQ(trees::Units(trees::WriteTime(dest_ + "~$報告書.docx")), trees::Units(TimeAt(10)));
  Listing kept = List(diff_);
  ASSERT_EQ(kept.erase("Twinmirror.log"), 1u);
  EXPECT_EQ(kept, (Listing{{"old\\", ""}, {"old\\gone.txt", "gone"}}));
  EXPECT_EQ(LogLines(), lines);
  for (const char *name : {"~$", "Thumbs", "node_modules", "c.tmp", ".obj"})
    EXPECT_EQ(report_.report.find(name), std::string::npos) << name << "\n" << report_.report;
}

// The question counts the destination's files that the run would delete:
// those the exclusions leave alone are neither of them nor of the total.
TEST_F(SlotSettingsRunTest, TheMassDeletionQuestionCountsNoExcludedFile) {
  struct Case {
    const WCHAR *exclude;
    bool asked;
  } cases[] = {{WTEXT(""), true}, {WTEXT("cache\\"), false}, {WTEXT("*.bin"), false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.exclude));
    NextCase();
    run_.settings.excludeText = c.exclude;
    Put(source_ + "a.txt", "a", kTime);
    Put(dest_ + "a.txt", "a", kTime);
    for (int i = 0; i < 12; ++i) Put(dest_ + "cache\\f" + std::to_string(i) + ".bin", "f", kTime);
    const Listing before = List(dest_);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(report_.questions,
              c.asked ? std::vector<Question>{Question::kMassDeletion} : std::vector<Question>{});
    EXPECT_EQ(end_, c.asked ? RunEnd::kDeclined : RunEnd::kFinished);
    EXPECT_EQ(List(dest_), before);  // declined, or every file left alone
  }
}

TEST_F(SlotSettingsRunTest, AnHourShiftIsTheSameTimeUnlessTheContentsAreCompared) {
  constexpr int64_t kHour = 3600;
  struct File {
    const char *name;
    int64_t destOffset;  // seconds after the source's time
    const char *destBytes;
  } files[] = {
      {"earlier.txt", -kHour, "same"},   {"later.txt", kHour, "same"},
      {"second.txt", kHour + 1, "same"}, {"two.txt", 2 * kHour, "same"},
      {"other.txt", kHour, "diff"},      {"size.txt", kHour, "longer"},
  };
  struct Case {
    const WCHAR *shift;
    int compare;
    std::vector<std::string> same;  // the rest are updated
  } cases[] = {
      {WTEXT("0"), 0, {}},
      {WTEXT(""), 0, {}},
      {WTEXT("1"), 0, {"earlier.txt", "later.txt", "other.txt"}},
      {WTEXT("1"), 1, {"earlier.txt", "later.txt"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.shift) + " " + std::to_string(c.compare));
    NextCase();
    run_.settings.ignoreHourShiftText = c.shift;
    run_.compareContents = c.compare;
    std::vector<std::string> texts;
    for (const File &f : files) {
      Put(source_ + f.name, "same", TimeAt(100000, 5));
      Put(dest_ + f.name, f.destBytes, TimeAt(100000 + f.destOffset, 5));
      bool same = false;
      for (const std::string &s : c.same) same = same || s == f.name;
      texts.push_back(std::string(":") + (same ? "[ Same ]" : "[Update]") + f.name);
    }
    ASSERT_EQ(Run(), 1);
    std::string log = LogLines();
    for (const std::string &line : texts)
      EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(trees::Bytes(dest_ + "other.txt"), c.same.size() == 3 ? "diff" : "same");
  }
}

// Runs one after another save a.txt's old version each time: each is named
// as a version of a.txt, whatever the clock says (two runs within a second
// are told apart by their counters), no plain name is written, and three stay.
TEST_F(SlotSettingsRunTest, EverySavedVersionIsNamedAndTheOldestGoPastTheCount) {
  run_.settings.versionsText = WTEXT("3");
  run_.writeLog = 0;
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    Put(source_ + "a.txt", "v" + std::to_string(i), TimeAt(1000 + 10 * i));
    if (i == 5) {
      Put(dest_ + "gone.txt", "gone", kTime);
      trees::MakeFolders(dest_ + "old\\");
    }
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(end_, RunEnd::kFinished);
    ASSERT_EQ(report_.boxes, std::vector<std::string>{});
  }
  std::vector<std::string> versions;
  bool goneSaved = false;
  for (const auto &[path, bytes] : List(diff_)) {
    WideString name = Widen(path.c_str());
    if (IsVersionOf(name, WTEXT("a.txt"))) {
      versions.push_back(bytes);
    } else if (IsVersionOf(name, WTEXT("gone.txt"))) {
      goneSaved = bytes == "gone";
    } else {
      EXPECT_EQ(path, "old\\") << "a plain name in the difference folder";
    }
  }
  std::sort(versions.begin(), versions.end());
  EXPECT_EQ(versions, (std::vector<std::string>{"v2", "v3", "v4"}));
  EXPECT_TRUE(goneSaved);
  // The prune's line in the report names the version it removed.
  EXPECT_NE(report_.report.find("■変更分フォルダの古い版を削除しました。\r\n      1：a "),
            std::string::npos)
      << report_.report;
}

TEST_F(SlotSettingsRunTest, AValueThatCannotBeHonouredRefusesTheRunBeforeAnythingChanges) {
  const std::string head = "■詳細設定エラー: 詳細設定の値が正しくありません。\n";
  const std::string versions = "Versions には 1 から 99 までの数を指定してください。";
  const std::string days = "KeepDays には 0 から 36500 までの数を指定してください（0 は無期限）。";
  struct Case {
    SlotKey key;
    const WCHAR *value;
    std::string text;
  } cases[] = {
      {SlotKey::kVersions, WTEXT("0"), versions + "\n\n記憶：4\nVersions=0"},
      {SlotKey::kVersions, WTEXT("100"), versions + "\n\n記憶：4\nVersions=100"},
      {SlotKey::kVersions, WTEXT("２"), versions + "\n\n記憶：4\nVersions=２"},
      {SlotKey::kKeepDays, WTEXT("36501"), days + "\n\n記憶：4\nKeepDays=36501"},
      {SlotKey::kKeepDays, WTEXT("-1"), days + "\n\n記憶：4\nKeepDays=-1"},
      {SlotKey::kExclude, WTEXT("a.txt||b"),
       "除外パターンが空です（| が続いています）。\n\n記憶：4\nExclude=a.txt||b"},
      {SlotKey::kExclude, WTEXT("ok|a/b"),
       "除外パターンには < > : \" / を使えません。\n\n記憶：4\nExclude=a/b"},
      {SlotKey::kIgnoreHourShift, WTEXT("2"),
       "IgnoreHourShift には 0 か 1 を指定してください。\n\n記憶：4\nIgnoreHourShift=2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    NextCase();
    SlotSettings &s = run_.settings;
    (c.key == SlotKey::kVersions   ? s.versionsText
     : c.key == SlotKey::kKeepDays ? s.keepDaysText
     : c.key == SlotKey::kExclude  ? s.excludeText
                                   : s.ignoreHourShiftText) = c.value;
    Put(source_ + "a.txt", "new", TimeAt(2000));
    Put(dest_ + "a.txt", "old", kTime);
    Put(dest_ + "extra.txt", "extra", kTime);
    const std::string base = dir_.path();
    const Listing before = List(base);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(report_.boxes, std::vector<std::string>{head + c.text});
    EXPECT_EQ(report_.report, "");  // the progress window never opened
    EXPECT_EQ(List(base), before);
  }
  // Refused before the folders are checked: none is set here.
  NextCase();
  run_.settings.versionsText = WTEXT("x");
  run_.source[0] = run_.destination[0] = run_.difference[0] = '\0';
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(report_.boxes, std::vector<std::string>{head + versions + "\n\n記憶：4\nVersions=x"});
}

#ifndef _WIN32
// Natively the runs start at times the test sets, so each version's name is
// known: the count keeps the newest by the times in their names, the age
// removes versions anywhere below the difference folder and nothing else, a
// preview removes nothing, and two runs in one second are told apart.
class SetClockRunTest : public SlotSettingsRunTest {
 protected:
  void TearDown() override {
    tmtest::UseSystemLocalClock();
    SlotSettingsRunTest::TearDown();
  }
  // A run started at the local time given.
  void RunAt(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME at = {};
    at.wYear = static_cast<WORD>(year);
    at.wMonth = static_cast<WORD>(month);
    at.wDay = static_cast<WORD>(day);
    at.wHour = static_cast<WORD>(hour);
    at.wMinute = static_cast<WORD>(minute);
    at.wSecond = static_cast<WORD>(second);
    tmtest::SetLocalClock(at);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(end_, RunEnd::kFinished);
    ASSERT_EQ(report_.boxes, std::vector<std::string>{});
  }
  // The difference folder without the log.
  Listing Kept() const {
    Listing kept = List(diff_);
    kept.erase("Twinmirror.log");
    return kept;
  }
};

TEST_F(SetClockRunTest, VersionsAreLimitedByCountAndByAgeOverRuns) {
  run_.settings.versionsText = WTEXT("2");
  for (int day = 1; day <= 4; ++day) {
    SCOPED_TRACE(day);
    Put(source_ + "a.txt", "v" + std::to_string(day), TimeAt(1000 + 100 * day));
    RunAt(2024, 3, day, 9, 0, 0);
  }
  EXPECT_EQ(Kept(),
            (Listing{{"a 2024-03-03 090000.txt", "v2"}, {"a 2024-03-04 090000.txt", "v3"}}));
  EXPECT_EQ(LogLines(),
            Lines({kRule, "■ファイルの同期", "      1:[Update]a.txt", kRule,
                   "■同期先の余計なファイルの削除", kRule, "■フォルダの同期開始", kRule,
                   "■変更分フォルダの古い版の削除", "      1:[Remove]a 2024-03-02 090000.txt"}));

  // The age: more than three days before the run's start, at any depth; one
  // exactly three days old stays, and so do other names and every folder.
  run_.settings.keepDaysText = WTEXT("3");
  Put(diff_ + "mine.txt", "mine", kTime);
  Put(diff_ + "sub\\c 2024-03-01 000000.txt", "c", kTime);
  Put(diff_ + "sub\\d 2024-03-05 090001.txt", "d", kTime);
  trees::MakeFolders(diff_ + "x 2024-01-01 000000\\");
  const Listing before = List(diff_);
  run_.preview = 1;
  RunAt(2030, 1, 1, 0, 0, 0);
  EXPECT_EQ(List(diff_), before);
  run_.preview = 0;
  RunAt(2024, 3, 8, 9, 0, 1);
  EXPECT_EQ(Kept(), (Listing{{"mine.txt", "mine"},
                             {"sub\\", ""},
                             {"sub\\d 2024-03-05 090001.txt", "d"},
                             {"x 2024-01-01 000000\\", ""}}));
  EXPECT_EQ(LogLines(),
            Lines({kRule, "■ファイルの同期", "      1:[ Same ]a.txt", kRule,
                   "■同期先の余計なファイルの削除", kRule, "■フォルダの同期開始", kRule,
                   "■変更分フォルダの古い版の削除", "      1:[Remove]a 2024-03-03 090000.txt",
                   "      2:[Remove]a 2024-03-04 090000.txt",
                   "      3:[Remove]sub\\c 2024-03-01 000000.txt"}));
  EXPECT_NE(report_.report.find("■変更分フォルダの古い版を削除しました。\r\n"
                                "      1：a 2024-03-03 090000.txt\r\n"
                                "      2：a 2024-03-04 090000.txt\r\n"
                                "      3：sub\\c 2024-03-01 000000.txt\r\n"),
            std::string::npos)
      << report_.report;

  // Two runs in one second: the second version takes a counter.
  for (const char *bytes : {"v5", "v6"}) {
    Put(source_ + "a.txt", bytes, TimeAt(bytes[1] == '5' ? 2000 : 3000));
    RunAt(2024, 3, 9, 10, 0, 0);
  }
  Listing kept = Kept();
  EXPECT_EQ(kept["a 2024-03-09 100000.txt"], "v4");
  EXPECT_EQ(kept["a 2024-03-09 100000 (2).txt"], "v5");
  EXPECT_EQ(kept.count("a.txt"), 0u);
}

// With one version the difference folder works as it always has: the plain
// name, replaced by the next save; the age still removes named versions.
TEST_F(SetClockRunTest, OneVersionKeepsThePlainNameAndTheAgeStillApplies) {
  Put(diff_ + "b 2024-01-01 000000.txt", "old version", kTime);
  for (int day = 1; day <= 3; ++day) {
    SCOPED_TRACE(day);
    Put(source_ + "a.txt", "v" + std::to_string(day), TimeAt(1000 + 100 * day));
    RunAt(2024, 3, day, 9, 0, 0);
  }
  EXPECT_EQ(Kept(), (Listing{{"a.txt", "v2"}, {"b 2024-01-01 000000.txt", "old version"}}));
  EXPECT_EQ(LogLines(), Lines({kRule, "■ファイルの同期", "      1:[Update]a.txt", kRule,
                               "■同期先の余計なファイルの削除", kRule, "■フォルダの同期開始"}));
  run_.settings.keepDaysText = WTEXT("30");
  RunAt(2024, 3, 4, 9, 0, 0);
  EXPECT_EQ(Kept(), (Listing{{"a.txt", "v2"}}));
}
#endif

}  // namespace
