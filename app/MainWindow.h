// The main window (dialog 102) and the small services that every part of the
// system uses: the error box, the slot display and the lock during a run.
#ifndef TWINMIRROR_APP_MAINWINDOW_H
#define TWINMIRROR_APP_MAINWINDOW_H

#include "platform.h"

extern HINSTANCE AppInstance;
extern HWND MainWindow;
extern int BusyFlag;
extern int SystemMenuTrimmed;

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Shows a failure in a message box and on the debugger output; returns 0.
int ShowError(const char *caption, const char *format, ...) __attribute__((format(printf, 2, 3)));

void ShowSlot(int slot);
void EnableMainControls(int enable);
int SetWindowIcon();
void TrimSystemMenu();
int SaveWindowPosition(const WINDOWPOS *position);
int EndMainDialog(INT_PTR result);

#endif
