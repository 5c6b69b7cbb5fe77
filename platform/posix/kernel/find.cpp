// Directory search, ANSI and wide alike: "." and ".." first, then the
// entries in the order that NTFS and Wine give (see name_order.cpp),
// whatever order the file system keeps, so that both builds list a tree
// alike. Each entry's size,
// attributes and times are read when the entry is handed out; an entry that
// has vanished by then is left out. A folder whose reading breaks off hands
// out what was read, then fails with the error instead of ERROR_NO_MORE_FILES,
// as Windows fails FindNextFile when the file system does.
#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/kernel/kernel_internal.h"

using namespace tmkernel;
using tmtest::FileCall;

namespace {

constexpr DWORD kReparseTagSymlink = 0xA000000Cu;

struct Search : KernelObject {
  std::string folder;           // host path
  std::string names;            // UTF-8, each ended by a NUL, in the order read
  std::vector<uint32_t> order;  // where each name begins in `names`, in the order handed out
  size_t next = 0;
  DWORD endError = ERROR_NO_MORE_FILES;  // what ends the listing
  DIR *dir = nullptr;                    // kept open so entries are looked up by name within it
  ~Search() override {
    if (dir) closedir(dir);
  }
};

bool IsAscii(std::string_view name) {
  for (unsigned char c : name)
    if (c >= 0x80) return false;
  return true;
}

// The CP932 name, cut at a character boundary if it does not fit, as the
// ANSI search cuts a long name. An ASCII name is the same in both.
void CopyName(std::string_view utf8Name, CHAR (&out)[MAX_PATH]) {
  if (IsAscii(utf8Name)) {
    size_t length = std::min(utf8Name.size(), (size_t)MAX_PATH - 1);
    memcpy(out, utf8Name.data(), length);
    out[length] = '\0';
    return;
  }
  std::string name = Utf8ToAnsi(utf8Name);
  size_t length = 0;
  while (length < name.size()) {
    size_t step = IsLead((unsigned char)name[length]) && length + 1 < name.size() ? 2 : 1;
    if (length + step > MAX_PATH - 1) break;
    length += step;
  }
  memcpy(out, name.data(), length);
  out[length] = '\0';
}

// The name as UTF-16 units. A name of the file system here never passes
// 255 units.
void CopyName(std::string_view utf8Name, WCHAR (&out)[MAX_PATH]) {
  out[Utf8ToUnits(utf8Name, out, MAX_PATH - 1)] = 0;
}

// A listed name, by where it lies in the search's names, and its search
// key. An ASCII name's UTF-16 units are its bytes, so its key is read from
// the name itself and never built. A folder's names take one block and
// their places another, not a string and a key each, so that a large
// folder's listing stays small while it is sorted.
struct Listed {
  uint32_t start;
  uint32_t length;
  int32_t key;  // the index of its key, only for a name that is not ASCII; else -1
};

// The order of SearchKey: by folded units, then by the units themselves.
class NameOrder {
 public:
  NameOrder(const std::string &names, const std::vector<SearchKey> &keys)
      : names_(names), keys_(keys) {}

  bool operator()(const Listed &a, const Listed &b) const {
    if (a.key >= 0 && b.key >= 0) return keys_[a.key] < keys_[b.key];
    size_t common = std::min(Units(a), Units(b));
    for (size_t i = 0; i < common; i++)
      if (Folded(a, i) != Folded(b, i)) return Folded(a, i) < Folded(b, i);
    if (Units(a) != Units(b)) return Units(a) < Units(b);
    for (size_t i = 0; i < common; i++)
      if (Unit(a, i) != Unit(b, i)) return Unit(a, i) < Unit(b, i);
    return false;
  }

 private:
  size_t Units(const Listed &l) const { return l.key < 0 ? l.length : keys_[l.key].units.size(); }
  char16_t Unit(const Listed &l, size_t i) const {
    return l.key < 0 ? (unsigned char)names_[l.start + i] : keys_[l.key].units[i];
  }
  char16_t Folded(const Listed &l, size_t i) const {
    if (l.key >= 0) return keys_[l.key].folded[i];
    char c = names_[l.start + i];
    return c >= 'a' && c <= 'z' ? (char16_t)(c - 'a' + 'A') : (unsigned char)c;
  }

