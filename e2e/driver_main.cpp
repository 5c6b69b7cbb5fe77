// Runs the registered cases one after the other, each in its own working
// folder against a fresh Twinmirror process, and prints one line per case.
//
// Usage: e2e_driver.exe [--screenshots] PROGRAM.exe WORKFOLDER [CASE...]
// Unix paths (/tmp/...) are taken as Z: paths. With --screenshots, run.sh
// answers the screenshot requests that the driver writes into WORKFOLDER.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver.h"

namespace {

struct RegisteredCase {
  const char *name;
  CaseFunction function;
  const char *file;
  int line;
};

RegisteredCase Cases[64];
int CaseCount;

bool Selected(const char *name, int argc, char **argv, int first) {
  if (first >= argc) return true;
  for (int i = first; i < argc; ++i) {
    if (strcmp(argv[i], name) == 0) return true;
  }
  return false;
}

}  // namespace

CaseRegistrar::CaseRegistrar(const char *name, CaseFunction function, const char *file, int line) {
  if (CaseCount < static_cast<int>(sizeof Cases / sizeof Cases[0])) {
    Cases[CaseCount++] = RegisteredCase{name, function, file, line};
  }
}

int main(int argc, char **argv) {
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "--screenshots") == 0) {
    ScreenshotsOn = true;
    ++arg;
  }
  if (argc - arg < 2) {
    Log("usage: e2e_driver.exe [--screenshots] PROGRAM.exe WORKFOLDER [CASE...]");
    return 2;
  }
  ToWindowsPath(argv[arg], ProgramPath, sizeof ProgramPath);
  ToWindowsPath(argv[arg + 1], WorkFolder, sizeof WorkFolder);
  int first = arg + 2;
  // Constructors run in link order: put the cases in source order instead.
  qsort(Cases, CaseCount, sizeof Cases[0], [](const void *a, const void *b) {
    const RegisteredCase *x = static_cast<const RegisteredCase *>(a);
    const RegisteredCase *y = static_cast<const RegisteredCase *>(b);
    int byFile = strcmp(x->file, y->file);
    return byFile ? byFile : x->line - y->line;
  });

  int passed = 0;
  int failed = 0;
  for (int i = 0; i < CaseCount; ++i) {
    if (!Selected(Cases[i].name, argc, argv, first)) continue;
    CaseContext ctx{};
    snprintf(ctx.folder, sizeof ctx.folder, "%s\\%s\\", WorkFolder, Cases[i].name);
    if (!CreateDirectoryA(ctx.folder, nullptr)) {
      Check(ctx, false, __FILE__, __LINE__, "cannot create %s (error %lu)", ctx.folder,
            GetLastError());
    } else {
      Cases[i].function(ctx);
    }
    if (ctx.skipped && !ctx.failures) {
      Log("SKIP %s: %s", Cases[i].name, ctx.skipped);
      continue;
    }
    Log("%s %s", ctx.failures ? "FAIL" : "PASS", Cases[i].name);
    ++(ctx.failures ? failed : passed);
  }
  Log("%d passed, %d failed", passed, failed);
  return failed || passed == 0 ? 1 : 0;
}
