// How a directory search orders and matches names, measured on Wine 8 (and
// as NTFS keeps them): by UTF-16 units with case folded to upper case, so
// '_' sorts after the letters and a character beyond U+FFFF sorts by its
// surrogates, before U+E000; names that fold alike by their units.
#include "posix/kernel/kernel_internal.h"

namespace {

// The same fold as the name lookup's (casefold.cpp): the look-alikes (ı, ſ,
// µ, ς, the title-case digraphs) keep their case, and so do surrogates.
char16_t Fold(char16_t unit) { return UpcaseUnit(unit); }

std::u16string Folded(std::u16string units) {
  for (char16_t &unit : units) unit = Fold(unit);
  return units;
}

// '*' matches any run of units, '?' exactly one; other units match when
// they fold alike.
bool Glob(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      p++;
      n++;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') p++;
  return p == pattern.size();
}

}  // namespace

namespace tmkernel {

SearchKey KeyOf(std::string_view utf8Name) {
  SearchKey key;
  key.units = Utf8ToUtf16(utf8Name);
  key.folded = Folded(key.units);
  return key;
}

bool operator<(const SearchKey &a, const SearchKey &b) {
  return a.folded != b.folded ? a.folded < b.folded : a.units < b.units;
}

// A pattern that ends in ".*" also matches where the name ends, so "*.*"
// is everything and "x.*" takes "x" too, as on Windows. Only the long name
// is matched: Windows and Wine also try a generated 8.3 name, by which
// "*.txt" finds "a.txtx" there but not here.
bool MatchesPattern(const std::u16string &pattern, const std::u16string &name) {
  std::u16string p = Folded(pattern), n = Folded(name);
  if (Glob(p, n)) return true;
  return p.size() >= 2 && p.compare(p.size() - 2, 2, u".*") == 0 &&
         Glob(std::u16string_view(p).substr(0, p.size() - 2), n);
}

}  // namespace tmkernel
