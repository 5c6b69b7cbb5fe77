// The pairing of the source's and the destination's files and folders while
// both trees are listed. A destination file that is the same as the first source file
// of its path (spelling, size, last-write time, attributes) is left out of
// the destination's list, and that source file is flagged
// kSameInDestination: the run need not hold the destination's record of
// every file that has not changed. Pairs are made as the file phase makes
// them (each source file takes the first destination file of its path that
// no earlier one took), so the phase sees the same pairs. With packing, the
// flagged source files of which the phase needs only the names go into
// runs of names (kSameRun), so that a tree that has not changed is held in
// about a third of the memory of its records.
#ifndef TWINMIRROR_SYNC_FILEPAIRING_H
#define TWINMIRROR_SYNC_FILEPAIRING_H

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Text.h"
#include "scan/EntryList.h"
#include "scan/Scanner.h"

class FilePairing : public ScanPairing {
 public:
  // With `packSame`, the source files flagged that the file phase needs no
  // more of than their names (no contents compared, none too large for a
  // FAT volume, none that Windows cannot name) are packed into runs
  // (kSameRun) while the trees are listed: by the destination's thread as
  // it lists (only files far behind the source scan's last, whose links it
  // no longer writes), and what is left at the end by the thread that ends
  // last.
  explicit FilePairing(bool packSame = false);
  void SourceListed(EntryRecord *record, bool mayStandIn) override;
  bool DestinationListed(const EntryRecord *record) override;
  // A destination folder whose path the source lists too (in any letter
  // case) is left out; the source's folder is flagged kSameInDestination.
  // The folder phase asks of folders only whether the other tree has one.
  void SourceFolderListed(EntryRecord *record) override;
  bool DestinationFolderListed(const EntryRecord *record) override;
  // The destination is listed on a thread of its own while the source is:
  // the source waits when it is far ahead. (Listed after the source, the
  // destination has no count that the source could wait for.)
  void DestinationAlongside();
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

  // The source's files offered since its last batch (its thread's alone).
  struct Offered {
    EntryRef<EntryRecord> record;
    uint32_t hash;
    bool mayStandIn;
  };
  std::vector<Offered> offered_;
  void OfferBatch();

  std::mutex lock_;
  std::condition_variable moved_;
  Table sources_;  // source files that no destination file has taken
  Table kept_;     // destination files kept: a later file of their path pairs in the phase
  Table sourceFolders_;
  // The flagged source files not packed yet, with their places in the
  // source's list, and those that a thread has taken to pack.
  struct Flagged {
    EntryRef<EntryRecord> record;
    uint32_t order;
  };
  std::deque<Flagged> toPack_;
  std::vector<EntryRef<EntryRecord>> packing_;
  std::unique_ptr<SameRunPacker> packer_;
  bool PairLocked(const EntryRecord *record, uint32_t hash, std::unique_lock<std::mutex> &hold);
  // Takes those that may be packed now: all once the source scan has ended.
  void TakePackableLocked();
  void PackTaken();
  // The paths compared, composed here once each.
  WideString a_;
  WideString b_;
  int32_t sourceCount_ = 0;
  int32_t destCount_ = 0;
  int32_t wakeAt_ = 0;
  bool destWaits_ = false;
  bool sourceWaits_ = false;
  bool alongside_ = false;
  bool sourceEnded_ = false;
  bool destEnded_ = false;
};

#endif
