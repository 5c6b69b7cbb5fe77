// What every driver program shares: its printed lines, its checks, and the
// program and folder it was given.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "driver.h"

char ProgramPath[MAX_PATH];
char WorkFolder[MAX_PATH];
bool ScreenshotsOn;

// "/tmp/x" becomes "Z:\tmp\x"; a Windows path stays as it is.
void ToWindowsPath(const char *in, char *out, size_t size) {
  snprintf(out, size, "%s%s", in[0] == '/' ? "Z:" : "", in);
  for (char *p = out; *p; ++p) {
    if (*p == '/') *p = '\\';
  }
}

void Log(const char *format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  static WCHAR wide[4096];
  static char utf8[12288];
  int n = MultiByteToWideChar(932, 0, text, -1, wide, 4096);
  if (n <= 0 ||
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr) <= 0) {
    snprintf(utf8, sizeof utf8, "%s", text);
  }
  fputs(utf8, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

bool Check(CaseContext &ctx, bool ok, const char *file, int line, const char *format, ...) {
  if (ok) return true;
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const char *base = strrchr(file, '/');
  Log("    %s:%d: %s", base ? base + 1 : file, line, text);
  ++ctx.failures;
  return false;
}
