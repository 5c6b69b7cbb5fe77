// The progress window at its human pace, against the same run shown step by
// step: at every boundary of the run, at each box, at the pump that sees
// CANCEL and at the end, the window shows byte for byte what it shows when
// every step reaches it, and the log is the same; in between it changes at
// most once per pace. The clock is the test's own: it moves only as the run
// pumps messages, so each run is the same every time.
#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ProgressWindow.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/WindowText.h"
#include "support/native/MainWindowRun.h"
#include "sync/FilePhase.h"
#include "sync/RunSync.h"

namespace {

using trees::Put;
using trees::TimeAt;

const FILETIME kTime = TimeAt(1000);

int Position(HWND bar) { return static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)); }

// What the progress window shows, one item a line, and the moment it was seen.
std::string Shown(const std::string &moment) {
  return moment + "\n title: " + TextOf(ProgressWindow) + "\n status: " + TextOf(StatusLine) +
         "\n bars: " + std::to_string(Position(OverallBar)) + " " +
         std::to_string(Position(FileBar)) + "\n report:\n" + TextOf(ReportBox);
}

// The windows' report, noting what the window shows at each boundary, at the
// pump that sees CANCEL pressed and at the end.
class WatchedReport : public WindowReport {
 public:
  std::vector<std::string> seen;

  void Flush() override {
    WindowReport::Flush();
    seen.push_back(Shown("boundary"));
  }
  void Pump() override {
    int before = CancelFlag;
    WindowReport::Pump();
    if (!before && CancelFlag) seen.push_back(Shown("cancel"));
  }
  void ShowEnd() override {
    WindowReport::ShowEnd();
    seen.push_back(Shown("end"));
  }
};

// The five parts of the window that a run changes.
std::vector<HWND> Shows() { return {ProgressWindow, StatusLine, OverallBar, FileBar, ReportBox}; }

struct Outcome {
  std::vector<std::string> seen;  // at each boundary, box, cancel and the end
  std::string log;
  trees::Listing dest, diff;
  size_t pumps = 0;
  size_t pressedAt = 0;         // the pump at which CANCEL was pressed
  std::vector<size_t> changes;  // per part of the window, since it opened
};

// What a run is given: its trees and options, what it does once the window
// is open, and when CANCEL is pressed.
struct Scenario {
  const char *name;
  std::function<void(const std::string &source, const std::string &dest)> build;
  int compareContents = 0;
  std::function<void()> atOpen;
  std::function<bool()> pressWhen;  // looked at in the step-by-step run
  const char *lastLine = "";        // the report's end when CANCEL is seen
};

class ProgressPaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    tmtest::ResetFaults();
  }
  void TearDown() override {
    tmtest::UseMonotonicClock();
    tmtest::ResetWindows();
    tmtest::ResetFaults();
    ProgressWindow = ReportBox = OverallBar = FileBar = StatusLine = nullptr;
  }

  // Runs the scenario on fresh trees in the same folders. With a pace, the
  // clock advances `stepMicros` at every pump and CANCEL is pressed at the
  // pump `pressAt`; without one, at the first pump where pressWhen holds.
  Outcome Run(const Scenario &s, DWORD pace, uint64_t stepMicros, size_t pressAt = 0) {
    tmtest::ResetFaults();
    for (const char *folder : {"src", "dst", "dif"})
      std::filesystem::remove_all(dir_.hostPath() + "/" + folder);
    for (const std::string *folder : {&source_, &dest_, &diff_}) trees::MakeFolders(*folder);
    s.build(source_, dest_);
    tmtest::ResetWindows();
    CancelFlag = ProgressOpenFlag = 0;
    DateErrorAsked = FixSourceDates = 0;

    WatchedReport report;
    report.instance = GetModuleHandleA(nullptr);
    report.pace = pace;
    tmtest::SetMessageBoxResponder([&report](const tmtest::MessageBoxCall &box) {
      report.seen.push_back(Shown("box " + box.caption));
      return (box.style & 0x0F) == MB_YESNO ? IDYES : IDOK;
    });
    Outcome out;
    uint64_t micros = 1000000000;
    tmtest::SetTicks(micros / 1000);
    bool opened = false;
    std::vector<size_t> before;
    tmtest::SetPumpHook([&] {
      ++out.pumps;
      micros += stepMicros;
      tmtest::SetTicks(micros / 1000);
      if (!IsWindow(ProgressWindow)) return;
      if (!opened) {
        opened = true;
        for (HWND part : Shows()) before.push_back(tmtest::DisplayChanges(part));
        if (s.atOpen) s.atOpen();
      }
      if (TextOf(GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON)) == "OK") {
        Click(ProgressWindow, IDC_PROGRESS_BUTTON);
      } else if (out.pressedAt == 0 &&
                 (pace == 0 ? s.pressWhen && s.pressWhen() : out.pumps == pressAt)) {
        out.pressedAt = out.pumps;
        Click(ProgressWindow, IDC_PROGRESS_BUTTON);
      }
    });
    RunOptions run{};
    snprintf(run.source, kRootBytes, "%s", source_.c_str());
    snprintf(run.destination, kRootBytes, "%s", dest_.c_str());
    snprintf(run.difference, kRootBytes, "%s", diff_.c_str());
    run.searchSubfolders = 1;
    run.compareContents = s.compareContents;
    run.writeLog = 1;
    EXPECT_EQ(RunSync(run, report), 1);
    tmtest::SetPumpHook(nullptr);
    EXPECT_EQ(ProgressOpenFlag, 0) << "the window was never closed";

    out.seen = report.seen;
    out.log = trees::MaskStamps(trees::Bytes(diff_ + "Twinmirror.log"));
    out.dest = trees::List(dest_);
    out.diff = trees::List(diff_);
    out.diff.erase("Twinmirror.log");
    std::vector<HWND> parts = Shows();
    for (size_t i = 0; i < parts.size() && i < before.size(); ++i)
      out.changes.push_back(tmtest::DisplayChanges(parts[i]) - before[i]);
    return out;
  }

  static size_t Total(const std::vector<size_t> &changes) {
    size_t total = 0;
    for (size_t n : changes) total += n;
    return total;
  }

  TempDir dir_;
  const std::string source_ = dir_ / "src\\";
  const std::string dest_ = dir_ / "dst\\";
  const std::string diff_ = dir_ / "dif\\";
};

