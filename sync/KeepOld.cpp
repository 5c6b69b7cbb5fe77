// Copying a file from one root to another at the same relative path, saving
// the target's current version into the difference folder first.
#include "sync/KeepOld.h"

#include <stdio.h>
#include <string.h>

#include "platform.h"
#include "report/RunLog.h"
#include "report/RunReport.h"
#include "sync/FileOps.h"
#include "sync/Paths.h"

namespace {

// The index just after the path's last backslash at or beyond index `from`,
// or 0 when there is none. The walk goes by characters, so a double-byte
// character whose second byte is 0x5C is not taken for a separator.
size_t AfterLastBackslash(const char *path, size_t from) {
  size_t after = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i]))) {
      if (path[i + 1] == '\0') break;
      ++i;
    } else if (path[i] == '\\' && i >= from) {
      after = i + 1;
    }
  }
  return after;
}

// Cuts the path just after its last backslash at or beyond the second character.
void CutAfterLastBackslash(char *path) {
  size_t cut = AfterLastBackslash(path, 1);
  if (cut != 0) path[cut] = '\0';
}

// Every failure: one box naming the from path and the to path, result 0.
int CopyFailed(const char *fromPath, const char *toPath) {
  return ShowError("■ファイルコピーエラー", "ファイルをコピーするのに失敗しました。\n\n%s\n%s",
                   fromPath, toPath);
}

// The folder (root and relative folder, up to its last backslash) that the
// last check found free of links. The files of one folder come one after the
// other, so most checks are answered from it; a run starts with it empty.
char VerifiedFolder[kFullPathBytes];

// The run's log, Twinmirror.log at the top of the difference folder.
constexpr char kLogName[] = "Twinmirror.log";

}  // namespace

// Whether a folder along the relative path, below the root, is a link. The
// destination scan records links without entering them, so a file beneath one
// would be written into whatever the link points to, outside the root.
int PassesThroughLink(const char *root, const char *path) {
  char prefix[kFullPathBytes];
  if (!JoinPath(prefix, root, path)) return 0;
  size_t start = strlen(root);
  size_t folderEnd = AfterLastBackslash(prefix, start);
  if (folderEnd == 0) return 0;  // a file right in the root
  if (strncmp(VerifiedFolder, prefix, folderEnd) == 0 && VerifiedFolder[folderEnd] == '\0')
    return 0;
  for (size_t i = start; i < folderEnd; ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(prefix[i]))) {
      ++i;
    } else if (prefix[i] == '\\') {
      prefix[i] = '\0';
      DWORD attributes = GetFileAttributesA(prefix);
      prefix[i] = '\\';
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return 1;
    }
  }
  memcpy(VerifiedFolder, prefix, folderEnd);
  VerifiedFolder[folderEnd] = '\0';
  return 0;
}

// Whether the file opens for reading as the copy opens it.
static int Readable(const char *path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

// The open log cannot be replaced (Windows refuses to delete an open file;
// natively the log would be unlinked and lost), and a saved copy there would
// be overwritten by the next run's log: a destination entry of that name at
// the top is kept beside it.
int JoinKeptPath(char *buffer, const char *differenceRoot, const char *path) {
  const size_t n = sizeof kLogName - 1;
  bool first = RunLog != nullptr;
  for (size_t i = 0; first && i < n; ++i) {  // stops at the path's end too
    first = FoldAscii(static_cast<unsigned char>(path[i])) ==
            FoldAscii(static_cast<unsigned char>(kLogName[i]));
  }
  if (!first || (path[n] != '\0' && path[n] != '\\')) return JoinPath(buffer, differenceRoot, path);
  int length = snprintf(buffer, kFullPathBytes, "%s%.*s.saved%s", differenceRoot,
                        static_cast<int>(n), path, path + n);
  return length >= 0 && static_cast<size_t>(length) < kFullPathBytes;
}

void ForgetVerifiedFolders() { VerifiedFolder[0] = '\0'; }

int CopyKeepingOld(const char *fromRoot, const char *toRoot, const char *differenceRoot,
                   const char *path) {
  char fromPath[kFullPathBytes];
  char toPath[kFullPathBytes];
  char keptPath[kFullPathBytes];
  // Saving a file that is about to be deleted: the target is its saved copy.
  const bool toDifference = differenceRoot[0] != '\0' && strcmp(differenceRoot, toRoot) == 0;
  int fits = JoinPath(fromPath, fromRoot, path);
  fits &= toDifference ? JoinKeptPath(toPath, toRoot, path) : JoinPath(toPath, toRoot, path);
  if (!fits || PassesThroughLink(toRoot, path)) return CopyFailed(fromPath, toPath);

  if (GetFileAttributesA(toPath) == INVALID_FILE_ATTRIBUTES) {
    // A new file: the folders above it first, then the copy.
    if (!EnsureFolderPath(toPath)) return CopyFailed(fromPath, toPath);
    if (!CopyFileWithProgress(fromPath, toPath, SetFileProgress))
      return CopyFailed(fromPath, toPath);
    return 1;
  }

  // The target exists. Save it, unless the target root is the difference
  // folder itself (saving a file that is about to be deleted).
  if (differenceRoot[0] != '\0' && !toDifference) {
    if (!JoinKeptPath(keptPath, differenceRoot, path)) return CopyFailed(fromPath, toPath);
    CutAfterLastBackslash(keptPath);
    if (!EnsureFolderPath(keptPath)) return CopyFailed(fromPath, toPath);
    JoinKeptPath(keptPath, differenceRoot, path);
    DWORD keptAttributes = GetFileAttributesA(keptPath);
    if (keptAttributes != INVALID_FILE_ATTRIBUTES && !DeleteFileForced(keptPath, keptAttributes))
      return CopyFailed(fromPath, toPath);
    if (!CopyFileWithProgress(toPath, keptPath, SetFileProgress))
      return CopyFailed(fromPath, toPath);
    // A stop during the save: the target stays as it is.
    if (CancelFlag) return 1;
  }

  // The target is deleted only while the file that replaces it can still be
  // read, so a file that vanished after the scan, or one that another
  // program holds open, takes nothing with it.
  if (!Readable(fromPath)) return CopyFailed(fromPath, toPath);

  // Replaced by delete-then-copy: the new file takes the from file's times
  // and attributes, and a read-only target does not stand in the way.
  if (!DeleteFileForced(toPath, GetFileAttributesA(toPath))) return CopyFailed(fromPath, toPath);
  if (!CopyFileWithProgress(fromPath, toPath, SetFileProgress)) return CopyFailed(fromPath, toPath);
  return 1;
}
