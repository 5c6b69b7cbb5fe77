// The recursive folder scanner that fills the entry lists. A scan's whole
// state is its request, its result and a context of its own, so scans of
// different roots into different lists can run at the same time.
#ifndef TWINMIRROR_SCAN_SCANNER_H
#define TWINMIRROR_SCAN_SCANNER_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "base/Outcome.h"
#include "base/Text.h"
#include "report/RunReport.h"
#include "scan/EntryList.h"
#include "scan/Exclusions.h"

// A folder record's attributes (0 otherwise): the scan left out something
// inside it, at any depth, so the folder is not empty when its listed
// contents are gone.
constexpr DWORD kFolderHoldsExcluded = 1;

// Where each folder and leftover record came among the files: the count of
// files listed before it. With them a listing made ahead can be cut back to
// what it held when a stop came after a given file (CutScanAt).
struct ScanMarks {
  std::vector<int32_t> folders;
  std::vector<int32_t> leftovers;
  // The files that a pairing took out of the list: runs of their numbers
  // (first, last), in order.
  std::vector<std::pair<int32_t, int32_t>> dropped;
  // The folders that it took out: each one's number among the folders and
  // its mark.
  std::vector<std::pair<int32_t, int32_t>> droppedFolders;
};

// Pairs the files of the two scans of a run while both are listed. The
// source scan offers each record of its file list; the destination scan
// offers each of its files and leaves out those that the pairing takes
// (they are counted, and their progress calls made, as any other).
class ScanPairing {
 public:
  virtual ~ScanPairing() = default;
  // A record of the source's file list, in list order; `mayStandIn` false
  // for one that the scan left out.
  virtual void SourceListed(EntryRecord *record, bool mayStandIn) = 0;
  // A file of the destination, in list order: true when it is taken out.
  virtual bool DestinationListed(const EntryRecord *record) = 0;
  // The same for a folder's record (not for a link that is not entered).
  virtual void SourceFolderListed(EntryRecord *record) = 0;
  virtual bool DestinationFolderListed(const EntryRecord *record) = 0;
};

struct ScanRequest {
  // Absolute, in the \\?\ form, ending in a backslash.
  WideString root;
  // The search pattern of every level, code page 932.
  const char *pattern = "*.*";
  // Whether the subfolders are listed, depth first, each after its contents.
  bool recurse = true;
  // How a folder that is a link (a reparse point) is treated: the source
  // scan enters it like any folder; the destination scan must not, so the
  // link is recorded as a folder without being entered, and removing it
  // removes the link, never what it points to.
  bool enterLinks = true;
  // Where the records go, each appended after the last record of its list.
  EntryLink *files = nullptr;
  EntryLink *folders = nullptr;
  // When set (the destination scan), a file whose name marks it as the
  // leftover of an unfinished copy (base/Names.h) goes here, uncounted,
  // instead of the file list.
  EntryLink *leftovers = nullptr;
  // Called with 0 before the first search and with the count of files after
  // each file; a non-zero answer stops the scan.
  std::function<int(int)> progress;
  // When set, a file or folder whose relative path it excludes is left out:
  // neither listed nor counted, and an excluded folder is not entered.
  const Exclusions *exclude = nullptr;
  // The source scan: entries that a run cannot mirror safely are listed as
  // skipped (ScanResult::skipped) instead of searched or copied: a link whose
  // target cannot be reached, a folder that is one of the folders being
  // scanned around it (a link back to a parent: found by the folder's
  // identity, whatever made it), and the second folder of a pair whose names
  // differ only in letter case (on a case-sensitive file system).
  bool skipUnsafe = false;
  // The flag that stops the scan between entries: CancelFlag, or for a scan
  // on a thread of its own, a flag of its own.
  const std::atomic<int> *stop = &CancelFlag;
  // When set, filled as the records are appended.
  ScanMarks *marks = nullptr;
  // When set, the files are offered to it as the source's, or with
  // `pairsDestination` as the destination's.
  ScanPairing *pairing = nullptr;
  bool pairsDestination = false;
  // Helper threads that read the listings of the folders ahead of the scan,
  // which takes them in its own order: the lists, the counts, the progress
  // calls and the boxes are those of a scan without them. 0: none, every
  // folder is read as the scan comes to it.
  int helpers = 0;
};

// One entry that the scan left out, with the reason why. Its record is in
// the files list, in list order, counted among the files: a file's record
// as any other, a folder's with its relative path ending in a backslash.
struct ScanSkip {
  const EntryRecord *record;
  const char *reason;
};

struct ScanResult {
  // What was listed: set when the scan went through or was stopped on the
  // way, 0 when it failed.
  int32_t fileCount = 0;
  int32_t folderCount = 0;
  // Of the files, those that the destination's pairing took out of the list;
  // of the folders, the numbers of those it took out, in runs (first, last).
  int32_t unlisted = 0;
  std::vector<std::pair<int32_t, int32_t>> unlistedFolders;
  // Whether the listing began: false when a stop came before its first
  // search (CancelFlag already set, or the progress call with 0 stopped it).
  bool begun = false;
  // With ScanRequest::skipUnsafe: the entries left out, in list order.
  std::vector<ScanSkip> skipped;
};

// The reasons of the skipped entries, as the file phase reports them.
extern const char kUnreachableLinkReason[];
extern const char kLoopingFolderReason[];
extern const char kCaseOnlyFolderReason[];

// Lists the request's root. A listing that ends with any failure but "no
// more files" is a failure of its folder (its search error box), never a
// short list.
Outcome ScanFolder(const ScanRequest &request, ScanResult &result);

// Makes the lists of a scan that went further (into lists that were empty
// when it began, with marks) what they would hold had its progress call
// stopped it at file `files` (1 or more): the first `files` files and the
// records listed before the last of them; `result` counts them.
void CutScanAt(const ScanRequest &request, const ScanMarks &marks, int32_t files,
               ScanResult &result);

#endif
