// Paths as the engine's file calls take them: absolute, in the \\?\ form
// (\\?\UNC\ for a network path), up to the longest path that form allows;
// joined from a root and a relative path, and shown without the prefix.
#ifndef TWINMIRROR_BASE_LONGPATHS_H
#define TWINMIRROR_BASE_LONGPATHS_H

#include <stddef.h>

#include "base/Text.h"
#include "platform.h"

// The longest path, in UTF-16 units with its terminator, that the file calls
// take in the \\?\ form.
constexpr size_t kLongestPathUnits = 32767;

// How a path begins: with the \\?\ prefix of a drive path, the \\?\UNC\ one of
// a network path, the plain \\ of a network path, or none of these.
enum class PathPrefix { kNone, kLong, kLongNetwork, kNetwork };
PathPrefix PrefixOf(const WideString &path);
// The units of that prefix.
size_t PrefixUnits(PathPrefix prefix);

// An absolute path given the \\?\ form (\\?\UNC\ for \\server\share\...);
// one that has it already stays as it is.
WideString LongForm(const WideString &absolute);

// A path as people write it, for a box: without the \\?\ prefix
// (\\?\UNC\ becomes \\ again).
WideString ShownPath(const WideString &path);

// Whether a path fits a file call.
inline bool PathFits(const WideString &path) { return path.size() < kLongestPathUnits; }

// `out` becomes the root followed by the relative path; false when the result
// would pass the longest path, so that a cut path never names some other file
// (`out` then still holds the whole path, to be named in a box).
bool JoinPath(WideString &out, const WideString &root, const WCHAR *path);

#endif
