// The settings of a slot beyond Config.dat's, as Twinmirror.ini holds them:
// how many versions the difference folder keeps, for how many days, which
// names the run leaves out, and whether a one-hour shift of a time counts as
// the same time. The texts as read are kept beside the values, so that a
// refusal names the value as it was written.
#ifndef TWINMIRROR_SYNC_SLOTSETTINGS_H
#define TWINMIRROR_SYNC_SLOTSETTINGS_H

#include "base/Text.h"

constexpr int kMinVersions = 1;
constexpr int kMaxVersions = 99;
constexpr int kMaxKeepDays = 36500;

// The keys of a slot's section, in the order the file and the dialog give them.
enum class SlotKey { kNone, kVersions, kKeepDays, kExclude, kIgnoreHourShift };

struct SlotSettings {
  int versions = 1;    // 1: the difference folder keeps one plain copy
  int keepDays = 0;    // 0: versions are kept whatever their age
  WideString exclude;  // patterns separated by '|'; empty: nothing left out
  bool ignoreHourShift = false;
  // The values as written (empty: the key was not given, so its default).
  WideString versionsText, keepDaysText, excludeText, ignoreHourShiftText;
};

// The key whose value cannot be honoured, the value as it stands (for an
// exclusion, the pattern at fault, or the whole text for an empty pattern),
// and what the value must be (a code-page-932 text).
struct SettingFault {
  SlotKey key = SlotKey::kNone;
  WideString value;
  const char *rule = "";
};

// The name of a key as the file spells it ("Versions", ...).
const char *SlotKeyName(SlotKey key);

// Reads the texts into the values. Versions 1 to 99, KeepDays 0 to 36500,
// IgnoreHourShift 0 or 1, each ASCII digits only; Exclude as ParseExclusions
// (scan/Exclusions.h) checks it. Returns the first key in file order that fails (its value is
// then left at the default), or kNone.
SettingFault CheckSlotSettings(SlotSettings &settings);

// The refusal's box: caption and text naming the slot, the key and the value.
extern const char kSlotSettingsCaption[];
WideString SettingFaultText(int slot, const SettingFault &fault);

#endif
