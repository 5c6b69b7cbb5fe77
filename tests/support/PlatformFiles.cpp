/*
 * Wraps the ANSI file calls so that platform tests can write, read and list files in single calls,
 * with each handle closed before the helper returns.
 */
#include "PlatformFiles.h"

namespace platformtest {

bool WriteBytes(const std::string &path, const std::string &bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // With no bytes WriteFile is skipped: CREATE_ALWAYS has already emptied the file, and written
  // stays 0, which equals the size.
  BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::string ReadBytes(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

std::vector<std::string> Search(const std::string &pattern, DWORD *error) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  // The error is fetched straight after the failed search, before another call can replace it.
  if (error) *error = search == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileA has already filled data with the first match, so it is stored before the next
  // is asked for.
  do names.push_back(data.cFileName);
  while (FindNextFileA(search, &data));
  FindClose(search);
  return names;
}

}  // namespace platformtest
