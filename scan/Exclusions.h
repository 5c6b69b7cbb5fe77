// The names a run leaves out: patterns separated by '|', parsed once into
// rules, against which each relative path is matched. A pattern without a
// backslash matches a name at any depth; one ending in a backslash matches
// folders only; one with a backslash before its end (a leading one, or one
// between names) matches from the top of the tree, name for name. '*' stands
// for any run of characters within a name, '?' for one character (a
// surrogate pair is one); letters compare as the file system matches names.
#ifndef TWINMIRROR_SCAN_EXCLUSIONS_H
#define TWINMIRROR_SCAN_EXCLUSIONS_H

#include <stddef.h>

#include <vector>

#include "base/Text.h"

struct ExclusionRule {
  // Each name's pattern, its units folded as names are matched.
  std::vector<WideString> names;
  bool anchored = false;     // matched from the top, one name per level
  bool foldersOnly = false;  // the pattern ended in a backslash
};

struct Exclusions {
  std::vector<ExclusionRule> rules;
};

// What makes a pattern unusable.
enum class PatternFault {
  kNone,
  kBadCharacter,  // holds < > : " / (no name can hold them)
  kEmptyPattern,  // nothing between two '|', or before or after the only ones
  kEmptyName,     // "\" alone, or "\\" within a pattern
};

// Parses the patterns into `out` (emptied first). An empty text leaves
// nothing out. On a fault `out` is empty and `faulty` (when given) is the
// pattern at fault, or the whole text for an empty pattern.
PatternFault ParseExclusions(const WideString &text, Exclusions &out, WideString *faulty = nullptr);

// Whether a relative path (backslashes between names, a folder's ending in
// one) is left out: the item itself or a folder above it matches a rule.
bool IsExcluded(const Exclusions &exclusions, const WCHAR *path, size_t units);
inline bool IsExcluded(const Exclusions &exclusions, const WideString &path) {
  return IsExcluded(exclusions, path.data(), path.size());
}

#endif
