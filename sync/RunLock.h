// One run of a folder at a time. A run holds Twinmirror.lock in its
// destination root and in its difference root for its whole length, opened
// without sharing and deleted when its handle closes: a second run of either
// folder is refused before anything changes, and a run that crashed or was
// killed leaves nothing that holds it (a leftover file nobody has open is
// simply taken). A root whose entries nothing else changed meanwhile gets
// its last-write time back, so that a preview, or a run that changed nothing
// there, leaves the folder as it found it. The file is no user file: the scans leave it out at the
// top of every root, so it is never mirrored, saved, deleted or counted.
//
// Beside the lock in the destination, a run that may write (not a preview)
// holds Twinmirror.staging, a folder in which new versions are written
// before each is moved into place: a file system that reads a whole folder
// to learn that a name is not there (Wine does) then reads the target's
// folder once per copied file, for the move, not also for the temporary
// name. It is made with the lock (one that a killed run left is taken as it
// is) and removed, with anything left in it, when the lock goes; the scans
// leave it out at the top of every root.
#ifndef TWINMIRROR_SYNC_RUNLOCK_H
#define TWINMIRROR_SYNC_RUNLOCK_H

#include "base/Names.h"
#include "base/Text.h"
#include "platform.h"
#include "sync/RunOptions.h"

class RunLocks {
 public:
  RunLocks() = default;
  RunLocks(const RunLocks &) = delete;
  RunLocks &operator=(const RunLocks &) = delete;
  ~RunLocks() { Release(); }

  // Takes the locks of the run's destination and difference roots (prepared,
  // sync/Roots.h). A lock that another run holds refuses the run with the
  // "■実行中" box; one that cannot be made (a folder that cannot be written)
  // refuses a run with its box, while a preview, which writes nothing, goes
  // on without it. Returns false, holding nothing, when the run is refused.
  bool Take(const RunOptions &run);
  // Lets the locks go. A root's time that could not be looked at or given
  // back is told in the report, unless `tell` is false (the run is refused).
  void Release(bool tell = true);
  // The destination's staging folder, ending in a backslash; empty when the
  // run has none (a preview, or a file of that name is in the way).
  const WideString &Staging() const { return destination_.staging; }

 private:
  struct Held {
    WideString root;
    WideString staging;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool timesKnown = false;
    FILETIME before{};  // the root's last-write time before the lock was made
    FILETIME locked{};  // and once it was made
  };
  void Let(Held &held, bool tell);
  Held destination_;
  Held difference_;
};

// The path in the staging folder at which the file numbered `number` in the
// run's order writes its new version, in the calling thread's own folder
// there; empty when there is no staging folder.
WideString StagedPathOf(const WideString &staging, int number);

#endif
