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

class WindowReport : public RunReport {
 public:
  // Set by the program when its main window opens: the module that holds
  // the dialog template, the owner of the boxes and of the progress window
  // (null: the active window), and what locks the owner's controls.
  HINSTANCE instance = nullptr;
  HWND owner = nullptr;
  void (*lock)(int enable) = nullptr;

  void ShowBox(const WCHAR *caption, const WCHAR *text) override;
  int Ask(Question question, const WCHAR *caption, const WCHAR *text, UINT style) override;
  void Open() override;
  void SetTitle(const WCHAR *text) override;
  void SetStatus(const WCHAR *text) override;
  void SetBar(Bar bar, int position) override;
  void Append(const WCHAR *text) override;
  void Pump() override;
  void ShowEnd() override;
  void WaitUntilClosed() override;

 private:
  HWND BoxOwner() const;
};

// The windows' report, where the engine reports unless a run brings another.
extern WindowReport WindowsReport;

#endif