// Copies, updates, files left alone, extra files and folders, and a file of
// two chunks.
void MirrorTrees(const std::string &source, const std::string &dest) {
  for (int i = 0; i < 40; ++i) {
    std::string name = "d" + std::to_string(i % 4) + "\\f" + std::to_string(i) + ".txt";
    Put(source + name, "new " + std::to_string(i), kTime);
    if (i % 3 == 0) Put(dest + name, "new " + std::to_string(i), kTime);
    if (i % 3 == 1) Put(dest + name, "old", TimeAt(500));
  }
  Put(source + "big.bin", std::string(5 << 20, 'b'), kTime);
  trees::MakeFolders(source + "empty\\");
  for (int j = 0; j < 15; ++j) Put(dest + "gone\\x" + std::to_string(j) + ".txt", "x", kTime);
}

bool FileBarMoving() {
  int position = Position(FileBar);
  return position > 0 && position < 10000;
}

TEST_F(ProgressPaceTest, EveryBoundaryBoxCancelAndTheEndShowWhatEveryStepWouldShow) {
  const Scenario scenarios[] = {
      {"a mirror with every kind of change", MirrorTrees, 1, nullptr, nullptr},
      {"the empty-source question",
       [](const std::string &source, const std::string &dest) {
         trees::MakeFolders(source + "e\\");
         for (int j = 0; j < 12; ++j) Put(dest + "x" + std::to_string(j) + ".txt", "x", kTime);
       },
       0, nullptr, nullptr},
      {"CANCEL during the source scan", MirrorTrees, 0, nullptr,
       [] { return TextOf(ProgressWindow) == "同一ファイル：検索　元 20 ファイル"; }},
      {"CANCEL between two files", MirrorTrees, 0, nullptr,
       [] { return TextOf(StatusLine) == " checking : d1\\f13.txt"; }, "：d1\\f13.txt\r\n"},
      {"CANCEL during a copy", MirrorTrees, 0, nullptr, FileBarMoving, "：big.bin\r\n"},
      {"CANCEL during the deletions", MirrorTrees, 0, nullptr,
       [] { return TextOf(ReportBox).find("：gone\\x13.txt") != std::string::npos; },
       "：gone\\x13.txt\r\n"},
      {"a copy error box in the file phase",
       [](const std::string &source, const std::string &dest) {
         for (int i = 0; i < 20; ++i) Put(source + "a" + std::to_string(i) + ".txt", "a", kTime);
         Put(source + "x\\f.txt", "f", kTime);
         Put(dest + "x", "a file where a folder goes", kTime);
       },
       0, nullptr, nullptr},
      {"the date question of a volume with 2-second times",
       [](const std::string &source, const std::string &) {
         for (int i = 0; i < 20; ++i)
           Put(source + "t" + std::to_string(i) + ".txt", "t", TimeAt(1001));
       },
       0, [] { tmtest::RoundWriteTimesTo2Seconds(true); }, nullptr},
      // Emptied several times, also while held texts go in together.
      {"a report box that runs out of memory", MirrorTrees, 0,
       [] { tmtest::SetEditMemoryCap(ReportBox, 300); }, nullptr},
  };
  for (const Scenario &s : scenarios) {
    SCOPED_TRACE(s.name);
    const Outcome every = Run(s, 0, 0);
    ASSERT_FALSE(every.seen.empty());
    EXPECT_EQ(every.seen.back().rfind("end", 0), 0u);
    EXPECT_EQ(every.pressedAt != 0, s.pressWhen != nullptr) << "CANCEL was never pressed";
    if (s.pressWhen) {
      // The report at the press ends with the line of the step it stopped.
      size_t cancel = 0;
      while (cancel < every.seen.size() && every.seen[cancel].rfind("cancel", 0) != 0) ++cancel;
      ASSERT_LT(cancel, every.seen.size());
      const std::string &atPress = every.seen[cancel];
      const std::string last = s.lastLine;
      EXPECT_EQ(atPress.compare(atPress.size() - last.size(), last.size(), last), 0) << atPress;
    }
    // A held clock shows nothing between boundaries; a moving one now and then.
    for (uint64_t step : {0u, 3000u}) {
      SCOPED_TRACE(step);
      const Outcome paced = Run(s, kProgressPaceMs, step, every.pressedAt);
      EXPECT_EQ(paced.pressedAt, every.pressedAt);
      EXPECT_EQ(paced.pumps, every.pumps);
      ASSERT_EQ(paced.seen.size(), every.seen.size());
      for (size_t i = 0; i < every.seen.size(); ++i) EXPECT_EQ(paced.seen[i], every.seen[i]) << i;
      EXPECT_EQ(paced.log, every.log);
      EXPECT_EQ(paced.dest, every.dest);
      EXPECT_EQ(paced.diff, every.diff);
      EXPECT_LT(Total(paced.changes), Total(every.changes));
    }
  }
}

