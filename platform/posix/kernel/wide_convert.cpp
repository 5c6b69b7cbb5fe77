// MultiByteToWideChar and WideCharToMultiByte for code page 932 and UTF-8,
// with the sizes, flags and errors of Windows. Measured on Wine 8: an
// undefined or cut double-byte code of 932 becomes U+30FB; a byte sequence
// that is not UTF-8 becomes one U+FFFD for each maximal part that could have
// begun a character; an unpaired surrogate becomes U+FFFD in UTF-8 and the
// default character in 932.
#include <string>
#include <string_view>

#include "posix/kernel/kernel_internal.h"

using namespace tmkernel;

namespace {

constexpr char16_t kUndefined932 = 0x30FB;
constexpr char16_t kReplacement = 0xFFFD;

enum class Page { k932, kUtf8, kNone };

Page PageOf(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case 932:
      return Page::k932;
    case CP_UTF8:
      return Page::kUtf8;
    default:
      return Page::kNone;
  }
}

int FailWith(DWORD error) {
  SetLastError(error);
  return 0;
}

// The converted text into the caller's buffer: its size when `size` is 0,
// else the count written, or ERROR_INSUFFICIENT_BUFFER when it does not fit.
template <class Unit, class Text>
int Deliver(const Text &converted, Unit *out, int size) {
  if (size == 0) return (int)converted.size();
  if (converted.size() > (size_t)size) return FailWith(ERROR_INSUFFICIENT_BUFFER);
  for (size_t i = 0; i < converted.size(); i++) out[i] = (Unit)converted[i];
  return (int)converted.size();
}

// The length of a UTF-8 sequence that starts with `lead`, and the range
// its second byte must fall in; 0 when no sequence starts with it.
int SequenceLength(unsigned char lead, unsigned char &low, unsigned char &high) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    return 4;
  }
  return 0;
}

// UTF-8 to UTF-16; false at the first invalid part when `strict`.
bool DecodeUtf8(std::string_view in, bool strict, std::u16string &out) {
  for (size_t i = 0; i < in.size();) {
    unsigned char lead = (unsigned char)in[i];
    if (lead < 0x80) {
      out += (char16_t)lead;
      i++;
      continue;
    }
    unsigned char low, high;
    int length = SequenceLength(lead, low, high);
    char32_t c = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    int taken = 1;
    for (; length > 0 && taken < length && i + taken < in.size(); taken++) {
      unsigned char next = (unsigned char)in[i + taken];
      if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
      c = c << 6 | (next & 0x3F);
    }
    i += taken;
    if (length == 0 || taken < length) {
      if (strict) return false;
      out += kReplacement;  // the maximal part that could have begun a character
    } else if (c >= 0x10000) {
      out += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
      out += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += (char16_t)c;
    }
  }
  return true;
}

bool Decode932(std::string_view in, bool strict, std::u16string &out) {
  for (size_t i = 0; i < in.size(); i++) {
    unsigned char c = (unsigned char)in[i];
    char16_t unit;
    if (IsLead(c)) {
      unit = i + 1 < in.size() ? UnitOfAnsiCode((uint16_t)(c << 8 | (unsigned char)in[++i])) : 0;
    } else {
      unit = UnitOfAnsiCode(c);
      if (c == 0) unit = 0;
    }
    if (unit == 0 && (c != 0 || IsLead(c))) {
      if (strict) return false;
      unit = kUndefined932;
    }
    out += unit;
  }
  return true;
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u < 0xE000; }

bool EncodeUtf8(std::u16string_view in, bool strict, std::string &out) {
  for (size_t i = 0; i < in.size(); i++) {
    char32_t c = in[i];
    if (IsHigh(in[i]) && i + 1 < in.size() && IsLow(in[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
    } else if (IsHigh(in[i]) || IsLow(in[i])) {
      if (strict) return false;
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return true;
}

void Encode932(std::u16string_view in, std::string_view defaultChar, std::string &out,
               bool &usedDefault) {
  const uint16_t *codes = AnsiCodes();
  // No unit takes more than two bytes, and the default character is one or two.
  out.resize(in.size() * 2);
  size_t n = 0;
  for (char16_t unit : in) {
    uint16_t code = IsHigh(unit) || IsLow(unit) ? 0 : codes[unit];
    if (code == 0 && unit != 0) {
      // Each unit of a surrogate pair too, as Windows does.
      for (char c : defaultChar) out[n++] = c;
      usedDefault = true;
    } else if (code > 0xFF) {
      out[n++] = (char)(code >> 8);
      out[n++] = (char)(code & 0xFF);
    } else {
      out[n++] = (char)code;
    }
  }
  out.resize(n);
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out,
                        int outUnits) {
  Page page = PageOf(codePage);
  if (page == Page::kNone || !text || bytes == 0 || bytes < -1 || outUnits < 0 ||
      (outUnits > 0 && !out))
    return FailWith(ERROR_INVALID_PARAMETER);
  DWORD allowed =
      page == Page::kUtf8 ? MB_ERR_INVALID_CHARS : MB_ERR_INVALID_CHARS | MB_PRECOMPOSED;
  if (flags & ~allowed) return FailWith(ERROR_INVALID_FLAGS);
  // A count of -1 takes the text up to and with its terminator.
  std::string_view in(text, bytes < 0 ? std::char_traits<char>::length(text) + 1 : (size_t)bytes);
  std::u16string converted;
  bool strict = flags & MB_ERR_INVALID_CHARS;
  bool ok =
      page == Page::kUtf8 ? DecodeUtf8(in, strict, converted) : Decode932(in, strict, converted);
  if (!ok) return FailWith(ERROR_NO_UNICODE_TRANSLATION);
  return Deliver(converted, out, outUnits);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int units, LPSTR out,
                        int outBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  Page page = PageOf(codePage);
  if (page == Page::kNone || !text || units == 0 || units < -1 || outBytes < 0 ||
      (outBytes > 0 && !out))
    return FailWith(ERROR_INVALID_PARAMETER);
  std::u16string_view in(text,
                         units < 0 ? std::char_traits<char16_t>::length(text) + 1 : (size_t)units);
  std::string converted;
  if (page == Page::kUtf8) {
    // UTF-8 has no default character to report.
    if (defaultChar || usedDefaultChar) return FailWith(ERROR_INVALID_PARAMETER);
    if (flags & ~WC_ERR_INVALID_CHARS) return FailWith(ERROR_INVALID_FLAGS);
    if (!EncodeUtf8(in, flags & WC_ERR_INVALID_CHARS, converted))
      return FailWith(ERROR_NO_UNICODE_TRANSLATION);
    return Deliver(converted, out, outBytes);
  }
  if (flags & ~WC_NO_BEST_FIT_CHARS) return FailWith(ERROR_INVALID_FLAGS);
  // The default character is the first one of `defaultChar`, in code page 932.
  std::string_view fallback = "?";
  if (defaultChar && defaultChar[0])
    fallback = std::string_view(defaultChar,
                                IsLead((unsigned char)defaultChar[0]) && defaultChar[1] ? 2 : 1);
  bool usedDefault = false;
  Encode932(in, fallback, converted, usedDefault);
  int result = Deliver(converted, out, outBytes);
  if (usedDefaultChar && (result > 0 || outBytes == 0)) *usedDefaultChar = usedDefault;
  return result;
}
