/*
 * Drives a complete run with nobody at the screen and collects what it showed. FreshRoots and
 * AllOn prepare the folders and options; RunToTheEnd answers the boxes, closes the progress window
 * and fills a RunOutcome, which Finished and Reported judge by its texts. The hooks and run flags
 * are global, so runs must follow one another.
 */
#include "support/native/SweepRun.h"

#include <stdio.h>

#include <filesystem>
#include <system_error>

#include "app/ProgressWindow.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "support/Trees.h"
#include "support/WindowText.h"
#include "sync/FilePhase.h"
#include "sync/RunSync.h"

bool RunOutcome::Finished() const {
  static const std::string kEnd = "■処理が終了しました\r\n";
  // The closing line must be the report's very end, and one message box is enough to fail.
  return boxes.empty() && report.size() >= kEnd.size() &&
         report.compare(report.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

bool RunOutcome::Reported() const {
  if (!boxes.empty()) return true;
  // The marks mean failure, error and interruption; one of them anywhere in the report is enough.
  for (const char *mark : {"失敗", "エラー", "中断"})
    if (report.find(mark) != std::string::npos) return true;
  return false;
}

RunOutcome RunToTheEnd(const RunOptions &run) {
  RunOutcome outcome;
  tmtest::ResetWindows();
  tmtest::SetMessageBoxResponder([](const tmtest::MessageBoxCall &box) {
    // The low four bits of the style hold the button set, the higher ones icon and options. Yes/No
    // questions get No, other boxes OK.
    return (box.style & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
  bool closed = false;
  tmtest::SetPumpHook([&] {
    if (closed || ProgressWindow == nullptr || !IsWindow(ProgressWindow)) return;
    // Until the button reads OK, the hook leaves the run alone.
    if (TextOf(GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON)) != "OK") return;
    // The text is read before the click, which ends the window. The click is posted, so it is
    // handled after this hook returns, and `closed` prevents a second one.
    outcome.report = TextOf(ReportBox);
    closed = true;
    HWND button = GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON);
    PostMessageA(ProgressWindow, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  });
  WindowsReport.instance = GetModuleHandleA(nullptr);
  // These globals may still hold an earlier run's values.
  CancelFlag = 0;
  DateErrorAsked = FixSourceDates = 0;
  outcome.result = RunSync(run, WindowsReport);
  // The hook refers to locals of this function, so it must not outlast them.
  tmtest::SetPumpHook(nullptr);
  for (const tmtest::MessageBoxCall &box : tmtest::MessageBoxes())
    outcome.boxes.push_back(box.caption + "\n" + box.text);
  tmtest::ResetWindows();
  return outcome;
}

Roots FreshRoots(const std::string &base, const std::string &hostBase) {
  std::error_code error;
  // remove_all accepts names that do not exist, so a first case needs no special path.
  for (const char *name : {"src", "dst", "dif", "outside.txt"})
    std::filesystem::remove_all(hostBase + "/" + name, error);
  Roots roots{base + "src\\", base + "dst\\", base + "dif\\"};
  for (const std::string &root : {roots.source, roots.dest, roots.diff}) trees::MakeFolders(root);
  return roots;
}

RunOptions AllOn(const std::string &source, const std::string &dest, const std::string &diff) {
  RunOptions run{};
  // snprintf cuts a path at kRootBytes - 1 bytes and still ends it with a null.
  snprintf(run.source, kRootBytes, "%s", source.c_str());
  snprintf(run.destination, kRootBytes, "%s", dest.c_str());
  snprintf(run.difference, kRootBytes, "%s", diff.c_str());
  run.searchSubfolders = 1;
  run.compareContents = 1;
  run.writeLog = 1;
  return run;
}