// The moment, title, status line, bars and the report's last line.
std::string Brief(const std::string &state) {
  size_t report = state.find("\n report:\n");
  std::string head = state.substr(0, report);
  std::string text = state.substr(report + 10);
  size_t last = text.size() < 2 ? std::string::npos : text.rfind("\r\n", text.size() - 3);
  text = last == std::string::npos ? text : text.substr(last + 2);
  for (std::string item : {"\n title: ", "\n status: ", "\n bars: "}) {
    head.replace(head.find(item), item.size(), " | ");
  }
  return head + " | " + text;
}

TEST_F(ProgressPaceTest, AMirrorShowsEachScanPhaseAndPassWhereItEnds) {
  const Scenario mirror = {"mirror", MirrorTrees, 1, nullptr, nullptr};
  const Outcome paced = Run(mirror, kProgressPaceMs, 0);  // a held clock
  std::vector<std::string> briefs;
  for (const std::string &state : paced.seen) briefs.push_back(Brief(state));
  const std::string scanned = "同一ファイル：検索 元 41 － 先 42ファイル";
  const std::vector<std::string> expected = {
      "boundary | 同一ファイル：検索　元 41 ファイル | checking : - | 0 0 | ",
      "boundary | " + scanned + " | checking : - | 0 0 | ",
      "boundary | " + scanned + " | checking : - | 0 0 | ■同期処理を開始します。\r\n",
      "boundary | " + scanned + " |  | 0 10000 | ■同期先の余分なファイルを削除します。\r\n",
      "boundary | " + scanned + " |  | 10000 10000 |      15：gone\\x9.txt\r\n",
      "boundary | " + scanned + " |  | 0 0 | ■フォルダの同期を取ります。\r\n",
      // The creation pass reports the share done before each folder.
      "boundary | " + scanned + " |  | 8000 0 | ■削除フォルダの確認。\r\n",
      "boundary | " + scanned + " |  | 10000 0 | ■削除フォルダの確認。\r\n",
      "boundary | " + scanned + " |  | 0 0 | ■使用したメモリの解放を開始します。\r\n",
      "end | " + scanned + " |  | 10000 0 | ■処理が終了しました\r\n",
  };
  EXPECT_EQ(briefs, expected);
}

// 10,000 files and nothing to do, over two seconds of the test's clock: each
// part of the window changes at most once per 50 ms, besides the boundaries.
TEST_F(ProgressPaceTest, ARunOfManyFilesChangesTheWindowAFewTimesASecond) {
  const Scenario many = {"10,000 files",
                         [](const std::string &source, const std::string &dest) {
                           for (int i = 0; i < 10000; ++i) {
                             std::string name =
                                 "d" + std::to_string(i / 100) + "\\f" + std::to_string(i) + ".txt";
                             Put(source + name, "s", kTime);
                             Put(dest + name, "s", kTime);
                           }
                         },
                         0, nullptr, nullptr};
  const Outcome every = Run(many, 0, 0);
  const uint64_t kRunMicros = 2000000;
  const Outcome paced = Run(many, kProgressPaceMs, kRunMicros / every.pumps);
  EXPECT_EQ(paced.seen, every.seen);
  EXPECT_EQ(paced.log, every.log);
  const size_t bound = kRunMicros / 1000 / kProgressPaceMs + 1 + paced.seen.size();
  ASSERT_EQ(paced.changes.size(), 5u);
  for (size_t part = 0; part < paced.changes.size(); ++part) {
    SCOPED_TRACE(part);
    EXPECT_LE(paced.changes[part], bound);
  }
  // Step by step, the status line and the report change once per file.
  EXPECT_GE(every.changes[1], 10000u);
  EXPECT_GE(every.changes[4], 10000u);
}

}  // namespace
