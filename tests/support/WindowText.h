// The whole text of a window or control, as GetWindowTextA gives it.
#ifndef TWINMIRROR_TESTS_WINDOWTEXT_H
#define TWINMIRROR_TESTS_WINDOWTEXT_H

#include <string>

#include "platform.h"

std::string TextOf(HWND window);

#endif
