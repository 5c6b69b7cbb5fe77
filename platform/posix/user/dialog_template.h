// A dialog template (DLGTEMPLATE or DLGTEMPLATEEX) taken apart.
#ifndef TWINMIRROR_POSIX_DIALOG_TEMPLATE_H
#define TWINMIRROR_POSIX_DIALOG_TEMPLATE_H

#include <stddef.h>

#include <string>
#include <vector>

#include "posix/win_types.h"

namespace tmuser {

// The predefined control classes that a template names by atom.
constexpr WORD kAtomButton = 0x0080;
constexpr WORD kAtomEdit = 0x0081;
constexpr WORD kAtomStatic = 0x0082;

struct DialogItem {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD id = 0;                        // a classic item's WORD id, an extended item's DWORD id
  WORD classAtom = 0;                  // non-zero when the class was given as an atom
  std::string className;               // otherwise its name, ASCII
  std::u16string text;                 // empty when the title is a resource ordinal
};

struct DialogTemplate {
  bool extended = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  bool hasMenu = false;
  bool hasClass = false;  // a private window class, which the layer cannot make
  std::u16string caption;
  WORD pointSize = 0;
  std::u16string fontName;
  std::vector<DialogItem> items;
};

// Parses size bytes of a template; false when they are not a whole template.
bool ParseDialogTemplate(const unsigned char *bytes, size_t size, DialogTemplate *out);

}  // namespace tmuser

#endif
