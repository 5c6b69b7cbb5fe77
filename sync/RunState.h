// What the phases of one run share besides its options: made by the run
// driver when the run starts, handed to each phase, gone when the run ends.
#ifndef TWINMIRROR_SYNC_RUNSTATE_H
#define TWINMIRROR_SYNC_RUNSTATE_H

#include <stdint.h>

#include <utility>
#include <vector>

#include "scan/Scanner.h"
#include "sync/KeepOld.h"

struct RunState {
  // Whether the run's log is open in the difference folder: an entry of the
  // destination named as the log is then saved beside it (JoinKeptPath).
  bool logOpen = false;
  // The folders that the copies and the folder phase found free of links.
  LinkCheck links;
  // How old versions reach the difference folder (sync/KeepOld.h): by moves
  // until one meets another volume, then by copies.
  SaveBy saveBy = SaveBy::kMove;
  // What the source scan left out, in list order (ScanResult::skipped): each
  // gets its skip line, and its counterpart in the destination (for a
  // folder, everything below it) is left alone.
  std::vector<ScanSkip> sourceSkips;
  // The destination's files that the scans' pairing left out of DestFiles
  // (kSameInDestination) and that the file phase has not yet come to: with
  // the list, the files that a destination list would still hold.
  int32_t unlistedFiles = 0;
  // The numbers of the destination's folders that the pairing took out of
  // DestFolders (ScanResult::unlistedFolders), and how many.
  std::vector<std::pair<int32_t, int32_t>> unlistedFolders;
  int32_t unlistedFolderCount = 0;
  // The source's files that the file phase freed once done with them: with
  // the list, the files that the source list held.
  int32_t sourceFreed = 0;
  // How the difference folder keeps what the run saves, and what it saved.
  KeptVersions kept;
  // The run's staging folder in the destination (sync/RunLock.h), ending in
  // a backslash, or empty when there is none.
  WideString staging;
};

#endif
