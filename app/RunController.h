// The Execute button's controller: a run of the current slot in the windows,
// and the system menu's preview of it.
#ifndef TWINMIRROR_APP_RUNCONTROLLER_H
#define TWINMIRROR_APP_RUNCONTROLLER_H

#include "sync/RunOptions.h"

// The roots and options that a run of the slot works on, as Settings holds them.
RunOptions SlotRunOptions(int slot);
// Runs the current slot with the progress window; returns what RunSync does.
int RunCurrentSlot();
// Previews the current slot in the progress window: its report is the lines
// the log would hold and their counts; nothing is changed, nothing asked.
int PreviewCurrentSlot();

#endif
