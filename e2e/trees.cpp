// Folder trees on disk: built from tables through the ANSI API (so Shift-JIS
// names reach the file system as Wine converts them) and checked against
// tables byte for byte.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "run_support.h"

// Turns tables of TreeEntry rows into real files and folders, and later compares what is on disk
// with such tables. BuildTree works through its rows in order and stops at the first failure,
// while ExpectTree lists the disk through Walk and carries on after a mismatch. Both take write
// times from Stamp, so a row's stampMs means the same moment when written and when checked. Paths
// are joined by plain concatenation, so a root must come with its trailing backslash.
const char kAnyContent[] = "(any content)";

namespace {

struct Found {
  std::string path;  // relative; folders end in a backslash
  DWORD attributes;
  unsigned long long size;
  FILETIME lastWrite;
};

// Lists root depth first in the order the directory search gives.
void Walk(const std::string &root, const std::string &relative, std::vector<Found> &out) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((root + relative + "*").c_str(), &data);
  // A folder that cannot be searched adds nothing, so a missing root looks like an empty one;
  // ExpectTree then reports every row as missing.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Following these two would walk the same folder, or its parent, again and again.
    if (strcmp(data.cFileName, ".") == 0 || strcmp(data.cFileName, "..") == 0) continue;
    bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The trailing backslash makes a folder's path both the key that tables use and the prefix for
    // its contents: "sub\" plus "a.txt" gives "sub\a.txt".
    std::string path = relative + data.cFileName + (folder ? "\\" : "");
    out.push_back(
        Found{path, data.dwFileAttributes,
              (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
              data.ftLastWriteTime});
    if (folder) Walk(root, path, out);
  } while (FindNextFileA(search, &data));
  FindClose(search);
}

bool IsFolder(const char *path) {
  size_t length = strlen(path);
  return length > 0 && path[length - 1] == '\\';
}

// Needs the writer's handle closed first, since the files here are created with no sharing, and
// the file still writable, since a read-only file refuses GENERIC_WRITE. Creation and access times
// are left alone.
bool SetTime(const std::string &path, int stampMs) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME time = Stamp(stampMs);
  bool ok = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return ok;
}

}  // namespace

FILETIME Stamp(int ms) {
  // The third field is the day of the week and the fourth the day, so the base is Wednesday 1 May
  // 2024, 10:00:00 UTC.
  SYSTEMTIME base{2024, 5, 3, 1, 10, 0, 0, 0};
  FILETIME time{};
  SystemTimeToFileTime(&base, &time);
  ULARGE_INTEGER value{{time.dwLowDateTime, time.dwHighDateTime}};
  // FILETIME counts units of 100 ns, 10000 to the millisecond: Stamp(1500) lies 15000000 units, or
  // 1.5 seconds, after the base.
  value.QuadPart += static_cast<ULONGLONG>(ms) * 10000;
  return FILETIME{value.LowPart, value.HighPart};
}

std::string Join(const char *folder, const char *relative) {
  return std::string(folder) + relative;
}

// On false, out is empty if the open failed, or holds the bytes read before the error. Sharing for
// writing lets it read a file that another handle still has open for writing.
bool ReadWholeFile(const std::string &path, std::string &out) {
  out.clear();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  // A successful read of zero bytes is the end of the file; ok keeps the last result, which tells
  // that end from an error.
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) {
    out.append(buffer, got);
  }
  CloseHandle(file);
  return ok;
}

// A failed query gives the zero FILETIME, not an error.
FILETIME LastWriteTime(const std::string &path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return FILETIME{};
  return data.ftLastWriteTime;
}

