// The folder phase: the source's folders that the destination lacks are
// created, then the destination's folders that the source lacks are removed,
// each first created empty under the difference root when one is set. A
// preview writes the same lines and changes nothing.
#include "sync/FolderPhase.h"

#include <stdint.h>
#include <stdio.h>

#include <utility>
#include <vector>

#include "base/Names.h"
#include "report/RunLog.h"
#include "report/RunReport.h"
#include "scan/EntryList.h"
#include "scan/Scanner.h"
#include "sync/FileOps.h"
#include "sync/KeepOld.h"
#include "sync/Paths.h"

namespace {

// Whether a destination folder is, or lies below, a folder that the source
// scan left out: it is left alone, as its files were.
bool SkippedByScan(const EntryRecord *folder, const RunState &state) {
  const size_t length = static_cast<size_t>(EntryPathLength(folder));
  for (const ScanSkip &skip : state.sourceSkips) {
    const EntryRecord *left = skip.record;
    const size_t leftLength = static_cast<size_t>(EntryPathLength(left));
    if (leftLength == 0 || !EndsInBackslash(left) || length < leftLength) continue;
    if (FoldedEqual(EntryPath(folder), EntryPath(left), leftLength)) return true;
  }
  return false;
}

}  // namespace

Outcome SyncFolders(const RunOptions &run, RunState &state) {
  const WideString &destRoot = run.destinationRoot;
  const WideString &differenceRoot = run.differenceRoot;
  WideString fullPath;
  int line = 0;  // one counter for the make and the delete lines

  FolderSectionBanner();
  const int sourceCount = SourceFolderCount;
  const int destCount = DestFolderCount;
  // Each pass looks only at the other list's scanned records, as many as its count.
  // The destination's folders that the scans' pairing left out are not in
  // its list; their sources are flagged, and they take their steps below.
  const int destListed = destCount - state.unlistedFolderCount;
  PathIndex sourceIndex;
  PathIndex destIndex;
  BuildPathIndex(sourceIndex, SourceFolders.next, sourceCount);
  BuildPathIndex(destIndex, DestFolders.next, destListed);

  // Creation. Each folder comes after the folders below it, so the first
  // record of a new branch creates the whole branch; its ancestors then find
  // their folders present and still get their lines. A folder whose name
  // Windows cannot hold, or that differs only in letter case from one listed
  // before it, is left out, as the file phase leaves out the files in it.
  if (sourceCount != 0) {
    SetOverallProgress(0);
    const EntryRecord *folder = SourceFolders.next;
    for (int i = 0; i < sourceCount && folder != nullptr; ++i, folder = folder->next) {
      bool skipped =
          !WindowsCanHold(EntryPath(folder), static_cast<size_t>(EntryPathLength(folder))) ||
          FindInIndex(sourceIndex, folder) != folder;
      if (!skipped && !(folder->flags & kSameInDestination) &&
          FindInIndex(destIndex, folder) == nullptr) {
        // A folder below a link would be made in what the link points to.
        if (!JoinPath(fullPath, destRoot, EntryPath(folder)) ||
            PassesThroughLink(state.links, destRoot, EntryPath(folder)) ||
            (!run.preview && !EnsureFolderPath(fullPath))) {
          FolderMakeErrorLine(EntryPath(folder));
          return Outcome::kFailed;
        }
        FolderMakeLine(line++, EntryPath(folder));
      }
      if (SetOverallProgress(ItemPosition(i, sourceCount))) return Outcome::kCancelled;
    }
  }

  AppendProgressLine("■削除フォルダの確認。\r\n");
  FlushProgress();  // between the passes

  // Removal, bottom-up in list order; the file phase has already emptied
  // every folder that the source lacks. One that holds what the exclusions
  // left out stays, as that does, with no line.
  if (destCount != 0) {
    SetOverallProgress(0);
    const EntryRecord *folder = DestFolders.next;
    size_t at = 0;
    for (int i = 0; i < destCount; ++i) {
      // A folder left out is one the source has too: only its step.
      const std::vector<std::pair<int32_t, int32_t>> &unlisted = state.unlistedFolders;
      while (at < unlisted.size() && unlisted[at].second < i + 1) ++at;
      if (at < unlisted.size() && unlisted[at].first <= i + 1) {
        if (SetOverallProgress(ItemPosition(i, destCount))) return Outcome::kCancelled;
        continue;
      }
      if (folder == nullptr) break;
      const EntryRecord *listed = folder;
      folder = folder->next;
      if (listed->attributes != kFolderHoldsExcluded &&
          FindInIndex(sourceIndex, listed) == nullptr && !SkippedByScan(listed, state)) {
        if (!differenceRoot.empty() && !run.preview) {
          if (!JoinKeptPath(fullPath, differenceRoot, EntryPath(listed), state.logOpen) ||
              !EnsureFolderPath(fullPath)) {
            FolderMakeErrorLine(EntryPath(listed));
            return Outcome::kFailed;
          }
        }
        if (!JoinPath(fullPath, destRoot, EntryPath(listed)) ||
            (!run.preview && !RemoveFolderForced(fullPath))) {
          FolderDeleteErrorLine(EntryPath(listed));
          return Outcome::kFailed;
        }
        FolderDeleteLine(line++, EntryPath(listed));
      }
      if (SetOverallProgress(ItemPosition(i, destCount))) return Outcome::kCancelled;
    }
  }

  // A cancel during this last update ends the phase as cancelled too.
  return SetOverallProgress(10000) == 0 ? Outcome::kDone : Outcome::kCancelled;
}
