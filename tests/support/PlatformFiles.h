// Small helpers for the platform tests, each written once for both forms of
// the file calls: a code page 932 path goes through the ANSI calls, a UTF-16
// path through the wide ones. Whole files written and read, a directory
// search as a list of names, the conversions between the two forms, and the
// two forms' calls side by side (AnsiCalls, WideCalls) for the tests that
// check one behaviour through each form.
#ifndef TWINMIRROR_TESTS_PLATFORMFILES_H
#define TWINMIRROR_TESTS_PLATFORMFILES_H

#include <string>
#include <type_traits>
#include <vector>

#include "TempDir.h"
#include "WidePaths.h"
#include "base/Text.h"
#include "platform.h"

namespace platformtest {

using WString = WideString;
using Names = std::vector<WString>;

// The UTF-16 form of a code page 932 text, such as TempDir's paths.
WString Wide(const std::string &ansi);
// The code page 932 form, as the ANSI calls would give it.
std::string Ansi(const WString &wide);
// The test's folder as a plain wide path and in the \\?\ form, each ending
// in a backslash.
WString Plain(const TempDir &dir);
WString Long(const TempDir &dir);

// Creates or replaces a file with these bytes; false when any call fails.
bool WriteBytes(const std::string &path, const std::string &bytes);
bool WriteBytes(const WString &path, const std::string &bytes);
// The file's bytes; "<missing>" when it cannot be opened or read.
std::string ReadBytes(const std::string &path);
std::string ReadBytes(const WString &path);
// The names that a search returns, in its order; empty when the search
// fails, with the error in `error` when it is given.
std::vector<std::string> Search(const std::string &pattern, DWORD *error = nullptr);
Names Search(const WString &pattern, DWORD *error = nullptr);

// The ANSI file calls: code page 932 paths and names.
struct AnsiCalls {
  using String = std::string;
  using FindData = WIN32_FIND_DATAA;
  // The test's folder, ending in a backslash.
  static String Folder(const TempDir &dir) { return dir.path(); }
  static String Text(const char *ansi) { return ansi; }
  static HANDLE Open(const String &path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  }
  static HANDLE FindFirst(const String &pattern, FindData *data) {
    return FindFirstFileA(pattern.c_str(), data);
  }
  static BOOL FindNext(HANDLE search, FindData *data) { return FindNextFileA(search, data); }
  static BOOL Move(const String &from, const String &to, DWORD flags) {
    return MoveFileExA(from.c_str(), to.c_str(), flags);
  }
  static BOOL MakeFolder(const String &path) { return CreateDirectoryA(path.c_str(), nullptr); }
  static DWORD Attributes(const String &path) { return GetFileAttributesA(path.c_str()); }
  static std::string Shown(const String &text) { return text; }
};

// The wide file calls: UTF-16 paths and names.
struct WideCalls {
  using String = WString;
  using FindData = WIN32_FIND_DATAW;
  static String Folder(const TempDir &dir) { return Plain(dir); }
  static String Text(const char *ansi) { return Wide(ansi); }
  static HANDLE Open(const String &path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  }
  static HANDLE FindFirst(const String &pattern, FindData *data) {
    return FindFirstFileW(pattern.c_str(), data);
  }
  static BOOL FindNext(HANDLE search, FindData *data) { return FindNextFileW(search, data); }
  static BOOL Move(const String &from, const String &to, DWORD flags) {
    return MoveFileExW(from.c_str(), to.c_str(), flags);
  }
  static BOOL MakeFolder(const String &path) { return CreateDirectoryW(path.c_str(), nullptr); }
  static DWORD Attributes(const String &path) { return GetFileAttributesW(path.c_str()); }
  static std::string Shown(const String &text) { return Utf8(text); }
};

// The calls of the form that a path of this type takes.
template <class String>
struct CallsFor;
template <>
struct CallsFor<std::string> {
  using Type = AnsiCalls;
};
template <>
struct CallsFor<WString> {
  using Type = WideCalls;
};

// Names the typed tests' instances by form: A or W.
struct FormNames {
  template <class Calls>
  static std::string GetName(int) {
    return std::is_same<Calls, AnsiCalls>::value ? "A" : "W";
  }
};

}  // namespace platformtest

#endif
