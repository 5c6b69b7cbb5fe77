// Twinmirror as the driver sees it: a process started in a working folder,
// its main window found by class, caption and process, and its controls read
// and clicked across the process boundary.
#include <stdio.h>
#include <string.h>

#include "driver.h"

const char kSourcePlaceholder[] = "同期元フォルダを設定してください。";
const char kDestPlaceholder[] = "同期先フォルダを設定してください。";
const char kDiffPlaceholder[] = "差分フォルダを設定してください。";

namespace {

// EnumWindows hands its callback a single LPARAM, so the question goes in and the answer comes
// back through this one struct. It can live on the caller's stack, since EnumWindows returns only
// after its last callback.
struct WindowSearch {
  DWORD processId;
  bool (*matches)(HWND window, const void *context);
  const void *context;
  HWND found;
};

// TRUE goes on to the next top-level window and FALSE ends the enumeration, so the first match
// wins. `matches` is asked only about visible windows of the wanted process.
BOOL CALLBACK MatchWindow(HWND window, LPARAM lParam) {
  WindowSearch *search = reinterpret_cast<WindowSearch *>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  if (!search->matches(window, search->context)) return TRUE;
  search->found = window;
  return FALSE;
}

// A dialog-class window with the caption.
bool IsDialogCaptioned(HWND window, const void *caption) {
  char className[64] = {0};
  char text[256] = {0};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, text, sizeof text);
  // "#32770" is the system's class for dialogs, message boxes included, so only the caption tells
  // one dialog of the program from another.
  return strcmp(className, "#32770") == 0 && strcmp(text, static_cast<const char *>(caption)) == 0;
}

}  // namespace

// A program still running is ended with code 99 and waited for, because TerminateProcess returns
// before the process is gone. A null hProcess means nothing was started, so there is nothing to
// close.
App::~App() {
  if (process.hProcess) {
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, kStateTimeoutMs);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
}

bool LaunchApp(CaseContext &ctx, App &app) {
  char commandLine[MAX_PATH + 4];
  snprintf(commandLine, sizeof commandLine, "\"%s\"", ProgramPath);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // The quotes keep a program path with spaces together as one argument. The case's folder becomes
  // the current directory, where the program looks for Config.dat.
  if (!CreateProcessA(ProgramPath, commandLine, nullptr, nullptr, FALSE, 0, nullptr, ctx.folder,
                      &startup, &app.process)) {
    return Check(ctx, false, __FILE__, __LINE__, "CreateProcessA(%s) failed: error %lu",
                 ProgramPath, GetLastError());
  }
  return true;
}

HWND FindProcessWindow(const App &app, bool (*matches)(HWND window, const void *context),
                       const void *context) {
  WindowSearch search{app.process.dwProcessId, matches, context, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindAppWindow(const App &app, const char *caption) {
  return FindProcessWindow(app, IsDialogCaptioned, caption);
}

// The wait also stops when the process has ended, so a crash at start is reported at once and not
// after the whole timeout.
bool WaitMainWindow(CaseContext &ctx, App &app) {
  WaitUntil(
      [&] {
        app.window = FindAppWindow(app, "Twinmirror");
        return app.window != nullptr || !Running(app);
      },
      kStartTimeoutMs);
  return Check(ctx, app.window != nullptr, __FILE__, __LINE__,
               "no visible main window (process %s)", Running(app) ? "running" : "ended");
}

bool StartApp(CaseContext &ctx, App &app) {
  return LaunchApp(ctx, app) && WaitMainWindow(ctx, app);
}

// Null when no such box came up in time or the program ended first.
HWND WaitMessageBox(const App &app, const char *caption) {
  HWND box = nullptr;
  WaitUntil([&] {
    box = FindAppWindow(app, caption);
    return box != nullptr || !Running(app);
  });
  return box;
}

HWND Control(const App &app, int id) { return GetDlgItem(app.window, id); }

// WM_GETTEXT is sent directly because GetWindowText does not fetch a control's text from another
// process. The timeout keeps a hung program from hanging the driver; after a failure `out` is an
// empty string. `size` must be at least 1.
bool ReadText(HWND control, char *out, size_t size) {
  out[0] = '\0';
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(control, WM_GETTEXT, size, reinterpret_cast<LPARAM>(out),
                           SMTO_ABORTIFHUNG, kStateTimeoutMs, &result)) {
    return false;
  }
  out[size - 1] = '\0';
  return true;
}

// No answer gives -1, which equals neither BST_UNCHECKED (0) nor BST_CHECKED (1).
int ButtonState(HWND control) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kStateTimeoutMs,
                           &result)) {
    return -1;
  }
  return static_cast<int>(result);
}

