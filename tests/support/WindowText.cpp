/*
 * Reads a window's text in two steps, first its length and then the characters, in an ANSI and a
 * wide form.
 */
#include "support/WindowText.h"

std::string TextOf(HWND window) {
  int length = GetWindowTextLengthA(window);
  // The extra place takes the terminator, which the resize to the copied count drops again.
  std::string text(length + 1, '\0');
  int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(copied > 0 ? copied : 0);
  return text;
}

WideString WideTextOf(HWND window) {
  int length = GetWindowTextLengthW(window);
  WideString text(length + 1, 0);
  int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(copied > 0 ? copied : 0);
  return text;
}
