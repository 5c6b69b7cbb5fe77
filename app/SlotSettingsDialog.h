// A slot's settings beyond Config.dat's (dialog 104), opened from the main
// window's system menu: the versions kept, for how many days, the patterns
// left out (one per line) and the one-hour shift. OK checks the values and
// saves Twinmirror.ini beside Config.dat; a bad value shows a box and the
// dialog stays open.
#ifndef TWINMIRROR_APP_SLOTSETTINGSDIALOG_H
#define TWINMIRROR_APP_SLOTSETTINGSDIALOG_H

#include "platform.h"

INT_PTR CALLBACK SlotSettingsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the dialog for `slot` over the main window; the file is read first,
// and one that cannot be read shows its box instead, so that a save never
// replaces settings it could not read. Returns 1 when OK saved the settings.
int OpenSlotSettings(int slot);

#endif
