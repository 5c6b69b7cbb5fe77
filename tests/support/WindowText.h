// The whole text of a window or control, as GetWindowTextA gives it (CP932)
// and as GetWindowTextW gives it (UTF-16).
#ifndef TWINMIRROR_TESTS_WINDOWTEXT_H
#define TWINMIRROR_TESTS_WINDOWTEXT_H

#include <string>

#include "platform.h"

using WideString = std::basic_string<WCHAR>;

std::string TextOf(HWND window);
WideString WideTextOf(HWND window);

#endif
