// Volumes: the root of the volume that holds a path and the name of its file
// system. A volume here is a mounted file system, its root the mount point;
// a test may make a folder stand for the root of a volume of another kind.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <string>

#include "kernel_internal.h"

using namespace tmkernel;

namespace {

constexpr long kFatMagic = 0x4d44;  // vfat and msdos
constexpr long kExFatMagic = 0x2011BAB0;

// Copies an answer with its terminator, or fails as Windows does when the
// buffer is too small.
BOOL Answer(const std::string &text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr) return TRUE;
  if (text.size() + 1 > size) return Fail(ERROR_FILENAME_EXCED_RANGE);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return TRUE;
}

// The length of a Windows path up to and with the backslash before its last
// name (a trailing backslash does not count), read by characters; 0 when
// there is none.
size_t FolderPartOf(const std::string &path) {
  size_t last = 0, beforeLast = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLead((unsigned char)path[i])) {
      ++i;
    } else if (path[i] == '\\') {
      beforeLast = last;
      last = i + 1;
    }
  }
  return last == path.size() ? beforeLast : last;
}

std::string AsRoot(const std::string &hostFolder) {
  std::string root = WindowsPathOf(hostFolder);
  if (root.back() != '\\') root += '\\';
  return root;
}

}  // namespace

// Windows answers for a path that does not exist too: the volume is that of
// the deepest folder along it that exists.
BOOL GetVolumePathNameA(LPCSTR name, LPSTR root, DWORD size) {
  std::string host;
  std::string path = name != nullptr ? name : "";
  while (DWORD error = MapPath(path.c_str(), host)) {
    size_t cut = FolderPartOf(path);
    if (error != ERROR_PATH_NOT_FOUND || cut == 0) return Fail(error);
    path.resize(cut);  // a folder along it that may exist
  }
  struct stat st;
  while (stat(host.c_str(), &st) != 0 && host != "/") host = ParentOf(host);
  std::string injectedRoot, fileSystem;
  if (InjectedVolume(host, injectedRoot, fileSystem))
    return Answer(AsRoot(injectedRoot), root, size);
  if (!S_ISDIR(st.st_mode)) host = ParentOf(host);
  while (host != "/") {
    std::string parent = ParentOf(host);
    struct stat above;
    if (stat(parent.c_str(), &above) != 0 || above.st_dev != st.st_dev) break;
    host = parent;
  }
  return Answer(AsRoot(host), root, size);
}

// The file system is named as Windows names it: "FAT" for vfat, "exFAT",
// and "NTFS" for every other one, as Wine answers for all of them.
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags,
                           LPSTR fileSystemName, DWORD fileSystemNameSize) {
  if (!EndsWithSeparator(root)) return Fail(ERROR_INVALID_NAME);  // a root ends in a backslash
  std::string host;
  FileInfo info;
  int missing = 0;
  if (DWORD error = MapPath(root, host, &info, &missing)) return Fail(error);
  if (missing) return Fail(ErrorFromErrno(missing));
  if (!info.isDirectory) return Fail(ERROR_DIRECTORY);
  struct statfs fs;
  if (statfs(host.c_str(), &fs) != 0) return FailErrno();
  std::string name = fs.f_type == kFatMagic ? "FAT" : fs.f_type == kExFatMagic ? "exFAT" : "NTFS";
  std::string injectedRoot, fileSystem;
  if (InjectedVolume(host, injectedRoot, fileSystem) && injectedRoot == host) name = fileSystem;
  if (serial) *serial = (DWORD)fs.f_fsid.__val[0];
  if (maxComponentLength) *maxComponentLength = 255;
  if (fileSystemFlags) *fileSystemFlags = 0;
  if (!Answer("", volumeName, volumeNameSize)) return FALSE;
  return Answer(name, fileSystemName, fileSystemNameSize);
}
