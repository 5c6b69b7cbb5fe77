// Copying a file from one root to another at the same relative path, saving
// the target's current version into the difference folder first.
#include "sync/KeepOld.h"

#include "base/LongPaths.h"
#include "base/Names.h"
#include "platform.h"
#include "report/RunLog.h"
#include "report/RunReport.h"
#include "sync/FileOps.h"

namespace {

// Every failure: one box naming the from path and the to path, result 0.
int CopyFailed(const WideString &fromPath, const WideString &toPath) {
  return ShowCopyError(fromPath, toPath);
}

// Whether the file opens for reading as the copy opens it.
bool Readable(const WideString &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// The folder (root and relative folder, up to its last backslash) that the
// last check found free of links. The files of one folder come one after the
// other, so most checks are answered from it; a run starts with it empty.
WideString VerifiedFolder;

}  // namespace

// Whether a folder along the relative path, below the root, is a link. The
// destination scan records links without entering them, so a file beneath one
// would be written into whatever the link points to, outside the root.
int PassesThroughLink(const WideString &root, const WCHAR *path) {
  WideString prefix;
  JoinPath(prefix, root, path);
  size_t last = prefix.rfind('\\');
  if (last == WideString::npos || last < root.size()) return 0;  // a file right in the root
  size_t folderEnd = last + 1;
  if (VerifiedFolder.size() == folderEnd && prefix.compare(0, folderEnd, VerifiedFolder) == 0)
    return 0;
  WideString folder;
  for (size_t at = prefix.find('\\', root.size()); at != WideString::npos && at < folderEnd;
       at = prefix.find('\\', at + 1)) {
    folder.assign(prefix, 0, at);
    DWORD attributes = 0;
    switch (LookUp(folder, &attributes)) {
      case Presence::kPresent:
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return 1;
        break;
      case Presence::kAbsent:
        break;
      case Presence::kFailed:
        return 1;  // what cannot be looked at is not written through
    }
  }
  VerifiedFolder.assign(prefix, 0, folderEnd);
  return 0;
}

// The open log cannot be replaced (Windows refuses to delete an open file;
// natively the log would be unlinked and lost), and a saved copy there would
// be overwritten by the next run's log: a destination entry of that name at
// the top is kept beside it. The name is matched as names are.
int JoinKeptPath(WideString &out, const WideString &differenceRoot, const WCHAR *path) {
  const size_t n = sizeof kWideLogFileName / sizeof kWideLogFileName[0] - 1;
  size_t length = 0;
  while (path[length] != 0) ++length;
  bool first = RunLog != nullptr && length >= n && FoldedEqual(path, kWideLogFileName, n) &&
               (path[n] == 0 || path[n] == '\\');
  if (!first) return JoinPath(out, differenceRoot, path);
  out.assign(differenceRoot);
  out.append(path, n);
  out.append(kSavedLogSuffix);
  out.append(path + n);
  return PathFits(out) ? 1 : 0;
}

void ForgetVerifiedFolders() { VerifiedFolder.clear(); }

int CopyKeepingOld(const WideString &fromRoot, const WideString &toRoot,
                   const WideString &differenceRoot, const WCHAR *path) {
  WideString fromPath;
  WideString toPath;
  // Saving a file that is about to be deleted: the target is its saved copy.
  const bool toDifference = !differenceRoot.empty() && differenceRoot == toRoot;
  int fits = JoinPath(fromPath, fromRoot, path);
  fits &= toDifference ? JoinKeptPath(toPath, toRoot, path) : JoinPath(toPath, toRoot, path);
  if (!fits || PassesThroughLink(toRoot, path)) return CopyFailed(fromPath, toPath);

  DWORD targetAttributes = 0;
  const Presence target = LookUp(toPath, &targetAttributes);
  if (target == Presence::kFailed) return CopyFailed(fromPath, toPath);
  if (target == Presence::kAbsent) {
    // A new file: the folders above it first, then the copy.
    if (!EnsureFolderPath(toPath)) return CopyFailed(fromPath, toPath);
    if (!CopyOverTarget(fromPath, toPath, SetFileProgress, target, targetAttributes))
      return CopyFailed(fromPath, toPath);
    return 1;
  }

  // The target exists. Save it, unless the target root is the difference
  // folder itself (saving a file that is about to be deleted). The save
  // replaces an older saved copy only with the whole new one.
  if (!differenceRoot.empty() && !toDifference) {
    WideString keptPath;
    if (!JoinKeptPath(keptPath, differenceRoot, path)) return CopyFailed(fromPath, toPath);
    // Its folder ends in a backslash, so the folder itself is made too.
    if (!EnsureFolderPath(keptPath.substr(0, keptPath.rfind('\\') + 1)))
      return CopyFailed(fromPath, toPath);
    if (!CopyFileWithProgress(toPath, keptPath, SetFileProgress))
      return CopyFailed(fromPath, toPath);
    // A stop during the save: the target stays as it is.
    if (CancelFlag) return 1;
  }

  // The new file is written beside the target and moved over it whole, so
  // a source that vanished after the scan, one that another program holds
  // open, a full disk or a cut-short run leave the target as it was. A
  // source that cannot be read now fails with this one box alone.
  if (!Readable(fromPath)) return CopyFailed(fromPath, toPath);
  if (!CopyOverTarget(fromPath, toPath, SetFileProgress, target, targetAttributes))
    return CopyFailed(fromPath, toPath);
  return 1;
}
