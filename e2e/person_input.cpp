// A person's input: mouse and keyboard events injected with SendInput, which
// Wine delivers like the events of a real mouse and keyboard, so the window
// is moved by the system's own move loop.
#include <stdlib.h>

#include "driver.h"

namespace {

void Mouse(DWORD flags, POINT at = {}) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    input.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
  }
  SendInput(1, &input, sizeof input);
}

void Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

void Tap(WORD key) {
  Key(key, false);
  Key(key, true);
}

DWORD GuiFlags(const App &app) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(app.process.dwThreadId, &info);
  return info.flags;
}

bool SameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Waits until the window has stopped moving: out of the move loop and the
// menu, its rectangle the same over several polls in a row. Each step of a
// move saves Config.dat before the window gets there, so no save is left then.
bool WaitStill(CaseContext &ctx, const App &app) {
  RECT last = WindowRect(app);
  int same = 0;
  bool still = WaitUntil([&] {
    RECT now = WindowRect(app);
    bool moving = !SameRect(now, last) || (GuiFlags(app) & (GUI_INMOVESIZE | GUI_INMENUMODE));
    same = moving ? 0 : same + 1;
    last = now;
    return same >= 5;
  });
  return Check(ctx, still, __FILE__, __LINE__, "the window did not stop moving");
}

// A person's move need not land exactly where it was meant to: some of its
// mouse moves can be lost on a busy machine. It must have gone in the asked
// direction, at least half the way and not beyond.
bool MovedAbout(long moved, int wanted) {
  if (wanted < 0) return MovedAbout(-moved, -wanted);
  return wanted == 0 ? labs(moved) <= 2 : 2 * moved >= wanted && moved <= wanted + 2;
}

bool ExpectMovedAbout(CaseContext &ctx, const char *what, const RECT &before, const RECT &after,
                      int dx, int dy) {
  bool about = MovedAbout(after.left - before.left, dx) && MovedAbout(after.top - before.top, dy);
  return Check(ctx, about, __FILE__, __LINE__,
               "%s by (%d, %d) took the window from (%ld, %ld) to (%ld, %ld)", what, dx, dy,
               before.left, before.top, after.left, after.top);
}

}  // namespace

// Keyboard input goes to the active window: make sure it is ours.
bool Foreground(CaseContext &ctx, const App &app) {
  bool ours = WaitUntil([&] {
    if (GetForegroundWindow() == app.window) return true;
    SetForegroundWindow(app.window);
    return false;
  });
  return Check(ctx, ours, __FILE__, __LINE__, "the main window is not the foreground window");
}

bool FocusControl(CaseContext &ctx, const App &app, int id) {
  HWND control = Control(app, id);
  PostMessageA(app.window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  bool focused = WaitUntil([&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(app.process.dwThreadId, &info) && info.hwndFocus == control;
  });
  return Check(ctx, focused, __FILE__, __LINE__, "control %d did not get the focus", id) &&
         Foreground(ctx, app);
}

void PressKey(WORD key) { Tap(key); }

bool DragCaption(CaseContext &ctx, const App &app, int dx, int dy) {
  const RECT before = WindowRect(app);
  const POINT grab{before.left + 80, before.top + GetSystemMetrics(SM_CYFIXEDFRAME) +
                                         GetSystemMetrics(SM_CYCAPTION) / 2};
  DWORD_PTR hit = 0;
  SendMessageTimeoutA(app.window, WM_NCHITTEST, 0, MAKELPARAM(grab.x, grab.y), SMTO_ABORTIFHUNG,
                      kStateTimeoutMs, &hit);
  if (!Check(ctx, hit == HTCAPTION, __FILE__, __LINE__, "(%ld, %ld) hits %d, not the caption",
             grab.x, grab.y, static_cast<int>(hit))) {
    return false;
  }
  Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, grab);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  // The moves go to the system's move loop: wait until it runs, and let the
  // window follow each move before the next. A move that is lost leaves the
  // window short of the step; the check at the end judges how far it got.
  bool looping = WaitUntil([&] { return (GuiFlags(app) & GUI_INMOVESIZE) != 0; });
  const int steps = 5;
  bool following = looping;
  for (int i = 1; i <= steps && following; ++i) {
    const POINT step{dx * i / steps, dy * i / steps};
    Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, POINT{grab.x + step.x, grab.y + step.y});
    following = WaitUntil([&] {
      RECT now = WindowRect(app);
      return now.left == before.left + step.x && now.top == before.top + step.y;
    });
  }
  Mouse(MOUSEEVENTF_LEFTUP);
  if (!Check(ctx, looping, __FILE__, __LINE__, "the button-down on the caption started no move")) {
    return false;
  }
  // Out of the move loop: the button-up has been handled.
  bool ended = WaitUntil([&] { return (GuiFlags(app) & GUI_INMOVESIZE) == 0; });
  if (!Check(ctx, ended, __FILE__, __LINE__, "the button-up did not end the move") ||
      !WaitStill(ctx, app)) {
    return false;
  }
  return ExpectMovedAbout(ctx, "drag", before, WindowRect(app), dx, dy);
}

bool SystemMenuKey(CaseContext &ctx, const App &app, WORD key) {
  if (!Foreground(ctx, app)) return false;
  Key(VK_MENU, false);
  Tap(VK_SPACE);
  bool menu = WaitUntil([&] { return (GuiFlags(app) & GUI_INMENUMODE) != 0; });
  Key(VK_MENU, true);
  if (!Check(ctx, menu, __FILE__, __LINE__, "Alt+Space opened no system menu")) return false;
  Tap(key);
  return true;
}

bool KeyboardMove(CaseContext &ctx, const App &app, int right, int down) {
  if (!Foreground(ctx, app)) return false;
  Key(VK_MENU, false);
  Tap(VK_SPACE);
  bool menu = WaitUntil([&] { return (GuiFlags(app) & GUI_INMENUMODE) != 0; });
  Key(VK_MENU, true);
  if (!Check(ctx, menu, __FILE__, __LINE__, "Alt+Space opened no system menu")) return false;
  Tap('M');
  bool moving = WaitUntil([&] { return (GuiFlags(app) & GUI_INMOVESIZE) != 0; });
  if (!Check(ctx, moving, __FILE__, __LINE__, "M in the system menu started no move")) return false;
  // One arrow at a time, each handled before the next: it moves the window
  // 8 pixels from where it is.
  const RECT start = WindowRect(app);
  struct {
    int count;
    WORD key;
  } const arrows[] = {{right, VK_RIGHT}, {-right, VK_LEFT}, {down, VK_DOWN}, {-down, VK_UP}};
  bool ok = true;
  for (const auto &arrow : arrows) {
    for (int i = 0; i < arrow.count && ok; ++i) {
      const RECT before = WindowRect(app);
      Tap(arrow.key);
      ok = Check(ctx, WaitUntil([&] { return !SameRect(WindowRect(app), before); }), __FILE__,
                 __LINE__, "arrow key %d did not move the window", arrow.key);
    }
  }
  Tap(VK_RETURN);
  bool ended = WaitUntil([&] { return (GuiFlags(app) & (GUI_INMOVESIZE | GUI_INMENUMODE)) == 0; });
  if (!Check(ctx, ended, __FILE__, __LINE__, "Enter did not end the move") || !ok ||
      !WaitStill(ctx, app)) {
    return false;
  }
  return ExpectMovedAbout(ctx, "keyboard move", start, WindowRect(app), 8 * right, 8 * down);
}
