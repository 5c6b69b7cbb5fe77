// Copying a file from one root to another at the same relative path, saving
// the target's current version into the difference folder first.
#include "sync/KeepOld.h"

#include "platform.h"
#include "report/RunReport.h"
#include "sync/FileOps.h"
#include "sync/Paths.h"

namespace {

// Every failure: one box naming the from path and the to path, result 0.
int CopyFailed(const WideString &fromPath, const WideString &toPath) {
  return ShowError("■ファイルコピーエラー", "ファイルをコピーするのに失敗しました。\n\n%s\n%s",
                   ShownPath(fromPath), ShownPath(toPath));
}

// The folder (root and relative folder, up to its last backslash) that the
// last check found free of links. The files of one folder come one after the
// other, so most checks are answered from it; a run starts with it empty.
WideString VerifiedFolder;

// Whether a folder along the relative path, below the root, is a link. The
// destination scan records links without entering them, so a file beneath one
// would be written into whatever the link points to, outside the root.
int PassesThroughLink(const WideString &root, const WideString &path) {
  size_t last = path.rfind('\\');
  if (last == WideString::npos || last < root.size()) return 0;  // a file right in the root
  size_t folderEnd = last + 1;
  if (VerifiedFolder.size() == folderEnd && path.compare(0, folderEnd, VerifiedFolder) == 0)
    return 0;
  WideString prefix;
  for (size_t at = path.find('\\', root.size()); at != WideString::npos && at < folderEnd;
       at = path.find('\\', at + 1)) {
    prefix.assign(path, 0, at);
    DWORD attributes = GetFileAttributesW(prefix.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return 1;
  }
  VerifiedFolder.assign(path, 0, folderEnd);
  return 0;
}

bool Missing(const WideString &path) {
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

void ForgetVerifiedFolders() { VerifiedFolder.clear(); }

int CopyKeepingOld(const WideString &fromRoot, const WideString &toRoot,
                   const WideString &differenceRoot, const WCHAR *path) {
  WideString fromPath;
  WideString toPath;
  int fits = JoinPath(fromPath, fromRoot, path);
  fits &= JoinPath(toPath, toRoot, path);
  if (!fits || PassesThroughLink(toRoot, toPath)) return CopyFailed(fromPath, toPath);

  if (Missing(toPath)) {
    // A new file: the folders above it first, then the copy.
    if (!EnsureFolderPath(toPath)) return CopyFailed(fromPath, toPath);
    if (!CopyFileWithProgress(fromPath, toPath, SetFileProgress))
      return CopyFailed(fromPath, toPath);
    return 1;
  }

  // The target exists. Save it, unless the target root is the difference
  // folder itself (saving a file that is about to be deleted).
  if (!differenceRoot.empty() && differenceRoot != toRoot) {
    WideString keptPath;
    if (!JoinPath(keptPath, differenceRoot, path)) return CopyFailed(fromPath, toPath);
    // Its folder ends in a backslash, so the folder itself is made too.
    if (!EnsureFolderPath(keptPath.substr(0, keptPath.rfind('\\') + 1)))
      return CopyFailed(fromPath, toPath);
    DWORD keptAttributes = GetFileAttributesW(keptPath.c_str());
    if (keptAttributes != INVALID_FILE_ATTRIBUTES && !DeleteFileForced(keptPath, keptAttributes))
      return CopyFailed(fromPath, toPath);
    if (!CopyFileWithProgress(toPath, keptPath, SetFileProgress))
      return CopyFailed(fromPath, toPath);
    // A stop during the save: the target stays as it is.
    if (CancelFlag) return 1;
  }

  // The target is deleted only while the file that replaces it is still
  // there, so a file that vanished after the scan takes nothing with it.
  if (Missing(fromPath)) return CopyFailed(fromPath, toPath);

  // Replaced by delete-then-copy: the new file takes the from file's times
  // and attributes, and a read-only target does not stand in the way.
  if (!DeleteFileForced(toPath, GetFileAttributesW(toPath.c_str())))
    return CopyFailed(fromPath, toPath);
  if (!CopyFileWithProgress(fromPath, toPath, SetFileProgress)) return CopyFailed(fromPath, toPath);
  return 1;
}
