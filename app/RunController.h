// The Execute button's controller: a run of the current slot in the windows.
#ifndef TWINMIRROR_APP_RUNCONTROLLER_H
#define TWINMIRROR_APP_RUNCONTROLLER_H

#include "sync/RunOptions.h"

// The roots and options that a run of the slot works on, as Settings holds them.
RunOptions SlotRunOptions(int slot);
// Runs the current slot with the progress window; returns what RunSync does.
int RunCurrentSlot();

#endif
