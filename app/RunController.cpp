#include "app/RunController.h"

#include <string.h>

#include "app/Settings.h"
#include "report/Progress.h"
#include "sync/RunSync.h"

RunOptions SlotRunOptions(int slot) {
  RunOptions run = {};
  static_assert(sizeof run.source == kPathBytes, "a root is a Config.dat path");
  memcpy(run.source, Settings.sourcePaths[slot], kPathBytes);
  memcpy(run.destination, Settings.destinationPaths[slot], kPathBytes);
  memcpy(run.difference, Settings.differencePaths[slot], kPathBytes);
  run.searchSubfolders = Settings.searchSubfolders;
  run.compareContents = Settings.compareContents;
  run.writeLog = Settings.writeLog;
  return run;
}

int RunCurrentSlot() { return RunSync(SlotRunOptions(Settings.currentSlot), WindowsReport); }
