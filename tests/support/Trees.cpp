/*
 * Builds real folder trees, reads them back as maps from relative path to bytes, and prepares log
 * text for comparison. Two templates do the tree work for both call forms: PutWith makes folders,
 * writes the bytes and sets the times, and ListInto walks a tree into a Listing. TimeAt and Units
 * convert between FILETIME and counts of 100 nanoseconds. A file that cannot be written shows as a
 * gtest failure in the running test, not as a return value.
 */
#include "Trees.h"

#include <string.h>

#include <vector>

#include "PlatformFiles.h"

namespace trees {

namespace {

// 2020-01-01 00:00 UTC in 100-nanosecond units since 1601.
constexpr int64_t kBase = 132223104000000000LL;

// Lists below `root` through one form's calls, searching each folder for
// `all`, each relative path keyed as `key` spells it (the ANSI form as it
// is, the wide form in UTF-8).
template <class Calls, class Key>
void ListInto(const typename Calls::String &root, const typename Calls::String &relative,
              const typename Calls::String &all, Key key, Listing &out) {
  using String = typename Calls::String;
  typename Calls::FindData data;
  HANDLE search = Calls::FindFirst(root + relative + all, &data);
  // A folder that cannot be searched adds nothing, so a missing root gives an empty listing.
  if (search == INVALID_HANDLE_VALUE) return;
  // Subfolders wait here until the search is closed, so a deep tree never holds more than one
  // search handle open.
  std::vector<String> folders;
  do {
    String name = data.cFileName;
    if (name == Calls::Text(".") || name == Calls::Text("..")) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[key(relative + name + Calls::Text("\\"))] = "";
      folders.push_back(relative + name + Calls::Text("\\"));
    } else {
      out[key(relative + name)] = platformtest::ReadBytes(root + relative + name);
    }
  } while (Calls::FindNext(search, &data));
  FindClose(search);
  for (const String &folder : folders) ListInto<Calls>(root, folder, all, key, out);
}

// Writes a file with its folders, each folder made after the root's (the
// first backslash from `from` on), and sets its three times.
template <class Calls>
void PutWith(const typename Calls::String &path, size_t from, const std::string &bytes,
             const FILETIME &time) {
  // Parents come first: with `from` 7, \\?\Z:\a\b\f makes \\?\Z:\a, then \\?\Z:\a\b. Results are
  // not looked at, since a folder may exist already; a real failure shows when the file is opened.
  for (size_t at = path.find('\\', from); at != Calls::String::npos; at = path.find('\\', at + 1))
    Calls::MakeFolder(path.substr(0, at));
  HANDLE file = Calls::Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  // ASSERT_NE leaves only this function; the caller carries on after it.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Calls::Shown(path);
  DWORD written = 0;
  // Empty content skips the write, and `written` stays 0, which matches the size.
  if (!bytes.empty())
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  EXPECT_EQ(written, bytes.size()) << Calls::Shown(path);
  // The times are set after the bytes, since a later write would move the last-write time.
  EXPECT_TRUE(SetFileTime(file, &time, &time, &time)) << Calls::Shown(path);
  CloseHandle(file);
}

}  // namespace

FILETIME TimeAt(int64_t seconds, int64_t units) {
  // A second is 10,000,000 units, so TimeAt(1, 5) is kBase + 10,000,005. The low 32 bits go into
  // the first field, the high 32 into the second.
  uint64_t value = static_cast<uint64_t>(kBase + seconds * 10000000LL + units);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

int64_t Units(const FILETIME &time) {
  // The high half is widened before the shift, because a 32-bit value cannot be shifted by 32.
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

void MakeFolders(const std::string &folder) {
  for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
    CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
}

void Put(const std::string &path, const std::string &bytes, const FILETIME &time,
         DWORD attributes) {
  // The + 1 keeps the last backslash, without which the innermost folder would not be made.
  // PutWith then starts at the path's end and finds no folders left to make.
  MakeFolders(path.substr(0, path.rfind('\\') + 1));
  PutWith<platformtest::AnsiCalls>(path, path.size(), bytes, time);
  // Attributes come last: a file already read-only could not be opened for writing.
  if (attributes != 0) {
    EXPECT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
  }
}

std::string Bytes(const std::string &path) { return platformtest::ReadBytes(path); }

FILETIME WriteTime(const std::string &path) {
  FILETIME times[3] = {};
  HANDLE file = platformtest::AnsiCalls::Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  // The array was zeroed, so an unopened file gives a zero time besides the failure.
  if (file == INVALID_HANDLE_VALUE) return times[2];
  EXPECT_TRUE(GetFileTime(file, &times[0], &times[1], &times[2]));
  CloseHandle(file);
  return times[2];
}

DWORD Attributes(const std::string &path) { return GetFileAttributesA(path.c_str()); }

bool Exists(const std::string &path) {
  // Folders count too.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Listing List(const std::string &root) {
  Listing out;
  ListInto<platformtest::AnsiCalls>(
      root, "", "*.*", [](const std::string &path) { return path; }, out);
  return out;
}

void PutWide(const WideString &path, const std::string &bytes, const FILETIME &time) {
  // Folders after the root of the \\?\ form, at unit 7.
  PutWith<platformtest::WideCalls>(path, 7, bytes, time);
}

Listing ListWide(const WideString &root) {
  Listing out;
  ListInto<platformtest::WideCalls>(root, WideString(), WTEXT("*"), Utf8, out);
  return out;
}

std::string MaskStamps(std::string log) {
  for (const char *label : {"実行日時：", "終了日時："}) {
    size_t date = log.find(label);
    if (date == std::string::npos) continue;
    date += strlen(label);
    size_t open = log.find("（", date);
    size_t close = log.find("）\r\n", open);
    // An empty date (bracket right after the label) or an empty time (brackets adjacent) returns
    // the log with that stamp unmasked, so a comparison with DATE and TIME fails. The 2 is the
    // bracket's length in code page 932.
    if (open == std::string::npos || close == std::string::npos || open == date ||
        close == open + 2)
      return log;
    // The time goes first because it stands later in the text; replacing the date first would
    // shift `open` and `close`.
    log.replace(open + 2, close - open - 2, "TIME");
    log.replace(date, open - date, "DATE");
  }
  return log;
}

std::string Lines(std::initializer_list<const char *> lines) {
  std::string out;
  for (const char *line : lines) out += std::string(line) + "\r\n";
  return out;
}

}  // namespace trees
