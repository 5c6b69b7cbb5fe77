// Config.dat images: built by a case, compared byte for byte with the file
// that Twinmirror writes into the case's working folder.
#include <stdio.h>
#include <string.h>

#include "driver.h"

namespace {

void ConfigPath(const CaseContext &ctx, char *out, size_t size) {
  snprintf(out, size, "%sConfig.dat", ctx.folder);
}

// Names the field that holds a byte of the file, for failure messages.
void DescribeOffset(int offset, char *out, size_t size) {
  static const char *const tables[3] = {"sourcePaths", "destinationPaths", "differencePaths"};
  static const char *const ints[6] = {"currentSlot", "searchSubfolders", "compareContents",
                                      "writeLog",    "windowX",          "windowY"};
  if (offset < kCurrentSlot) {
    int table = offset / 2600;
    int slot = offset % 2600 / kPathBytes;
    snprintf(out, size, "%s[%d] byte %d", tables[table], slot, offset % 2600 % kPathBytes);
  } else {
    snprintf(out, size, "%s", ints[(offset - kCurrentSlot) / 4]);
  }
}

}  // namespace

void SetPath(ConfigImage &image, int table, int slot, const char *path) {
  size_t length = strlen(path);
  memcpy(image.bytes + table + kPathBytes * slot, path, length + 1);
}

void SetInt(ConfigImage &image, int offset, int32_t value) {
  memcpy(image.bytes + offset, &value, sizeof value);  // x86: little-endian
}

int32_t GetInt(const ConfigImage &image, int offset) {
  int32_t value;
  memcpy(&value, image.bytes + offset, sizeof value);
  return value;
}

bool WriteConfig(const CaseContext &ctx, const ConfigImage &image) {
  char path[MAX_PATH];
  ConfigPath(ctx, path, sizeof path);
  FILE *file = fopen(path, "wb");
  if (!file) return false;
  bool ok = fwrite(image.bytes, 1, kConfigBytes, file) == kConfigBytes;
  return fclose(file) == 0 && ok;
}

int ReadConfig(const CaseContext &ctx, ConfigImage &image) {
  char path[MAX_PATH];
  ConfigPath(ctx, path, sizeof path);
  // The program's save shares no reading: a handle of ours open at that
  // moment makes it fail. So the file is opened, copied in one read and
  // closed at once; while the program itself holds it, we try again.
  HANDLE file = INVALID_HANDLE_VALUE;
  WaitUntil([&] {
    file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION;
  });
  if (file == INVALID_HANDLE_VALUE) return -1;
  static unsigned char copy[kConfigBytes + 1];  // one byte more shows a longer file
  DWORD got = 0;
  BOOL read = ReadFile(file, copy, sizeof copy, &got, nullptr);
  CloseHandle(file);
  if (!read) return -1;
  memset(image.bytes, 0, sizeof image.bytes);
  memcpy(image.bytes, copy, got < kConfigBytes ? got : kConfigBytes);
  return static_cast<int>(got);
}

void ExpectConfig(CaseContext &ctx, const ConfigImage &want, const char *file, int line) {
  ConfigImage now;
  int size = ReadConfig(ctx, now);
  if (!Check(ctx, size == kConfigBytes, file, line,
             "Config.dat has %d bytes (-1: unreadable), want %d", size, kConfigBytes)) {
    return;
  }
  int differences = 0;
  for (int i = 0; i < kConfigBytes && differences < 4; ++i) {
    if (now.bytes[i] == want.bytes[i]) continue;
    char where[64];
    DescribeOffset(i, where, sizeof where);
    Check(ctx, false, file, line, "Config.dat offset %d (%s) is 0x%02x, want 0x%02x", i, where,
          now.bytes[i], want.bytes[i]);
    ++differences;
  }
}
