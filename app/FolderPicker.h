// The folder picker behind the three path buttons of the main window.
#ifndef TWINMIRROR_APP_FOLDERPICKER_H
#define TWINMIRROR_APP_FOLDERPICKER_H

#include "platform.h"

extern char PickerPath[260];

int PickFolder(int buttonId, char *path, const char *title);
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data);

#endif
