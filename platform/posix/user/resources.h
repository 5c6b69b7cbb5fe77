// The compiled resources (.res) embedded in the native build, and the parts of
// them that the layer reads: dialog templates and icon groups.
#ifndef TWINMIRROR_POSIX_RESOURCES_H
#define TWINMIRROR_POSIX_RESOURCES_H

#include <stddef.h>

#include <string>

#include "posix/win_types.h"

namespace tmuser {

constexpr WORD kRtIcon = 3;
constexpr WORD kRtDialog = 5;
constexpr WORD kRtGroupIcon = 14;
constexpr WORD kRtVersion = 16;

struct ResourceData {
  const unsigned char *bytes = nullptr;
  size_t size = 0;
  WORD language = 0;
};

// Finds a resource of the given type by name: an integer resource
// (MAKEINTRESOURCEA), "#123", or a name compared without regard to ASCII
// case, as FindResource does. Returns false when there is none.
bool FindResourceData(WORD type, LPCSTR name, ResourceData *found);

}  // namespace tmuser

#endif
