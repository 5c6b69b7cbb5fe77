/*
 * Sends both boxes and questions to MessageBoxW; only ShowBox names an owner, the active window.
 */
#include "Reports.h"

void BoxReport::ShowBox(const WCHAR *caption, const WCHAR *text) {
  MessageBoxW(GetActiveWindow(), text, caption, MB_OK | MB_ICONINFORMATION);
}

int BoxReport::Ask(Question, const WCHAR *caption, const WCHAR *text, UINT style) {
  return MessageBoxW(nullptr, text, caption, style);
}
