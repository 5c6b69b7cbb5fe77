// The pairing of the source's and the destination's files and folders while
// both trees are listed. A destination file that is the same as the first source file
// of its path (spelling, size, last-write time, attributes) is left out of
// the destination's list, and that source file is flagged
// kSameInDestination: the run need not hold the destination's record of
// every file that has not changed. Pairs are made as the file phase makes
// them (each source file takes the first destination file of its path that
// no earlier one took), so the phase sees the same pairs.
#ifndef TWINMIRROR_SYNC_FILEPAIRING_H
#define TWINMIRROR_SYNC_FILEPAIRING_H

#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/Text.h"
#include "scan/EntryList.h"
#include "scan/Scanner.h"

class FilePairing : public ScanPairing {
 public:
  void SourceListed(EntryRecord *record, bool mayStandIn) override;
  bool DestinationListed(const EntryRecord *record) override;
  // A destination folder whose path the source lists too (in any letter
  // case) is left out; the source's folder is flagged kSameInDestination.
  // The folder phase asks of folders only whether the other tree has one.
  void SourceFolderListed(EntryRecord *record) override;
  bool DestinationFolderListed(const EntryRecord *record) override;
  // The source scan ended, however it ended: the destination no longer
  // waits for its files.
  void SourceEnded();
  // The destination scan ended: nothing more is paired, and the table of
  // the source files not paired is freed.
  void DestinationEnded();

 private:
  // Records by their paths' hash, in chains that live slots are unlinked
  // from; a lookup gives the match first in list order.
  struct Table {
    struct Slot {
      EntryRef<EntryRecord> record;  // none: a free slot
      uint32_t hash;
      uint32_t order;  // the record's place in its list; the top bit: it may stand in
      uint32_t next;   // next slot + 1 in the chain (or among the free ones), or 0
    };
    std::vector<uint32_t> heads;  // per bucket: first slot + 1, or 0
    std::vector<Slot> slots;
    uint32_t firstFree = 0;  // slot + 1, or 0
    size_t live = 0;

    void Insert(EntryRecord *record, uint32_t hash, uint32_t order);
    // The live slot (+ 1) of the first record in list order whose path
    // matches; 0 when none.
    uint32_t Find(const EntryRecord *path, uint32_t hash, WideString &a, WideString &b) const;
    void Remove(uint32_t at);
    void Clear();
  };

  std::mutex lock_;
  std::condition_variable moved_;
  Table sources_;  // source files that no destination file has taken
  Table kept_;     // destination files kept: a later file of their path pairs in the phase
  Table sourceFolders_;
  // The paths compared, composed here once each.
  WideString a_;
  WideString b_;
  int32_t sourceCount_ = 0;
  int32_t destCount_ = 0;
  int32_t wakeAt_ = 0;
  bool destWaits_ = false;
  bool sourceEnded_ = false;
  bool destEnded_ = false;
};

#endif
