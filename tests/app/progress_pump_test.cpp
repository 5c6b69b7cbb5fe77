// The progress window as the program sets it up: the message queue looked at
// at most once per pump pace, the report box filled at its own pace, and yet
// at every boundary and at the end the window shows what it shows when every
// step reaches it, and a CANCEL posted in a long phase is seen within one
// pump pace. The clock is the test's own and moves one millisecond at each
// scan count and status line (one per file), not at the pumps, so a pump
// that does not look at the queue does not hold it, and each run is the same
// every time.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ProgressWindow.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/WindowText.h"
#include "sync/RunSync.h"

namespace {

using trees::Put;
using trees::TimeAt;

const FILETIME kTime = TimeAt(1000);
constexpr int kFiles = 2000;

int Position(HWND bar) { return static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0)); }

std::string Shown(const std::string &moment) {
  return moment + "\n title: " + TextOf(ProgressWindow) + "\n status: " + TextOf(StatusLine) +
         "\n bars: " + std::to_string(Position(OverallBar)) + " " +
         std::to_string(Position(FileBar)) + "\n report:\n" + TextOf(ReportBox);
}

// The windows' report on the test's clock. It notes what the window shows at
// each boundary and at the end, and at the pump that sees CANCEL the report
// box, the last report text given and how many status lines were given.
class ClockedReport : public WindowReport {
 public:
  ULONGLONG now = 1000000;
  int pressAtStatus = 0;  // that status line posts a press of CANCEL; 0: none
  int statuses = 0;
  std::vector<std::string> seen;
  WideString lastGiven;
  WideString reportAtCancel, givenAtCancel;
  int statusesAtCancel = 0;

  void SetTitle(const WCHAR *text) override {
    Tick();
    WindowReport::SetTitle(text);
  }
  void SetStatus(const WCHAR *text) override {
    Tick();
    if (++statuses == pressAtStatus) {
      HWND button = GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON);
      PostMessageA(ProgressWindow, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_BUTTON, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    }
    WindowReport::SetStatus(text);
  }
  void Append(const WCHAR *text) override {
    lastGiven = text;
    WindowReport::Append(text);
  }
  void Pump() override {
    int before = CancelFlag;
    WindowReport::Pump();
    if (before || !CancelFlag) return;
    reportAtCancel = WideTextOf(ReportBox);
    givenAtCancel = lastGiven;
    statusesAtCancel = statuses;
  }
  void Flush() override {
    WindowReport::Flush();
    seen.push_back(Shown("boundary"));
  }
  void ShowEnd() override {
    WindowReport::ShowEnd();
    seen.push_back(Shown("end"));
  }

 private:
  void Tick() { tmtest::SetTicks(++now); }
};

struct Outcome {
  std::vector<std::string> seen;
  std::string log;
  unsigned long long peeks = 0;
  ULONGLONG ticks = 0;  // how far the run moved the clock
  size_t reportChanges = 0, statusChanges = 0;
  int statusesAtCancel = 0;
  WideString reportAtCancel, givenAtCancel;
};

// The log with its two stamps left out.
std::string MaskStamps(std::string log) {
  for (const char *label : {"実行日時：", "終了日時："}) {
    size_t at = log.find(label);
    if (at != std::string::npos) log.erase(at, log.find("\r\n", at) - at);
  }
  return log;
}

class ProgressPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    tmtest::ResetFaults();
    // The same files on both sides, in 20 folders: nothing to copy, and one
    // status line per file.
    for (const std::string *folder : {&source_, &dest_, &diff_}) trees::MakeFolders(*folder);
    for (int i = 0; i < kFiles; ++i) {
      std::string name = "d" + std::to_string(i % 20) + "\\f" + std::to_string(i) + ".txt";
      Put(source_ + name, "s", kTime);
      Put(dest_ + name, "s", kTime);
    }
  }
  void TearDown() override {
    tmtest::SetPumpHook(nullptr);
    tmtest::UseMonotonicClock();
    tmtest::ResetWindows();
    ProgressWindow = ReportBox = OverallBar = FileBar = StatusLine = nullptr;
  }

  // One run with the window's pace and pump pace; OK is pressed as soon as
  // the button reads it.
  Outcome Run(DWORD pace, DWORD pumpPace, int pressAtStatus = 0) {
    std::filesystem::remove_all(dir_.hostPath() + "/dif");
    trees::MakeFolders(diff_);
    tmtest::ResetWindows();
    CancelFlag = ProgressOpenFlag = 0;
    ClockedReport report;
    report.instance = GetModuleHandleA(nullptr);
    report.pace = pace;
    report.pumpPace = pumpPace;
    report.pressAtStatus = pressAtStatus;
    tmtest::SetTicks(report.now);
    const ULONGLONG start = report.now;
    tmtest::SetPumpHook([] {
      if (IsWindow(ProgressWindow) &&
          TextOf(GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON)) == "OK")
        SendMessageA(GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON), BM_CLICK, 0, 0);
    });
    tmtest::ClearWindowOperations();
    RunOptions run{};
    snprintf(run.source, kRootBytes, "%s", source_.c_str());
    snprintf(run.destination, kRootBytes, "%s", dest_.c_str());
    snprintf(run.difference, kRootBytes, "%s", diff_.c_str());
    run.searchSubfolders = 1;
    run.writeLog = 1;
    EXPECT_EQ(RunSync(run, report), 1);
    tmtest::SetPumpHook(nullptr);
    EXPECT_EQ(ProgressOpenFlag, 0) << "the window was never closed";

    Outcome out;
    out.peeks = tmtest::WindowOperations().peeks;
    out.seen = report.seen;
    out.log = MaskStamps(trees::Bytes(diff_ + "Twinmirror.log"));
    out.ticks = report.now - start;
    out.reportChanges = tmtest::DisplayChanges(ReportBox);
    out.statusChanges = tmtest::DisplayChanges(StatusLine);
    out.statusesAtCancel = report.statusesAtCancel;
    out.reportAtCancel = report.reportAtCancel;
    out.givenAtCancel = report.givenAtCancel;
    return out;
  }

  TempDir dir_;
  const std::string source_ = dir_ / "src\\";
  const std::string dest_ = dir_ / "dst\\";
  const std::string diff_ = dir_ / "dif\\";
};

bool EndsWith(const WideString &text, const WideString &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(ProgressPumpTest, ALongRunLooksAtTheQueueOncePerPumpPaceAndShowsWhatEveryStepShows) {
  const Outcome every = Run(0, kPumpPaceMs);
  const Outcome paced = Run(kProgressPaceMs, kPumpPaceMs);
  EXPECT_EQ(paced.seen, every.seen);
  EXPECT_EQ(paced.log, every.log);
  // Step by step, every step pumps; at the program's pace, the queue is
  // looked at about once per pump pace of the run's clock (three
  // milliseconds per file: two scan counts and a status line).
  EXPECT_GE(every.peeks, 3ull * kFiles);
  EXPECT_LE(paced.peeks, paced.ticks / kPumpPaceMs + paced.seen.size() + 5);
  EXPECT_LT(paced.peeks, kFiles / 2);
  // The report box takes its texts at its own pace, the status line at the
  // window's.
  EXPECT_LE(paced.reportChanges, paced.ticks / kReportPaceMs + paced.seen.size() + 1);
  EXPECT_GT(paced.statusChanges, 2 * paced.reportChanges);
}

TEST_F(ProgressPumpTest, ACancelPostedDuringTheFilePhaseIsSeenWithinOnePumpPace) {
  const int pressAt = kFiles / 2;
  const Outcome paced = Run(kProgressPaceMs, kPumpPaceMs, pressAt);
  ASSERT_GT(paced.statusesAtCancel, 0) << "CANCEL was never seen";
  // One status line per file, one millisecond each.
  EXPECT_GE(paced.statusesAtCancel, pressAt);
  EXPECT_LE(paced.statusesAtCancel, pressAt + static_cast<int>(kPumpPaceMs));
  // The window then shows every report text given before it.
  EXPECT_FALSE(paced.givenAtCancel.empty());
  EXPECT_TRUE(EndsWith(paced.reportAtCancel, paced.givenAtCancel));
  EXPECT_EQ(paced.seen.back().rfind("end", 0), 0u);
  EXPECT_NE(paced.seen.back().find("■処理が中断されました"), std::string::npos);
}

}  // namespace
