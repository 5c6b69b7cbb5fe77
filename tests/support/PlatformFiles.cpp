/*
 * Writes, reads and searches files through either form of the Windows file calls, with one
 * template for each job. The public overloads pick the form by the path's string type and pass
 * AnsiCalls or WideCalls to the template. Handles are opened and closed within one call, so no
 * state is kept between calls.
 */
#include "PlatformFiles.h"

namespace platformtest {

namespace {

template <class Calls>
bool WriteBytesWith(const typename Calls::String &path, const std::string &bytes) {
  HANDLE file = Calls::Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // WriteFile is skipped for empty content; written then stays 0 and matches the size below.
  BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

template <class Calls>
std::string ReadBytesWith(const typename Calls::String &path) {
  // Sharing only reads makes the open fail while another handle has the file open for writing,
  // which also gives "<missing>".
  HANDLE file = Calls::Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

template <class Calls>
std::vector<typename Calls::String> SearchWith(const typename Calls::String &pattern,
                                               DWORD *error) {
  std::vector<typename Calls::String> names;
  typename Calls::FindData data;
  HANDLE search = Calls::FindFirst(pattern, &data);
  // The error is read right after the search starts, before another call can replace it.
  if (error) *error = search == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirst has already filled in the first entry, so it is stored before FindNext is asked.
  do names.push_back(data.cFileName);
  while (Calls::FindNext(search, &data));
  FindClose(search);
  return names;
}

}  // namespace

WString Wide(const std::string &ansi) {
  // The conversion call fails on a length of 0, so empty text is answered here. Otherwise the
  // first call measures and the second fills; with an explicit length, no terminator is counted.
  if (ansi.empty()) return WString();
  int units = MultiByteToWideChar(932, 0, ansi.data(), (int)ansi.size(), nullptr, 0);
  WString wide((size_t)units, 0);
  MultiByteToWideChar(932, 0, ansi.data(), (int)ansi.size(), wide.data(), units);
  return wide;
}

// A character that code page 932 lacks becomes the system's default character, so such a name does
// not survive the way back through Wide.
std::string Ansi(const WString &wide) {
  if (wide.empty()) return std::string();
  int bytes =
      WideCharToMultiByte(932, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
  std::string ansi((size_t)bytes, 0);
  WideCharToMultiByte(932, 0, wide.data(), (int)wide.size(), ansi.data(), bytes, nullptr, nullptr);
  return ansi;
}

WString Plain(const TempDir &dir) { return Wide(dir.path()); }

// Windows takes a path with this prefix literally and past MAX_PATH, so it must be absolute and
// use backslashes.
WString Long(const TempDir &dir) { return WTEXT("\\\\?\\") + Wide(dir.path()); }

bool WriteBytes(const std::string &path, const std::string &bytes) {
  return WriteBytesWith<AnsiCalls>(path, bytes);
}
bool WriteBytes(const WString &path, const std::string &bytes) {
  return WriteBytesWith<WideCalls>(path, bytes);
}

std::string ReadBytes(const std::string &path) { return ReadBytesWith<AnsiCalls>(path); }
std::string ReadBytes(const WString &path) { return ReadBytesWith<WideCalls>(path); }

std::vector<std::string> Search(const std::string &pattern, DWORD *error) {
  return SearchWith<AnsiCalls>(pattern, error);
}
Names Search(const WString &pattern, DWORD *error) { return SearchWith<WideCalls>(pattern, error); }

}  // namespace platformtest
