// One whole run, started by the Execute button.
#ifndef TWINMIRROR_SYNC_RUNSYNC_H
#define TWINMIRROR_SYNC_RUNSYNC_H

int RunSync();

#endif
