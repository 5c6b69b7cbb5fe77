// The messages that carry text, between the A and W forms. Every text inside
// the layer is UTF-16; an A message's text is converted from CP932 on the way
// in and an answer to it back to CP932 on the way out. A window made by an A
// call has an ANSI procedure on Windows, which sees every text in CP932: a
// text that such a window is given through a W message passes through CP932
// first, so the window keeps '?' for what CP932 cannot hold.
#include <string.h>

#include "posix/kernel/kernel_internal.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

const WCHAR kEmpty[] = {0};

std::u16string_view WideArgument(LPARAM lParam) {
  return lParam ? std::u16string_view(reinterpret_cast<const WCHAR *>(lParam)) : kEmpty;
}

}  // namespace

std::u16string ThroughAnsi(std::u16string_view text) {
  return tmkernel::AnsiToUtf16(tmkernel::UnitsToAnsi(text));
}

size_t AnsiTextLength(const Window &window) {
  return window.kind == Kind::Edit ? window.textBytes : tmkernel::AnsiLength(window.text.str());
}

LRESULT FromAnsi(Procedure procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
    case EM_REPLACESEL: {
      std::u16string text =
          tmkernel::AnsiToUtf16(lParam ? reinterpret_cast<const char *>(lParam) : "");
      return procedure(window, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case WM_GETTEXT: {
      // The procedure fills a buffer that holds the whole text; the CP932
      // form of what it gave is then cut to the caller's size.
      Window *w = Find(window);
      std::u16string units(w ? w->text.size() + 1 : 1, u'\0');
      LRESULT n = procedure(window, message, units.size(), reinterpret_cast<LPARAM>(units.data()));
      units.resize(n > 0 && static_cast<size_t>(n) < units.size() ? static_cast<size_t>(n) : 0);
      return CopyAnsiText(tmkernel::UnitsToAnsi(units), wParam, lParam);
    }
    case WM_GETTEXTLENGTH: {
      LRESULT units = procedure(window, message, wParam, lParam);
      Window *w = Find(window);
      return w ? static_cast<LRESULT>(AnsiTextLength(*w)) : units;
    }
  }
  return procedure(window, message, wParam, lParam);
}

LRESULT FromWide(Procedure procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *w = Find(window);
  if (w && !w->unicode && (message == WM_SETTEXT || message == EM_REPLACESEL)) {
    std::u16string text = ThroughAnsi(WideArgument(lParam));
    return procedure(window, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
  }
  return procedure(window, message, wParam, lParam);
}

LRESULT CopyWideText(std::u16string_view text, WPARAM size, LPARAM buffer) {
  if (size == 0 || buffer == 0) return 0;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  WCHAR *out = reinterpret_cast<WCHAR *>(buffer);
  memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

}  // namespace tmuser

using tmuser::Find;

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return tmuser::FromAnsi(tmuser::Deliver, window, message, wParam, lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return tmuser::FromWide(tmuser::Deliver, window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return tmuser::FromAnsi(DefWindowProcW, window, message, wParam, lParam);
}

BOOL IsWindowUnicode(HWND window) {
  tmuser::Window *w = Find(window);
  return w && w->unicode;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!Find(window)) return FALSE;
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!Find(window)) return FALSE;
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) != 0;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
  if (text && size > 0) text[0] = 0;
  if (!Find(window) || !text || size <= 0) return 0;
  return static_cast<int>(
      SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND window, LPWSTR text, int size) {
  if (text && size > 0) text[0] = 0;
  if (!Find(window) || !text || size <= 0) return 0;
  return static_cast<int>(
      SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND window) {
  if (!Find(window)) return 0;
  return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

int GetWindowTextLengthW(HWND window) {
  if (!Find(window)) return 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}
