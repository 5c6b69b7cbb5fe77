// Icons loaded from the embedded icon groups. An icon group (RT_GROUP_ICON)
// is a GRPICONDIR: reserved, type 1, count, then 14-byte entries (width,
// height, colours, reserved, planes, bit count, bytes, RT_ICON id).
#include <stdlib.h>

#include <map>

#include "posix/testing/testing_user.h"
#include "posix/user/resources.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

constexpr UINT kLrDefaultSize = 0x0040;

struct Icon {
  int cx, cy;
};

struct Icons {
  std::map<uintptr_t, Icon> live;
  uintptr_t next = 0x30010;
  bool failLoad = false;
};

Icons &AllIcons() {
  static Icons icons;
  return icons;
}

WORD Word(const unsigned char *p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// The group's image whose size is nearest to the one asked for.
bool ChooseImage(const ResourceData &group, int cx, int cy, WORD *iconId, int *width, int *height) {
  if (group.size < 6 || Word(group.bytes + 2) != 1) return false;
  size_t count = Word(group.bytes + 4);
  if (count == 0 || group.size < 6 + 14 * count) return false;
  int best = -1;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char *entry = group.bytes + 6 + 14 * i;
    int w = entry[0] ? entry[0] : 256, h = entry[1] ? entry[1] : 256;
    int distance = abs(w - cx) + abs(h - cy);
    if (best < 0 || distance < best) {
      best = distance;
      *iconId = Word(entry + 12);
      *width = w;
      *height = h;
    }
  }
  return true;
}

}  // namespace

void ForgetIcons() {
  AllIcons().live.clear();
  AllIcons().failLoad = false;
}

}  // namespace tmuser

// Only icons, by icon group; the handle remembers the size it was loaded at
// (the image's own size when cx and cy are 0).
HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  tmuser::Icons &icons = tmuser::AllIcons();
  if (type != IMAGE_ICON || icons.failLoad) return nullptr;
  if (flags & tmuser::kLrDefaultSize) {
    if (cx == 0) cx = GetSystemMetrics(SM_CXICON);
    if (cy == 0) cy = GetSystemMetrics(SM_CYICON);
  }
  tmuser::ResourceData group, image;
  WORD iconId = 0;
  int width = 0, height = 0;
  if (!tmuser::FindResourceData(tmuser::kRtGroupIcon, name, &group) ||
      !tmuser::ChooseImage(group, cx ? cx : 32, cy ? cy : 32, &iconId, &width, &height) ||
      !tmuser::FindResourceData(tmuser::kRtIcon, MAKEINTRESOURCEA(iconId), &image))
    return nullptr;
  HICON handle = reinterpret_cast<HICON>(icons.next);
  icons.next += 4;
  icons.live[reinterpret_cast<uintptr_t>(handle)] = tmuser::Icon{cx ? cx : width, cy ? cy : height};
  return handle;
}

namespace tmtest {

void FailIconLoad(bool fail) { tmuser::AllIcons().failLoad = fail; }

bool IconSize(HICON icon, int *cx, int *cy) {
  auto &live = tmuser::AllIcons().live;
  auto found = live.find(reinterpret_cast<uintptr_t>(icon));
  if (found == live.end()) return false;
  if (cx) *cx = found->second.cx;
  if (cy) *cy = found->second.cy;
  return true;
}

}  // namespace tmtest
