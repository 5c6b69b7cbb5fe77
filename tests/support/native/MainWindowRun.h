// Runs the program's main window headlessly, as the program entry does.
#ifndef TWINMIRROR_TESTS_MAINWINDOWRUN_H
#define TWINMIRROR_TESTS_MAINWINDOWRUN_H

#include <deque>
#include <functional>
#include <string>

#include "platform.h"

using WindowStep = std::function<void(HWND)>;

// Each idle moment of the window's modal loop runs the next step with the
// main window; the last step must end the window. Returns the exit code.
INT_PTR RunMainWindow(std::deque<WindowStep> steps);

// A click on a control, as a person's click does (the control notifies its dialog).
void Click(HWND dialog, int id);
std::string ControlText(HWND dialog, int id);

#endif
