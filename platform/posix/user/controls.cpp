// The built-in buttons, statics and progress bars.
#include "posix/testing/testing_user.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

bool IsCheckable(DWORD type) {
  return type == kBsCheckBox || type == kBsAutoCheckBox || type == kBsRadioButton ||
         type == kBs3State || type == kBsAuto3State || type == kBsAutoRadioButton;
}

// An auto radio button's group runs from the nearest WS_GROUP control at or
// before it to the control before the next WS_GROUP control.
void ClearRestOfGroup(Window &button) {
  Window *parent = Find(button.parent);
  if (!parent) return;
  const std::vector<HWND> &siblings = parent->children;
  size_t at = 0;
  while (at < siblings.size() && siblings[at] != button.handle) ++at;
  if (at == siblings.size()) return;
  size_t first = at;
  while (first > 0 && !(Find(siblings[first])->style & kWsGroup)) --first;
  size_t end = at + 1;
  while (end < siblings.size() && !(Find(siblings[end])->style & kWsGroup)) ++end;
  for (size_t i = first; i < end; ++i) {
    Window *other = Find(siblings[i]);
    if (other != &button && other->kind == Kind::Button &&
        (other->style & kBsTypeMask) == kBsAutoRadioButton)
      other->check = BST_UNCHECKED;
  }
}

// What a mouse click does: the button takes the focus, an automatic button
// changes its state, and the parent is told. A disabled button takes no click.
void Click(Window &button) {
  DWORD type = button.style & kBsTypeMask;
  if (!button.enabled || type == kBsGroupBox) return;
  HWND handle = button.handle;
  if (Window *parent = Find(button.parent)) parent->focus = handle;
  if (type == kBsAutoCheckBox)
    button.check = button.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  else if (type == kBsAuto3State)
    button.check = (button.check + 1) % 3;
  else if (type == kBsAutoRadioButton) {
    button.check = BST_CHECKED;
    ClearRestOfGroup(button);
  }
  SendMessageA(button.parent, WM_COMMAND, MAKEWPARAM(LOWORD(button.id), BN_CLICKED),
               reinterpret_cast<LPARAM>(handle));
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *b = Find(window);
  if (!b) return 0;
  bool checkable = IsCheckable(b->style & kBsTypeMask);
  switch (message) {
    case BM_GETCHECK:
      return checkable ? b->check : BST_UNCHECKED;
    case BM_SETCHECK:
      if (checkable) b->check = static_cast<UINT>(wParam);
      return 0;
    case BM_GETSTATE:
      return checkable ? b->check : 0;
    case BM_CLICK:
      Click(*b);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// A progress bar keeps its position within its range; ranges and the
// previous range come packed as MAKELPARAM(low, high).
LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *p = Find(window);
  if (!p) return 0;
  switch (message) {
    case PBM_SETRANGE: {
      LRESULT previous = MAKELPARAM(p->low, p->high);
      p->low = LOWORD(lParam);
      p->high = HIWORD(lParam);
      p->position = Clamp(p->position, p->low, p->high);
      return previous;
    }
    case PBM_SETPOS: {
      int previous = p->position;
      p->position = Clamp(static_cast<int>(wParam), p->low, p->high);
      p->positions.push_back(p->position);
      return previous;
    }
    case PBM_GETPOS:
      return p->position;
    case PBM_GETRANGE:
      if (PBRANGE *range = reinterpret_cast<PBRANGE *>(lParam)) {
        range->iLow = p->low;
        range->iHigh = p->high;
      }
      return wParam ? p->low : p->high;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tmuser

namespace tmtest {

const std::vector<int> &ProgressPositions(HWND bar) {
  static const std::vector<int> none;
  tmuser::Window *p = tmuser::FindEvenDestroyed(bar);
  return p ? p->positions : none;
}

void ClearProgressPositions(HWND bar) {
  if (tmuser::Window *p = tmuser::FindEvenDestroyed(bar)) p->positions.clear();
}

}  // namespace tmtest
