// Showing, placing and sizing windows, and the screen they are on.
//
// The layer's screen is 1280 x 1024. Dialog units become pixels with fixed
// base units of 7 x 13 (a dialog unit is 7/4 pixel across and 13/8 pixel
// down, each value rounded on its own), what the templates' Japanese fonts
// give under Wine. A captioned or framed dialog has a 3-pixel frame and a
// 19-pixel caption; a control with WS_BORDER has a 1-pixel border inside its
// rectangle.
#include <algorithm>

#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kBaseUnitX = 7;
constexpr int kBaseUnitY = 13;
constexpr int kFrame = 3;
constexpr int kCaption = 19;
constexpr UINT kSwpStateChanged = 0x8000;  // what Windows adds on a maximise or restore

int MulDivRounded(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : -((-product + half) / denominator));
}

std::vector<HWND> &ActivationOrder() {
  static std::vector<HWND> order;
  return order;
}

LONG Width(const RECT &r) { return r.right - r.left; }
LONG Height(const RECT &r) { return r.bottom - r.top; }

// The core of SetWindowPos: the window procedure sees the change before and
// after, and may alter it in WM_WINDOWPOSCHANGING.
void Place(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS pos{window, insertAfter, x, y, cx, cy, flags};
  if (!(flags & SWP_NOSENDCHANGING))
    SendMessageA(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  Window *w = Find(window);
  if (!w) return;
  if (!(pos.flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(pos.cx, 0);
    w->rect.bottom = w->rect.top + std::max(pos.cy, 0);
  }
  if (!(pos.flags & SWP_NOMOVE)) {
    LONG width = Width(w->rect), height = Height(w->rect);
    w->rect = RECT{pos.x, pos.y, pos.x + width, pos.y + height};
  }
  if (pos.flags & SWP_SHOWWINDOW) w->visible = true;
  if (pos.flags & SWP_HIDEWINDOW) w->visible = false;
  SendMessageA(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void ShowWithMessage(Window &w, bool show) {
  if (w.visible != show) SendMessageA(w.handle, WM_SHOWWINDOW, show, 0);
}

// Maximising asks WM_GETMINMAXINFO (filled with the screen's defaults first)
// for the rectangle, then marks the window zoomed before it moves, so that
// its WM_SIZE says SIZE_MAXIMIZED.
void Maximize(HWND window) {
  Window *w = Find(window);
  if (!w->zoomed && !w->iconic) w->normalRect = w->rect;
  MINMAXINFO info{};
  info.ptMaxSize = POINT{kScreenWidth + 2 * kFrame, kScreenHeight + 2 * kFrame};
  info.ptMaxPosition = POINT{-kFrame, -kFrame};
  info.ptMinTrackSize = POINT{112, 27};
  info.ptMaxTrackSize = POINT{kScreenWidth + 2 * kFrame + 12, kScreenHeight + 2 * kFrame + 12};
  SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  if (!(w = Find(window))) return;
  UINT show = w->visible ? 0 : SWP_SHOWWINDOW;
  ShowWithMessage(*w, true);
  if (!(w = Find(window))) return;
  w->zoomed = true;
  w->iconic = false;
  Place(window, nullptr, info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxSize.x,
        info.ptMaxSize.y, SWP_FRAMECHANGED | kSwpStateChanged | show);
  if (Find(window)) Activate(window);
}

void Minimize(HWND window) {
  Window *w = Find(window);
  if (!w->zoomed && !w->iconic) w->normalRect = w->rect;
  UINT show = w->visible ? 0 : SWP_SHOWWINDOW;
  ShowWithMessage(*w, true);
  if (!(w = Find(window))) return;
  w->iconic = true;
  w->zoomed = false;
  Place(window, nullptr, -32000, -32000, 160, 28,
        SWP_FRAMECHANGED | SWP_NOACTIVATE | kSwpStateChanged | show);
  Deactivate(window);
}

void Restore(HWND window) {
  Window *w = Find(window);
  UINT show = w->visible ? 0 : SWP_SHOWWINDOW;
  ShowWithMessage(*w, true);
  if (!(w = Find(window))) return;
  w->zoomed = w->iconic = false;
  RECT normal = w->normalRect;
  Place(window, nullptr, normal.left, normal.top, Width(normal), Height(normal),
        SWP_FRAMECHANGED | kSwpStateChanged | show);
  if (Find(window)) Activate(window);
}

void Show(HWND window, bool activate) {
  Window *w = Find(window);
  if (!w->visible) {
    ShowWithMessage(*w, true);
    if (!Find(window)) return;
    Place(window, nullptr, 0, 0, 0, 0,
          SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (activate ? 0 : SWP_NOACTIVATE));
  }
  if (activate && Find(window)) Activate(window);
}

void Hide(HWND window) {
  Window *w = Find(window);
  if (!w->visible) return;
  ShowWithMessage(*w, false);
  if (!Find(window)) return;
  Place(window, nullptr, 0, 0, 0, 0,
        SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Deactivate(window);
}

}  // namespace

int DialogUnitsToPixelsX(int units) { return MulDivRounded(units, kBaseUnitX, 4); }
int DialogUnitsToPixelsY(int units) { return MulDivRounded(units, kBaseUnitY, 8); }

RECT FrameAround(DWORD style, bool dialog, const RECT &client) {
  // The low style bits are the class's own: DS_MODALFRAME only on a dialog.
  bool fixedFrame = (style & kWsDlgFrame) || (dialog && (style & kDsModalFrame));
  int frame = fixedFrame ? kFrame : (style & kWsBorder) ? 1 : 0;
  int caption = (style & kWsCaption) == kWsCaption ? kCaption : 0;
  return RECT{client.left - frame, client.top - frame - caption, client.right + frame,
              client.bottom + frame};
}

RECT ClientRect(const Window &w) {
  RECT outer{0, 0, Width(w.rect), Height(w.rect)};
  RECT frame = FrameAround(w.style, !w.parent, RECT{0, 0, 0, 0});
  return RECT{0, 0, std::max<LONG>(outer.right - (frame.right - frame.left), 0),
              std::max<LONG>(outer.bottom - (frame.bottom - frame.top), 0)};
}

POINT ClientOrigin(const Window &w) {
  RECT frame = FrameAround(w.style, !w.parent, RECT{0, 0, 0, 0});
  POINT origin{w.rect.left - frame.left, w.rect.top - frame.top};
  if (Window *parent = Find(w.parent)) {
    POINT base = ClientOrigin(*parent);
    origin.x += base.x;
    origin.y += base.y;
  }
  return origin;
}

// Only top-level windows are activated; the active window is the one most
// recently activated that is still shown and not minimised.
void Activate(HWND window) {
  Window *w = Find(window);
  if (!w || w->parent) return;
  Deactivate(window);
  ActivationOrder().push_back(window);
}

void Deactivate(HWND window) {
  auto &order = ActivationOrder();
  order.erase(std::remove(order.begin(), order.end(), window), order.end());
}

void ForgetActivation() { ActivationOrder().clear(); }

}  // namespace tmuser

using tmuser::Find;
using tmuser::Window;

BOOL ShowWindow(HWND window, int command) {
  Window *w = Find(window);
  if (!w) return FALSE;
  BOOL wasVisible = w->visible;
  switch (command) {
    case SW_HIDE:
      tmuser::Hide(window);
      break;
    case SW_MAXIMIZE:
      tmuser::Maximize(window);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      tmuser::Minimize(window);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      if (w->zoomed || w->iconic)
        tmuser::Restore(window);
      else
        tmuser::Show(window, true);
      break;
    case SW_SHOWNOACTIVATE:
      tmuser::Show(window, false);
      break;
    default:
      tmuser::Show(window, true);
      break;
  }
  return wasVisible;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!Find(window)) return FALSE;
  tmuser::Place(window, insertAfter, x, y, cx, cy, flags);
  if ((flags & SWP_SHOWWINDOW) && !(flags & SWP_NOACTIVATE)) tmuser::Activate(window);
  if (flags & SWP_HIDEWINDOW) tmuser::Deactivate(window);
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  Window *w = Find(window);
  if (!w || !rect) return FALSE;
  *rect = w->rect;
  if (Window *parent = Find(w->parent)) {
    POINT origin = tmuser::ClientOrigin(*parent);
    rect->left += origin.x;
    rect->right += origin.x;
    rect->top += origin.y;
    rect->bottom += origin.y;
  }
  return TRUE;
}

BOOL IsZoomed(HWND window) {
  Window *w = Find(window);
  return w && w->zoomed;
}

BOOL IsIconic(HWND window) {
  Window *w = Find(window);
  return w && w->iconic;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return tmuser::kScreenWidth;
    case SM_CYSCREEN:
      return tmuser::kScreenHeight;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
  }
  return 0;
}

HWND GetActiveWindow(void) {
  auto &order = tmuser::ActivationOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (Window *w = Find(*it); w && w->visible && !w->iconic) return *it;
  return nullptr;
}
