// The Execute button's controller: a run of the current slot in the windows,
// and the system menu's preview of it.
#ifndef TWINMIRROR_APP_RUNCONTROLLER_H
#define TWINMIRROR_APP_RUNCONTROLLER_H

#include "platform.h"
#include "report/RunReport.h"
#include "sync/RunOptions.h"

// The roots and options that a run of the slot works on, as Settings holds them.
RunOptions SlotRunOptions(int slot);
// Reads the slot's settings beyond Config.dat's into `run` from the
// Twinmirror.ini in `folder` (null: the current folder, as Config.dat is
// found); a missing file, section or key is the default. A file that cannot be
// read shows its box through `report` and is false: the run is refused, never
// run with defaults that would not leave out what the file excludes.
bool ReadSlotSettings(const WCHAR *folder, RunReport &report, RunOptions &run);
// Runs the current slot with the progress window; returns what RunSync does.
int RunCurrentSlot();
// Previews the current slot in the progress window: its report is the lines
// the log would hold and their counts; nothing is changed, nothing asked.
int PreviewCurrentSlot();

#endif
