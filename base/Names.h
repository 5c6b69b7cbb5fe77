// Names as the file system holds them: how NTFS matches them (letter case
// folded unit by unit), which names Windows cannot hold, the name of a copy's
// leftover, and the names of the program's own files.
#ifndef TWINMIRROR_BASE_NAMES_H
#define TWINMIRROR_BASE_NAMES_H

#include <stddef.h>

#include "base/Text.h"
#include "platform.h"

// A UTF-16 unit upper-cased as the file system matches names: the case
// table that CompareStringOrdinal uses when it ignores case. Surrogates stay.
WCHAR FoldUnit(WCHAR unit);
// The same table whole, 65,536 units, for loops that fold every unit.
const WCHAR *FoldedUnits();
// Whether `units` units of two texts are equal after folding.
bool FoldedEqual(const WCHAR *a, const WCHAR *b, size_t units);

// Whether Windows can hold every name of a relative path of `units` units:
// none holds one of : * ? " < > | or a control character, or ends in a dot
// or a space. (Such names exist on Linux file systems, natively and under
// Wine.)
bool WindowsCanHold(const WCHAR *path, size_t units);

// The leftover of an unfinished write to `target`: a file beside it whose
// name is the target's with kPartialSuffix added (the name cut to fit the
// file system's 255 units, never inside a surrogate pair). The copy writes
// there and moves the whole file over the target in one step, so the
// target's name always holds either the old file or the whole new one.
extern const WCHAR kPartialSuffix[];
WideString PartialPathOf(const WideString &target);
// Whether a name (no folder) is such a leftover's.
bool IsPartialName(const WCHAR *name);

// The program's own files. The settings, beside the program (or in the
// folder that the command line names), and the file that a save writes
// first, beside them, with kSavingSuffix added to the name.
constexpr char kSettingsFileName[] = "Config.dat";
constexpr WCHAR kWideSettingsFileName[] = WTEXT("Config.dat");
constexpr char kSavingSuffix[] = ".saving";
// The run's log, at the top of the difference folder; a destination entry of
// that name at the top is kept beside it, with kSavedLogSuffix added.
constexpr char kLogFileName[] = "Twinmirror.log";
constexpr WCHAR kWideLogFileName[] = WTEXT("Twinmirror.log");
constexpr WCHAR kSavedLogSuffix[] = WTEXT(".saved");
// What a run holds at the top of its destination and difference folder while
// it works (sync/RunLock.h); no user file, so the scans leave it out there.
constexpr char kLockFileName[] = "Twinmirror.lock";
constexpr WCHAR kWideLockFileName[] = WTEXT("Twinmirror.lock");
// Whether a name (no folder) is the lock's, letter case aside.
bool IsLockFileName(const WCHAR *name);
// The folder beside the lock in which a run writes its new versions before
// each is moved into place (sync/RunLock.h); no user folder either.
constexpr WCHAR kWideStagingFolderName[] = WTEXT("Twinmirror.staging");
// Whether a name (no folder) is the staging folder's, letter case aside.
bool IsStagingFolderName(const WCHAR *name);

#endif
