// CreateFileW on top of CreateFileA: the UTF-16 name goes through CP932, so a
// character CP932 cannot hold becomes '?'. Enough for the program's own files
// named on its command line (the report, Config.dat's folder). Weak, so that
// the layer's full wide file calls replace it where they are linked in.
#include <string>

#include "kernel_internal.h"

namespace {

// UTF-8 of UTF-16 units; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t *units) {
  std::string out;
  for (size_t i = 0; units[i] != 0; ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

__attribute__((weak)) HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                         LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                         DWORD flags, HANDLE templateFile) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string ansi = tmkernel::Utf8ToAnsi(Utf16ToUtf8(name));
  return CreateFileA(ansi.c_str(), access, share, security, disposition, flags, templateFile);
}
