// Copying a file from one root to another at the same relative path, saving
// the target's current version into the difference folder first.
#include "sync/KeepOld.h"

#include <algorithm>

#include "base/Handles.h"
#include "base/LongPaths.h"
#include "base/Names.h"
#include "report/RunReport.h"
#include "sync/Workers.h"

namespace {

// Every failure: one box naming the from path and the to path.
Outcome CopyFailed(const WideString &fromPath, const WideString &toPath) {
  ShowCopyError(fromPath, toPath);
  return Outcome::kFailed;
}

// Whether the file opens for reading as the copy opens it.
bool Readable(const WideString &path) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid();
}

// Copies fromPath to toPath, the file at the relative path below toRoot,
// whose presence `target` tells (never kFailed). A new file gets the folders above it first;
// an existing one is replaced only once the new one is whole, so a source
// that vanished after the scan, one that another program holds open, a full
// disk or a cut-short run leave the target as it was. A source that cannot
// be read now fails with this one box alone. A saved copy is flushed to the
// disk before anything relies on it.
Outcome CopyInto(const WideString &fromPath, const WideString &toPath, Presence target,
                 DWORD targetAttributes, bool flush) {
  if (target == Presence::kAbsent) {
    if (!EnsureFolderPath(toPath)) return CopyFailed(fromPath, toPath);
  } else if (!Readable(fromPath)) {
    return CopyFailed(fromPath, toPath);
  }
  PreparedCopy prepared;
  Outcome copied = PrepareCopy(fromPath, toPath, ThreadStep, flush, prepared);
  if (copied == Outcome::kDone && !PlaceCopy(fromPath, toPath, prepared, target, targetAttributes))
    copied = Outcome::kFailed;
  if (copied == Outcome::kFailed) return CopyFailed(fromPath, toPath);
  return copied;
}

// Makes the folders along `path` (up to its last backslash) that are not
// there; each one made is added to `made` (when given), the outermost first.
// With `absent` the path is known not to be there and is not looked up itself.
bool FoldersReady(const WideString &path, std::vector<WideString> *made, bool absent = false) {
  return absent ? EnsureFoldersAbove(path, made) : EnsureFolderPath(path, made);
}

// Moves the destination's file at fromPath to keptPath in the difference
// folder, over an older saved copy. kDone when moved; kFailed after the copy
// error box that names the two; `otherVolume` when the move cannot be made
// within one volume (nothing changed then, no box). `known`, when given,
// holds what lookups of the kept path (and of its leftover) found just
// before; a kept path found absent that is there all the same (made since
// by someone else) is looked up again, as it would have been.
Outcome MoveToDifference(const WideString &fromPath, const WideString &keptPath, bool &otherVolume,
                         const KnownKept *known = nullptr) {
  otherVolume = false;
  // A leftover of an earlier save of this path goes first, as a copy's
  // write removes its own.
  const WideString leftover = PartialPathOf(keptPath);
  DWORD leftoverAttributes = 0;
  const bool leftoverKnown = known != nullptr && known->leftoverKnown;
  if (leftoverKnown) leftoverAttributes = known->leftoverAttributes;
  switch (leftoverKnown ? known->leftover : LookUp(leftover, &leftoverAttributes)) {
    case Presence::kAbsent:
      break;
    case Presence::kPresent:
      if (DeleteFileForced(leftover, leftoverAttributes)) break;
      [[fallthrough]];
    case Presence::kFailed:
      return CopyFailed(fromPath, keptPath);
  }
  DWORD keptAttributes = known != nullptr ? known->keptAttributes : 0;
  Presence kept = known != nullptr ? known->kept : LookUp(keptPath, &keptAttributes);
  if (kept == Presence::kFailed) return CopyFailed(fromPath, keptPath);
  bool moved = MoveIntoPlace(fromPath, keptPath, kept, keptAttributes);
  if (!moved && known != nullptr && kept == Presence::kAbsent &&
      (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS)) {
    kept = LookUp(keptPath, &keptAttributes);
    if (kept == Presence::kFailed) return CopyFailed(fromPath, keptPath);
    moved = MoveIntoPlace(fromPath, keptPath, kept, keptAttributes);
  }
  if (moved) return Outcome::kDone;
  if (GetLastError() == ERROR_NOT_SAME_DEVICE) {
    otherVolume = true;
    return Outcome::kFailed;
  }
  return CopyFailed(fromPath, keptPath);
}

}  // namespace

