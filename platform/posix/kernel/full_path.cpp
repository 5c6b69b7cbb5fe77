// GetFullPathNameW: a path made absolute and normalised by its text alone,
// as the file calls normalise a plain path (WalkPlainNames); no name is
// looked up. Measured on Wine 8, a \\?\ (or \\.\) path is normalised too
// and keeps its prefix; a path relative to the drive is relative to the
// current folder, which is on Z:.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "posix/kernel/kernel_internal.h"

namespace {

bool IsDriveSpec(std::u16string_view p) {
  return p.size() >= 2 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) &&
         p[1] == u':';
}

// The current folder's names after Z:\, separated by backslashes.
bool CurrentNames(std::u16string &names) {
  char cwd[tmkernel::kMaxPathBytes + 1];
  if (!getcwd(cwd, sizeof cwd)) return false;
  std::u16string wide = tmkernel::WidePathOf(cwd);  // Z:\...
  names = wide.size() > 3 ? wide.substr(3) : std::u16string();
  return true;
}

}  // namespace

namespace tmkernel {

DWORD FullPath(std::u16string_view path, std::u16string &full, size_t &filePart) {
  if (path.empty()) return ERROR_INVALID_NAME;
  std::u16string prefix, root, names;
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
      (path[2] == u'?' || path[2] == u'.') && IsSeparator(path[3])) {
    prefix = u"\\\\";
    prefix += path[2];
    prefix += u'\\';
    path.remove_prefix(4);
  }
  if (IsDriveSpec(path)) {
    root = std::u16string(path.substr(0, 2)) + u"\\";
    if (path.size() > 2 && IsSeparator(path[2])) {
      names = path.substr(3);
    } else if (path[0] == u'Z' || path[0] == u'z') {
      if (!CurrentNames(names)) return ErrorFromErrno(errno);
      names += u'\\';
      names += path.substr(2);
    } else {
      names = path.substr(2);  // the current folder of another drive: its root
    }
  } else if (prefix.empty() && path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share\: the root of a network share.
    size_t server = path.find_first_of(u"\\/", 2);
    size_t share =
        server == std::u16string_view::npos ? server : path.find_first_of(u"\\/", server + 1);
    size_t end = share == std::u16string_view::npos ? path.size() : share;
    root = std::u16string(path.substr(0, end)) + u"\\";
    for (char16_t &c : root)
      if (c == u'/') c = u'\\';
    if (share != std::u16string_view::npos) names = path.substr(share + 1);
  } else if (!path.empty() && IsSeparator(path[0])) {
    root = u"Z:\\";  // the root of the current drive
    names = path.substr(1);
  } else {
    root = u"Z:\\";
    if (!CurrentNames(names)) return ErrorFromErrno(errno);
    names += u'\\';
    names += path;
  }
  std::vector<std::u16string_view> kept;
  bool separatorLast = WalkPlainNames(
      names, [&](std::u16string_view name) { kept.push_back(name); },
      [&] {
        if (!kept.empty()) kept.pop_back();
      });
  full = prefix + root;
  filePart = std::u16string::npos;
  for (size_t i = 0; i < kept.size(); i++) {
    if (i > 0) full += u'\\';
    if (i + 1 == kept.size()) filePart = full.size();
    full += kept[i];
  }
  if (separatorLast && !kept.empty()) {
    full += u'\\';
    filePart = std::u16string::npos;
  }
  return ERROR_SUCCESS;
}

}  // namespace tmkernel

DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR *filePart) {
  if (!name) return tmkernel::Fail(ERROR_INVALID_PARAMETER);
  std::u16string full;
  size_t part;
  if (DWORD error = tmkernel::FullPath(std::u16string_view(name), full, part)) {
    SetLastError(error);
    return 0;
  }
  // When the buffer is too small, the answer is the size needed, terminator
  // included, and nothing is written.
  if (!buffer || size < full.size() + 1) return (DWORD)full.size() + 1;
  std::copy(full.begin(), full.end(), buffer);
  buffer[full.size()] = 0;
  if (filePart) *filePart = part == std::u16string::npos ? nullptr : buffer + part;
  return (DWORD)full.size();
}