// Posted, not sent: a click that opens a modal box or starts a run would otherwise block the
// driver until it was over. The effect is therefore still to come on return, and callers wait for
// it.
void Click(const App &app, int id) { PostMessageA(Control(app, id), BM_CLICK, 0, 0); }

bool Running(const App &app) {
  return WaitForSingleObject(app.process.hProcess, 0) == WAIT_TIMEOUT;
}

// On success the program's first thread stays suspended until LetGo; on failure it is left
// running.
bool HoldStill(const App &app) {
  if (SuspendThread(app.process.hThread) == static_cast<DWORD>(-1)) return false;
  alignas(16) CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  // SuspendThread only asks for the stop; reading the context returns once the thread has really
  // stopped.
  if (GetThreadContext(app.process.hThread, &context)) return true;
  ResumeThread(app.process.hThread);
  return false;
}

// Suspensions are counted, so each successful HoldStill needs one LetGo.
void LetGo(const App &app) { ResumeThread(app.process.hThread); }

// A result of -1000 means the process was still running at the timeout; it is not ended here.
long WaitExitCode(App &app) {
  if (WaitForSingleObject(app.process.hProcess, kStateTimeoutMs) != WAIT_OBJECT_0) return -1000;
  DWORD code = 0;
  GetExitCodeProcess(app.process.hProcess, &code);
  return static_cast<long>(code);
}

RECT WindowRect(const App &app) {
  RECT rect{};
  GetWindowRect(app.window, &rect);
  return rect;
}

bool ClickAndWaitCheck(CaseContext &ctx, const App &app, int id, int state) {
  // A click on a disabled slot button would hang the program under Wine.
  if (!EXPECT(IsWindowEnabled(Control(app, id)), "control %d is locked", id)) return false;
  Click(app, id);
  return EXPECT(WaitUntil([&] { return ButtonState(Control(app, id)) == state; }),
                "control %d did not change to %d", id, state);
}

bool WaitText(CaseContext &ctx, const App &app, int id, const char *text) {
  char now[300];
  bool shown =
      WaitUntil([&] { return ReadText(Control(app, id), now, sizeof now) && !strcmp(now, text); });
  return EXPECT(shown, "control %d reads \"%s\", want \"%s\"", id, now, text);
}

// Posted messages are taken in order, so once this click shows, the clicks posted before it have
// been taken too. Slot 3, for example, clicks control 1013 and then expects 3 in Config.dat. The
// size is tested first so that the slot is read only from a complete image.
bool PostedBarrier(CaseContext &ctx, const App &app, int slot) {
  if (!ClickAndWaitCheck(ctx, app, 1010 + slot, BST_CHECKED)) return false;
  ConfigImage now;
  int size = ReadConfig(ctx, now);
  return EXPECT(size == kConfigBytes && GetInt(now, kCurrentSlot) == slot,
                "after the slot %d click Config.dat has %d bytes and slot %d", slot, size,
                size == kConfigBytes ? GetInt(now, kCurrentSlot) : -1);
}

// `file` and `line` are the caller's, so a failure points at the calling check. A mismatch does
// not stop the later comparisons.
void ExpectShown(CaseContext &ctx, const App &app, const ShownState &want, const char *file,
                 int line) {
  const int labelIds[3] = {1001, 1002, 1003};
  const char *labels[3] = {want.source, want.destination, want.difference};
  for (int i = 0; i < 3; ++i) {
    char text[300];
    bool read = ReadText(Control(app, labelIds[i]), text, sizeof text);
    Check(ctx, read && strcmp(text, labels[i]) == 0, file, line,
          "button %d shows \"%s\", want \"%s\"", labelIds[i], text, labels[i]);
  }
  for (int slot = 0; slot < 10; ++slot) {
    int state = ButtonState(Control(app, 1010 + slot));
    // With want.slot 2, button 1012 must be checked and the other nine unchecked.
    int expected = slot == want.slot ? BST_CHECKED : BST_UNCHECKED;
    Check(ctx, state == expected, file, line, "slot button %d state %d, want %d", 1010 + slot,
          state, expected);
  }
  for (int i = 0; i < 3; ++i) {
    int state = ButtonState(Control(app, 1004 + i));
    Check(ctx, state == want.options[i], file, line, "option box %d state %d, want %d", 1004 + i,
          state, want.options[i]);
  }
}