// The destination scan records links without entering them, so a file beneath
// one would be written into whatever the link points to, outside the root.
bool PassesThroughLink(LinkCheck &links, const WideString &root, const WCHAR *path) {
  WideString prefix;
  JoinPath(prefix, root, path);
  size_t last = prefix.rfind('\\');
  if (last == WideString::npos || last < root.size()) return false;  // a file right in the root
  size_t folderEnd = last + 1;
  const WideString &cleared = links.clearedFolder;
  if (cleared.size() == folderEnd && prefix.compare(0, folderEnd, cleared) == 0) return false;
  WideString folder;
  for (size_t at = prefix.find('\\', root.size()); at != WideString::npos && at < folderEnd;
       at = prefix.find('\\', at + 1)) {
    folder.assign(prefix, 0, at);
    if (links.clearedAlong.count(folder) != 0) continue;
    DWORD attributes = 0;
    switch (LookUp(folder, &attributes)) {
      case Presence::kPresent:
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        links.clearedAlong.insert(folder);
        break;
      case Presence::kAbsent:
        break;
      case Presence::kFailed:
        return true;  // what cannot be looked at is not written through
    }
  }
  links.clearedFolder.assign(prefix, 0, folderEnd);
  return false;
}

// The open log cannot be replaced (Windows refuses to delete an open file;
// natively the log would be unlinked and lost), and a saved copy there would
// be overwritten by the next run's log: a destination entry of that name at
// the top is kept beside it. The name is matched as names are.
bool JoinKeptPath(WideString &out, const WideString &differenceRoot, const WCHAR *path,
                  bool logOpen) {
  const size_t n = sizeof kWideLogFileName / sizeof kWideLogFileName[0] - 1;
  size_t length = 0;
  while (path[length] != 0) ++length;
  bool first = logOpen && length >= n && FoldedEqual(path, kWideLogFileName, n) &&
               (path[n] == 0 || path[n] == '\\');
  if (!first) return JoinPath(out, differenceRoot, path);
  out.assign(differenceRoot);
  out.append(path, n);
  out.append(kSavedLogSuffix);
  out.append(path + n);
  return PathFits(out);
}

KeptVersions::KeptVersions(const KeptVersions &other) { *this = other; }

KeptVersions &KeptVersions::operator=(const KeptVersions &other) {
  if (this == &other) return *this;
  std::scoped_lock both(lock_, other.lock_);
  versions = other.versions;
  start = other.start;
  noted_ = other.noted_;
  return *this;
}

void KeptVersions::Note(const WCHAR *path) {
  std::lock_guard<std::mutex> held(lock_);
  noted_.emplace_back(path);
}

std::vector<WideString> KeptVersions::TakeNoted() {
  std::vector<WideString> noted;
  {
    std::lock_guard<std::mutex> held(lock_);
    noted.swap(noted_);
  }
  // A path saved twice in one run (a file updated, then its leftover name
  // deleted) is limited once.
  std::vector<WideString> once;
  for (WideString &path : noted)
    if (std::find(once.begin(), once.end(), path) == once.end()) once.push_back(std::move(path));
  return once;
}

bool KeptFilePath(WideString &out, const WideString &differenceRoot, const WCHAR *path,
                  bool logOpen, KeptVersions &kept, bool note) {
  if (kept.versions <= 1) return JoinKeptPath(out, differenceRoot, path, logOpen);
  // A version's name holds its time, so it never takes the open log's name.
  WideString relative;
  if (!NewVersionPath(differenceRoot, WideString(path), kept.start, relative) ||
      !JoinPath(out, differenceRoot, relative.c_str()))
    return false;
  if (note) kept.Note(path);
  return true;
}

Outcome SaveToDifference(const WideString &destRoot, const WideString &differenceRoot,
                         const WCHAR *path, bool logOpen, LinkCheck &links, KeptVersions &kept,
                         SaveBy &by, bool *moved, WideString *wantedAt, bool failedAhead) {
  if (moved != nullptr) *moved = false;
  WideString fromPath;
  WideString toPath;
  bool fits = JoinPath(fromPath, destRoot, path);
  fits &= KeptFilePath(toPath, differenceRoot, path, logOpen, kept);
  if (!fits || failedAhead || PassesThroughLink(links, differenceRoot, path))
    return CopyFailed(fromPath, toPath);
  DWORD targetAttributes = 0;
  const Presence target = LookUp(toPath, &targetAttributes);
  if (target == Presence::kFailed) return CopyFailed(fromPath, toPath);
  if (wantedAt != nullptr) *wantedAt = toPath;
  if (by == SaveBy::kMove) {
    // Known absent: only the folders above it are looked at.
    if (target == Presence::kAbsent && !EnsureFoldersAbove(toPath))
      return CopyFailed(fromPath, toPath);
    bool otherVolume = false;
    KnownKept known;
    known.kept = target;
    known.keptAttributes = targetAttributes;
    const Outcome saved = MoveToDifference(fromPath, toPath, otherVolume, &known);
    if (!otherVolume) {
      if (saved == Outcome::kDone && moved != nullptr) *moved = true;
      return saved;
    }
    by = SaveBy::kCopy;
  }
  // Flushed even when new: the destination's file is deleted right after.
  return CopyInto(fromPath, toPath, target, targetAttributes, true);
}

