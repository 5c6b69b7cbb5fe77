// A slot's settings beyond Config.dat's: reading their texts into values and
// the refusal of one that cannot be honoured.
#include "sync/SlotSettings.h"

#include "scan/Exclusions.h"

const char kSlotSettingsCaption[] = "■詳細設定エラー";

const char *SlotKeyName(SlotKey key) {
  switch (key) {
    case SlotKey::kVersions:
      return "Versions";
    case SlotKey::kKeepDays:
      return "KeepDays";
    case SlotKey::kExclude:
      return "Exclude";
    case SlotKey::kIgnoreHourShift:
      return "IgnoreHourShift";
    case SlotKey::kNone:
      break;
  }
  return "";
}

namespace {

// ASCII digits only, read within `low`..`high`; an empty text is the default.
// No sign, no space, no other digits: the file is written by the dialog, and
// what a person typed otherwise is refused rather than guessed at.
bool ReadNumber(const WideString &text, int low, int high, int fallback, int *value) {
  if (text.empty()) {
    *value = fallback;
    return true;
  }
  long long number = 0;
  for (WCHAR unit : text) {
    if (unit < '0' || unit > '9') return false;
    number = number * 10 + (unit - '0');
    if (number > high) return false;
  }
  if (number < low) return false;
  *value = static_cast<int>(number);
  return true;
}

}  // namespace

SettingFault CheckSlotSettings(SlotSettings &settings) {
  SettingFault fault;
  SlotSettings defaults;
  if (!ReadNumber(settings.versionsText, kMinVersions, kMaxVersions, defaults.versions,
                  &settings.versions)) {
    settings.versions = defaults.versions;
    return {SlotKey::kVersions, settings.versionsText,
            "Versions には 1 から 99 までの数を指定してください。"};
  }
  if (!ReadNumber(settings.keepDaysText, 0, kMaxKeepDays, defaults.keepDays, &settings.keepDays)) {
    settings.keepDays = defaults.keepDays;
    return {SlotKey::kKeepDays, settings.keepDaysText,
            "KeepDays には 0 から 36500 までの数を指定してください（0 は無期限）。"};
  }
  Exclusions exclusions;
  WideString faulty;
  switch (ParseExclusions(settings.excludeText, exclusions, &faulty)) {
    case PatternFault::kNone:
      settings.exclude = settings.excludeText;
      break;
    case PatternFault::kBadCharacter:
      settings.exclude.clear();
      return {SlotKey::kExclude, faulty, "除外パターンには < > : \" / を使えません。"};
    case PatternFault::kEmptyPattern:
      settings.exclude.clear();
      return {SlotKey::kExclude, faulty, "除外パターンが空です（| が続いています）。"};
    case PatternFault::kEmptyName:
      settings.exclude.clear();
      return {SlotKey::kExclude, faulty, "除外パターンの \\ の間に名前がありません。"};
  }
  int shift = 0;
  if (!ReadNumber(settings.ignoreHourShiftText, 0, 1, 0, &shift)) {
    settings.ignoreHourShift = defaults.ignoreHourShift;
    return {SlotKey::kIgnoreHourShift, settings.ignoreHourShiftText,
            "IgnoreHourShift には 0 か 1 を指定してください。"};
  }
  settings.ignoreHourShift = shift != 0;
  return fault;
}

WideString SettingFaultText(int slot, const SettingFault &fault) {
  // The rule comes before the value, so that a long value cut in the box
  // still leaves it readable.
  return FormatText(
      "詳細設定の値が正しくありません。\n%s\n\n記憶：%d\n%s=%s",
      {TextArg(fault.rule), TextArg(slot), TextArg(SlotKeyName(fault.key)), TextArg(fault.value)});
}
