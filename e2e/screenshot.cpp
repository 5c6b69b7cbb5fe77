// Screenshots: the driver writes a request file into the work folder and
// waits for the reply file that run.sh writes once it has taken the PNG.
#include <stdio.h>
#include <string.h>

#include "driver.h"

namespace {

// The request: the PNG's name, then the window's title in UTF-8.
bool WriteRequest(const char *path, const char *name, const char *title) {
  static WCHAR wide[512];
  static char utf8[1536];
  if (MultiByteToWideChar(932, 0, title, -1, wide, 512) <= 0 ||
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr) <= 0) {
    return false;
  }
  FILE *file = fopen(path, "wb");
  if (!file) return false;
  fprintf(file, "%s\n%s\n", name, utf8);
  return fclose(file) == 0;
}

}  // namespace

bool ScreenshotWindow(CaseContext &ctx, const char *name, const char *title) {
  if (!ScreenshotsOn) return true;
  char request[MAX_PATH], pending[MAX_PATH], reply[MAX_PATH];
  snprintf(request, sizeof request, "%s\\screenshot-request", WorkFolder);
  snprintf(pending, sizeof pending, "%s\\screenshot-request.new", WorkFolder);
  snprintf(reply, sizeof reply, "%s\\screenshot-reply", WorkFolder);
  DeleteFileA(reply);
  if (!WriteRequest(pending, name, title)) {
    return Check(ctx, false, __FILE__, __LINE__, "cannot write %s", pending);
  }
  // Renamed into place, so run.sh never reads half a request.
  if (!MoveFileA(pending, request)) {
    return Check(ctx, false, __FILE__, __LINE__, "cannot rename %s", pending);
  }
  char answer[16] = {0};
  bool replied = WaitUntil(
      [&] {
        FILE *in = fopen(reply, "rb");
        if (!in) return false;
        size_t n = fread(answer, 1, sizeof answer - 1, in);
        answer[n] = '\0';
        fclose(in);
        return n > 0;
      },
      kStartTimeoutMs);
  DeleteFileA(reply);
  return Check(ctx, replied && strncmp(answer, "ok", 2) == 0, __FILE__, __LINE__,
               "screenshot %s: %s", name, replied ? answer : "no reply from run.sh");
}

bool Screenshot(CaseContext &ctx, App &app, const char *name) {
  if (!ScreenshotsOn) return true;
  // Idle means the start sequence and the first paint are over.
  WaitForInputIdle(app.process.hProcess, kStateTimeoutMs);
  return ScreenshotWindow(ctx, name, "Twinmirror");
}
