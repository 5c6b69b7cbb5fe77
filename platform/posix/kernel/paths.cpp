// Windows paths to host paths: the Z: drive is the Unix root, names are
// found without regard to case as NTFS folds it (casefold.cpp), and a
// per-folder index keeps that lookup cheap in folders of any size. A path
// comes as UTF-16 (WinPath) from the ANSI and the wide calls alike; a plain
// path is normalised as Windows does, a \\?\ path is taken as it is.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "posix/kernel/kernel_internal.h"

namespace {

using tmkernel::FoldedName;
using tmkernel::IsSeparator;
using tmkernel::JoinPath;
using tmkernel::kMaxNameBytes;
using tmkernel::ParentOf;

// One folder's names by their folded form. It follows our own creations and
// removals, and is read again when the folder's change time shows that
// someone else changed it. With multigrain time stamps (Linux 6.13 on, for
// ext4, tmpfs, xfs and btrfs) a change right after a look always moves the
// change time; elsewhere an outside change in the same clock tick as our
// last look is seen only after the next change. A current index also
// settles that a name is not there, on a device whose change times are seen
// to move with each change (TimesEveryChange).
struct FolderIndex {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  std::unordered_map<std::string, std::string> names;  // folded -> real
  bool hasCaseTwins = false;                           // two real names with one folded form
  uint64_t lastUse = 0;
  // Which reading of the folder this is: a change of ours keeps only the
  // reading that it found current before it (FolderChange).
  uint64_t generation = 0;
};

constexpr size_t kMaxIndexes = 64;

// The indexes are shared by the threads of the process, in shards by the
// folder's path, each with its own lock, held for the index's own work only:
// the looks at a folder (stat, reading it) are made outside it, so that
// threads in different folders do not wait on one another.
//
// Changes to one folder, and the readings of it, take turns: a change holds
// its folder's shard's `turn` from the look before it to the index's update
// after it (FolderLock), so that no other change to that folder falls between
// the two and the index never takes another thread's change for its own.
constexpr size_t kShards = 64;
constexpr size_t kMaxIndexesPerShard = 4;
struct Shard {
  std::mutex lock;
  std::unordered_map<std::string, FolderIndex> indexes;
  uint64_t useClock = 0;
  std::recursive_mutex turn;
};
Shard shards[kShards];
std::atomic<uint64_t> generations{0};

Shard &ShardOf(const std::string &folder) {
  return shards[std::hash<std::string>()(folder) % kShards];
}

// The folder whose index the last index step of this thread found current,
// within the call being served: a change of our own right after that, in the
// same call, needs no second look at the folder.
thread_local uint64_t indexSteps = 0;
thread_local std::string lastCurrentFolder;
thread_local uint64_t lastCurrentStep = 0;
thread_local uint64_t lastCurrentGeneration = 0;

void NoteCurrent(const std::string &folder, const FolderIndex &index) {
  lastCurrentFolder = folder;
  lastCurrentStep = ++indexSteps;
  lastCurrentGeneration = index.generation;
}

bool Matches(const FolderIndex &index, const struct stat &st) {
  return index.device == st.st_dev && index.inode == st.st_ino &&
         index.changed.tv_sec == st.st_ctim.tv_sec && index.changed.tv_nsec == st.st_ctim.tv_nsec;
}

void Record(FolderIndex &index, const struct stat &st) {
  index.device = st.st_dev;
  index.inode = st.st_ino;
  index.changed = st.st_ctim;
}

// Whether a folder's change time moves with every change, so that an index
// found current also settles that a name is not there: learnt per device
// from our own changes. One that left the change time as it was (a coarse
// clock, or a file system that keeps none) marks the device for good; a
// device is trusted after a run of changes that each moved it.
constexpr int kTrustedAfter = 8;
std::mutex timingLock;
std::unordered_map<dev_t, int> timedChanges;  // -1: a change left the time as it was

void NoteTiming(const FolderIndex &index, const struct stat &after) {
  std::lock_guard<std::mutex> lock(timingLock);
  int &count = timedChanges[index.device];
  bool moved = index.changed.tv_sec != after.st_ctim.tv_sec ||
               index.changed.tv_nsec != after.st_ctim.tv_nsec;
  if (count >= 0) count = moved ? count + 1 : -1;
}

bool TimesEveryChange(dev_t device) {
  std::lock_guard<std::mutex> lock(timingLock);
  auto it = timedChanges.find(device);
  return it != timedChanges.end() && it->second >= kTrustedAfter;
}

void AddName(FolderIndex &index, const std::string &name) {
  auto [it, inserted] = index.names.emplace(FoldedName(name), name);
  if (!inserted && it->second != name) {
    index.hasCaseTwins = true;
    if (name < it->second) it->second = name;  // the same choice whatever the folder's order
  }
}

// The real name that `folded` has in an index; call with its shard's lock held.
enum class Found { kName, kNoName, kNoFolder, kError };

Found Look(Shard &shard, FolderIndex &index, const std::string &folded, std::string &real) {
  index.lastUse = ++shard.useClock;
  auto it = index.names.find(folded);
  if (it == index.names.end()) return Found::kNoName;
  real = it->second;
  return Found::kName;
}

// The real name in `folder` that folds to `folded` (FoldedName of the name
// looked up), from the folder's current index, which is read anew when
// needed; kError with `error` set when the folder's reading broke off (no
// index then: a name may be among those not read).
Found FindFolded(const std::string &folder, const std::string &folded, std::string &real,
                 DWORD &error) {
  Shard &shard = ShardOf(folder);
  std::lock_guard<std::recursive_mutex> turn(shard.turn);
  error = ERROR_SUCCESS;
  ++indexSteps;
  struct stat st;
  const bool isFolder = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  {
    std::lock_guard<std::mutex> lock(shard.lock);
    auto it = shard.indexes.find(folder);
    if (!isFolder) {
      if (it != shard.indexes.end()) shard.indexes.erase(it);
      return Found::kNoFolder;
    }
    if (it != shard.indexes.end() && Matches(it->second, st)) {
      NoteCurrent(folder, it->second);
      return Look(shard, it->second, folded, real);
    }
  }
  FolderIndex fresh;
  Record(fresh, st);  // taken before reading, so a change while reading shows next time
  DIR *dir = opendir(folder.c_str());
  if (dir) {
    while (true) {
      if ((error = tmkernel::LookUpFault()) != ERROR_SUCCESS) break;
      errno = 0;
      dirent *entry = readdir(dir);
      if (!entry) {
        if (errno != 0) error = tmkernel::ReadingError(errno);
        break;
      }
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        AddName(fresh, entry->d_name);
    }
    closedir(dir);
  }
  std::lock_guard<std::mutex> lock(shard.lock);
  auto it = shard.indexes.find(folder);
  if (!dir || error) {
    if (it != shard.indexes.end()) shard.indexes.erase(it);
    return error ? Found::kError : Found::kNoFolder;
  }
  if (it == shard.indexes.end() && shard.indexes.size() >= kMaxIndexesPerShard) {
    auto oldest = shard.indexes.begin();
    for (auto i = shard.indexes.begin(); i != shard.indexes.end(); ++i)
      if (i->second.lastUse < oldest->second.lastUse) oldest = i;
    shard.indexes.erase(oldest);
  }
  FolderIndex &index = shard.indexes[folder];
  index = std::move(fresh);
  index.generation = ++generations;
  NoteCurrent(folder, index);
  return Look(shard, index, folded, real);
}

// Whether the index that we hold of a folder, current or not, has no name
// that folds like `name`: then the name is most likely not there, and the
// folder's index (checked current first) settles that with one look at the
// folder, where trying the name as spelled first would take two. `folded`
// gets the folded name when there is an index to look in.
bool LikelyMissing(const std::string &folder, const std::string &name, std::string &folded) {
  std::string mine = FoldedName(name);
  Shard &shard = ShardOf(folder);
  std::lock_guard<std::mutex> lock(shard.lock);
  auto it = shard.indexes.find(folder);
  if (it == shard.indexes.end() || !TimesEveryChange(it->second.device)) return false;
  folded = std::move(mine);
  return it->second.names.count(folded) == 0;
}

bool IsFolder(const std::string &hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a name holds a character that no Windows name may hold; in a
// \\?\ path '/' is one of them, elsewhere it separates.
struct InvalidUnits {
  bool table[128] = {};
  constexpr InvalidUnits() {
    for (int c = 0; c < 0x20; c++) table[c] = true;
    for (const char *c = "\"*:<>?|/"; *c; c++) table[(unsigned char)*c] = true;
  }
};
constexpr InvalidUnits kInvalid;

bool HasInvalidCharacter(std::u16string_view name) {
  for (char16_t c : name)
    if (c < 0x80 && kInvalid.table[c]) return true;
  return false;
}

// A host path being built: the names so far, each after a '/', and where
// each one starts, so that ".." can take the last one off again.
struct HostPath {
  std::string path;
  std::vector<size_t> starts;
  void Add(std::string_view name) {
    starts.push_back(path.size());
    path += '/';
    path += name;
  }
  // Adds a name of a Windows path as the file system keeps it: UTF-8, of at
  // most 255 bytes. A name that UTF-8 cannot hold (an unpaired surrogate)
  // or that is "." or ".." here is refused, never changed.
  DWORD Add(std::u16string_view name) {
    if (name == u"." || name == u".." || HasInvalidCharacter(name)) return ERROR_INVALID_NAME;
    size_t start = path.size();
    path += '/';
    bool whole = tmkernel::AppendUtf16AsUtf8(name, path);
    DWORD error = !whole                                    ? ERROR_INVALID_NAME
                  : path.size() - start - 1 > kMaxNameBytes ? ERROR_FILENAME_EXCED_RANGE
                                                            : ERROR_SUCCESS;
    if (error) {
      path.resize(start);
      return error;
    }
    starts.push_back(start);
    return ERROR_SUCCESS;
  }
  void DropLast() {
    path.resize(starts.back());
    starts.pop_back();
  }
  std::string Prefix(size_t count) const {
    return count == 0 ? "/" : path.substr(0, count < starts.size() ? starts[count] : path.size());
  }
  std::string Name(size_t i) const {
    size_t from = starts[i] + 1;
    size_t to = i + 1 < starts.size() ? starts[i + 1] : path.size();
    return path.substr(from, to - from);
  }
};

// Adds the names of a plain path as Windows normalises them. `known` counts
// the names known to exist as spelled and shrinks when ".." climbs above
// them.
DWORD AddPlainNames(std::u16string_view names, HostPath &host, size_t &known) {
  DWORD error = ERROR_SUCCESS;
  tmkernel::WalkPlainNames(
      names,
      [&](std::u16string_view name) {
        if (!error) error = host.Add(name);
      },
      [&] {
        if (!host.starts.empty()) host.DropLast();
        if (host.starts.size() < known) known = host.starts.size();
      });
  return error;
}

// Adds the names of a \\?\ path after its drive: each one as it is,
// separated by single backslashes; only the last may be empty (a trailing
// separator).
DWORD AddLongNames(std::u16string_view names, HostPath &host) {
  if (names.empty() || names[0] != u'\\') return ERROR_INVALID_NAME;
  for (size_t i = 1; i < names.size();) {
    size_t end = names.find(u'\\', i);
    if (end == std::u16string_view::npos) end = names.size();
    if (end == i) return ERROR_INVALID_NAME;
    if (DWORD error = host.Add(names.substr(i, end - i))) return error;
    i = end + 1;
  }
  return ERROR_SUCCESS;
}

bool IsDrive(std::u16string_view p) {
  return p.size() >= 2 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) &&
         p[1] == u':';
}

// The names of a host path, as known to exist.
void AddHostNames(const std::string &hostPath, HostPath &host) {
  size_t start = 1;
  while (start < hostPath.size()) {
    size_t slash = hostPath.find('/', start);
    if (slash == std::string::npos) slash = hostPath.size();
    if (slash > start) host.Add(std::string_view(hostPath).substr(start, slash - start));
    start = slash + 1;
  }
}

// Resolves the names below the first `known` without regard to case, and
// when `info` is given reads the facts of what the path names (`statError`
// 0 or an errno value), so that a caller resolves the path only once. A
// folder whose reading breaks off fails the lookup with the error.
DWORD Resolve(HostPath &host, size_t known, std::string &hostPath, tmkernel::FileInfo *info,
              int *statError) {
  if (host.starts.empty()) host.path = "/";
  std::string &exact = host.path;
  if (known == host.starts.size()) {
    hostPath = exact;
    if (info) *statError = tmkernel::StatPath(hostPath, *info);
    return ERROR_SUCCESS;
  }
  std::string parent = ParentOf(exact), real;
  std::string last = host.Name(host.starts.size() - 1);
  std::string folded;
  DWORD readError = ERROR_SUCCESS;
  // A name that the folder's index lacks, as a new file's before its
  // creation: the index, once current, tells whether it is there.
  bool tried = LikelyMissing(parent, last, folded);
  Found found = tried ? FindFolded(parent, folded, real, readError) : Found::kNoFolder;
  int error = ENOENT;
  if (found == Found::kNoFolder) {
    // Mostly the path exists as spelled, or only its last name is missing.
    tmkernel::FileInfo spelled;
    error = tmkernel::StatPath(exact, spelled);
    if (error == 0) {
      hostPath = exact;
      if (info) {
        *info = spelled;
        *statError = 0;
      }
      return ERROR_SUCCESS;
    }
    // Not there as spelled. Commonly the folder above is, and only the last
    // name needs looking up without regard to case.
    if (folded.empty()) folded = FoldedName(last);
    if (!tried) found = FindFolded(parent, folded, real, readError);
  }
  switch (found) {
    case Found::kName:
      hostPath = JoinPath(parent, real);
      if (info) *statError = tmkernel::StatPath(hostPath, *info);
      return ERROR_SUCCESS;
    case Found::kNoName:
      tmkernel::NoteMissingName(parent);
      hostPath = exact;
      if (info) *statError = error;  // the folder holds no such name
      return ERROR_SUCCESS;
    case Found::kError:
      return readError;
    case Found::kNoFolder:
      break;
  }
  // Otherwise each name in turn, below the deepest folder that exists as
  // spelled (all the names above it then exist as spelled too).
  size_t from = host.starts.size() - 1;
  while (from > known && !IsFolder(host.Prefix(from - 1))) from--;
  if (from > known) from--;
  std::string resolved = host.Prefix(from);
  struct stat st;
  for (size_t i = from; i < host.starts.size(); i++) {
    std::string name = host.Name(i);
    std::string candidate = JoinPath(resolved, name);
    bool spelled = lstat(candidate.c_str(), &st) == 0;
    bool there = spelled;
    if (!spelled) {
      found = FindFolded(resolved, FoldedName(name), real, readError);
      if (found == Found::kError) return readError;
      there = found == Found::kName;
      if (there) candidate = JoinPath(resolved, real);
    }
    if (!there && i + 1 == host.starts.size()) tmkernel::NoteMissingName(resolved);
    // A name that is not there is no folder; a link may lead to one.
    bool folder = spelled && S_ISDIR(st.st_mode) ? true : there && IsFolder(candidate);
    if (i + 1 < host.starts.size() && !folder) return ERROR_PATH_NOT_FOUND;
    resolved = candidate;
  }
  hostPath = resolved;
  if (info) *statError = tmkernel::StatPath(hostPath, *info);
  return ERROR_SUCCESS;
}

}  // namespace

