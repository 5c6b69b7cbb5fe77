// The progress window of a run, its message pump and its two flags.
#ifndef TWINMIRROR_REPORT_PROGRESS_H
#define TWINMIRROR_REPORT_PROGRESS_H

#include "platform.h"

extern HWND ProgressWindow;
extern HWND ReportBox;
extern HWND OverallBar;
extern HWND FileBar;
extern HWND StatusLine;
extern int CancelFlag;
extern int ProgressOpenFlag;

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PumpMessages();
int SetOverallProgress(int position);
int SetFileProgress(int position);
void AppendProgressLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
int ShowSourceScanCount(int count);
int ShowDestScanCount(int count);

#endif
