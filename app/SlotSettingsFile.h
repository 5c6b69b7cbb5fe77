// Twinmirror.ini beside Config.dat: the slots' settings beyond Config.dat's,
// UTF-16LE text with a BOM and CR LF line ends, sections [Slot0] to [Slot9]
// with the keys Versions, KeepDays, Exclude and IgnoreHourShift. A missing
// file, section or key is the default. The file's lines are kept as read, so
// that a save changes only the keys it writes: comments, other sections and
// keys of other versions of the program stay.
#ifndef TWINMIRROR_APP_SLOTSETTINGSFILE_H
#define TWINMIRROR_APP_SLOTSETTINGSFILE_H

#include <vector>

#include "base/Text.h"
#include "sync/SlotSettings.h"

extern const WCHAR kSlotSettingsFileName[];  // Twinmirror.ini

struct SlotSettingsFile {
  std::vector<WideString> lines;  // without their line ends
};

enum class IniStatus {
  kRead,        // read whole
  kMissing,     // no such file: every slot has the defaults
  kDamaged,     // not UTF-16LE text with a BOM (odd length, unpaired surrogate, NUL, too large)
  kUnreadable,  // the file is there but cannot be opened or read
};

// Twinmirror.ini in `folder` (with or without its last backslash; null or
// empty: the current folder, as Config.dat is found).
WideString SlotSettingsPath(const WCHAR *folder);

// Reads the file's lines; writes nothing. On anything but kRead `file` is empty.
IniStatus ReadSlotSettingsFile(const WideString &path, SlotSettingsFile &file);
// The texts of a slot's keys as the file holds them (section and key names
// without regard to ASCII case; the first of each counts), not yet checked.
SlotSettings SlotSettingsOf(const SlotSettingsFile &file, int slot);
// Writes the four values of a slot into its section, adding the section or a
// key where missing and dropping repeats of the four keys in it.
void PutSlotSettings(SlotSettingsFile &file, int slot, const SlotSettings &settings);
// Writes the file whole into `path`.saving beside it, flushes it and moves it
// over `path` in one step; on any failure the old file stays as it was and
// nothing is left beside it. A read-only file is not replaced; a hidden one
// stays hidden.
bool WriteSlotSettingsFile(const WideString &path, const SlotSettingsFile &file);

// The box for a file that could not be read (kDamaged, kUnreadable); returns 0.
int ShowSlotSettingsReadError(IniStatus status, const WideString &path);
// The box for a file that could not be written, as Config.dat's; returns 0.
int ShowSlotSettingsWriteError(const WideString &path);

// The patterns of an Exclude value one per line (CR LF between), as the
// dialog shows them, and back: empty lines are dropped.
WideString PatternsAsLines(const WideString &exclude);
WideString PatternsFromLines(const WideString &lines);

#endif
