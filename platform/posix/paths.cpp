// Windows paths to host paths: the Z: drive is the Unix root, names are
// found without regard to ASCII case, and a per-folder index keeps that
// lookup cheap in folders of any size.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel_internal.h"

namespace {

using tmkernel::IsLead;
using tmkernel::JoinPath;
using tmkernel::ParentOf;

// Windows folds case when it looks a name up. Only ASCII is folded here: the
// names the system compares itself are folded the same way.
std::string FoldAscii(std::string_view name) {
  std::string folded(name);
  for (char &c : folded)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return folded;
}

// One folder's names by their folded form. It follows our own creations and
// removals, and is read again when the folder's change time shows that
// someone else changed it. With multigrain time stamps (Linux 6.13 on, for
// ext4, tmpfs, xfs and btrfs) a change right after a look always moves the
// change time; elsewhere an outside change in the same clock tick as our
// last look is seen only after the next change.
struct FolderIndex {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  std::unordered_map<std::string, std::string> names;  // folded -> real
  bool hasCaseTwins = false;                           // two real names with one folded form
  uint64_t lastUse = 0;
};

constexpr size_t kMaxIndexes = 64;

std::mutex indexLock;
std::unordered_map<std::string, FolderIndex> indexes;
uint64_t useClock = 0;

bool Matches(const FolderIndex &index, const struct stat &st) {
  return index.device == st.st_dev && index.inode == st.st_ino &&
         index.changed.tv_sec == st.st_ctim.tv_sec && index.changed.tv_nsec == st.st_ctim.tv_nsec;
}

void Record(FolderIndex &index, const struct stat &st) {
  index.device = st.st_dev;
  index.inode = st.st_ino;
  index.changed = st.st_ctim;
}

void AddName(FolderIndex &index, const std::string &name) {
  auto [it, inserted] = index.names.emplace(FoldAscii(name), name);
  if (!inserted && it->second != name) {
    index.hasCaseTwins = true;
    if (name < it->second) it->second = name;  // the same choice whatever the folder's order
  }
}

// The current index of a folder, read anew when needed; null when the
// folder cannot be read. Call with indexLock held.
FolderIndex *CurrentIndex(const std::string &folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    indexes.erase(folder);
    return nullptr;
  }
  auto it = indexes.find(folder);
  if (it != indexes.end() && Matches(it->second, st)) {
    it->second.lastUse = ++useClock;
    return &it->second;
  }
  DIR *dir = opendir(folder.c_str());
  if (!dir) {
    indexes.erase(folder);
    return nullptr;
  }
  if (it == indexes.end() && indexes.size() >= kMaxIndexes) {
    auto oldest = indexes.begin();
    for (auto i = indexes.begin(); i != indexes.end(); ++i)
      if (i->second.lastUse < oldest->second.lastUse) oldest = i;
    indexes.erase(oldest);
  }
  FolderIndex &index = indexes[folder];
  index = FolderIndex{};
  Record(index, st);  // taken before reading, so a change while reading shows next time
  while (dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      AddName(index, entry->d_name);
  }
  closedir(dir);
  index.lastUse = ++useClock;
  return &index;
}

enum class Found { kName, kNoName, kNoFolder };

// The real name in `folder` that equals `name` without regard to ASCII case.
Found FindFolded(const std::string &folder, const std::string &name, std::string &real) {
  std::lock_guard<std::mutex> lock(indexLock);
  FolderIndex *index = CurrentIndex(folder);
  if (!index) return Found::kNoFolder;
  auto it = index->names.find(FoldAscii(name));
  if (it == index->names.end()) return Found::kNoName;
  real = it->second;
  return Found::kName;
}

bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

