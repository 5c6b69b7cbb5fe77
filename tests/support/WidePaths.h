// Paths for the engine's wide file calls, made from the code-page-932 paths
// that the tests build, and UTF-16 names for the trees that hold names
// outside Shift-JIS.
#ifndef TWINMIRROR_TESTS_WIDEPATHS_H
#define TWINMIRROR_TESTS_WIDEPATHS_H

#include <string>

#include "base/Text.h"

// A code-page-932 absolute path in the \\?\ form, as a run hands its paths
// to the file calls.
WideString LongPath(const std::string &path);
// The same for a path made of a code-page-932 part and a UTF-16 part.
WideString LongPath(const std::string &path, const WideString &rest);
// UTF-8 of a UTF-16 text, for a test's messages.
std::string Utf8(const WideString &text);

#endif