  const std::string &names_;
  const std::vector<SearchKey> &keys_;
};

// Fills the data of the search's next entry that still exists.
template <class Data>
bool NextEntry(Search &search, Data *data) {
  while (search.next < search.order.size()) {
    const char *const name = search.names.c_str() + search.order[search.next++];
    FileInfo info;
    if (search.dir) {
      if (StatAt(dirfd(search.dir), name, info) != 0) continue;
    } else if (StatPath(JoinPath(search.folder, std::string(name)), info) != 0) {
      continue;
    }
    memset(data, 0, sizeof *data);
    data->dwFileAttributes = AttributesOf(name, info);
    data->ftCreationTime = info.creation;
    data->ftLastAccessTime = info.lastAccess;
    data->ftLastWriteTime = info.lastWrite;
    data->nFileSizeHigh = (DWORD)(info.size >> 32);
    data->nFileSizeLow = (DWORD)info.size;
    if (info.isLink) data->dwReserved0 = kReparseTagSymlink;
    CopyName(name, data->cFileName);
    return true;
  }
  return false;
}

// Whether a name is UTF-8 through and through. Linux allows any bytes;
// Windows names are UTF-16, so a name that is not UTF-8 has no Windows name.
bool IsUtf8(std::string_view name) {
  for (size_t i = 0; i < name.size();)
    if (NextCodePoint(name, i) < 0) return false;
  return true;
}

// The next entry of an open folder, or null at its end or when reading
// fails, with `error` then set to the error.
dirent *ReadEntry(DIR *dir, DWORD &error) {
  if ((error = CallFault(FileCall::kReadFolder)) != ERROR_SUCCESS) return nullptr;
  errno = 0;
  dirent *entry = readdir(dir);
  if (!entry && errno != 0) error = ReadingError(errno);
  return entry;
}

// The matching names of a folder in search order, "." and ".." first. A
// folder that holds a name that is not UTF-8 is not listed at all: a name
// changed to fit could only name another file, and a listing without it
// would let a run delete its counterpart. A folder whose reading fails part
// way keeps the names read before, and the error for the end of its listing.
DWORD ListFolder(Search &search, const std::u16string &pattern) {
  const std::string &folder = search.folder;
  std::string &names = search.names;
  DIR *dir = opendir(folder.c_str());
  if (!dir) return ErrorFromErrno(errno);
  search.dir = dir;
  const bool everything = pattern == u"*" || pattern == u"*.*";  // what a scan asks for
  std::vector<Listed> entries;
  std::vector<SearchKey> keys;
  int64_t dot = -1, dotDot = -1;
  DWORD readError = ERROR_SUCCESS;
  while (dirent *entry = ReadEntry(dir, readError)) {
    const std::string_view name(entry->d_name);
    const bool ascii = IsAscii(name);
    if (!ascii && !IsUtf8(name)) return ERROR_NO_UNICODE_TRANSLATION;
    SearchKey key;
    if (!ascii || !everything) key = KeyOf(name);
    if (!everything && !MatchesPattern(pattern, key.units)) continue;
    const uint32_t start = (uint32_t)names.size();
    names.append(name).push_back('\0');
    if (name == ".") {
      dot = start;
    } else if (name == "..") {
      dotDot = start;
    } else {
      entries.push_back(Listed{start, (uint32_t)name.size(), ascii ? -1 : (int32_t)keys.size()});
      if (!ascii) keys.push_back(std::move(key));
    }
  }
  std::sort(entries.begin(), entries.end(), NameOrder(names, keys));
  search.order.reserve(entries.size() + 2);
  if (dot >= 0) search.order.push_back((uint32_t)dot);
  if (dotDot >= 0) search.order.push_back((uint32_t)dotDot);
  for (const Listed &entry : entries) search.order.push_back(entry.start);
  if (readError != ERROR_SUCCESS) search.endError = readError;
  return ERROR_SUCCESS;
}

template <class Data>
HANDLE Start(std::unique_ptr<Search> search, Data *data) {
  if (!NextEntry(*search, data))
    return FailHandle(search->endError == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND
                                                              : search->endError);
  return AddHandle(std::move(search));
}

template <class Data>
HANDLE FindFirst(const WinPath &pattern, Data *data) {
  if (DWORD error = CallFault(FileCall::kFindFirst)) return FailHandle(error);
  if (pattern.error()) return FailHandle(pattern.error());
  if (pattern.units().empty() || !data) return FailHandle(ERROR_INVALID_PARAMETER);
  // The folder part ends after the last separator (or after "Z:").
  std::u16string_view units = pattern.units();
  size_t nameStart = units.size() >= 2 && units[1] == u':' ? 2 : 0;
  for (size_t i = 0; i < units.size(); i++)
    if (IsSeparator(units[i])) nameStart = i + 1;
  std::u16string folderPart(units.substr(0, nameStart));
  std::u16string_view rawName = units.substr(nameStart), namePart = rawName;
  // As Windows does, the pattern loses its trailing dots and spaces: "*." is "*".
  while (!namePart.empty() && (namePart.back() == u'.' || namePart.back() == u' '))
    namePart.remove_suffix(1);
  if (namePart.empty() && rawName != u"." && rawName != u"..")
    return FailHandle(ERROR_FILE_NOT_FOUND);  // "folder\" names no entry
  auto search = std::make_unique<Search>();
  if (namePart.find_first_of(u"*?") == std::u16string_view::npos) {
    // A plain name: the one entry it names, spelled as the folder keeps it.
    std::string host;
    if (DWORD error = MapPath(pattern, host)) return FailHandle(error);
    VanishIfArmed(host);
    search->folder = ParentOf(host);
    search->names.assign(LastName(host)).push_back('\0');
    search->order.push_back(0);
    return Start(std::move(search), data);
  }
  if (folderPart.empty()) folderPart = u".";
  if (DWORD error = MapPath(WinPath(folderPart.c_str()), search->folder)) return FailHandle(error);
  VanishIfArmed(search->folder);
  FileInfo info;
  if (int error = StatPath(search->folder, info))
    return FailHandle(error == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error));
  if (!info.isDirectory) return FailHandle(ERROR_INVALID_NAME);  // as Wine answers
  if (DWORD error = ListFolder(*search, std::u16string(namePart))) return FailHandle(error);
  return Start(std::move(search), data);
}

template <class Data>
BOOL FindNext(HANDLE handle, Data *data) {
  if (DWORD error = CallFault(FileCall::kFindNext)) return Fail(error);
  Search *search = Lookup<Search>(handle);
  if (!search) return Fail(ERROR_INVALID_HANDLE);
  if (!NextEntry(*search, data)) return Fail(search->endError);
  return TRUE;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern) return FailHandle(ERROR_INVALID_PARAMETER);
  return FindFirst(WinPath(pattern), data);
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern) return FailHandle(ERROR_INVALID_PARAMETER);
  return FindFirst(WinPath(pattern), data);
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) { return FindNext(handle, data); }

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) { return FindNext(handle, data); }

BOOL FindClose(HANDLE handle) {
  if (!ReleaseHandle<Search>(handle)) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}
