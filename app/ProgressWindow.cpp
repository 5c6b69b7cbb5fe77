// The progress window of a run (dialog 103), the message pump that keeps the
// windows alive during the synchronous run, the pace at which the window
// shows the run's steps, and the boxes of a window run.
#include "app/ProgressWindow.h"

#include <string.h>

#include <string>
#include <string_view>

#include "resource.h"

HWND ProgressWindow;
HWND ReportBox;
HWND OverallBar;
HWND FileBar;
HWND StatusLine;
int ProgressOpenFlag;
WindowReport WindowsReport;

namespace {

constexpr int kFullPosition = 10000;
constexpr WPARAM kReportLimit = 0x0FFFFFFF;

using Units = std::char_traits<WCHAR>;

// The report whose progress window is open: the creation parameter of the
// last dialog 103 made, so that the dialog procedure reaches its pacing.
WindowReport *OpenReport;

void InitProgressWindow(HWND window) {
  OverallBar = GetDlgItem(window, IDC_OVERALL_BAR);
  FileBar = GetDlgItem(window, IDC_FILE_BAR);
  ReportBox = GetDlgItem(window, IDC_REPORT);
  StatusLine = GetDlgItem(window, IDC_STATUS);
  SendMessageW(ReportBox, EM_LIMITTEXT, kReportLimit, 0);
  SendMessageA(OverallBar, PBM_SETRANGE, 0, MAKELPARAM(0, kFullPosition));
  SendMessageA(FileBar, PBM_SETRANGE, 0, MAKELPARAM(0, kFullPosition));
  ProgressOpenFlag = 1;
  SetWindowTextA(StatusLine, "checking : -");
}

// The one button cancels while it reads "CANCEL" and closes once the run has
// set it to "OK"; IDOK and IDCANCEL (Enter, Esc) fall through and do nothing.
void HandleProgressCommand(HWND window, WPARAM wParam) {
  if (LOWORD(wParam) != IDC_PROGRESS_BUTTON) return;
  char text[100] = {0};
  GetDlgItemTextA(window, IDC_PROGRESS_BUTTON, text, sizeof text);
  if (strcmp(text, "OK") == 0) {
    DestroyWindow(window);
    ProgressOpenFlag = 0;
  } else {
    CancelFlag = 1;
  }
}

// Every text ends with CR LF, so the last line is empty: inserting at its
// start appends without asking the box for its whole length.
void InsertReportText(const WCHAR *text) {
  LRESULT lines = SendMessageW(ReportBox, EM_GETLINECOUNT, 0, 0);
  LRESULT start = SendMessageW(ReportBox, EM_LINEINDEX, (WPARAM)(lines - 1), 0);
  SendMessageW(ReportBox, EM_SETSEL, (WPARAM)start, start);
  SendMessageW(ReportBox, EM_REPLACESEL, 0, (LPARAM)text);
}

}  // namespace

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitProgressWindow(window);
    OpenReport = reinterpret_cast<WindowReport *>(lParam);
    if (OpenReport != nullptr) OpenReport->StartPacing();
  } else if (message == WM_COMMAND) {
    if (HIWORD(wParam) == EN_ERRSPACE) {
      if (OpenReport != nullptr) {
        OpenReport->NoteRefusal((HWND)lParam);
      } else {
        SetWindowTextA((HWND)lParam, "");
      }
      return FALSE;
    }
    HandleProgressCommand(window, wParam);
  }
  return FALSE;
}

void PumpWindowMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageA(nullptr, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

WindowReport::~WindowReport() {
  if (OpenReport == this) OpenReport = nullptr;
}

HWND WindowReport::BoxOwner() const { return owner ? owner : GetActiveWindow(); }

void WindowReport::StartPacing() {
  memset(&paced_, 0, sizeof paced_);
  joiningTexts_ = false;
  joinedTextsRefused_ = false;
}

void WindowReport::NoteRefusal(HWND box) {
  if (joiningTexts_) {
    joinedTextsRefused_ = true;
  } else {
    SetWindowTextA(box, "");
  }
}

// The held texts go in as one insertion; only one that the box refuses goes
// in again text by text.
void WindowReport::ShowReport() {
  HeldReport &r = paced_.report;
  if (r.count == 0) return;
  r.text[r.length] = '\0';
  joinedTextsRefused_ = false;
  if (r.count > 1) {
    joiningTexts_ = true;
    InsertReportText(r.text);
    joiningTexts_ = false;
  }
  if (r.count == 1 || joinedTextsRefused_) {
    size_t start = 0;
    for (int i = 0; i < r.count; ++i) {
      WCHAR after = r.text[r.ends[i]];
      r.text[r.ends[i]] = '\0';
      InsertReportText(r.text + start);
      r.text[r.ends[i]] = after;
      start = r.ends[i];
    }
  }
  r.length = 0;
  r.count = 0;
}

// A value equal to the one shown is not set again, unless every step is to
// reach the window.
void WindowReport::ShowText(PacedText &t, HWND window, bool everyStep) {
  if (!t.held) return;
  t.held = false;
  if (!everyStep && t.known && std::basic_string_view<WCHAR>(t.given) == t.shown) return;
  SetWindowTextW(window, t.given);
  memcpy(t.shown, t.given, (Units::length(t.given) + 1) * sizeof(WCHAR));
  t.known = true;
}

void WindowReport::ShowBar(PacedBar &b, HWND bar, bool everyStep) {
  if (!b.held) return;
  b.held = false;
  if (!everyStep && b.known && b.given == b.shown) return;
  SendMessageA(bar, PBM_SETPOS, (WPARAM)b.given, 0);
  b.shown = b.given;
  b.known = true;
}

// Shows what is held; the report texts too unless `withReport` is false.
void WindowReport::ShowHeld(bool withReport) {
  bool everyStep = pace == 0;
  ShowText(paced_.title, ProgressWindow, everyStep);
  ShowText(paced_.status, StatusLine, everyStep);
  ShowBar(paced_.bars[0], OverallBar, everyStep);
  ShowBar(paced_.bars[1], FileBar, everyStep);
  ULONGLONG now = everyStep ? 0 : GetTickCount64();
  if (withReport) {
    ShowReport();
    paced_.reportShownOnce = true;
    paced_.reportShownAt = now;
  }
  paced_.shownOnce = true;
  paced_.shownAt = now;
}

// An insertion into the report box costs ten times what every other change
// of the window costs together (under Wine it redraws both scroll bars),
// whatever it inserts: the held texts go in at the report's own, slower pace.
void WindowReport::ShowIfDue() {
  if (pace == 0) {
    ShowHeld();
    return;
  }
  ULONGLONG now = GetTickCount64();
  if (paced_.shownOnce && now - paced_.shownAt < pace) return;
  ShowHeld(!paced_.reportShownOnce || now - paced_.reportShownAt >= reportPace);
}

// Holds a text for the window; one too long to hold is set at once.
bool WindowReport::HoldText(PacedText &t, HWND window, const WCHAR *text) {
  size_t length = Units::length(text);
  if (length >= kHeldTextUnits) {
    t.held = false;
    t.known = false;
    SetWindowTextW(window, text);
    return false;
  }
  memcpy(t.given, text, (length + 1) * sizeof(WCHAR));
  t.held = true;
  return true;
}

// Each look at the queue is a round trip to the window system (under Wine
// to its server), while the clock costs nothing: with a pace, the queue is
// looked at only when `pumpPace` has passed since the last look.
bool WindowReport::PumpDue() {
  if (pace == 0 || pumpPace == 0) return true;
  ULONGLONG now = GetTickCount64();
  if (paced_.pumpedOnce && now - paced_.pumpedAt < pumpPace) return false;
  paced_.pumpedOnce = true;
  paced_.pumpedAt = now;
  return true;
}

namespace {

void RaiseProgressWindow() {
  if (ProgressOpenFlag == 1 && ProgressWindow != nullptr)
    SetWindowPos(ProgressWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace

// A box never shows while older steps are still held back. Once it is
// answered, the progress window goes back above the main window: closing a
// box activates its owner, which Wine without a window manager then raises
// over the progress window and its button.
void WindowReport::ShowBox(const WCHAR *caption, const WCHAR *text) {
  ShowHeld();
  MessageBoxW(BoxOwner(), text, caption, MB_OK | MB_ICONINFORMATION);
  RaiseProgressWindow();
}

int WindowReport::Ask(Question, const WCHAR *caption, const WCHAR *text, UINT style) {
  ShowHeld();
  int answer = MessageBoxW(owner, text, caption, style);
  RaiseProgressWindow();
  return answer;
}

// A Unicode dialog, so that its report box holds UTF-16 text: one made by
// the ANSI call keeps its text in code page 932. The window is this report's.
void WindowReport::Open() {
  if (lock != nullptr) lock(0);
  ProgressWindow = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_PROGRESS), owner,
                                      ProgressDialogProc, reinterpret_cast<LPARAM>(this));
  SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_BUTTON, "CANCEL");
  ShowWindow(ProgressWindow, SW_SHOW);
}

void WindowReport::SetTitle(const WCHAR *text) {
  if (HoldText(paced_.title, ProgressWindow, text)) ShowIfDue();
}

void WindowReport::SetStatus(const WCHAR *text) {
  if (HoldText(paced_.status, StatusLine, text)) ShowIfDue();
}

void WindowReport::SetBar(Bar bar, int position) {
  PacedBar &b = paced_.bars[bar == Bar::kOverall ? 0 : 1];
  b.given = position;
  b.held = true;
  ShowIfDue();
}

void WindowReport::Append(const WCHAR *text) {
  HeldReport &r = paced_.report;
  size_t length = Units::length(text);
  if (r.count == kHeldReportTexts || r.length + length > kHeldReportUnits) ShowReport();
  if (length > kHeldReportUnits) {
    InsertReportText(text);
    return;
  }
  memcpy(r.text + r.length, text, length * sizeof(WCHAR));
  r.length += length;
  r.ends[r.count++] = r.length;
  ShowIfDue();
}

// The pump that sees CANCEL pressed shows every step given before it.
void WindowReport::Pump() {
  if (PumpDue()) PumpWindowMessages();
  if (CancelFlag && !paced_.cancelShown) {
    paced_.cancelShown = true;
    ShowHeld();
  }
}

void WindowReport::Flush() { ShowHeld(); }

void WindowReport::ShowEnd() {
  ShowHeld();
  SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_BUTTON, "OK");
}

void WindowReport::WaitUntilClosed() {
  while (ProgressOpenFlag == 1) {
    PumpWindowMessages();
    Sleep(100);
  }
  if (lock != nullptr) lock(1);
}
