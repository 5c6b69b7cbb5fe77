#include "Trees.h"

#include <string.h>

#include <vector>

namespace trees {

namespace {

// 2020-01-01 00:00 UTC in 100-nanosecond units since 1601.
constexpr int64_t kBase = 132223104000000000LL;

HANDLE Open(const std::string &path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void ListInto(const std::string &root, const std::string &relative, Listing &out) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((root + relative + "*.*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> folders;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[relative + name + "\\"] = "";
      folders.push_back(relative + name + "\\");
    } else {
      out[relative + name] = Bytes(root + relative + name);
    }
  } while (FindNextFileA(search, &data));
  FindClose(search);
  for (const std::string &folder : folders) ListInto(root, folder, out);
}

}  // namespace

FILETIME TimeAt(int64_t seconds, int64_t units) {
  uint64_t value = static_cast<uint64_t>(kBase + seconds * 10000000LL + units);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

int64_t Units(const FILETIME &time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

void MakeFolders(const std::string &folder) {
  for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
    CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
}

void Put(const std::string &path, const std::string &bytes, const FILETIME &time,
         DWORD attributes) {
  MakeFolders(path.substr(0, path.rfind('\\') + 1));
  HANDLE file = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  if (!bytes.empty())
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  EXPECT_EQ(written, bytes.size()) << path;
  EXPECT_TRUE(SetFileTime(file, &time, &time, &time)) << path;
  CloseHandle(file);
  if (attributes != 0) {
    EXPECT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
  }
}

std::string Bytes(const std::string &path) {
  HANDLE file = Open(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

FILETIME WriteTime(const std::string &path) {
  FILETIME times[3] = {};
  HANDLE file = Open(path, GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  if (file == INVALID_HANDLE_VALUE) return times[2];
  EXPECT_TRUE(GetFileTime(file, &times[0], &times[1], &times[2]));
  CloseHandle(file);
  return times[2];
}

DWORD Attributes(const std::string &path) { return GetFileAttributesA(path.c_str()); }

bool Exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Listing List(const std::string &root) {
  Listing out;
  ListInto(root, "", out);
  return out;
}

void PutWide(const WideString &path, const std::string &bytes, const FILETIME &time) {
  for (size_t at = path.find('\\', 7); at != WideString::npos; at = path.find('\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
  DWORD written = 0;
  if (!bytes.empty())
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  EXPECT_EQ(written, bytes.size()) << Utf8(path);
  EXPECT_TRUE(SetFileTime(file, &time, &time, &time)) << Utf8(path);
  CloseHandle(file);
}

namespace {

std::string WideBytes(const WideString &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

void ListWideInto(const WideString &root, const WideString &relative, Listing &out) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((root + relative + WTEXT("*")).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<WideString> folders;
  do {
    WideString name = data.cFileName;
    if (name == WTEXT(".") || name == WTEXT("..")) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[Utf8(relative + name + WTEXT("\\"))] = "";
      folders.push_back(relative + name + WTEXT("\\"));
    } else {
      out[Utf8(relative + name)] = WideBytes(root + relative + name);
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
  for (const WideString &folder : folders) ListWideInto(root, folder, out);
}

}  // namespace

Listing ListWide(const WideString &root) {
  Listing out;
  ListWideInto(root, WideString(), out);
  return out;
}

std::string MaskStamps(std::string log) {
  for (const char *label : {"実行日時：", "終了日時："}) {
    size_t date = log.find(label);
    if (date == std::string::npos) continue;
    date += strlen(label);
    size_t open = log.find("（", date);
    size_t close = log.find("）\r\n", open);
    if (open == std::string::npos || close == std::string::npos || open == date ||
        close == open + 2)
      return log;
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
