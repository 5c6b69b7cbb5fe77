// Copying a file from one root to another at the same relative path, saving
// the target's current version into the difference folder first.
#include "sync/KeepOld.h"

#include <algorithm>

#include "base/Handles.h"
#include "base/LongPaths.h"
#include "base/Names.h"
#include "report/RunReport.h"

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
// whose presence `target` tells. A new file gets the folders above it first;
// an existing one is replaced only once the new one is whole, so a source
// that vanished after the scan, one that another program holds open, a full
// disk or a cut-short run leave the target as it was. A source that cannot
// be read now fails with this one box alone.
Outcome CopyInto(const WideString &fromPath, const WideString &toPath, Presence target,
                 DWORD targetAttributes, FileTimes *carried, bool flushNew) {
  if (target == Presence::kAbsent) {
    if (!EnsureFolderPath(toPath)) return CopyFailed(fromPath, toPath);
  } else if (!Readable(fromPath)) {
    return CopyFailed(fromPath, toPath);
  }
  Outcome copied = CopyOverTarget(fromPath, toPath, SetFileProgress, target, targetAttributes,
                                  carried, flushNew);
  if (copied == Outcome::kFailed) return CopyFailed(fromPath, toPath);
  return copied;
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
    DWORD attributes = 0;
    switch (LookUp(folder, &attributes)) {
      case Presence::kPresent:
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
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
                  bool logOpen, KeptVersions &kept) {
  if (kept.versions <= 1) return JoinKeptPath(out, differenceRoot, path, logOpen);
  // A version's name holds its time, so it never takes the open log's name.
  WideString relative;
  if (!NewVersionPath(differenceRoot, WideString(path), kept.start, relative) ||
      !JoinPath(out, differenceRoot, relative.c_str()))
    return false;
  kept.Note(path);
  return true;
}

Outcome SaveToDifference(const WideString &destRoot, const WideString &differenceRoot,
                         const WCHAR *path, bool logOpen, LinkCheck &links, KeptVersions &kept) {
  WideString fromPath;
  WideString toPath;
  bool fits = JoinPath(fromPath, destRoot, path);
  fits &= KeptFilePath(toPath, differenceRoot, path, logOpen, kept);
  if (!fits || PassesThroughLink(links, differenceRoot, path)) return CopyFailed(fromPath, toPath);
  DWORD targetAttributes = 0;
  const Presence target = LookUp(toPath, &targetAttributes);
  if (target == Presence::kFailed) return CopyFailed(fromPath, toPath);
  // Flushed even when new: the destination's file is deleted right after.
  return CopyInto(fromPath, toPath, target, targetAttributes, nullptr, true);
}

Outcome ReplaceKeepingOld(const WideString &sourceRoot, const WideString &destRoot,
                          const WideString &differenceRoot, const WCHAR *path, bool logOpen,
                          LinkCheck &links, KeptVersions &kept, FileTimes *carried) {
  WideString fromPath;
  WideString toPath;
  bool fits = JoinPath(fromPath, sourceRoot, path);
  fits &= JoinPath(toPath, destRoot, path);
  if (!fits || PassesThroughLink(links, destRoot, path)) return CopyFailed(fromPath, toPath);

  DWORD targetAttributes = 0;
  const Presence target = LookUp(toPath, &targetAttributes);
  if (target == Presence::kFailed) return CopyFailed(fromPath, toPath);
  if (target == Presence::kPresent && !differenceRoot.empty()) {
    // The target's current version goes to the difference folder first. The
    // save replaces an older saved copy only with the whole new one.
    WideString keptPath;
    if (!KeptFilePath(keptPath, differenceRoot, path, logOpen, kept))
      return CopyFailed(fromPath, toPath);
    // Its folder ends in a backslash, so the folder itself is made too.
    if (!EnsureFolderPath(keptPath.substr(0, keptPath.rfind('\\') + 1)))
      return CopyFailed(fromPath, toPath);
    // Flushed even when new: the target is replaced right after.
    Outcome saved = CopyFileWithProgress(toPath, keptPath, SetFileProgress, nullptr, true);
    if (saved == Outcome::kFailed) return CopyFailed(fromPath, toPath);
    // A stop during the save: the target stays as it is.
    if (saved == Outcome::kCancelled || CancelFlag) return Outcome::kCancelled;
  }
  return CopyInto(fromPath, toPath, target, targetAttributes, carried, false);
}
