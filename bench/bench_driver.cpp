// The benchmark's driver under Wine: starts Twinmirror.exe as the end-to-end
// driver does, with subfolders, a difference folder and the log on, presses
// Execute as a person would, and times the run until the progress window's
// button reads "OK". Every message box is answered with Yes or OK (and makes
// the run count as failed); then OK closes the progress window and Exit the
// program.
//
//   bench_driver.exe PROGRAM.exe WORKFOLDER SOURCE DEST DIFF [--timeout S]
//
// Unix paths (/tmp/...) are taken as Z: paths. Config.dat is written into
// WORKFOLDER, the program's current folder. Prints one line: the seconds from
// pressing Execute until the button read "OK", the seconds from the start of
// the process until its main window was visible, and the number of boxes.
// Exit codes: 0 done, 1 bad arguments or a failed step, 2 no "OK" within the
// timeout (default 900 s), 3 a message box was shown.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "run_support.h"

namespace {

// Polling the button: each read is a message that the program answers when
// it next pumps, so a read is nearly always waiting there when the run sets
// "OK". Every 10 ms the program answers one message, which costs the run
// next to nothing.
constexpr DWORD kPollMs = 10;
constexpr DWORD kBoxCheckMs = 500;

double Seconds() {
  static LARGE_INTEGER frequency;
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A Windows folder path with one trailing backslash.
std::string FolderArgument(const char *in) {
  char path[MAX_PATH];
  ToWindowsPath(in, path, sizeof path);
  std::string folder = path;
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

struct BoxSearch {
  HWND owner;
  HWND progress;
};

// A message box of the run: a dialog owned by the main window that is not
// the progress window.
bool IsRunBox(HWND window, const void *context) {
  const BoxSearch *search = static_cast<const BoxSearch *>(context);
  char className[64] = {0};
  GetClassNameA(window, className, sizeof className);
  return strcmp(className, "#32770") == 0 && window != search->progress &&
         GetWindow(window, GW_OWNER) == search->owner;
}

// Answers a box with Yes, or else OK, and waits until it has closed.
void AnswerAnyBox(CaseContext &ctx, HWND box) {
  char caption[256] = {0};
  GetWindowTextA(box, caption, sizeof caption);
  Log("bench_driver: message box \"%s\": %s", caption, TextOf(GetDlgItem(box, 0xFFFF)).c_str());
  HWND yes = GetDlgItem(box, IDYES);
  PostMessageA(yes ? yes : GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT(WaitUntil([&] { return !IsWindow(box); }), "box \"%s\" did not close", caption);
}

// Waits until the button reads "OK", answering boxes meanwhile; the time it
// was read, or a negative number at the timeout.
double WaitOk(CaseContext &ctx, const App &app, HWND progress, double timeoutSeconds, int &boxes) {
  HWND button = GetDlgItem(progress, IDC_PROGRESS_BUTTON);
  const double start = Seconds();
  DWORD lastBoxCheck = GetTickCount();
  char text[16];
  for (;;) {
    if (ReadText(button, text, sizeof text) && strcmp(text, "OK") == 0) return Seconds();
    if (!Running(app) || Seconds() - start > timeoutSeconds) return -1;
    if (GetTickCount() - lastBoxCheck >= kBoxCheckMs) {
      lastBoxCheck = GetTickCount();
      const BoxSearch search{app.window, progress};
      if (HWND box = FindProcessWindow(app, IsRunBox, &search)) {
        ++boxes;
        AnswerAnyBox(ctx, box);
      }
    }
    Sleep(kPollMs);
  }
}

}  // namespace

int main(int argc, char **argv) {
  double timeoutSeconds = 900;
  if (argc == 8 && strcmp(argv[6], "--timeout") == 0) {
    timeoutSeconds = atof(argv[7]);
  } else if (argc != 6) {
    Log("usage: bench_driver.exe PROGRAM.exe WORKFOLDER SOURCE DEST DIFF [--timeout S]");
    return 1;
  }
  ToWindowsPath(argv[1], ProgramPath, sizeof ProgramPath);
  const std::string work = FolderArgument(argv[2]);
  snprintf(WorkFolder, sizeof WorkFolder, "%s", work.c_str());
  CaseContext ctx{};
  snprintf(ctx.folder, sizeof ctx.folder, "%s", work.c_str());

  const std::string source = FolderArgument(argv[3]);
  const std::string dest = FolderArgument(argv[4]);
  const std::string diff = FolderArgument(argv[5]);
  if (!EXPECT(WriteConfig(ctx, RunConfig(source, dest, diff, 1, 0, 1)), "cannot write %sConfig.dat",
              ctx.folder)) {
    return 1;
  }

  App app;
  const double launched = Seconds();
  if (!StartApp(ctx, app)) return 1;
  const double shown = Seconds();

  const double pressed = Seconds();
  HWND progress = StartRun(ctx, app);
  if (!progress) return 1;
  int boxes = 0;
  const double ok = WaitOk(ctx, app, progress, timeoutSeconds, boxes);
  if (!EXPECT(ok > 0, "the run did not end within %.0f s", timeoutSeconds)) return 2;
  if (!CloseProgress(ctx, app, progress)) return 1;
  Click(app, IDC_EXIT);
  const long exitCode = WaitExitCode(app);
  EXPECT(exitCode == 0, "exit code %ld after Exit", exitCode);

  Log("ok_seconds=%.6f start_seconds=%.6f boxes=%d", ok - pressed, shown - launched, boxes);
  if (ctx.failures) return 1;
  return boxes == 0 ? 0 : 3;
}
