// What the layer reports about a file: its kind, size and times from
// statx, and the Win32 attributes that stand for them.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "posix/kernel/kernel_internal.h"

namespace {

constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_BTIME;

FILETIME FromStatx(const statx_timestamp &t) {
  return tmkernel::FileTimeFromUnix(t.tv_sec, t.tv_nsec);
}

void Fill(const struct statx &sx, tmkernel::FileInfo &info) {
  info.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  info.inode = (ino_t)sx.stx_ino;
  info.isDirectory = S_ISDIR(sx.stx_mode);
  info.mode = sx.stx_mode;
  info.size = S_ISREG(sx.stx_mode) ? sx.stx_size : 0;
  // The creation time is the birth time where the file system keeps one,
  // otherwise the change time.
  info.creation = FromStatx((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
  info.lastAccess = FromStatx(sx.stx_atime);
  info.lastWrite = FromStatx(sx.stx_mtime);
}

}  // namespace

namespace tmkernel {

int StatAt(int folder, const char *name, FileInfo &info) {
  struct statx sx;
  if (statx(folder, name, AT_SYMLINK_NOFOLLOW, kWanted, &sx) != 0) return errno;
  bool link = S_ISLNK(sx.stx_mode);
  // A link reports its target's kind, size and times (its own when it leads
  // nowhere), so a link to a folder is searched like the folder.
  if (link) statx(folder, name, 0, kWanted, &sx);
  Fill(sx, info);
  info.isLink = link;
  return 0;
}

int StatPath(const std::string &hostPath, FileInfo &info) {
  return StatAt(AT_FDCWD, hostPath.c_str(), info);
}

int StatDescriptor(int fd, FileInfo &info) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, kWanted, &sx) != 0) return errno;
  Fill(sx, info);
  info.isLink = false;
  return 0;
}

// The attributes as Windows would show them:
// - DIRECTORY for a folder and for a link to one;
// - ARCHIVE on every file, as NTFS sets it after each write and Wine reports
//   it, so NORMAL, which means "no other attribute", never applies;
// - READONLY when the owner may not write (a link's own bit is never clear);
// - HIDDEN for a name that begins with a dot;
// - REPARSE_POINT for a symbolic link, as Windows marks its links.
// Other bits (SYSTEM, or HIDDEN on other names) are not kept by the file
// system here.
DWORD AttributesOf(std::string_view name, const FileInfo &info) {
  DWORD attributes = info.isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (IsReadOnly(info)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..")
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (info.isLink) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

}  // namespace tmkernel
