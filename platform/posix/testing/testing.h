// What the native layer offers tests beyond the Win32 subset: responders for
// the dialogs that a person would answer, hooks that let a test act while the
// system pumps messages, captured debugger output, the file fault seam, a
// clock that tests hold, and counts of window operations.
#ifndef TWINMIRROR_POSIX_TESTING_H
#define TWINMIRROR_POSIX_TESTING_H

#include "posix/testing/testing_clock.h"
#include "posix/testing/testing_counts.h"
#include "posix/testing/testing_files.h"
#include "posix/testing/testing_user.h"

#endif
