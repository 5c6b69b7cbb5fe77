// The progress window of a run (dialog 103) and the windows' side of the
// report seam: boxes owned by the main window, the progress window's title,
// status line, bars and report box, and its message pump.
#ifndef TWINMIRROR_APP_PROGRESSWINDOW_H
#define TWINMIRROR_APP_PROGRESSWINDOW_H

#include <stddef.h>

#include "platform.h"
#include "report/RunReport.h"

extern HWND ProgressWindow;
extern HWND ReportBox;
extern HWND OverallBar;
extern HWND FileBar;
extern HWND StatusLine;
extern int ProgressOpenFlag;

// The dialog procedure of dialog 103. The creation parameter is the
// WindowReport whose window it is (WindowReport::Open passes itself); its
// pacing starts over when the window opens. A window made with 0 belongs to
// no report.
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
// What is held and shown is the report's own: a second WindowReport (the
// preview's) paces its own window. The held report texts take about 600 KB,
// so a WindowReport is made static or on the heap, never on the stack.
class WindowReport : public RunReport {
 public:
  WindowReport() = default;
  // A copy takes the settings; its window and pacing start over when it opens.
  WindowReport(const WindowReport &) = default;
  ~WindowReport() override;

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
  // The window's texts are UTF-16, so that names show as they are. A text of
  // the window as last given and as shown; one too long to hold is shown at
  // once.
  static constexpr size_t kHeldTextUnits = 1024;
  struct PacedText {
    WCHAR given[kHeldTextUnits];
    WCHAR shown[kHeldTextUnits];
    bool held;   // given and not shown yet
    bool known;  // `shown` is what the window shows
  };
  struct PacedBar {
    int given;
    int shown;
    bool held;
    bool known;
  };
  // Report texts given and not yet in the box, one after the other; text i
  // ends at ends[i]. When it is full, the held texts go into the box first.
  static constexpr size_t kHeldReportUnits = 256 * 1024;
  static constexpr int kHeldReportTexts = 8192;
  struct HeldReport {
    WCHAR text[kHeldReportUnits + 1];
    size_t length;
    size_t ends[kHeldReportTexts];
    int count;
  };
  // What the progress window has been given and shows; a new window starts
  // with nothing held and nothing known.
  struct Pacing {
    PacedText title;
    PacedText status;
    PacedBar bars[2];  // Bar::kOverall, Bar::kFile
    HeldReport report;
    bool shownOnce;
    ULONGLONG shownAt;
    bool reportShownOnce;
    ULONGLONG reportShownAt;
    bool cancelShown;
    bool pumpedOnce;
    ULONGLONG pumpedAt;
  };

  friend INT_PTR CALLBACK ProgressDialogProc(HWND, UINT, WPARAM, LPARAM);

  static void ShowText(PacedText &t, HWND window, bool everyStep);
  static void ShowBar(PacedBar &b, HWND bar, bool everyStep);
  static bool HoldText(PacedText &t, HWND window, const WCHAR *text);

  HWND BoxOwner() const;
  // A new window: nothing held and nothing known.
  void StartPacing();
  // The report box refused an insertion (EN_ERRSPACE).
  void NoteRefusal(HWND box);
  void ShowReport();
  void ShowHeld(bool withReport = true);
  void ShowIfDue();
  bool PumpDue();

  Pacing paced_;
  // While several report texts go into the box as one insertion, a refusal
  // (EN_ERRSPACE) is noted here and leaves the box as it was; the texts then
  // go in one by one, so the box empties where it would have emptied had each
  // come alone.
  bool joiningTexts_ = false;
  bool joinedTextsRefused_ = false;
};

// The windows' report: the main window makes it the active report when it
// opens, and its runs report through it.
extern WindowReport WindowsReport;

#endif
