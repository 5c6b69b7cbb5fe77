// Letter case as NTFS and Wine fold it: each UTF-16 unit is upper-cased by
// one table, generated at build time from the Unicode character database
// (make_upcase_table.py), surrogates left as they are. Names are matched,
// sorted and compared (CompareStringOrdinal) through it. Checked against
// Wine 8 for every unit of the BMP and every character up to U+1FFFF.
#include <stdint.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "posix/kernel/kernel_internal.h"

namespace {

struct CaseMapping {
  uint32_t from, to;
};

#include "upcase_table.inc"

struct UnitTable {
  char16_t upper[65536];
  constexpr UnitTable() : upper() {
    for (uint32_t unit = 0; unit < 65536; unit++) upper[unit] = (char16_t)unit;
    for (const CaseMapping &m : kBmpUpcase) upper[m.from] = (char16_t)m.to;
  }
};

constexpr UnitTable kUnits;

// The upper case of a character beyond U+FFFF, for CharUpperBuffW only.
char32_t UpcaseSupplementary(char32_t c) {
  auto it = std::lower_bound(std::begin(kSupplementaryUpcase), std::end(kSupplementaryUpcase), c,
                             [](const CaseMapping &m, char32_t v) { return m.from < v; });
  return it != std::end(kSupplementaryUpcase) && it->from == c ? it->to : c;
}

int Sign(int difference) {
  return difference < 0 ? CSTR_LESS_THAN : difference > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

size_t LengthOf(LPCWSTR s, int count) {
  if (count >= 0) return (size_t)count;
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

}  // namespace

WCHAR UpcaseUnit(WCHAR unit) { return kUnits.upper[unit]; }

namespace tmkernel {

std::string FoldedName(std::string_view utf8Name) {
  std::string folded;
  folded.reserve(utf8Name.size());
  for (size_t i = 0; i < utf8Name.size();) {
    unsigned char c = (unsigned char)utf8Name[i];
    if (c < 0x80) {
      folded += c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : (char)c;
      i++;
      continue;
    }
    size_t start = i;
    long cp = NextCodePoint(utf8Name, i);
    if (cp < 0 || cp > 0xFFFF) {
      folded.append(utf8Name.substr(start, i - start));  // kept as it is, byte for byte
      continue;
    }
    AppendUtf8(folded, kUnits.upper[cp]);
  }
  return folded;
}

}  // namespace tmkernel

// Units are compared as numbers (a character beyond U+FFFF by its
// surrogates, so before U+E000), with case folded by the table when asked.
int CompareStringOrdinal(LPCWSTR a, int countA, LPCWSTR b, int countB, BOOL ignoreCase) {
  if (!a || !b || countA < -1 || countB < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t lengthA = LengthOf(a, countA), lengthB = LengthOf(b, countB);
  size_t common = std::min(lengthA, lengthB);
  for (size_t i = 0; i < common; i++) {
    char16_t x = a[i], y = b[i];
    if (ignoreCase) {
      x = kUnits.upper[x];
      y = kUnits.upper[y];
    }
    if (x != y) return Sign((int)x - (int)y);
  }
  return Sign(lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0);
}

// As Windows and Wine do, a surrogate pair is upper-cased as the character
// it stands for; the name lookup leaves surrogates as they are.
DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; i++) {
    char16_t unit = text[i];
    bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
                text[i + 1] < 0xE000;
    if (!pair) {
      text[i] = kUnits.upper[unit];
      continue;
    }
    char32_t c = 0x10000 + (((char32_t)unit - 0xD800) << 10) + ((char32_t)text[i + 1] - 0xDC00);
    char32_t upper = UpcaseSupplementary(c);
    text[i] = (char16_t)(0xD800 + ((upper - 0x10000) >> 10));
    text[i + 1] = (char16_t)(0xDC00 + ((upper - 0x10000) & 0x3FF));
    i++;
  }
  return length;
}
