// Old versions in the difference folder when a slot keeps more than one:
// each is named with the local start time of the run that saved it,
// "stem YYYY-MM-DD HHMMSS.ext" at the path's own place, and the folder keeps
// at most so many of a path, and none older than so many days.
#ifndef TWINMIRROR_SYNC_VERSIONS_H
#define TWINMIRROR_SYNC_VERSIONS_H

#include <stdint.h>

#include <functional>

#include "base/Text.h"
#include "platform.h"

// The longest name, in UTF-16 units, that the file systems take.
constexpr size_t kLongestNameUnits = 255;

// A run's local start time, to the second.
struct VersionTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
VersionTime VersionTimeOf(const SYSTEMTIME &local);
// Seconds since 0001-01-01 00:00:00 of the proleptic Gregorian calendar, for
// comparing and subtracting times.
int64_t SecondsOf(const VersionTime &time);

// The version name of `name` (no folder) for a run started at `time`: the
// extension is what follows the last dot unless that dot is the first
// character; the time goes before it, or at the end of a name without one.
// `counter` 2, 3, ... adds " (2)", " (3)" ... after the time, for a name
// already taken. A stem that would make the name pass 255 units is
// shortened, never inside a surrogate pair. Empty when even a one-unit stem
// would not fit (an extension of some 230 units).
WideString VersionName(const WideString &name, const VersionTime &time, int counter = 1);

// Whether `name` is named as a version: its time and counter (1 without one).
bool ParseVersionName(const WCHAR *name, size_t units, VersionTime *time, int *counter);
inline bool ParseVersionName(const WideString &name, VersionTime *time, int *counter) {
  return ParseVersionName(name.data(), name.size(), time, counter);
}
// Whether `candidate` is a version of `name`: its name is exactly what
// VersionName gives for its own time and counter, letters compared as names
// are matched.
bool IsVersionOf(const WideString &candidate, const WideString &name);

// Told the relative path (below the root) of each version removed.
using RemovedVersion = std::function<void(const WideString &relative)>;

// The relative path at which a run started at `time` saves a version of
// `relative` below `root` (both as the file calls take them, `root` ending in
// a backslash): the first version name, counter 1, 2, ..., that no file or
// folder there holds. False when a lookup fails or no name fits.
bool NewVersionPath(const WideString &root, const WideString &relative, const VersionTime &time,
                    WideString &versionRelative);

// Keeps at most `keep` versions of `relative` in its folder below `root`:
// the oldest, by the time in their names (then by counter), are removed.
// Nothing else is touched. False when the folder cannot be listed (a folder
// that is not there holds none) or a version cannot be removed.
bool PruneVersions(const WideString &root, const WideString &relative, int keep,
                   const RemovedVersion &removed = nullptr);

// Removes, everywhere below `root`, the files named as versions whose time is
// more than `days` days before `start`. Files of other names and every
// folder stay; links are not entered. `days` 0 removes nothing. False when a
// folder cannot be listed or a version cannot be removed (the others still go).
bool RemoveExpiredVersions(const WideString &root, const VersionTime &start, int days,
                           const RemovedVersion &removed = nullptr);

#endif