Outcome PrepareReplacement(const WideString &sourceRoot, const WideString &destRoot,
                           const WideString &differenceRoot, const WCHAR *path, bool logOpen,
                           LinkCheck *links, bool throughLink, KeptVersions &kept, SaveBy by,
                           std::vector<WideString> *made, Replacement &r, bool unlisted,
                           const WideString &staged) {
  r = Replacement();
  r.sourceRoot = &sourceRoot;
  r.destRoot = &destRoot;
  r.differenceRoot = &differenceRoot;
  r.logOpen = logOpen;
  r.kept = &kept;
  bool fits = JoinPath(r.fromPath, sourceRoot, path);
  fits &= JoinPath(r.toPath, destRoot, path);
  if (!fits || (links != nullptr ? PassesThroughLink(*links, destRoot, path) : throughLink))
    return CopyFailed(r.fromPath, r.toPath);

  // The run holds the destination's lock, so its list of this run tells
  // which names are there; a name it lacks is not looked up (PlaceReplacement
  // copes with one there after all). One it has is looked up again, a name
  // found as spelled, so that one gone or changed since is met as before.
  r.unlisted = unlisted;
  r.staged = !staged.empty();
  if (!unlisted) r.target = LookUp(r.toPath, &r.targetAttributes);
  if (r.target == Presence::kFailed) return CopyFailed(r.fromPath, r.toPath);
  r.keep = r.target == Presence::kPresent && !differenceRoot.empty();
  if (r.keep) {
    // The target's current version goes to the difference folder when the
    // new one is whole. An older saved copy is replaced only by it.
    // The run's thread notes the path of a new version, in the run's order.
    if (!KeptFilePath(r.keptPath, differenceRoot, path, logOpen, kept, false))
      return CopyFailed(r.fromPath, r.toPath);
    r.noteKept = kept.versions > 1;
    // Its folder ends in a backslash, so the folder itself is made too.
    if (!FoldersReady(r.keptPath.substr(0, r.keptPath.rfind('\\') + 1), made))
      return CopyFailed(r.fromPath, r.toPath);
    if (by == SaveBy::kMove) {
      // What the move into the difference folder needs to know, looked up
      // here, off the run's thread: no other file of the run saves there.
      r.known.leftoverKnown = true;
      r.known.leftover = LookUp(PartialPathOf(r.keptPath), &r.known.leftoverAttributes);
      if (r.known.leftover != Presence::kFailed)
        r.known.kept = LookUp(r.keptPath, &r.known.keptAttributes);
      r.knownKept = true;
    } else {
      r.keptTarget = LookUp(r.keptPath, &r.keptAttributes);
      Outcome saved =
          r.keptTarget == Presence::kFailed
              ? CopyOverTarget(r.toPath, r.keptPath, ThreadStep, r.keptTarget, r.keptAttributes)
              : PrepareCopy(r.toPath, r.keptPath, ThreadStep, true, r.saved);
      if (saved == Outcome::kFailed) return CopyFailed(r.fromPath, r.toPath);
      // A stop during the save: the target stays as it is (a saved copy
      // that is whole is kept all the same).
      if (saved == Outcome::kCancelled || ThreadStopped()) return Outcome::kCancelled;
    }
  }
  if (r.target == Presence::kAbsent) {
    if (!FoldersReady(r.toPath, made, true)) return CopyFailed(r.fromPath, r.toPath);
  } else if (!Readable(r.fromPath)) {
    return CopyFailed(r.fromPath, r.toPath);
  }
  // An old version is replaced only by a new one that is on the disk.
  Outcome copied =
      PrepareCopy(r.fromPath, r.toPath, ThreadStep, r.target == Presence::kPresent, r.copy, staged);
  // A saved copy stays prepared whatever happened: the run's part puts it
  // in place (KeepSavedCopy) when the replacement does not go through.
  if (copied == Outcome::kFailed) return CopyFailed(r.fromPath, r.toPath);
  return copied;
}

