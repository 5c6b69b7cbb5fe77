// The progress window of a run (dialog 103), the message pump that keeps the
// windows alive during the synchronous run, and the cancel flag it feeds.
#include "report/Progress.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "resource.h"
#include "scan/EntryList.h"

HWND ProgressWindow;
HWND ReportBox;
HWND OverallBar;
HWND FileBar;
HWND StatusLine;
int CancelFlag;
int ProgressOpenFlag;

namespace {

constexpr int kFullPosition = 10000;
constexpr WPARAM kReportLimit = 0x0FFFFFFF;

void InitProgressWindow(HWND window) {
  OverallBar = GetDlgItem(window, IDC_OVERALL_BAR);
  FileBar = GetDlgItem(window, IDC_FILE_BAR);
  ReportBox = GetDlgItem(window, IDC_REPORT);
  StatusLine = GetDlgItem(window, IDC_STATUS);
  SendMessageA(ReportBox, EM_LIMITTEXT, kReportLimit, 0);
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

int SetBarPosition(HWND bar, int position) {
  SendMessageA(bar, PBM_SETPOS, (WPARAM)position, 0);
  PumpMessages();
  return CancelFlag;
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

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageA(nullptr, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

int SetOverallProgress(int position) { return SetBarPosition(OverallBar, position); }

int SetFileProgress(int position) { return SetBarPosition(FileBar, position); }

// A text cut at 618 bytes would lose its line end, and the next text would
// then be inserted before it; end the cut text on a whole character instead.
static void EndCutLine(char *text) {
  int keep = 0;
  for (int i = 0; i < 616;) {
    int step = IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
    if (i + step > 616) break;
    i += step;
    keep = i;
  }
  text[keep] = '\r';
  text[keep + 1] = '\n';
  text[keep + 2] = '\0';
}

void AppendProgressLine(const char *format, ...) {
  // At most 618 bytes of text; bytes 618 and 619 stay zero.
  char text[620] = {0};
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(text, sizeof text - 1, format, arguments);
  va_end(arguments);
  if (length > 618) EndCutLine(text);

  // Every text ends with CR LF, so the last line is empty: inserting at its
  // start appends without asking the box for its whole length.
  LRESULT lines = SendMessageA(ReportBox, EM_GETLINECOUNT, 0, 0);
  LRESULT start = SendMessageA(ReportBox, EM_LINEINDEX, (WPARAM)(lines - 1), 0);
  SendMessageA(ReportBox, EM_SETSEL, (WPARAM)start, start);
  SendMessageA(ReportBox, EM_REPLACESEL, 0, (LPARAM)text);
  PumpMessages();
}

int ShowSourceScanCount(int count) {
  char title[100];
  snprintf(title, sizeof title, "同一ファイル：検索　元 %d ファイル", count);
  SetWindowTextA(ProgressWindow, title);
  PumpMessages();
  return CancelFlag;
}

int ShowDestScanCount(int count) {
  char title[100];
  snprintf(title, sizeof title, "同一ファイル：検索 元 %d － 先 %dファイル", (int)SourceFileCount,
           count);
  SetWindowTextA(ProgressWindow, title);
  PumpMessages();
  return CancelFlag;
}