// A row's parent folder must exist by the time the row is reached, so folders come before their
// contents. The root may exist already, but a row's file or folder may not: CREATE_NEW and
// CreateDirectoryA both refuse an existing name.
bool BuildTree(CaseContext &ctx, const std::string &root, const TreeEntry *entries, int count) {
  if (!CreateDirectoryA(root.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return EXPECT(false, "cannot create %s (error %lu)", root.c_str(), GetLastError());
  }
  for (int i = 0; i < count; ++i) {
    const TreeEntry &entry = entries[i];
    std::string path = root + entry.path;
    if (IsFolder(entry.path)) {
      if (!EXPECT(CreateDirectoryA(path.c_str(), nullptr), "cannot create %s", path.c_str())) {
        return false;
      }
      continue;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!EXPECT(file != INVALID_HANDLE_VALUE, "cannot create %s", path.c_str())) return false;
    DWORD put = 0;
    DWORD length = static_cast<DWORD>(strlen(entry.content));
    bool written = WriteFile(file, entry.content, length, &put, nullptr) && put == length;
    CloseHandle(file);
    if (!EXPECT(written && SetTime(path, entry.stampMs), "cannot write %s", path.c_str())) {
      return false;
    }
  }
  // Read-only bits wait for a second pass, because SetTime could not open a protected file for
  // writing.
  for (int i = 0; i < count; ++i) {
    if (!entries[i].readOnly) continue;
    std::string path = root + entries[i].path;
    if (!EXPECT(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY), "cannot protect %s",
                path.c_str())) {
      return false;
    }
  }
  return true;
}

bool MakeZeroFile(CaseContext &ctx, const std::string &path, long long bytes, int stampMs) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!EXPECT(file != INVALID_HANDLE_VALUE, "cannot create %s", path.c_str())) return false;
  LARGE_INTEGER end;
  end.QuadPart = bytes;
  // The size is set by moving the end of the file, without writing any data, so even a huge file
  // needs no buffer.
  bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return EXPECT(ok && SetTime(path, stampMs), "cannot make %s %lld bytes long", path.c_str(),
                bytes);
}

// -1 means the query failed, which keeps a missing file apart from an empty one, whose size is 0.
long long FileBytes(const std::string &path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
}

void ExpectTree(CaseContext &ctx, const std::string &root, const TreeEntry *entries, int count,
                const char *file, int line) {
  std::vector<Found> found;
  Walk(root, "", found);
  // Marks the entries that some row has claimed; whatever is left unmarked at the end is reported
  // as unexpected.
  std::vector<bool> expected(found.size(), false);
  for (int i = 0; i < count; ++i) {
    const TreeEntry &entry = entries[i];
    size_t at = 0;
    while (at < found.size() && found[at].path != entry.path) ++at;
    // Paths must match exactly, trailing backslash included, so a file standing where a folder is
    // wanted is reported twice: the folder as missing, the file as surplus.
    if (!Check(ctx, at < found.size(), file, line, "%s%s is missing", root.c_str(), entry.path)) {
      continue;
    }
    expected[at] = true;
    const Found &it = found[at];
    bool folder = (it.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool readOnly = (it.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    Check(ctx, readOnly == entry.readOnly, file, line, "%s%s: read-only %d, want %d", root.c_str(),
          entry.path, readOnly, entry.readOnly);
    // This compares pointers, not text: only a row that uses the kAnyContent array itself matches.
    // Such a row, like a folder, also skips the time check below.
    if (folder || entry.content == kAnyContent) continue;
    std::string content;
    ReadWholeFile(root + entry.path, content);
    Check(ctx, content == entry.content, file, line, "%s%s holds \"%s\", want \"%s\"", root.c_str(),
          entry.path, content.c_str(), entry.content);
    FILETIME want = Stamp(entry.stampMs);
    Check(ctx, entry.stampMs == kAnyTime || CompareFileTime(&it.lastWrite, &want) == 0, file, line,
          "%s%s: last-write time %08lx%08lx, want %08lx%08lx", root.c_str(), entry.path,
          it.lastWrite.dwHighDateTime, it.lastWrite.dwLowDateTime, want.dwHighDateTime,
          want.dwLowDateTime);
  }
  for (size_t i = 0; i < found.size(); ++i) {
    Check(ctx, expected[i], file, line, "%s%s should not be there", root.c_str(),
          found[i].path.c_str());
  }
}

// Covers names, attributes, sizes and write times but not contents, so a rewrite that keeps size
// and time does not show. Lines follow the search order.
std::string Snapshot(const std::string &root) {
  std::vector<Found> found;
  Walk(root, "", found);
  std::string text;
  for (const Found &it : found) {
    char line[700];
    snprintf(line, sizeof line, "%s %lx %llu %08lx%08lx\n", it.path.c_str(), it.attributes, it.size,
             it.lastWrite.dwHighDateTime, it.lastWrite.dwLowDateTime);
    text += line;
  }
  return text;
}
