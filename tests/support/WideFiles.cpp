/*
 * Converts text between code page 932, UTF-16 and UTF-8, and writes, reads and lists files through
 * the wide Win32 calls. Plain and Long use Wide to turn a test's folder into paths that
 * WriteBytes, ReadBytes and Search accept. Each file helper closes the handle it opened, and no
 * state is kept between calls.
 */
#include "WideFiles.h"

namespace widetest {

WString Wide(const std::string &ansi) {
  // The conversion calls reject a length of 0, so empty text returns early here and in the two
  // functions below.
  if (ansi.empty()) return WString();
  // The first call only counts units, the second fills the buffer. With an explicit length no
  // terminator is counted: a two-byte Shift-JIS character gives one unit.
  int units = MultiByteToWideChar(932, 0, ansi.data(), (int)ansi.size(), nullptr, 0);
  WString wide((size_t)units, 0);
  MultiByteToWideChar(932, 0, ansi.data(), (int)ansi.size(), wide.data(), units);
  return wide;
}

std::string Ansi(const WString &wide) {
  if (wide.empty()) return std::string();
  int bytes =
      WideCharToMultiByte(932, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
  std::string ansi((size_t)bytes, 0);
  WideCharToMultiByte(932, 0, wide.data(), (int)wide.size(), ansi.data(), bytes, nullptr, nullptr);
  return ansi;
}

std::string Utf8(const WString &wide) {
  if (wide.empty()) return std::string();
  int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
  std::string utf8((size_t)bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), utf8.data(), bytes, nullptr,
                      nullptr);
  return utf8;
}

WString Plain(const TempDir &dir) { return Wide(dir.path()); }

WString Long(const TempDir &dir) { return WTEXT("\\\\?\\") + Wide(dir.path()); }

bool WriteBytes(const WString &path, const std::string &bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty content needs no write; `written` stays 0 and the size check below still holds.
  BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::string ReadBytes(const WString &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // The marker lets a test tell an absent file from an empty one, which gives "".
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  // A file of 5000 bytes arrives as 4096, then 904; the read of 0 bytes ends the loop.
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

Names Search(const WString &pattern, DWORD *error) {
  Names names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  // The error is fetched straight after the search, before another call can replace it.
  if (error) *error = search == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (search == INVALID_HANDLE_VALUE) return names;
  // Names are not filtered, so "." and ".." stay in when the search returns them.
  do names.push_back(data.cFileName);
  while (FindNextFileW(search, &data));
  FindClose(search);
  return names;
}

}  // namespace widetest
