// The thread's one message queue, sending and dispatching, the dialog
// keyboard interface, the hooks through which a test acts while the system
// pumps messages or waits in a modal loop, and the count of the messages
// that change what a window shows.
#include <stdio.h>
#include <stdlib.h>

#include <deque>
#include <functional>

#include "posix/testing/testing_user.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

std::deque<MSG> &Queue() {
  static std::deque<MSG> queue;
  return queue;
}

std::function<void()> &PumpHook() {
  static std::function<void()> hook;
  return hook;
}

std::function<bool()> &IdleHook() {
  static std::function<bool()> hook;
  return hook;
}

DWORD Ticks() {
  static DWORD ticks = 0;
  return ++ticks;
}

bool IsWithin(HWND ancestor, HWND window) {
  for (Window *w = Find(window); w; w = Find(w->parent))
    if (w->handle == ancestor) return true;
  return false;
}

// A null filter takes every message; (HWND)-1 only thread messages; a window
// takes its own messages and those of its children.
bool Matches(const MSG &msg, HWND filter, UINT first, UINT last) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (msg.hwnd) return false;
  } else if (filter && !IsWithin(filter, msg.hwnd)) {
    return false;
  }
  return (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
}

void SendCommand(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (control && !IsWindowEnabled(control)) return;
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Enter chooses the focused push button, else the default push button, else IDOK.
void PressEnter(Window &dialog) {
  Window *focus = Find(dialog.focus);
  if (focus && focus->kind == Kind::Button) {
    DWORD type = focus->style & kBsTypeMask;
    if (type == kBsPushButton || type == kBsDefPushButton) {
      SendCommand(dialog.handle, static_cast<int>(focus->id));
      return;
    }
  }
  for (HWND child : dialog.children)
    if (Window *c = Find(child);
        c && c->kind == Kind::Button && (c->style & kBsTypeMask) == kBsDefPushButton) {
      SendCommand(dialog.handle, static_cast<int>(c->id));
      return;
    }
  SendCommand(dialog.handle, IDOK);
}

}  // namespace

void ForgetQueueAndHooks() {
  Queue().clear();
  PumpHook() = nullptr;
  IdleHook() = nullptr;
}

void DrainQueue() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void IdleOrAbort() {
  std::function<bool()> hook = IdleHook();  // a copy: the hook may replace itself
  if ((hook && hook()) || !Queue().empty()) return;
  fprintf(stderr, "headless user32: modal loop idle with nothing left to do\n");
  fflush(stderr);
  abort();
}

LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CountSent(message);
  Window *w = Find(window);
  if (!w) return 0;
  if (message == WM_SETTEXT || message == EM_REPLACESEL || message == PBM_SETPOS) ++w->changes;
  switch (w->kind) {
    case Kind::Dialog:
      return DialogWindowProc(window, message, wParam, lParam);
    case Kind::Button:
      return ButtonProc(window, message, wParam, lParam);
    case Kind::Edit:
      return EditProc(window, message, wParam, lParam);
    case Kind::Static:
      return StaticProc(window, message, wParam, lParam);
    case Kind::Progress:
      return ProgressProc(window, message, wParam, lParam);
    case Kind::Browse:
      return BrowseProc(window, message, wParam, lParam);
  }
  return 0;
}

}  // namespace tmuser

using tmuser::Find;
using tmuser::Kind;
using tmuser::Window;

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !Find(window)) return FALSE;
  tmuser::Queue().push_back(MSG{window, message, wParam, lParam, tmuser::Ticks(), POINT{0, 0}});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  PostMessageA(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  tmuser::CountPeek();
  static bool inHook = false;
  if (!inHook && tmuser::PumpHook()) {
    inHook = true;
    std::function<void()> hook = tmuser::PumpHook();
    hook();
    inHook = false;
  }
  auto &queue = tmuser::Queue();
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!tmuser::Matches(*it, window, first, last)) continue;
    if (msg) *msg = *it;
    if (remove & PM_REMOVE) queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

// Waiting for a message: with nothing queued, the test's idle hook must act.
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
  MSG local;
  if (!msg) msg = &local;
  while (!PeekMessageA(msg, window, first, last, PM_REMOVE)) tmuser::IdleOrAbort();
  return msg->message != WM_QUIT;
}

// Key messages count as translated; no character messages are made.
BOOL TranslateMessage(const MSG *msg) {
  if (!msg) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      return TRUE;
  }
  return FALSE;
}

LRESULT DispatchMessageA(const MSG *msg) {
  if (!msg || !msg->hwnd) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DispatchMessageW(const MSG *msg) {
  if (!msg || !msg->hwnd) return 0;
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace {

// Takes every message for the dialog or its controls: Enter and Esc become
// commands, everything else is dispatched here. A null dialog takes nothing.
BOOL TakeDialogMessage(HWND dialog, LPMSG msg, LRESULT (*dispatch)(const MSG *)) {
  Window *d = Find(dialog);
  if (!d || !msg || !tmuser::IsWithin(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    tmuser::PressEnter(*d);
    return TRUE;
  }
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
    tmuser::SendCommand(dialog, IDCANCEL);
    return TRUE;
  }
  dispatch(msg);
  return TRUE;
}

}  // namespace

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  return TakeDialogMessage(dialog, msg, DispatchMessageA);
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  return TakeDialogMessage(dialog, msg, DispatchMessageW);
}

// A posted message is not converted (no text can be posted), so the W forms
// of posting and peeking are the A ones.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(window, message, wParam, lParam);
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  return PeekMessageA(msg, window, first, last, remove);
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last) {
  return GetMessageA(msg, window, first, last);
}

namespace tmtest {

void SetPumpHook(std::function<void()> hook) { tmuser::PumpHook() = std::move(hook); }
void SetIdleHook(std::function<bool()> hook) { tmuser::IdleHook() = std::move(hook); }

size_t DisplayChanges(HWND window) {
  tmuser::Window *w = tmuser::FindEvenDestroyed(window);
  return w ? w->changes : 0;
}

}  // namespace tmtest
