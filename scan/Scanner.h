// The recursive folder scanner that fills the entry lists. A scan's whole
// state is its request, its result and a context of its own, so scans of
// different roots into different lists can run at the same time.
#ifndef TWINMIRROR_SCAN_SCANNER_H
#define TWINMIRROR_SCAN_SCANNER_H

#include <stdint.h>

#include <functional>

#include "base/Outcome.h"
#include "base/Text.h"
#include "scan/EntryList.h"
#include "scan/Exclusions.h"

// A folder record's attributes (0 otherwise): the scan left out something
// inside it, at any depth, so the folder is not empty when its listed
// contents are gone.
constexpr DWORD kFolderHoldsExcluded = 1;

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
};

struct ScanResult {
  // What was listed: set when the scan went through or was stopped on the
  // way, 0 when it failed.
  int32_t fileCount = 0;
  int32_t folderCount = 0;
  // Whether the listing began: false when a stop came before its first
  // search (CancelFlag already set, or the progress call with 0 stopped it).
  bool begun = false;
};

// Lists the request's root. A listing that ends with any failure but "no
// more files" is a failure of its folder (its search error box), never a
// short list.
Outcome ScanFolder(const ScanRequest &request, ScanResult &result);

#endif
