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
  // Shares reading and writing, so the program's own saves are never refused.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  memset(image.bytes, 0, sizeof image.bytes);
  DWORD got = 0;
  unsigned char extra = 0;
  DWORD more = 0;
  ReadFile(file, image.bytes, kConfigBytes, &got, nullptr);
  if (got == kConfigBytes) ReadFile(file, &extra, 1, &more, nullptr);
  CloseHandle(file);
  return static_cast<int>(got + more);
}

void ExpectConfig(CaseContext &ctx, const ConfigImage &want, const char *file, int line) {
  ConfigImage now;
  int size = -1;
  WaitUntil([&] {
    size = ReadConfig(ctx, now);
    return size == kConfigBytes && memcmp(now.bytes, want.bytes, kConfigBytes) == 0;
  });
  if (!Check(ctx, size == kConfigBytes, file, line, "Config.dat has %d bytes, want %d", size,
             kConfigBytes)) {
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
