// The remembered settings: ten slots of three folders, the current slot, the
// three options and the main window's position, stored whole in Config.dat.
#ifndef TWINMIRROR_APP_SETTINGS_H
#define TWINMIRROR_APP_SETTINGS_H

#include <stdint.h>

#include <string>

#include "platform.h"

constexpr int kSlotCount = 10;
constexpr int kPathBytes = 260;

struct SettingsRecord {
  char sourcePaths[kSlotCount][kPathBytes];
  char destinationPaths[kSlotCount][kPathBytes];
  char differencePaths[kSlotCount][kPathBytes];
  int32_t currentSlot;
  int32_t searchSubfolders;
  int32_t compareContents;
  int32_t writeLog;
  int32_t windowX;
  int32_t windowY;
};

// One memory area of a field table; a table ends at the first entry with a
// null address or a zero byte count.
struct FieldEntry {
  void *buffer;
  uint32_t bytes;
};

extern SettingsRecord Settings;
extern const FieldEntry SettingsFields[];

// Writes the table whole into `name`.saving beside the file, then moves it
// over the file; on any failure the file stays as it was and the box says so.
// A read-only file is not replaced; a hidden one stays hidden.
int WriteFieldTable(const char *name, const FieldEntry *table);
int ReadFieldTable(const char *name, const FieldEntry *table);

// Loads (direction 0) or saves (direction 1) Settings; any other direction
// does nothing and returns 0.
int TransferSettings(int direction);
// Loads Settings from Config.dat in the current folder. A file that is not
// 7,824 bytes is read as far as it goes, as any file is, but is first kept
// beside it as Config.dat.damaged (or .damaged.2 to .damaged.9 when that is
// taken), so the save that follows never overwrites it without a copy.
int LoadSettings();
// Loads Settings as LoadSettings does, from the Config.dat in `folder` (with
// or without its last backslash; null: the current folder). Writes nothing.
int LoadSettingsFrom(const WCHAR *folder);
// The path of the Config.dat that LoadSettingsFrom reads.
std::basic_string<WCHAR> SettingsPathIn(const WCHAR *folder);

constexpr uint32_t kSettingsFileBytes = 7824;
int SaveSettings();

#endif
