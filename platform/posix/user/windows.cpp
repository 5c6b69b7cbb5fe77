// Window records: creation, lookup, destruction, enabling and visibility,
// and the default window procedure.
#include <string.h>

#include <map>
#include <memory>

#include "posix/kernel/win_kernel.h"
#include "posix/testing/testing_user.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

struct Registry {
  std::map<uintptr_t, std::unique_ptr<Window>> live;  // by handle: creation order
  // Destroyed records stay allocated until the next reset, so a procedure
  // that destroys its own window in the middle of a message reads valid memory.
  std::vector<std::unique_ptr<Window>> dead;
  uintptr_t next = 0x10010;
};

Registry &Records() {
  static Registry registry;
  return registry;
}

// Recent lookups by handle: a run looks up the same few windows for every
// file. Emptied whenever a window leaves the live records.
struct RecentLookup {
  uintptr_t handle = 0;
  Window *window = nullptr;
};
RecentLookup recent[16];

void ForgetRecentLookups() {
  for (RecentLookup &slot : recent) slot = RecentLookup{};
}

// Sends WM_DESTROY to a window and then to its children, as Windows does.
void SendDestroy(Window *window) {
  window->destroying = true;  // no second destruction from a WM_DESTROY handler
  HWND handle = window->handle;
  SendMessageA(handle, WM_DESTROY, 0, 0);
  for (HWND child : std::vector<HWND>(window->children))
    if (Window *c = Find(child)) SendDestroy(c);
}

void Bury(Window *window) {
  for (HWND child : std::vector<HWND>(window->children))
    if (Window *c = Find(child)) Bury(c);
  DestroyMenuOf(*window);
  window->text.release();
  window->lineStarts.release();
  window->lineBytes.release();
  auto &live = Records().live;
  auto found = live.find(reinterpret_cast<uintptr_t>(window->handle));
  if (found == live.end()) return;
  ForgetRecentLookups();
  Records().dead.push_back(std::move(found->second));
  live.erase(found);
}

}  // namespace

Window *Find(HWND window) {
  uintptr_t handle = reinterpret_cast<uintptr_t>(window);
  RecentLookup &slot = recent[(handle >> 2) % 16];  // handles step by 4
  if (slot.handle == handle && handle != 0) return slot.window;
  auto &live = Records().live;
  auto found = live.find(handle);
  if (found == live.end()) return nullptr;
  slot = RecentLookup{handle, found->second.get()};
  return found->second.get();
}

Window *NewWindow(Kind kind, const std::string &className) {
  Registry &records = Records();
  auto window = std::make_unique<Window>();
  window->handle = reinterpret_cast<HWND>(records.next);
  records.next += 4;
  window->kind = kind;
  window->className = className;
  Window *raw = window.get();
  records.live[reinterpret_cast<uintptr_t>(raw->handle)] = std::move(window);
  return raw;
}

Window *FindEvenDestroyed(HWND window) {
  if (Window *w = Find(window)) return w;
  for (auto &record : Records().dead)
    if (record->handle == window) return record.get();
  return nullptr;
}

std::vector<Window *> LiveWindows() {
  std::vector<Window *> windows;
  for (auto &entry : Records().live)
    if (!entry.second->destroying) windows.push_back(entry.second.get());
  return windows;
}

void ForgetAllWindows() {
  ForgetRecentLookups();
  Records().live.clear();
  Records().dead.clear();
}

// A text that does not fit is cut before a double-byte character that would
// not fit whole, as the ANSI text functions do.
LRESULT CopyAnsiText(const std::string &text, WPARAM size, LPARAM buffer) {
  if (size == 0 || buffer == 0) return 0;
  size_t n = 0;
  while (n < text.size()) {
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && n + 1 < text.size() ? 2 : 1;
    if (n + step > size - 1) break;
    n += step;
  }
  char *out = reinterpret_cast<char *>(buffer);
  memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

bool DisableOwner(HWND owner) {
  if (!IsWindow(owner) || !IsWindowEnabled(owner)) return false;
  EnableWindow(owner, FALSE);
  return true;
}

void RestoreOwner(HWND owner, bool wasEnabled) {
  if (wasEnabled) EnableWindow(owner, TRUE);
}

}  // namespace tmuser

