// Volumes: GetVolumePathNameW answers the folder at which the volume that
// holds a path is mounted (from /proc/self/mountinfo, or a folder a test
// made a volume root), as Windows answers a volume mounted in a folder;
// GetVolumeInformationW answers a volume root's file system from statfs:
// "FAT" or "FAT32" (by its count of clusters, as FAT's own rule tells them
// apart) where the kernel says vfat or msdos, or for a fusefat mount;
// "exFAT" for exfat; "NTFS" for anything else. Wine knows only its drives'
// roots (every path answers Z:\ there). GetDiskFreeSpaceExW answers a
// folder's volume's space from statvfs.
#include <stdio.h>
#include <string.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <string>
#include <vector>

#include "posix/kernel/kernel_internal.h"

using namespace tmkernel;
using tmtest::FileCall;

namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kFuseMagic = 0x65735546;
constexpr unsigned long kFat32Clusters = 65525;

struct Mount {
  std::string folder;  // host path
  std::string type;    // as mountinfo names it: "ext4", "fuse.fusefat", ...
};

// A field of mountinfo, whose spaces, tabs, newlines and backslashes are
// written as octal escapes.
std::string Unescaped(const char *field) {
  std::string out;
  for (const char *p = field; *p; p++) {
    if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' &&
        p[3] <= '7') {
      out += (char)((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
      p += 3;
    } else {
      out += *p;
    }
  }
  return out;
}

std::vector<Mount> Mounts() {
  std::vector<Mount> mounts;
  FILE *info = fopen("/proc/self/mountinfo", "re");
  if (!info) return mounts;
  char line[8192];
  while (fgets(line, sizeof line, info)) {
    // id parent major:minor root mount-point options [optional...] - type source ...
    std::vector<char *> fields;
    char *save = nullptr;
    for (char *f = strtok_r(line, " \n", &save); f; f = strtok_r(nullptr, " \n", &save))
      fields.push_back(f);
    if (fields.size() < 5) continue;
    const char *type = "";
    for (size_t i = 5; i + 1 < fields.size(); i++) {
      if (strcmp(fields[i], "-") == 0) {
        type = fields[i + 1];
        break;
      }
    }
    mounts.push_back(Mount{Unescaped(fields[4]), type});
  }
  fclose(info);
  return mounts;
}

bool IsAtOrBelow(const std::string &path, const std::string &folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// The deepest mount at or above a host path (the last one mounted there).
Mount MountOf(const std::string &hostPath) {
  Mount best{"/", ""};
  for (const Mount &m : Mounts())
    if (IsAtOrBelow(hostPath, m.folder) && m.folder.size() >= best.folder.size()) best = m;
  return best;
}

// The host folder of the volume root at or above a host path.
std::string VolumeRootOf(const std::string &hostPath) {
  std::string root = MountOf(hostPath).folder, injected;
  if (InjectedVolumeRoot(hostPath, injected) && injected.size() > root.size()) root = injected;
  return root;
}

std::u16string FileSystemOf(const std::string &root) {
  std::string injected = InjectedFileSystem(root);
  if (!injected.empty()) return std::u16string(injected.begin(), injected.end());
  struct statfs fs;
  if (statfs(root.c_str(), &fs) != 0) return u"NTFS";
  bool fat =
      fs.f_type == kMsdosMagic || (fs.f_type == kFuseMagic && MountOf(root).type == "fuse.fusefat");
  if (fat) return fs.f_blocks >= kFat32Clusters ? u"FAT32" : u"FAT";
  if (fs.f_type == kExfatMagic) return u"exFAT";
  return u"NTFS";
}

// The deepest existing folder on the way to a full path, as the names
// resolve: a path need not exist for its volume to be known.
bool DeepestFolder(std::u16string full, std::string &host) {
  while (true) {
    FileInfo info;
    int missing = 0;
    if (MapPath(WinPath(full.c_str()), host, &info, &missing) == ERROR_SUCCESS && missing == 0) {
      if (!info.isDirectory) host = ParentOf(host);
      return true;
    }
    if (full.size() < 2) return false;
    size_t cut = full.find_last_of(u'\\', full.size() - 2);
    if (cut == std::u16string::npos) return false;
    full.resize(cut + 1);
  }
}

bool CopyOut(const std::u16string &text, LPWSTR buffer, DWORD size) {
  if (!buffer) return true;
  if (size < text.size() + 1) return false;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return true;
}

}  // namespace

BOOL GetVolumePathNameW(LPCWSTR name, LPWSTR volumePath, DWORD size) {
  if (DWORD error = CallFault(FileCall::kVolume)) return Fail(error);
  if (!name || !name[0] || !volumePath) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string full;
  size_t filePart;
  if (DWORD error = FullPath(std::u16string_view(name), full, filePart)) return Fail(error);
  std::u16string prefix;
  if (full.compare(0, 4, u"\\\\?\\") == 0) prefix = u"\\\\?\\";
  std::string host;
  if (!DeepestFolder(full, host)) host = "/";
  std::string root = VolumeRootOf(host);
  std::u16string answer = prefix + WidePathOf(root);
  if (answer.back() != u'\\') answer += u'\\';
  if (!CopyOut(answer, volumePath, size)) return Fail(ERROR_FILENAME_EXCED_RANGE);
  return TRUE;
}

BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize,
                           LPDWORD serialNumber, LPDWORD maxComponentLength,
                           LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize) {
  if (DWORD error = CallFault(FileCall::kVolume)) return Fail(error);
  WinPath path(root ? root : u"Z:\\");  // none: the root of the current drive
  if (!path.EndsWithSeparator()) return Fail(ERROR_INVALID_NAME);
  std::string host;
  FileInfo info;
  int missing = 0;
  DWORD error = MapPath(path, host, &info, &missing);
  if (error == ERROR_PATH_NOT_FOUND || (!error && (missing || !info.isDirectory)))
    return Fail(ERROR_DIR_NOT_ROOT);  // as Wine answers for a folder that is not there
  if (error) return Fail(error);
  if (VolumeRootOf(host) != host) return Fail(ERROR_DIR_NOT_ROOT);
  std::u16string fileSystem = FileSystemOf(host);
  if (!CopyOut(u"", volumeName, volumeNameSize) ||
      !CopyOut(fileSystem, fileSystemName, fileSystemNameSize))
    return Fail(ERROR_BAD_LENGTH);
  struct statfs fs;
  bool known = statfs(host.c_str(), &fs) == 0;
  if (serialNumber) {
    int fsid[2] = {};
    if (known) memcpy(fsid, &fs.f_fsid, sizeof fsid);
    *serialNumber = (DWORD)(fsid[0] ^ fsid[1]);
  }
  if (maxComponentLength) *maxComponentLength = (DWORD)kMaxNameBytes;
  bool ntfs = fileSystem == u"NTFS";
  if (fileSystemFlags)
    *fileSystemFlags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK |
                       (ntfs ? FILE_CASE_SENSITIVE_SEARCH | FILE_PERSISTENT_ACLS : 0);
  return TRUE;
}

