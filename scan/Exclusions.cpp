// Exclusion patterns: parsing once, matching each path name by name.
#include "scan/Exclusions.h"

#include "base/Names.h"

namespace {

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The units of the character at `at`: two for a surrogate pair.
size_t CharacterUnits(const WCHAR *text, size_t at, size_t end) {
  return IsHighSurrogate(text[at]) && at + 1 < end && IsLowSurrogate(text[at + 1]) ? 2 : 1;
}

bool IsBadCharacter(WCHAR unit) {
  return unit == '<' || unit == '>' || unit == ':' || unit == '"' || unit == '/';
}

// One pattern (no '|') into a rule.
PatternFault ParsePattern(const WCHAR *text, size_t units, ExclusionRule &rule) {
  if (units == 0) return PatternFault::kEmptyPattern;
  for (size_t i = 0; i < units; ++i)
    if (IsBadCharacter(text[i])) return PatternFault::kBadCharacter;
  size_t begin = 0, end = units;
  if (text[end - 1] == '\\') {
    rule.foldersOnly = true;
    --end;
  }
  if (begin < end && text[begin] == '\\') {
    rule.anchored = true;
    ++begin;
  }
  if (begin >= end) return PatternFault::kEmptyName;
  WideString name;
  for (size_t i = begin; i <= end; ++i) {
    if (i == end || text[i] == '\\') {
      if (name.empty()) return PatternFault::kEmptyName;
      rule.names.push_back(name);
      name.clear();
      continue;
    }
    name += FoldUnit(text[i]);
  }
  // A backslash between two names ties the pattern to the top as well.
  if (rule.names.size() > 1) rule.anchored = true;
  return PatternFault::kNone;
}

// Whether a name matches a name pattern (both folded; the name is folded
// here). '*' takes any run of characters, '?' exactly one; on a mismatch the
// last '*' takes one more character and the match goes on from there.
bool NameMatches(const WideString &pattern, const WCHAR *name, size_t units) {
  size_t p = 0, n = 0;
  size_t starP = WideString::npos, starN = 0;
  const size_t patternUnits = pattern.size();
  while (n < units) {
    if (p < patternUnits && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < patternUnits && pattern[p] == '?') {
      ++p;
      n += CharacterUnits(name, n, units);
      continue;
    }
    if (p < patternUnits && pattern[p] == FoldUnit(name[n])) {
      ++p;
      ++n;
      continue;
    }
    if (starP == WideString::npos) return false;
    starN += CharacterUnits(name, starN, units);
    p = starP;
    n = starN;
  }
  while (p < patternUnits && pattern[p] == '*') ++p;
  return p == patternUnits;
}

}  // namespace

PatternFault ParseExclusions(const WideString &text, Exclusions &out, WideString *faulty) {
  out.rules.clear();
  if (text.empty()) return PatternFault::kNone;
  size_t start = 0;
  while (true) {
    size_t bar = text.find(WCHAR('|'), start);
    size_t end = bar == WideString::npos ? text.size() : bar;
    ExclusionRule rule;
    PatternFault fault = ParsePattern(text.data() + start, end - start, rule);
    if (fault != PatternFault::kNone) {
      out.rules.clear();
      if (faulty != nullptr)
        *faulty = fault == PatternFault::kEmptyPattern ? text : text.substr(start, end - start);
      return fault;
    }
    out.rules.push_back(std::move(rule));
    if (bar == WideString::npos) break;
    start = bar + 1;
  }
  return PatternFault::kNone;
}

bool IsExcluded(const Exclusions &exclusions, const WCHAR *path, size_t units) {
  if (exclusions.rules.empty() || units == 0) return false;
  // The names of the path: where each starts and ends, level by level.
  struct Name {
    size_t begin, end;
  };
  std::vector<Name> names;
  size_t begin = 0;
  for (size_t i = 0; i <= units; ++i) {
    if (i == units || path[i] == '\\') {
      if (i > begin) names.push_back({begin, i});
      begin = i + 1;
    }
  }
  bool lastIsFolder = path[units - 1] == '\\';
  for (size_t level = 0; level < names.size(); ++level) {
    bool folder = level + 1 < names.size() || lastIsFolder;
    const Name &name = names[level];
    for (const ExclusionRule &rule : exclusions.rules) {
      if (rule.foldersOnly && !folder) continue;
      if (!rule.anchored) {
        if (NameMatches(rule.names[0], path + name.begin, name.end - name.begin)) return true;
        continue;
      }
      if (rule.names.size() != level + 1) continue;
      bool all = true;
      for (size_t i = 0; i <= level && all; ++i)
        all = NameMatches(rule.names[i], path + names[i].begin, names[i].end - names[i].begin);
      if (all) return true;
    }
  }
  return false;
}
