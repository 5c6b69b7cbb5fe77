// The benchmark's headless runner: one whole run of Twinmirror on host
// folders, started from the main window's Execute button as a person starts
// it, with subfolders, a difference folder and the log on, every question
// answered OK or Yes, and the progress window closed with OK at the end.
//
//   bench_runner SOURCE DEST DIFF [--compare] [--workdir DIR] [--unattended]
//
// With --unattended the same run is made as a scheduled task makes it, by
// the program's own command line: `/run 0 /allow-deletes /report FILE`,
// the report written into the working folder (and removed after, when the
// working folder is a temporary one). Its time runs from the start until the
// command line's run returns; the window counts are then zero.
//
// SOURCE, DEST and DIFF are host folders (ASCII paths); they become Z:
// paths with backslashes, ending in one. Config.dat is written into the
// working folder (a fresh temporary one by default), the run's current
// directory. Prints one line: the seconds from the start of the program
// until the progress window's button read "OK", until the program's end,
// the number of message boxes shown, the source files of the run, and the
// window operations of the run, from Execute until "OK" (text sets, bar
// positions, report appends, PeekMessageA calls, all messages sent).
// Exit codes: 0 done, 1 bad arguments, 2 the run never offered OK,
// 3 a message box was shown (the run met a question or a failure).
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/ProgressWindow.h"
#include "app/Settings.h"
#include "base/Text.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "scan/EntryList.h"
#include "sync/Workers.h"

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A host folder as a Windows folder path: Z: and the absolute path with
// backslashes, ending in one backslash. 0 when it does not fit or is not
// plain ASCII (the benchmark's roots are).
int ToWindowsFolder(const char *host, char *out, size_t bytes) {
  char real[PATH_MAX];
  if (realpath(host, real) == nullptr) {
    fprintf(stderr, "bench_runner: no such folder: %s\n", host);
    return 0;
  }
  for (const char *p = real; *p; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) {
      fprintf(stderr, "bench_runner: not an ASCII path: %s\n", real);
      return 0;
    }
  }
  int length = snprintf(out, bytes, "Z:%s%s", real, strcmp(real, "/") == 0 ? "" : "/");
  if (length < 0 || static_cast<size_t>(length) >= bytes) {
    fprintf(stderr, "bench_runner: path too long: %s\n", real);
    return 0;
  }
  for (char *p = out; *p; ++p)
    if (*p == '/') *p = '\\';
  return 1;
}

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

struct RunState {
  double okAt = 0;
  tmtest::WindowOperationCounts operations{};
  int stepsDone = 0;
  bool closed = false;
  HWND window = nullptr;  // the progress window whose button is watched
  HWND button = nullptr;
};

RunState State;

// At every pump: once the progress window's button reads "OK", press it.
// The button turns to "OK" only after the run has freed its four lists, so
// while any list holds a record (nearly every pump of a run) nothing is
// read; then only the button's few bytes, never the report, and the button
// is found once per progress window.
void WatchButton() {
  if (State.closed || ProgressWindow == nullptr) return;
  if (SourceFiles.next || DestFiles.next || SourceFolders.next || DestFolders.next) return;
  if (ProgressWindow != State.window) {
    State.window = ProgressWindow;
    State.button = GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON);
  }
  char text[8] = {0};
  if (GetWindowTextA(State.button, text, sizeof text) != 2 || strcmp(text, "OK") != 0) return;
  State.okAt = Now();
  State.operations = tmtest::WindowOperations();
  State.closed = true;
  SendMessageA(State.button, BM_CLICK, 0, 0);
}

// The main window's idle moments: Execute first (the run happens inside),
// then Exit.
bool NextStep() {
  switch (State.stepsDone++) {
    case 0:
      tmtest::ClearWindowOperations();
      Click(MainWindow, IDC_EXECUTE);
      return true;
    case 1:
      Click(MainWindow, IDC_EXIT);
      return true;
    default:
      return false;
  }
}

int Answer(const tmtest::MessageBoxCall &box) {
  fprintf(stderr, "bench_runner: message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
  return (box.style & 0xF) == MB_YESNO ? IDYES : IDOK;
}

}  // namespace

