// What one run works on: its three roots and its three options, given to the
// run and its phases as a value, so a run does exactly what it was asked,
// whichever slot a window shows meanwhile.
#ifndef TWINMIRROR_SYNC_RUNOPTIONS_H
#define TWINMIRROR_SYNC_RUNOPTIONS_H

#include <stdint.h>

#include "base/Text.h"
#include "sync/SlotSettings.h"

// A root as Config.dat holds it: code page 932, ending in a backslash when
// set, empty when not.
constexpr int kRootBytes = 260;

struct RunOptions {
  char source[kRootBytes];
  char destination[kRootBytes];
  char difference[kRootBytes];
  int32_t searchSubfolders;
  int32_t compareContents;
  int32_t writeLog;
  // A preview: the run's decisions and numbers with nothing changed; the
  // log's lines go to the report instead of a file.
  int32_t preview;
  // A file that cannot be copied or saved is logged as failed, its
  // counterpart is left as it is, and the file phase goes on.
  int32_t keepGoing;
  // How many threads copy, compare and save files (sync/Workers.h): 1 runs
  // every step on the run's own thread, one after the other; 0 takes the
  // default for the machine.
  int32_t threads;
  // The slot's settings beyond Config.dat's (Twinmirror.ini), their texts as
  // read: the run checks them first of all and refuses one that cannot be
  // honoured, naming `slot`. Left as they are, the defaults.
  int32_t slot;
  SlotSettings settings;
  // The same three roots as the file calls take them, filled by PrepareRoots
  // (sync/Roots.h) when a run starts: UTF-16, absolute and normalised, in the
  // \\?\ form, ending in a backslash; empty when not set.
  WideString sourceRoot;
  WideString destinationRoot;
  WideString differenceRoot;
};

#endif