namespace tmkernel {

WinPath::WinPath(LPCSTR ansi) {
  if (!ansi) return;
  // The ANSI functions take a path of at most MAX_PATH - 1 bytes.
  size_t length = strlen(ansi);
  if (length >= MAX_PATH) {
    error_ = ERROR_FILENAME_EXCED_RANGE;
    return;
  }
  // A name of a path read by characters, so that a trail byte 0x5C (as in
  // ソ or 表) is not taken for a backslash.
  storage_ = AnsiToUtf16(std::string_view(ansi, length));
  units_ = storage_;
}

WinPath::WinPath(LPCWSTR wide) {
  if (wide) units_ = std::u16string_view(wide);
}

bool WinPath::IsLong() const { return units_.substr(0, 4) == u"\\\\?\\"; }

bool WinPath::EndsWithSeparator() const { return !units_.empty() && IsSeparator(units_.back()); }

DWORD MapPath(const WinPath &windowsPath, std::string &hostPath) {
  return MapPath(windowsPath, hostPath, nullptr, nullptr);
}

DWORD MapPath(LPCSTR windowsPath, std::string &hostPath) {
  return MapPath(WinPath(windowsPath), hostPath, nullptr, nullptr);
}

// The checks and names that every mapping starts with.
static DWORD ParsePath(const WinPath &windowsPath, HostPath &host, size_t &known) {
  if (windowsPath.error()) return windowsPath.error();
  std::u16string_view p = windowsPath.units();
  if (p.empty()) return ERROR_PATH_NOT_FOUND;
  host.path.reserve(MAX_PATH * 2);
  host.starts.reserve(32);
  DWORD error;
  if (windowsPath.IsLong()) {
    if (p.size() > kMaxLongPathUnits) return ERROR_FILENAME_EXCED_RANGE;
    p.remove_prefix(4);
    // Only Z: exists: no network (\\?\UNC\), no other drive or device.
    if (!IsDrive(p) || (p[0] != u'Z' && p[0] != u'z')) return ERROR_PATH_NOT_FOUND;
    if (p.size() == 2) return ERROR_INVALID_PARAMETER;  // the volume itself, as Wine answers
    known = 0;
    error = AddLongNames(p.substr(2), host);
  } else {
    // A plain path is at most MAX_PATH - 1 units.
    if (p.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    // UNC and device paths: no network and no devices here.
    if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) return ERROR_PATH_NOT_FOUND;
    if (IsDrive(p)) {
      if (p[0] != u'Z' && p[0] != u'z') return ERROR_PATH_NOT_FOUND;  // only Z: exists
      p.remove_prefix(2);  // "Z:" alone or "Z:name" is relative to Z:'s current folder, ours
    }
    // Names known to exist as spelled: those of the current folder.
    if (p.empty() || !IsSeparator(p[0])) {
      char cwd[kMaxPathBytes + 1];
      if (!getcwd(cwd, sizeof cwd)) return ErrorFromErrno(errno);
      AddHostNames(cwd, host);
    }
    known = host.starts.size();
    error = AddPlainNames(p, host, known);
  }
  if (!error && host.path.size() > kMaxPathBytes) error = ERROR_FILENAME_EXCED_RANGE;
  return error;
}

DWORD MapPath(const WinPath &windowsPath, std::string &hostPath, FileInfo *info, int *statError) {
  lastCurrentStep = 0;  // a new call: what an earlier one found current may have changed
  HostPath host;
  size_t known = 0;
  if (DWORD error = ParsePath(windowsPath, host, known)) return error;
  return Resolve(host, known, hostPath, info, statError);
}

DWORD SpelledPath(const WinPath &windowsPath, std::string &hostPath) {
  HostPath host;
  size_t known = 0;
  if (DWORD error = ParsePath(windowsPath, host, known)) return error;
  hostPath = host.starts.empty() ? "/" : host.path;
  return ERROR_SUCCESS;
}

std::string ParentOf(const std::string &hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

std::string JoinPath(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string WindowsPathOf(const std::string &hostPath) {
  std::string path = "Z:" + Utf8ToAnsi(hostPath);
  for (char &c : path)
    if (c == '/') c = '\\';  // 0x2F is never a CP932 trail byte
  return path;
}

std::u16string WidePathOf(const std::string &hostPath) {
  std::u16string path = u"Z:" + Utf8ToUtf16(hostPath);
  for (char16_t &c : path)
    if (c == u'/') c = u'\\';
  return path;
}

std::string_view LastName(std::string_view hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
}

FolderLock::FolderLock(const std::string &hostPath) : first_(&ShardOf(ParentOf(hostPath)).turn) {
  first_->lock();
}

FolderLock::FolderLock(const std::string &one, const std::string &other)
    : first_(&ShardOf(ParentOf(one)).turn), second_(&ShardOf(ParentOf(other)).turn) {
  if (first_ == second_) {
    second_ = nullptr;
    first_->lock();
  } else {
    std::lock(*first_, *second_);
  }
}

FolderLock::~FolderLock() {
  if (second_) second_->unlock();
  first_->unlock();
}

FolderChange::FolderChange(const std::string &hostPath) : path_(hostPath) {
  std::string parent = ParentOf(path_);
  // Nothing changes until the change itself, so another change prepared
  // right after this one (the two names of a move) needs no look either.
  bool justFoundCurrent = lastCurrentStep == indexSteps && lastCurrentFolder == parent;
  Shard &shard = ShardOf(parent);
  {
    std::lock_guard<std::mutex> lock(shard.lock);
    auto it = shard.indexes.find(parent);
    if (it == shard.indexes.end()) return;
    if (justFoundCurrent && it->second.generation == lastCurrentGeneration) {
      indexWasCurrent_ = true;
      generation_ = it->second.generation;
      return;
    }
  }
  struct stat st;
  const bool looked = stat(parent.c_str(), &st) == 0;
  std::lock_guard<std::mutex> lock(shard.lock);
  auto it = shard.indexes.find(parent);
  if (it == shard.indexes.end()) return;
  indexWasCurrent_ = looked && Matches(it->second, st);
  if (!indexWasCurrent_) {
    shard.indexes.erase(it);
    return;
  }
  generation_ = it->second.generation;
  NoteCurrent(parent, it->second);
}

void FolderChange::Done(bool created, const FolderChange *alongWith) {
  ++indexSteps;
  if (!created) {
    Shard &own = ShardOf(path_);
    std::lock_guard<std::mutex> lock(own.lock);
    own.indexes.erase(path_);  // a removed folder's own index
  }
  if (!indexWasCurrent_) return;
  std::string parent = ParentOf(path_);
  // One change (a move within a folder) needs one look at the folder after it.
  bool looked = alongWith && alongWith->lookedAfter_ && ParentOf(alongWith->path_) == parent;
  Shard &shard = ShardOf(parent);
  struct stat st;
  bool there = true;
  if (looked)
    st = alongWith->after_;
  else
    there = stat(parent.c_str(), &st) == 0;
  std::lock_guard<std::mutex> lock(shard.lock);
  auto it = shard.indexes.find(parent);
  if (it == shard.indexes.end()) return;
  FolderIndex &index = it->second;
  // Not there, or read anew by another thread since our look: its reading
  // may lack changes that were made to the one we looked at.
  if (!there || index.generation != generation_) {
    shard.indexes.erase(it);
    return;
  }
  if (!created && index.hasCaseTwins) {
    shard.indexes.erase(it);  // a twin may still hold the folded name: read the folder again
    return;
  }
  if (!looked) NoteTiming(index, st);
  std::string name(LastName(path_));
  if (created)
    AddName(index, name);
  else
    index.names.erase(FoldedName(name));
  Record(index, st);
  after_ = st;
  lookedAfter_ = true;
}

}  // namespace tmkernel
