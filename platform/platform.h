// The one header through which the system reaches the platform. On Windows it
// is the SDK; elsewhere it is our own subset, implemented in platform/posix/.
#ifndef TWINMIRROR_PLATFORM_H
#define TWINMIRROR_PLATFORM_H

#include <stdio.h>

#ifdef _WIN32
// windows.h first: the other two build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
// clang-format on

// Opens a buffered text-mode stream; on Windows the C runtime does it all.
inline FILE *OpenTextStream(LPCSTR path, LPCSTR mode) { return fopen(path, mode); }
#else
#include "posix/kernel/win_kernel.h"
#include "posix/user/win_shell.h"
#include "posix/user/win_user.h"
#include "posix/win_types.h"
#endif

// A UTF-16 literal of type WCHAR on both builds: Windows' WCHAR is wchar_t,
// ours is char16_t.
#ifdef _WIN32
#define WTEXT(s) L##s
#else
#define WTEXT(s) u##s
#endif

#endif
