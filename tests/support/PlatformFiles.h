// Small helpers for the platform tests: whole files written and read through
// the ANSI file functions, and a directory search as a list of names.
#ifndef TWINMIRROR_TESTS_PLATFORMFILES_H
#define TWINMIRROR_TESTS_PLATFORMFILES_H

#include <string>
#include <vector>

#include "platform.h"

namespace platformtest {

// Creates or replaces a file with these bytes; false when any call fails.
bool WriteBytes(const std::string &path, const std::string &bytes);
// The file's bytes; "<missing>" when it cannot be opened or read.
std::string ReadBytes(const std::string &path);
// The names that a search returns, in its order; empty when FindFirstFileA
// fails, with the error in `error` when it is given.
std::vector<std::string> Search(const std::string &pattern, DWORD *error = nullptr);

}  // namespace platformtest

#endif
