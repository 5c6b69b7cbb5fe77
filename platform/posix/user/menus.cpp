// System menus: each window gets its own copy of the standard window menu the
// first time it asks for it, and can change that copy or revert it.
#include <string.h>

#include <map>
#include <string>

#include "posix/testing/testing_user.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

// Keeps the menus in one shared table keyed by handle value. A window stores only its handle:
// GetSystemMenu fills the table on demand, and a revert or DestroyMenuOf removes the entry. The
// item calls find their menu through FindMenu and fail when the handle is not live. Positions
// index ids, while texts are looked up by id, so deleting an item does not disturb the texts of
// the others.
struct Menu {
  std::vector<UINT> ids;              // 0 is a separator
  std::map<UINT, std::string> texts;  // the texts of appended items, by id
};

struct Menus {
  std::map<uintptr_t, Menu> live;
  // Grows by 4 per menu and is not reset by ForgetMenus, so a stale handle does not match a newer
  // menu.
  uintptr_t next = 0x20010;
};

Menus &AllMenus() {
  static Menus menus;
  return menus;
}

// The pointer stays valid while other menus come and go, until this menu itself is erased.
Menu *FindMenu(HMENU menu) {
  auto found = AllMenus().live.find(reinterpret_cast<uintptr_t>(menu));
  return found == AllMenus().live.end() ? nullptr : &found->second;
}

// Restore, Move, Size, Minimize, Maximize, a separator, Close.
HMENU NewSystemMenu() {
  Menus &menus = AllMenus();
  HMENU handle = reinterpret_cast<HMENU>(menus.next);
  menus.next += 4;
  menus.live[reinterpret_cast<uintptr_t>(handle)].ids = {SC_RESTORE,  SC_MOVE, SC_SIZE, SC_MINIMIZE,
                                                         SC_MAXIMIZE, 0,       SC_CLOSE};
  return handle;
}

}  // namespace

void DestroyMenuOf(Window &window) {
  AllMenus().live.erase(reinterpret_cast<uintptr_t>(window.systemMenu));
  window.systemMenu = nullptr;
}

void ForgetMenus() { AllMenus().live.clear(); }

}  // namespace tmuser

HMENU GetSystemMenu(HWND window, BOOL revert) {
  tmuser::Window *w = tmuser::Find(window);
  if (!w) return nullptr;
  // A revert only drops the copy; the next plain call builds a fresh menu under a new handle.
  if (revert) {
    tmuser::DestroyMenuOf(*w);
    return nullptr;
  }
  if (!w->systemMenu) w->systemMenu = tmuser::NewSystemMenu();
  return w->systemMenu;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  tmuser::Menu *m = tmuser::FindMenu(menu);
  if (!m) return FALSE;
  auto &ids = m->ids;
  if (flags & MF_BYPOSITION) {
    if (position >= ids.size()) return FALSE;
    ids.erase(ids.begin() + position);
    return TRUE;
  }
  // By id, the first match goes. Id 0 is refused because it marks separators, which can be deleted
  // only by position.
  for (auto it = ids.begin(); it != ids.end(); ++it)
    if (*it == position && position != 0) {
      ids.erase(it);
      return TRUE;
    }
  return FALSE;
}

int GetMenuItemCount(HMENU menu) {
  tmuser::Menu *m = tmuser::FindMenu(menu);
  return m ? static_cast<int>(m->ids.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  tmuser::Menu *m = tmuser::FindMenu(menu);
  // The sign is tested before the cast, which would turn a negative position into a huge one.
  if (!m || position < 0 || static_cast<size_t>(position) >= m->ids.size())
    return static_cast<UINT>(-1);
  return m->ids[static_cast<size_t>(position)];
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
  tmuser::Menu *m = tmuser::FindMenu(menu);
  if (!m) return FALSE;
  if (flags & MF_SEPARATOR) {
    m->ids.push_back(0);
    return TRUE;
  }
  if (id == 0 || text == nullptr) return FALSE;
  m->ids.push_back(static_cast<UINT>(id));
  // Appending an id again replaces the text for every item with that id.
  m->texts[static_cast<UINT>(id)] = text;
  return TRUE;
}

// Only appended items have a text here; the standard items answer 0.
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
  tmuser::Menu *m = tmuser::FindMenu(menu);
  if (!m) return 0;
  UINT id = item;
  if (flags & MF_BYPOSITION) {
    if (item >= m->ids.size()) return 0;
    id = m->ids[item];
  }
  auto found = m->texts.find(id);
  if (id == 0 || found == m->texts.end()) return 0;
  if (text == nullptr || size <= 0) return static_cast<int>(found->second.size());
  // One byte is kept for the terminator: "About" with size 5 copies 4 characters and returns 4.
  size_t copied = found->second.size() < static_cast<size_t>(size - 1)
                      ? found->second.size()
                      : static_cast<size_t>(size - 1);
  memcpy(text, found->second.data(), copied);
  text[copied] = '\0';
  return static_cast<int>(copied);
}

BOOL DrawMenuBar(HWND window) { return IsWindow(window); }

namespace tmtest {

void OpenSystemMenu(HWND window) {
  // Fetching the menu first creates it if needed, so the WM_INITMENU handler receives a live
  // handle.
  SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(GetSystemMenu(window, FALSE)), 0);
}

}  // namespace tmtest