// Any folder names its volume. The space free to the caller leaves out what
// the file system keeps back for its administrator; the free space in all
// counts it (Wine answers the caller's free space for both). A folder that
// is not there fails as Wine fails it: its last name missing with
// ERROR_FILE_NOT_FOUND, a folder on the way with ERROR_PATH_NOT_FOUND, a
// file with ERROR_DIRECTORY ("name\\" for a file: ERROR_INVALID_NAME).
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  if (DWORD error = FreeSpaceFault()) return Fail(error);
  WinPath path(folder ? folder : u"Z:\\");  // none: the root of the current drive
  if (path.units().empty()) return Fail(ERROR_PATH_NOT_FOUND);
  std::string host;
  FileInfo info;
  int missing = 0;
  if (DWORD error = MapPath(path, host, &info, &missing)) return Fail(error);
  if (missing) return Fail(ErrorFromErrno(missing));
  if (!info.isDirectory)
    return Fail(path.EndsWithSeparator() ? ERROR_INVALID_NAME : ERROR_DIRECTORY);
  struct statvfs fs;
  if (statvfs(host.c_str(), &fs) != 0) return FailErrno();
  const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  if (freeToCaller) freeToCaller->QuadPart = FreeSpaceShown((uint64_t)fs.f_bavail * unit);
  if (total) total->QuadPart = (uint64_t)fs.f_blocks * unit;
  if (totalFree) totalFree->QuadPart = FreeSpaceShown((uint64_t)fs.f_bfree * unit);
  return TRUE;
}
