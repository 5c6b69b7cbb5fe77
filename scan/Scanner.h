// The recursive folder scanner that fills the entry lists.
#ifndef TWINMIRROR_SCAN_SCANNER_H
#define TWINMIRROR_SCAN_SCANNER_H

#include <stdint.h>

#include "base/Text.h"
#include "scan/EntryList.h"

// How a scan treats a folder that is a link (a reparse point): the source scan
// enters it like any folder; the destination scan must pass kRecordLinks, so
// the link is recorded as a folder without being entered, and removing it
// removes the link, never what it points to.
constexpr int kEnterLinks = 1;
constexpr int kRecordLinks = 0;
// Added to kRecordLinks by the destination scan: a file whose name marks it as
// the leftover of an unfinished copy (sync/FileOps.h) is set aside in the
// Leftovers list, uncounted, instead of the file list.
constexpr int kDropLeftovers = 2;

// Lists `root` (absolute, in the \\?\ form, ending in a backslash) with the
// search pattern `pattern` (code page 932). A listing that ends with any
// failure but "no more files" is a failure of its folder, never a short list.
int ScanFolder(const WideString &root, const char *pattern, EntryLink *fileTail, int32_t *fileCount,
               EntryLink *folderTail, int32_t *folderCount, int32_t recurse, int (*progress)(int),
               int links);

#endif
