// Settings and Config.dat: a field table written and read in one piece.
#include "app/Settings.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "app/MainWindow.h"
#include "base/Names.h"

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

namespace {

// One write per field, in order, up to the first empty entry.
int WriteFields(HANDLE file, const FieldEntry *table) {
  for (const FieldEntry *field = table; field->buffer != nullptr && field->bytes != 0; ++field) {
    DWORD written = 0;
    if (!WriteFile(file, field->buffer, field->bytes, &written, nullptr) ||
        written != field->bytes) {
      return 0;
    }
  }
  return 1;
}

// The file is written whole beside its place, flushed, and then moved over
// the old one in one step: a save that fails at any point leaves the old
// file as it was, never a part of the new one.
int SaveByRename(const char *name, const FieldEntry *table) {
  char temporary[MAX_PATH + 16];
  int length = snprintf(temporary, sizeof temporary, "%s%s", name, kSavingSuffix);
  if (length < 0 || static_cast<size_t>(length) >= sizeof temporary) return 0;
  DWORD existing = GetFileAttributesA(name);
  // A read-only file is not replaced; Windows would refuse the move, Wine run
  // as root would not. A hidden or system file stays so.
  DWORD kept = 0;
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return 0;
    kept = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  }
  DeleteFileA(temporary);  // what a save cut short left there
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int whole = WriteFields(file, table) && FlushFileBuffers(file);
  CloseHandle(file);
  if (whole && MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 1;
  DeleteFileA(temporary);
  return 0;
}

}  // namespace

int WriteFieldTable(const char *name, const FieldEntry *table) {
  if (name != nullptr && name[0] != '\0' && table != nullptr && SaveByRename(name, table)) return 1;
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
    int result = ReadFieldTable(kSettingsFileName, SettingsFields);
    RepairSettings();
    return result;
  }
  if (direction == 1) return WriteFieldTable(kSettingsFileName, SettingsFields);
  return 0;
}

static_assert(sizeof(SettingsRecord) == kSettingsFileBytes, "Config.dat is the record whole");

namespace {

// Copies `from` into `to`, a new file; false (and no file) when it fails.
bool CopyNew(const char *from, const char *to) {
  HANDLE in = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  HANDLE out =
      CreateFileA(to, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return false;
  }
  static char buffer[64 * 1024];
  bool whole = true;
  for (;;) {
    DWORD read = 0, written = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &read, nullptr)) {
      whole = false;
      break;
    }
    if (read == 0) break;
    if (!WriteFile(out, buffer, read, &written, nullptr) || written != read) {
      whole = false;
      break;
    }
  }
  whole = FlushFileBuffers(out) && whole;
  CloseHandle(in);
  CloseHandle(out);
  if (!whole) DeleteFileA(to);
  return whole;
}

// A Config.dat of another size than the record's is kept as it is, under the
// first of its damaged names that is free.
void KeepDamagedFile() {
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (!GetFileAttributesExA(kSettingsFileName, GetFileExInfoStandard, &facts)) return;
  if (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
  if (facts.nFileSizeHigh == 0 && facts.nFileSizeLow == kSettingsFileBytes) return;
  for (int n = 1; n <= 9; ++n) {
    char name[32];
    if (n == 1) {
      snprintf(name, sizeof name, "%s.damaged", kSettingsFileName);
    } else {
      snprintf(name, sizeof name, "%s.damaged.%d", kSettingsFileName, n);
    }
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) continue;
    CopyNew(kSettingsFileName, name);
    return;
  }
}

}  // namespace

int LoadSettings() {
  KeepDamagedFile();
  return TransferSettings(0);
}

std::basic_string<WCHAR> SettingsPathIn(const WCHAR *folder) {
  std::basic_string<WCHAR> path;
  if (folder != nullptr) path = folder;
  if (!path.empty() && path.back() != WTEXT('\\') && path.back() != WTEXT('/')) path += WTEXT('\\');
  return path + kWideSettingsFileName;
}

int LoadSettingsFrom(const WCHAR *folder) {
  std::basic_string<WCHAR> path = SettingsPathIn(folder);
  int result = ReadFields(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                          SettingsFields);
  RepairSettings();
  return result;
}

int SaveSettings() { return TransferSettings(1); }