int main(int argc, char **argv) {
  const double start = Now();
  const char *folders[3] = {nullptr, nullptr, nullptr};
  const char *workdir = nullptr;
  int compare = 0, given = 0, unattended = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--compare") == 0) {
      compare = 1;
    } else if (strcmp(argv[i], "--unattended") == 0) {
      unattended = 1;
    } else if (strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
      workdir = argv[++i];
    } else if (argv[i][0] != '-' && given < 3) {
      folders[given++] = argv[i];
    } else {
      given = -1;
      break;
    }
  }
  if (given != 3) {
    fprintf(stderr,
            "usage: bench_runner SOURCE DEST DIFF [--compare] [--workdir DIR] [--unattended]\n");
    return 1;
  }
  // TWINMIRROR_BENCH_THREADS=N: the runs take N workers, as /threads N gives
  // them (the window's runs take the machine's count otherwise).
  const char *threads = getenv("TWINMIRROR_BENCH_THREADS");
  if (threads != nullptr && *threads) ChooseDefaultWorkerCount(atoi(threads));

  memset(&Settings, 0, sizeof Settings);
  const int slot = 0;
  if (!ToWindowsFolder(folders[0], Settings.sourcePaths[slot], kPathBytes) ||
      !ToWindowsFolder(folders[1], Settings.destinationPaths[slot], kPathBytes) ||
      !ToWindowsFolder(folders[2], Settings.differencePaths[slot], kPathBytes))
    return 1;
  Settings.currentSlot = slot;
  Settings.searchSubfolders = 1;
  Settings.compareContents = compare;
  Settings.writeLog = 1;

  char tempdir[] = "/tmp/tm-bench-XXXXXX";
  if (workdir == nullptr && (workdir = mkdtemp(tempdir)) == nullptr) {
    perror("bench_runner: mkdtemp");
    return 1;
  }
  if (chdir(workdir) != 0) {
    perror("bench_runner: chdir");
    return 1;
  }
  // The main window loads the slot from Config.dat in the current directory.
  if (SaveSettings() != 1) {
    fprintf(stderr, "bench_runner: cannot write Config.dat in %s\n", workdir);
    return 1;
  }

  tmtest::SetMessageBoxResponder(Answer);
  if (unattended) {
    const WideString count = Widen(threads != nullptr && *threads ? threads : "");
    std::vector<const WCHAR *> arguments = {WTEXT("/run"), WTEXT("0"), WTEXT("/allow-deletes"),
                                            WTEXT("/report"), WTEXT("bench-report.txt")};
    if (!count.empty()) {
      arguments.push_back(WTEXT("/threads"));
      arguments.push_back(count.c_str());
    }
    const int code = RunCommandLine(static_cast<int>(arguments.size()), arguments.data());
    const double end = Now();
    if (workdir == tempdir) {
      unlink("bench-report.txt");
      unlink("Config.dat");
      if (chdir("/") == 0) rmdir(tempdir);
    }
    printf("ok_seconds=%.6f total_seconds=%.6f boxes=%zu exit_code=%d source_files=%ld\n",
           end - start, end - start, tmtest::MessageBoxes().size(), code,
           static_cast<long>(SourceFileCount));
    return code == kExitDone && tmtest::MessageBoxes().empty() ? 0 : 3;
  }
  tmtest::SetPumpHook(WatchButton);
  tmtest::SetIdleHook(NextStep);
  AppInstance = GetModuleHandleA(nullptr);
  INT_PTR result =
      DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0);
  tmtest::SetIdleHook(nullptr);
  tmtest::SetPumpHook(nullptr);
  const double end = Now();

  if (workdir == tempdir) {
    unlink("Config.dat");
    if (chdir("/") == 0) rmdir(tempdir);
  }
  const size_t boxes = tmtest::MessageBoxes().size();
  const tmtest::WindowOperationCounts &ops = State.operations;
  printf(
      "ok_seconds=%.6f total_seconds=%.6f boxes=%zu dialog_result=%ld source_files=%ld"
      " text_sets=%llu bar_positions=%llu report_appends=%llu peeks=%llu messages=%llu\n",
      State.closed ? State.okAt - start : -1.0, end - start, boxes, static_cast<long>(result),
      static_cast<long>(SourceFileCount), ops.textSets, ops.barPositions, ops.reportAppends,
      ops.peeks, ops.messages);
  if (!State.closed) {
    fprintf(stderr, "bench_runner: the run never offered OK\n");
    return 2;
  }
  return boxes == 0 ? 0 : 3;
}
