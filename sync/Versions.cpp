// Version names, their times read back, and the two limits of the
// difference folder: by count per path and by age.
#include "sync/Versions.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "base/Handles.h"
#include "base/LongPaths.h"
#include "base/Names.h"
#include "sync/FileOps.h"

namespace {

// " YYYY-MM-DD HHMMSS"
constexpr size_t kTimeUnits = 18;
// The highest counter NewVersionPath tries. It has four digits, the most that EndsWithTime reads
// back, so every counter given out can be parsed again.
constexpr int kLastCounter = 9999;

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Where the extension starts (its dot), or the name's end when it has none.
size_t ExtensionStart(const WCHAR *name, size_t units) {
  // Index 0 is never tested, so a leading dot starts no extension: ".profile" gives its full
  // length 8, while "a.tar.gz" gives 5, the last dot.
  for (size_t i = units; i-- > 1;)
    if (name[i] == '.') return i;
  return units;
}

WideString TimeText(const VersionTime &t, int counter) {
  char text[48];
  int length = counter > 1 ? snprintf(text, sizeof text, " %04d-%02d-%02d %02d%02d%02d (%d)",
                                      t.year, t.month, t.day, t.hour, t.minute, t.second, counter)
                           : snprintf(text, sizeof text, " %04d-%02d-%02d %02d%02d%02d", t.year,
                                      t.month, t.day, t.hour, t.minute, t.second);
  WideString out;
  // snprintf returns the length it wanted to write, which can pass the buffer, so the loop is
  // bounded by the array as well.
  for (int i = 0; i < length && i < static_cast<int>(sizeof text); ++i) out += WCHAR(text[i]);
  return out;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table. EndsWithTime tests the month before it
// calls this, and SecondsOf stops its loop at 12.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads `count` ASCII digits at `at`.
bool Digits(const WCHAR *text, size_t at, size_t count, int *value) {
  int number = 0;
  for (size_t i = 0; i < count; ++i) {
    WCHAR unit = text[at + i];
    if (unit < '0' || unit > '9') return false;
    number = number * 10 + (unit - '0');
  }
  *value = number;
  return true;
}

// Whether text[0, end) ends with " YYYY-MM-DD HHMMSS", optionally followed
// by " (n)" with n from 2 without leading zeros; reads both, and where the
// stem before them ends.
bool EndsWithTime(const WCHAR *text, size_t end, VersionTime *time, int *counter, size_t *stemEnd) {
  *counter = 1;
  // The name is read from its end backwards. The shortest counter, " (2)", takes four units.
  if (end >= 4 && text[end - 1] == ')') {
    size_t open = end - 1;
    while (open > 0 && text[open - 1] >= '0' && text[open - 1] <= '9') --open;
    size_t digits = end - 1 - open;
    // A counter that VersionName would not write, such as " (1)" or " (02)", is left in place. The
    // name then ends in ')' where the time's last digit must stand, and is refused below.
    if (digits >= 1 && digits <= 4 && open >= 2 && text[open - 1] == '(' && text[open - 2] == ' ' &&
        text[open] != '0') {
      int n = 0;
      Digits(text, open, digits, &n);
      if (n >= 2) {
        *counter = n;
        end = open - 2;
      }
    }
  }
  if (end < kTimeUnits) return false;
  // Offsets from the leading space: year 1 to 4, month 6, day 9, and the time from 12 to 17
  // without separators.
  const WCHAR *t = text + end - kTimeUnits;
  if (t[0] != ' ' || t[5] != '-' || t[8] != '-' || t[11] != ' ') return false;
  VersionTime v;
  if (!Digits(t, 1, 4, &v.year) || !Digits(t, 6, 2, &v.month) || !Digits(t, 9, 2, &v.day) ||
      !Digits(t, 12, 2, &v.hour) || !Digits(t, 14, 2, &v.minute) || !Digits(t, 16, 2, &v.second))
    return false;
  // The order matters: the month's range is settled before DaysInMonth uses it. A date such as
  // 2023-02-29 is refused, so that name does not count as a version.
  if (v.year < 1 || v.month < 1 || v.month > 12 || v.day < 1 ||
      v.day > DaysInMonth(v.year, v.month) || v.hour > 23 || v.minute > 59 || v.second > 59)
    return false;
  *time = v;
  *stemEnd = end - kTimeUnits;
  return true;
}

// The folder part of a relative path (up to its last backslash) and its name.
void SplitPath(const WideString &relative, WideString *folder, WideString *name) {
  size_t slash = relative.rfind(WCHAR('\\'));
  // The folder keeps its backslash, so folder + name gives the path back: "a\b.txt" splits into
  // "a\" and "b.txt". Without a backslash the folder is empty.
  size_t at = slash == WideString::npos ? 0 : slash + 1;
  *folder = relative.substr(0, at);
  *name = relative.substr(at);
}

struct Found {
  WideString name;
  DWORD attributes;
  VersionTime time;
  int counter;
};

bool IsDots(const WCHAR *name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

size_t Units(const WCHAR *text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Every entry of a folder (\\?\ path ending in a backslash), by `take`.
// A folder that is not there holds nothing; any other failure is false.
template <class Take>
bool ListFolder(const WideString &folder, Take take) {
  WIN32_FIND_DATAW data;
  WideString pattern = folder + WTEXT("*");
  ScopedSearch search(FindFirstFileW(pattern.c_str(), &data));
  if (!search.valid()) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  bool whole = true;
  do {
    if (!IsDots(data.cFileName)) take(data);
  } while (FindNextFileW(search.get(), &data));
  // FindNextFileW returns false both at the end and on an error, and only the last error tells
  // them apart. Entries seen before an error have already been passed to `take`.
  if (GetLastError() != ERROR_NO_MORE_FILES) whole = false;
  return whole;
}

// `rootUnits` stays the same through the recursion, so that cutting it from the full folder path
// gives the path below the root that `removed` is told.
bool RemoveExpiredBelow(const WideString &folder, size_t rootUnits, int64_t before,
                        const RemovedVersion &removed) {
  bool done = true;
  // Subfolders are collected first and entered once this folder's listing has ended. Those found
  // before a listing error are still visited.
  std::vector<WideString> folders;
  bool listed = ListFolder(folder, [&](const WIN32_FIND_DATAW &data) {
    WideString name(data.cFileName, Units(data.cFileName));
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) folders.push_back(name);
      return;
    }
    VersionTime time;
    int counter = 0;
    // A version exactly at the limit stays; only an earlier one goes.
    if (!ParseVersionName(name, &time, &counter) || SecondsOf(time) >= before) return;
    if (!DeleteFileForced(folder + name, data.dwFileAttributes)) {
      done = false;
    } else if (removed) {
      removed(folder.substr(rootUnits) + name);
    }
  });
  for (const WideString &name : folders)
    if (!RemoveExpiredBelow(folder + name + WTEXT("\\"), rootUnits, before, removed)) done = false;
  return listed && done;
}

}  // namespace

VersionTime VersionTimeOf(const SYSTEMTIME &local) {
  VersionTime t;
  t.year = local.wYear;
  t.month = local.wMonth;
  t.day = local.wDay;
  t.hour = local.wHour;
  t.minute = local.wMinute;
  t.second = local.wSecond;
  return t;
}

int64_t SecondsOf(const VersionTime &t) {
  // Days before the year, then before the month, in the Gregorian calendar.
  int64_t y = t.year - 1;
  // Every fourth year adds a day, except centuries not divisible by 400. For 2024, y is 2023:
  // 738395 + 505 - 20 + 5 = 738885 days before the year begins.
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < t.month && m <= 12; ++m) days += DaysInMonth(t.year, m);
  days += t.day - 1;
  return ((days * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
}

WideString VersionName(const WideString &name, const VersionTime &time, int counter) {
  size_t dot = ExtensionStart(name.data(), name.size());
  WideString stem = name.substr(0, dot);
  WideString extension = name.substr(dot);
  WideString stamp = TimeText(time, counter);
  // The time and the extension are never cut, only the stem gives way. With ".txt" and no counter,
  // 18 + 4 = 22 units are fixed and 233 remain for the stem.
  size_t fixed = stamp.size() + extension.size();
  if (fixed + 1 > kLongestNameUnits) return WideString();
  size_t room = kLongestNameUnits - fixed;
  if (stem.size() > room) {
    size_t keep = room;
    // A high surrogate as the last kept unit has lost its other half to the cut, so it goes too.
    // With room for one unit only, nothing may be left of the stem.
    if (IsHighSurrogate(stem[keep - 1])) --keep;  // never half a pair
    if (keep == 0) return WideString();
    stem.resize(keep);
  }
  return stem + stamp + extension;
}

// The results are written only on success. "notes 2024-03-05 140709 (2).txt" gives that time and
// counter 2; the same name without "notes" has no stem and is refused.
bool ParseVersionName(const WCHAR *name, size_t units, VersionTime *time, int *counter) {
  VersionTime t;
  int n = 1;
  size_t stemEnd = 0;
  // At least one character of the stem before the time.
  if (!EndsWithTime(name, ExtensionStart(name, units), &t, &n, &stemEnd) || stemEnd == 0)
    return false;
  if (time != nullptr) *time = t;
  if (counter != nullptr) *counter = n;
  return true;
}

// The name is built forwards from `name` instead of cutting the candidate's stem, so a version
// whose long stem was shortened is still recognised. Sizes are compared first because FoldedEqual
// gets one length for both texts.
bool IsVersionOf(const WideString &candidate, const WideString &name) {
  VersionTime time;
  int counter = 0;
  if (!ParseVersionName(candidate, &time, &counter)) return false;
  WideString expected = VersionName(name, time, counter);
  return expected.size() == candidate.size() &&
         FoldedEqual(expected.data(), candidate.data(), candidate.size());
}

bool NewVersionPath(const WideString &root, const WideString &relative, const VersionTime &time,
                    WideString &versionRelative) {
  WideString folder, name;
  SplitPath(relative, &folder, &name);
  // Each counter builds the name anew, as a longer suffix may shorten the stem further. Nothing is
  // created here: the path was free when it was looked up.
  for (int counter = 1; counter <= kLastCounter; ++counter) {
    WideString version = VersionName(name, time, counter);
    if (version.empty()) return false;
    WideString candidate = folder + version;
    WideString full;
    if (!JoinPath(full, root, candidate.c_str())) return false;
    Presence presence = LookUp(full);
    // A failed lookup does not show that the name is free, so it ends the search instead of
    // offering a path that may be taken.
    if (presence == Presence::kFailed) return false;
    if (presence == Presence::kAbsent) {
      versionRelative = candidate;
      return true;
    }
  }
  return false;
}

bool PruneVersions(const WideString &root, const WideString &relative, int keep,
                   const RemovedVersion &removed) {
  WideString folder, name;
  SplitPath(relative, &folder, &name);
  WideString full;
  if (!JoinPath(full, root, folder.c_str())) return false;
  std::vector<Found> versions;
  bool listed = ListFolder(full, [&](const WIN32_FIND_DATAW &data) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    Found found{WideString(data.cFileName, Units(data.cFileName)), data.dwFileAttributes, {}, 1};
    if (!IsVersionOf(found.name, name)) return;
    // The result needs no test, since IsVersionOf has just parsed the same name.
    ParseVersionName(found.name, &found.time, &found.counter);
    versions.push_back(found);
  });
  if (!listed) return false;
  // Must come before the cast to size_t, which would turn a negative number into a huge one and
  // keep everything.
  if (keep < 0) keep = 0;
  if (versions.size() <= static_cast<size_t>(keep)) return true;
  std::sort(versions.begin(), versions.end(), [](const Found &a, const Found &b) {
    int64_t at = SecondsOf(a.time), bt = SecondsOf(b.time);
    if (at != bt) return at < bt;
    // Versions of the same second are ordered by number, so " (2)" goes before " (10)"; as text
    // they would sort the other way round.
    if (a.counter != b.counter) return a.counter < b.counter;
    return a.name < b.name;
  });
  bool done = true;
  // The oldest stand first: with five versions and `keep` 3, entries 0 and 1 are removed. A failed
  // removal does not stop the next.
  size_t remove = versions.size() - static_cast<size_t>(keep);
  for (size_t i = 0; i < remove; ++i) {
    if (!DeleteFileForced(full + versions[i].name, versions[i].attributes)) {
      done = false;
    } else if (removed) {
      removed(folder + versions[i].name);
    }
  }
  return done;
}

bool RemoveExpiredVersions(const WideString &root, const VersionTime &start, int days,
                           const RemovedVersion &removed) {
  if (days <= 0) return true;
  // The product is taken in 64 bits because 36500 days are 3153600000 seconds, too many for a
  // 32-bit int. A start of 2024-03-31 12:00:00 with 30 days puts the limit at 2024-03-01 12:00:00.
  return RemoveExpiredBelow(root, root.size(),
                            SecondsOf(start) - static_cast<int64_t>(days) * 86400, removed);
}
