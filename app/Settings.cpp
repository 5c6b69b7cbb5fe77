// Settings and Config.dat: a field table written and read in one piece.
#include "app/Settings.h"

#include <string.h>

#include <string>

#include "app/MainWindow.h"

SettingsRecord Settings;

const FieldEntry SettingsFields[] = {
    {Settings.sourcePaths, sizeof Settings.sourcePaths},
    {Settings.destinationPaths, sizeof Settings.destinationPaths},
    {Settings.differencePaths, sizeof Settings.differencePaths},
    {&Settings.currentSlot, 4},
    {&Settings.searchSubfolders, 4},
    {&Settings.compareContents, 4},
    {&Settings.writeLog, 4},
    {&Settings.windowX, 8},  // windowX followed by windowY, always as a pair
    {nullptr, 0},
};

static_assert(offsetof(SettingsRecord, windowY) == offsetof(SettingsRecord, windowX) + 4,
              "windowX and windowY are saved as one field");

static const char kSettingsFile[] = "Config.dat";

int WriteFieldTable(const char *name, const FieldEntry *table) {
  if (name != nullptr && name[0] != '\0' && table != nullptr) {
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      int whole = 1;
      for (const FieldEntry *field = table; field->buffer != nullptr && field->bytes != 0;
           ++field) {
        DWORD written = 0;
        if (!WriteFile(file, field->buffer, field->bytes, &written, nullptr) ||
            written != field->bytes) {
          whole = 0;
          break;
        }
      }
      CloseHandle(file);
      if (whole) return 1;
    }
  }
  return ShowError("■FileSave", "ファイルの書き込みに失敗しました。\n%s", name ? name : "");
}

namespace {

int ReadFields(HANDLE file, const FieldEntry *table) {
  if (file == INVALID_HANDLE_VALUE) return 0;
  int whole = 1;
  for (const FieldEntry *field = table; field->buffer != nullptr && field->bytes != 0; ++field) {
    DWORD read = 0;
    if (!ReadFile(file, field->buffer, field->bytes, &read, nullptr) || read != field->bytes) {
      whole = 0;
      break;
    }
  }
  CloseHandle(file);
  return whole;
}

}  // namespace

int ReadFieldTable(const char *name, const FieldEntry *table) {
  if (name == nullptr || name[0] == '\0' || table == nullptr) return 0;
  return ReadFields(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr),
                    table);
}

// A damaged file could leave a slot number or an unterminated path that the
// rest of the program would use as they stand; bring both back within limits.
static void RepairSettings() {
  if (Settings.currentSlot < 0 || Settings.currentSlot >= kSlotCount) Settings.currentSlot = 0;
  char(*tables[])[kPathBytes] = {Settings.sourcePaths, Settings.destinationPaths,
                                 Settings.differencePaths};
  for (auto *table : tables) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (memchr(table[slot], '\0', kPathBytes) == nullptr) table[slot][0] = '\0';
    }
  }
}

int TransferSettings(int direction) {
  if (direction == 0) {
    int result = ReadFieldTable(kSettingsFile, SettingsFields);
    RepairSettings();
    return result;
  }
  if (direction == 1) return WriteFieldTable(kSettingsFile, SettingsFields);
  return 0;
}

int LoadSettings() { return TransferSettings(0); }

int LoadSettingsFrom(const WCHAR *folder) {
  if (folder == nullptr) return LoadSettings();
  std::basic_string<WCHAR> path(folder);
  if (!path.empty() && path.back() != WTEXT('\\') && path.back() != WTEXT('/')) path += WTEXT('\\');
  path += WTEXT("Config.dat");
  int result = ReadFields(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                          SettingsFields);
  RepairSettings();
  return result;
}

int SaveSettings() { return TransferSettings(1); }
