// The main window (dialog 102): the slot display, the lock during a run and
// the start sequence. Boxes go through ShowError of the report seam.
#ifndef TWINMIRROR_APP_MAINWINDOW_H
#define TWINMIRROR_APP_MAINWINDOW_H

#include "platform.h"
#include "report/RunReport.h"

extern HINSTANCE AppInstance;
extern HWND MainWindow;
extern int BusyFlag;
extern int SystemMenuTrimmed;

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void ShowSlot(int slot);
void EnableMainControls(int enable);
int SetWindowIcon();
void TrimSystemMenu();
int SaveWindowPosition(const WINDOWPOS *position);
int EndMainDialog(INT_PTR result);

#endif