bool IsFolder(const std::string &hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Characters that no Windows file name may hold.
bool HasInvalidCharacter(const std::string &utf8Name) {
  for (unsigned char c : utf8Name)
    if (c < 0x20 || strchr("\"*:<>?|", c)) return true;
  return false;
}

// Splits the names of a path at its separators, walking by characters so
// that a trail byte 0x5C (as in ソ or 表) is not taken for a backslash.
std::vector<std::string> SplitNames(const char *path) {
  std::vector<std::string> names(1);
  for (const char *p = path; *p; p++) {
    if (IsLead((unsigned char)*p) && p[1]) {
      names.back() += p[0];
      names.back() += p[1];
      p++;
    } else if (IsSeparator((unsigned char)*p)) {
      names.emplace_back();
    } else {
      names.back() += *p;
    }
  }
  return names;
}

std::vector<std::string> HostNames(const std::string &hostPath) {
  std::vector<std::string> names;
  size_t start = 1;
  while (start < hostPath.size()) {
    size_t slash = hostPath.find('/', start);
    if (slash == std::string::npos) slash = hostPath.size();
    if (slash > start) names.push_back(hostPath.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

}  // namespace

namespace tmkernel {

DWORD MapPath(LPCSTR windowsPath, std::string &hostPath) {
  if (!windowsPath || !windowsPath[0]) return ERROR_PATH_NOT_FOUND;
  // The ANSI functions take a path of at most MAX_PATH - 1 bytes.
  if (strlen(windowsPath) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  const char *p = windowsPath;
  if (IsSeparator(p[0]) && IsSeparator(p[1])) return ERROR_PATH_NOT_FOUND;  // UNC: no network here
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
    if (p[0] != 'Z' && p[0] != 'z') return ERROR_PATH_NOT_FOUND;  // only Z: exists
    p += 2;  // "Z:" alone or "Z:name" is relative to Z:'s current folder, ours
  }
  // Names known to exist as spelled: those of the current folder.
  std::vector<std::string> names;
  if (!IsSeparator(p[0])) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return ErrorFromErrno(errno);
    names = HostNames(cwd);
  }
  size_t known = names.size();
  std::vector<std::string> given = SplitNames(p);
  for (size_t i = 0; i < given.size(); i++) {
    std::string name = AnsiToUtf8(given[i]);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      if (names.size() < known) known = names.size();
      continue;
    }
    if (name == ".") continue;
    // As Windows does, a name loses its trailing dots, and the path its
    // trailing spaces too.
    bool last = i + 1 == given.size();
    while (!name.empty() && (name.back() == '.' || (last && name.back() == ' '))) name.pop_back();
    if (name.empty()) continue;
    if (HasInvalidCharacter(name)) return ERROR_INVALID_NAME;
    names.push_back(name);
  }
  std::string resolved = "/";
  for (size_t i = 0; i < known; i++) resolved = JoinPath(resolved, names[i]);
  std::string exact = resolved;
  for (size_t i = known; i < names.size(); i++) exact = JoinPath(exact, names[i]);
  struct stat st;
  if (known == names.size() || lstat(exact.c_str(), &st) == 0) {
    hostPath = exact;
    return ERROR_SUCCESS;
  }
  // Not there as spelled. Commonly the folder above is, and only the last
  // name needs looking up without regard to case.
  std::string parent = ParentOf(exact), real;
  switch (FindFolded(parent, names.back(), real)) {
    case Found::kName:
      hostPath = JoinPath(parent, real);
      return ERROR_SUCCESS;
    case Found::kNoName:
      hostPath = exact;
      return ERROR_SUCCESS;
    case Found::kNoFolder:
      break;
  }
  // Otherwise each name in turn, below the names known to exist.
  for (size_t i = known; i < names.size(); i++) {
    std::string candidate = JoinPath(resolved, names[i]);
    if (lstat(candidate.c_str(), &st) != 0 && FindFolded(resolved, names[i], real) == Found::kName)
      candidate = JoinPath(resolved, real);
    if (i + 1 < names.size() && !IsFolder(candidate)) return ERROR_PATH_NOT_FOUND;
    resolved = candidate;
  }
  hostPath = resolved;
  return ERROR_SUCCESS;
}

std::string ParentOf(const std::string &hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

std::string JoinPath(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool EndsWithSeparator(LPCSTR windowsPath) {
  bool separator = false;
  for (const char *p = windowsPath; *p; p++) {
    separator = IsSeparator((unsigned char)*p);
    if (IsLead((unsigned char)*p) && p[1]) p++;
  }
  return separator;
}

std::string WindowsPathOf(const std::string &hostPath) {
  std::string path = "Z:" + Utf8ToAnsi(hostPath);
  for (char &c : path)
    if (c == '/') c = '\\';  // 0x2F is never a CP932 trail byte
  return path;
}

std::string_view LastName(std::string_view hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
}

FolderChange::FolderChange(const std::string &hostPath) : path_(hostPath) {
  std::lock_guard<std::mutex> lock(indexLock);
  auto it = indexes.find(ParentOf(path_));
  if (it == indexes.end()) return;
  struct stat st;
  indexWasCurrent_ = stat(it->first.c_str(), &st) == 0 && Matches(it->second, st);
  if (!indexWasCurrent_) indexes.erase(it);
}

void FolderChange::Done(bool created) {
  std::lock_guard<std::mutex> lock(indexLock);
  if (!created) indexes.erase(path_);  // a removed folder's own index
  if (!indexWasCurrent_) return;
  auto it = indexes.find(ParentOf(path_));
  if (it == indexes.end()) return;
  FolderIndex &index = it->second;
  struct stat st;
  std::string name(LastName(path_));
  if (stat(it->first.c_str(), &st) != 0 || (!created && index.hasCaseTwins)) {
    indexes.erase(it);  // a twin may still hold the folded name: read the folder again
    return;
  }
  if (created)
    AddName(index, name);
  else
    index.names.erase(FoldAscii(name));
  Record(index, st);
}

}  // namespace tmkernel
