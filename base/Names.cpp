#include "base/Names.h"

#include <stdint.h>

namespace {

// Filled once from the system's own upper-casing, unit by unit; a surrogate
// stands for half a character and is never folded.
struct FoldTable {
  WCHAR units[65536];
  FoldTable() {
    for (size_t i = 0; i < 65536; ++i) units[i] = static_cast<WCHAR>(i);
    CharUpperBuffW(units, 65536);
    for (size_t i = 0xD800; i <= 0xDFFF; ++i) units[i] = static_cast<WCHAR>(i);
  }
};

const FoldTable &Folds() {
  static const FoldTable table;
  return table;
}

constexpr uint64_t Bit(int c) { return uint64_t{1} << (c & 63); }

// The ASCII characters that no Windows name holds: the controls and : * ? " < > |
constexpr uint64_t kForbiddenBelow64 =
    0xFFFFFFFFu | Bit('"') | Bit('*') | Bit(':') | Bit('<') | Bit('>') | Bit('?');
constexpr uint64_t kForbiddenFrom64 = Bit('|');

bool Forbidden(WCHAR c) {
  if (c < 64) return (kForbiddenBelow64 >> c) & 1;
  return c < 128 && ((kForbiddenFrom64 >> (c - 64)) & 1);
}

}  // namespace

WCHAR FoldUnit(WCHAR unit) { return Folds().units[unit]; }

const WCHAR *FoldedUnits() { return Folds().units; }

bool FoldedEqual(const WCHAR *a, const WCHAR *b, size_t units) {
  const WCHAR *fold = Folds().units;
  for (size_t i = 0; i < units; ++i) {
    if (a[i] != b[i] && fold[a[i]] != fold[b[i]]) return false;
  }
  return true;
}

bool WindowsCanHold(const WCHAR *path, size_t units) {
  for (size_t i = 0; i < units; ++i) {
    WCHAR c = path[i];
    if (Forbidden(c)) return false;
    // A name ends before a backslash or at the end of the path.
    if ((c == '.' || c == ' ') && (i + 1 == units || path[i + 1] == '\\')) return false;
  }
  return true;
}

const WCHAR kPartialSuffix[] = WTEXT(".Twinmirror-partial");

namespace {

constexpr size_t kSuffixUnits = sizeof kPartialSuffix / sizeof kPartialSuffix[0] - 1;
// The longest name that NTFS holds.
constexpr size_t kLongestNameUnits = 255;

}  // namespace

WideString PartialPathOf(const WideString &target) {
  size_t name = target.rfind('\\') + 1;
  size_t keep = target.size() - name;
  if (keep + kSuffixUnits > kLongestNameUnits) {
    keep = kLongestNameUnits - kSuffixUnits;
    // Never half a surrogate pair.
    if (keep > 0 && target[name + keep - 1] >= 0xD800 && target[name + keep - 1] <= 0xDBFF) --keep;
  }
  WideString partial(target, 0, name + keep);
  partial += kPartialSuffix;
  return partial;
}

bool IsPartialName(const WCHAR *name) {
  size_t length = 0;
  while (name[length] != 0) ++length;
  if (length <= kSuffixUnits) return false;
  for (size_t i = 0; i < kSuffixUnits; ++i)
    if (name[length - kSuffixUnits + i] != kPartialSuffix[i]) return false;
  return true;
}

namespace {

// Whether `name` is `own` (of `units` units), letter case aside.
bool IsOwnName(const WCHAR *name, const WCHAR *own, size_t units) {
  size_t length = 0;
  while (length <= units && name[length] != 0) ++length;
  return length == units && FoldedEqual(name, own, units);
}

}  // namespace

bool IsLockFileName(const WCHAR *name) {
  return IsOwnName(name, kWideLockFileName,
                   sizeof kWideLockFileName / sizeof kWideLockFileName[0] - 1);
}

bool IsStagingFolderName(const WCHAR *name) {
  return IsOwnName(name, kWideStagingFolderName,
                   sizeof kWideStagingFolderName / sizeof kWideStagingFolderName[0] - 1);
}
