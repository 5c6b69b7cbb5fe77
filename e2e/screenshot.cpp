// Screenshots: the driver writes a request file into the work folder and
// waits for the reply file that run.sh writes once it has taken the PNG.
#include <stdio.h>
#include <string.h>

#include "driver.h"

bool Screenshot(CaseContext &ctx, App &app, const char *name) {
  if (!ScreenshotsOn) return true;
  // Idle means the start sequence and the first paint are over.
  WaitForInputIdle(app.process.hProcess, kStateTimeoutMs);
  char request[MAX_PATH], pending[MAX_PATH], reply[MAX_PATH];
  snprintf(request, sizeof request, "%s\\screenshot-request", WorkFolder);
  snprintf(pending, sizeof pending, "%s\\screenshot-request.new", WorkFolder);
  snprintf(reply, sizeof reply, "%s\\screenshot-reply", WorkFolder);
  DeleteFileA(reply);
  FILE *file = fopen(pending, "wb");
  if (!file) return Check(ctx, false, __FILE__, __LINE__, "cannot write %s", pending);
  fprintf(file, "%s\n", name);
  fclose(file);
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
