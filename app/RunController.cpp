/*
 * Turns the slot selected in Settings into a RunOptions and hands it to RunSync, either as a real
 * run or as a preview. Both paths go the same way: roots and switches are copied from Settings,
 * the slot's further settings are read from its file, and only when that succeeds does RunSync
 * start. They differ in the preview flag and in the report, which for a preview answers questions
 * itself and marks its titles.
 */
#include "app/RunController.h"

#include <string.h>

#include <memory>

#include "app/ProgressWindow.h"
#include "app/Settings.h"
#include "app/SlotSettingsFile.h"
#include "sync/RunSync.h"

// `slot` indexes the path tables unchecked, so it must be 0 to kSlotCount - 1.
RunOptions SlotRunOptions(int slot) {
  RunOptions run = {};
  static_assert(sizeof run.source == kPathBytes, "a root is a Config.dat path");
  memcpy(run.source, Settings.sourcePaths[slot], kPathBytes);
  memcpy(run.destination, Settings.destinationPaths[slot], kPathBytes);
  memcpy(run.difference, Settings.differencePaths[slot], kPathBytes);
  run.searchSubfolders = Settings.searchSubfolders;
  run.compareContents = Settings.compareContents;
  run.writeLog = Settings.writeLog;
  run.slot = slot;
  return run;
}

bool ReadSlotSettings(const WCHAR *folder, RunReport &report, RunOptions &run) {
  const WideString path = SlotSettingsPath(folder);
  SlotSettingsFile file;
  IniStatus status = ReadSlotSettingsFile(path, file);
  if (status != IniStatus::kRead && status != IniStatus::kMissing) {
    // The error box takes no report argument, so `report` is made the active one for this call and
    // the previous one is put back.
    RunReport *previous = ActiveReport;
    ActiveReport = &report;
    ShowSlotSettingsReadError(status, path);
    ActiveReport = previous;
    return false;
  }
  // `run.slot` picks the section, so it must be set before the call.
  run.settings = SlotSettingsOf(file, run.slot);
  return true;
}

int RunCurrentSlot() {
  RunOptions run = SlotRunOptions(Settings.currentSlot);
  if (!ReadSlotSettings(nullptr, WindowsReport, run)) return 0;
  return RunSync(run, WindowsReport);
}

namespace {

// The windows' report, except that a question is not asked: a preview
// changes nothing, so it shows what the run would do once agreed to. Every
// title of its progress window begins with "プレビュー：", so that it is
// never taken for a run.
class WindowPreviewReport : public WindowReport {
 public:
  explicit WindowPreviewReport(const WindowReport &windows) : WindowReport(windows) {}
  int Ask(Question, const WCHAR *, const WCHAR *, UINT style) override {
    // The low four bits of the style hold the button set: MB_YESNO | MB_ICONQUESTION is 0x24,
    // which masks to 4 and gives IDYES.
    return (style & 0x0F) == MB_YESNO ? IDYES : IDOK;
  }
  void Open() override {
    WindowReport::Open();
    WCHAR title[256] = {};
    // The window's first title does not pass through SetTitle, so it is read back and prefixed
    // here, after the base has opened the window.
    GetWindowTextW(ProgressWindow, title, 256);
    SetWindowTextW(ProgressWindow, (Widen(kPreviewTitle) + title).c_str());
  }
  void SetTitle(const WCHAR *text) override {
    WindowReport::SetTitle((Widen(kPreviewTitle) + text).c_str());
  }

 private:
  static constexpr char kPreviewTitle[] = "プレビュー：";
};

}  // namespace

int PreviewCurrentSlot() {
  RunOptions run = SlotRunOptions(Settings.currentSlot);
  run.preview = 1;
  auto report = std::make_unique<WindowPreviewReport>(WindowsReport);
  if (!ReadSlotSettings(nullptr, *report, run)) return 0;
  return RunSync(run, *report);
}