using tmuser::Find;
using tmuser::Window;

BOOL IsWindow(HWND window) { return Find(window) != nullptr; }

BOOL DestroyWindow(HWND window) {
  Window *w = Find(window);
  if (!w || w->destroying) return FALSE;
  // Owned windows go first, then the window itself and its children.
  for (Window *other : tmuser::LiveWindows())
    if (other->owner == window && !other->parent) DestroyWindow(other->handle);
  if (!w->parent) tmuser::Deactivate(window);
  w->visible = false;
  tmuser::SendDestroy(w);
  if (Window *parent = Find(w->parent)) {
    auto &siblings = parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
      if (*it == window) {
        siblings.erase(it);
        break;
      }
  }
  tmuser::Bury(w);
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  Window *w = Find(window);
  if (!w) return FALSE;
  BOOL wasDisabled = !w->enabled;
  if (w->enabled != (enable != 0)) {
    w->enabled = enable != 0;
    w->style = enable ? w->style & ~tmuser::kWsDisabled : w->style | tmuser::kWsDisabled;
    SendMessageA(window, WM_ENABLE, enable != 0, 0);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  Window *w = Find(window);
  return w && w->enabled;
}

// Visible means the window and every parent above it are visible.
BOOL IsWindowVisible(HWND window) {
  for (Window *w = Find(window); w; w = Find(w->parent))
    if (!w->visible) return FALSE;
  return Find(window) != nullptr;
}

HWND GetWindow(HWND window, UINT relation) {
  Window *w = Find(window);
  if (!w || relation != GW_OWNER) return nullptr;
  return w->parent ? nullptr : w->owner;
}

// The default handling; a text that a message carries is UTF-16.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *w = Find(window);
  if (!w) return 0;
  switch (message) {
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const WCHAR *>(lParam) : u"";
      return TRUE;
    case WM_GETTEXT:
      return tmuser::CopyWideText(w->text.str(), wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETICON: {
      int slot = wParam == ICON_BIG ? 1 : 0;
      HICON previous = w->icons[slot];
      w->icons[slot] = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(w->icons[wParam == ICON_BIG ? 1 : 0]);
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
          ShowWindow(window, SW_MAXIMIZE);
          break;
        case SC_MINIMIZE:
          ShowWindow(window, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(window, SW_RESTORE);
          break;
        case SC_CLOSE:
          SendMessageA(window, WM_CLOSE, 0, 0);
          break;
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // The default handling reports a move and a size change.
      const WINDOWPOS *pos = reinterpret_cast<const WINDOWPOS *>(lParam);
      if (!pos) return 0;
      if (!(pos->flags & SWP_NOMOVE)) {
        POINT origin = tmuser::ClientOrigin(*w);
        SendMessageA(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
      }
      w = Find(window);
      if (w && !(pos->flags & SWP_NOSIZE)) {
        RECT client = tmuser::ClientRect(*w);
        WPARAM kind = w->iconic ? SIZE_MINIMIZED : w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessageA(window, WM_SIZE, kind,
                     w->iconic ? 0 : MAKELPARAM(client.right, client.bottom));
      }
      return 0;
    }
  }
  return 0;
}

namespace tmtest {

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  for (Window *w : tmuser::LiveWindows())
    if (!w->parent) windows.push_back(w->handle);
  return windows;
}

void ResetWindows() {
  tmuser::ForgetAllWindows();
  tmuser::ForgetQueueAndHooks();
  tmuser::ForgetActivation();
  tmuser::ForgetMenus();
  tmuser::ForgetIcons();
  tmuser::ForgetShellRecords();
  tmuser::ForgetMessageBoxRecords();
}

}  // namespace tmtest
