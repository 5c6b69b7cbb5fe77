// The progress window of a run (dialog 103), the message pump that keeps the
// windows alive during the synchronous run, and the boxes of a window run.
#include "report/Progress.h"

#include <string.h>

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
void HandleProgressCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == EN_ERRSPACE) {
    SetWindowTextA((HWND)lParam, "");
    return;
  }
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

}  // namespace

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitProgressWindow(window);
  } else if (message == WM_COMMAND) {
    HandleProgressCommand(window, wParam, lParam);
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

HWND WindowReport::BoxOwner() const { return owner ? owner : GetActiveWindow(); }

void WindowReport::ShowBox(const WCHAR *caption, const WCHAR *text) {
  MessageBoxW(BoxOwner(), text, caption, MB_OK | MB_ICONINFORMATION);
}

int WindowReport::Ask(Question, const WCHAR *caption, const WCHAR *text, UINT style) {
  return MessageBoxW(owner, text, caption, style);
}

// A Unicode dialog, so that its report box holds UTF-16 text: one made by
// the ANSI call keeps its text in code page 932.
void WindowReport::Open() {
  if (lock != nullptr) lock(0);
  ProgressWindow =
      CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_PROGRESS), owner, ProgressDialogProc, 0);
  SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_BUTTON, "CANCEL");
  ShowWindow(ProgressWindow, SW_SHOW);
}

void WindowReport::SetTitle(const WCHAR *text) { SetWindowTextW(ProgressWindow, text); }

void WindowReport::SetStatus(const WCHAR *text) { SetWindowTextW(StatusLine, text); }

void WindowReport::SetBar(Bar bar, int position) {
  SendMessageA(bar == Bar::kOverall ? OverallBar : FileBar, PBM_SETPOS, (WPARAM)position, 0);
}

// Every text ends with CR LF, so the last line is empty: inserting at its
// start appends without asking the box for its whole length.
void WindowReport::Append(const WCHAR *text) {
  LRESULT lines = SendMessageW(ReportBox, EM_GETLINECOUNT, 0, 0);
  LRESULT start = SendMessageW(ReportBox, EM_LINEINDEX, (WPARAM)(lines - 1), 0);
  SendMessageW(ReportBox, EM_SETSEL, (WPARAM)start, start);
  SendMessageW(ReportBox, EM_REPLACESEL, 0, (LPARAM)text);
}

void WindowReport::Pump() { PumpWindowMessages(); }

void WindowReport::ShowEnd() { SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_BUTTON, "OK"); }

void WindowReport::WaitUntilClosed() {
  while (ProgressOpenFlag == 1) {
    PumpWindowMessages();
    Sleep(100);
  }
  if (lock != nullptr) lock(1);
}
