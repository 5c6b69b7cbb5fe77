// Helpers for the tests of the wide file calls: UTF-16 paths and names,
// whole files written and read through CreateFileW, and a wide directory
// search as a list of names.
#ifndef TWINMIRROR_TESTS_WIDEFILES_H
#define TWINMIRROR_TESTS_WIDEFILES_H

#include <string>
#include <vector>

#include "TempDir.h"
#include "platform.h"

namespace widetest {

using WString = std::basic_string<WCHAR>;
using Names = std::vector<WString>;

// The UTF-16 form of a code page 932 text, such as TempDir's paths.
WString Wide(const std::string &ansi);
// The code page 932 form, as the ANSI calls would give it.
std::string Ansi(const WString &wide);
// The UTF-8 form, for messages.
std::string Utf8(const WString &wide);
// The test's folder as a plain wide path and in the \\?\ form, each ending
// in a backslash.
WString Plain(const TempDir &dir);
WString Long(const TempDir &dir);

// Creates or replaces a file with these bytes; false when any call fails.
bool WriteBytes(const WString &path, const std::string &bytes);
// The file's bytes; "<missing>" when it cannot be opened or read.
std::string ReadBytes(const WString &path);
// The names that a search returns, in its order; empty when FindFirstFileW
// fails, with the error in `error` when it is given.
Names Search(const WString &pattern, DWORD *error = nullptr);

}  // namespace widetest

#endif