namespace {

// Both parts once more, after a move into place that found the target's
// name taken or the staging folder on another volume: the target is looked
// up and the new version written beside it. The link check was passed.
Outcome ReplaceAgain(Replacement &r, SaveBy &by) {
  const WideString path = r.toPath.substr(r.destRoot->size());
  Replacement second;
  Outcome done = PrepareReplacement(*r.sourceRoot, *r.destRoot, *r.differenceRoot, path.c_str(),
                                    r.logOpen, nullptr, false, *r.kept, by, nullptr, second);
  NoteReplacement(second, *r.kept, path.c_str());
  if (done == Outcome::kDone) {
    done = PlaceReplacement(second, by);
  } else {
    KeepSavedCopy(second);
  }
  r = std::move(second);
  return done;
}

}  // namespace

Outcome PlaceReplacement(Replacement &r, SaveBy &by) {
  Presence targetNow = r.target;
  bool moved = false;
  if (r.keep) {
    if (!r.saved.partial.empty()) {
      if (!PlaceCopy(r.toPath, r.keptPath, r.saved, r.keptTarget, r.keptAttributes)) {
        DiscardCopy(r.copy);
        return CopyFailed(r.fromPath, r.toPath);
      }
    } else {
      bool otherVolume = false;
      Outcome saved =
          MoveToDifference(r.toPath, r.keptPath, otherVolume, r.knownKept ? &r.known : nullptr);
      if (otherVolume) {
        // The difference folder is on another volume after all: the old
        // version is copied there, whole and on the disk, as from now on.
        by = SaveBy::kCopy;
        saved = CopyFileWithProgress(r.toPath, r.keptPath, ThreadStep, nullptr, true);
        if (saved == Outcome::kCancelled) {
          DiscardCopy(r.copy);
          return Outcome::kCancelled;
        }
      } else {
        moved = saved == Outcome::kDone;
        targetNow = Presence::kAbsent;
      }
      if (saved == Outcome::kFailed) {
        DiscardCopy(r.copy);
        return CopyFailed(r.fromPath, r.toPath);
      }
    }
  }
  // The whole file takes the target's name.
  if (MoveIntoPlace(r.copy.partial, r.toPath, targetNow, r.targetAttributes)) {
    r.copy.partial.clear();
    return Outcome::kDone;
  }
  const DWORD error = GetLastError();
  DiscardCopy(r.copy);
  const bool again =
      (r.unlisted && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) ||
      (r.staged && error == ERROR_NOT_SAME_DEVICE);
  if (!again) ShowCopyError(r.fromPath, r.toPath);
  // The old version goes back to its place, so the destination keeps it.
  if (moved) MoveFileExW(r.keptPath.c_str(), r.toPath.c_str(), 0);
  if (!again) return CopyFailed(r.fromPath, r.toPath);
  return ReplaceAgain(r, by);
}

void NoteReplacement(const Replacement &r, KeptVersions &kept, const WCHAR *path) {
  if (r.noteKept) kept.Note(path);
}

void KeepSavedCopy(Replacement &r) {
  if (!r.keep || r.saved.partial.empty()) return;
  if (MoveIntoPlace(r.saved.partial, r.keptPath, r.keptTarget, r.keptAttributes)) {
    r.saved.partial.clear();
  } else {
    DiscardCopy(r.saved);
  }
}

void DiscardReplacement(Replacement &r) {
  DiscardCopy(r.saved);
  DiscardCopy(r.copy);
}

Outcome ReplaceKeepingOld(const WideString &sourceRoot, const WideString &destRoot,
                          const WideString &differenceRoot, const WCHAR *path, bool logOpen,
                          LinkCheck &links, KeptVersions &kept, SaveBy &by, FileTimes *carried) {
  Replacement r;
  Outcome prepared = PrepareReplacement(sourceRoot, destRoot, differenceRoot, path, logOpen, &links,
                                        false, kept, by, nullptr, r);
  NoteReplacement(r, kept, path);
  if (prepared != Outcome::kDone) {
    KeepSavedCopy(r);
    return prepared;
  }
  Outcome placed = PlaceReplacement(r, by);
  if (placed == Outcome::kDone && carried != nullptr) *carried = r.copy.times;
  return placed;
}
