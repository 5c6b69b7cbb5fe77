// The progress window of a run (dialog 103) and the windows' side of the
// report seam: boxes owned by the main window, the progress window's title,
// status line, bars and report box, and its message pump.
#ifndef TWINMIRROR_REPORT_PROGRESS_H
#define TWINMIRROR_REPORT_PROGRESS_H

#include "platform.h"
#include "report/RunReport.h"

extern HWND ProgressWindow;
extern HWND ReportBox;
extern HWND OverallBar;
extern HWND FileBar;
extern HWND StatusLine;
extern int ProgressOpenFlag;

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Drains the thread's message queue.
void PumpWindowMessages();

// How often the progress window changes at most: every 50 ms.
constexpr DWORD kProgressPaceMs = 50;
// How often the report box changes at most, unless a boundary shows it:
// every 250 ms.
constexpr DWORD kReportPaceMs = 250;
// How often a run looks at the message queue at most: every 10 ms.
constexpr DWORD kPumpPaceMs = 10;

// The progress window shows the run's steps at a human pace: the title, the
// status line and the bars are set only when their value changed and at
// most once per `pace`, report texts are gathered and appended together at
// most once per `reportPace`, and the pump looks at the message queue at
// most once per `pumpPace`.
// Whatever is held back is shown at each boundary (Flush), before each box
// and question, at the pump that sees CANCEL pressed, and at the end, so the
// window then shows exactly what it would after every single step.
class WindowReport : public RunReport {
 public:
  // Set by the program when its main window opens: the module that holds
  // the dialog template, the owner of the boxes and of the progress window
  // (null: the active window), and what locks the owner's controls.
  HINSTANCE instance = nullptr;
  HWND owner = nullptr;
  void (*lock)(int enable) = nullptr;
  // The shortest time between two changes of the window, in milliseconds;
  // 0 passes every step to the window as it comes.
  DWORD pace = kProgressPaceMs;
  // With a pace, the shortest time between two insertions into the report
  // box, in milliseconds.
  DWORD reportPace = kReportPaceMs;
  // With a pace, the shortest time between two looks at the message queue
  // during a run, in milliseconds; 0 looks at every step. The program sets
  // kPumpPaceMs when its main window opens.
  DWORD pumpPace = 0;

  void ShowBox(const WCHAR *caption, const WCHAR *text) override;
  int Ask(Question question, const WCHAR *caption, const WCHAR *text, UINT style) override;
  void Open() override;
  void SetTitle(const WCHAR *text) override;
  void SetStatus(const WCHAR *text) override;
  void SetBar(Bar bar, int position) override;
  void Append(const WCHAR *text) override;
  void Pump() override;
  void Flush() override;
  void ShowEnd() override;
  void WaitUntilClosed() override;

 private:
  HWND BoxOwner() const;
};

// The windows' report, where the engine reports unless a run brings another.
extern WindowReport WindowsReport;

#endif
