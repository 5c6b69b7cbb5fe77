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
  const int steps = 5;
  for (int i = 1; i <= steps; ++i) {
    Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE,
          POINT{grab.x + dx * i / steps, grab.y + dy * i / steps});
  }
  Mouse(MOUSEEVENTF_LEFTUP);
  // Moved and out of the move loop: the button-up has been handled.
  bool done = WaitUntil(
      [&] { return !SameRect(WindowRect(app), before) && (GuiFlags(app) & GUI_INMOVESIZE) == 0; });
  RECT after = WindowRect(app);
  return Check(
      ctx, done && abs(after.left - before.left - dx) <= 2 && abs(after.top - before.top - dy) <= 2,
      __FILE__, __LINE__, "drag by (%d, %d) took the window from (%ld, %ld) to (%ld, %ld)", dx, dy,
      before.left, before.top, after.left, after.top);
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
  // One arrow at a time: each moves the window 8 pixels from where it is.
  struct {
    int count;
    WORD key;
    int dx, dy;
  } const arrows[] = {{right, VK_RIGHT, 8, 0},
                      {-right, VK_LEFT, -8, 0},
                      {down, VK_DOWN, 0, 8},
                      {-down, VK_UP, 0, -8}};
  bool ok = true;
  for (const auto &arrow : arrows) {
    for (int i = 0; i < arrow.count && ok; ++i) {
      const RECT before = WindowRect(app);
      Tap(arrow.key);
      ok = Check(ctx, WaitUntil([&] {
                   RECT now = WindowRect(app);
                   return now.left == before.left + arrow.dx && now.top == before.top + arrow.dy;
                 }),
                 __FILE__, __LINE__, "arrow key %d did not move the window by (%d, %d)", arrow.key,
                 arrow.dx, arrow.dy);
    }
  }
  Tap(VK_RETURN);
  bool ended = WaitUntil([&] { return (GuiFlags(app) & (GUI_INMOVESIZE | GUI_INMENUMODE)) == 0; });
  return Check(ctx, ended, __FILE__, __LINE__, "Enter did not end the move") && ok;
}
