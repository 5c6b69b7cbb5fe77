// The ANSI code page, 932: Shift-JIS names are converted to and from the
// file system's UTF-8 here, at the boundary, and nowhere else.
#include <iconv.h>

#include <string>
#include <string_view>

#include "posix/kernel/kernel_internal.h"

namespace {

constexpr char16_t kUndefined = 0x30FB;  // what Windows makes of an undefined CP932 code

struct Tables {
  // A single byte b at [b], a double-byte code at [lead << 8 | trail]; 0 when
  // undefined.
  char16_t toUnicode[65536];
  // The CP932 code of a BMP character; 0 when CP932 has none.
  uint16_t toAnsi[65536];
};

char16_t ConvertOne(iconv_t cd, const char *in, size_t length) {
  char out[8];
  char *inp = const_cast<char *>(in);
  char *outp = out;
  size_t inLeft = length, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == (size_t)-1 || inLeft != 0 || outp - out != 2)
    return 0;
  return (char16_t)((unsigned char)out[0] | (unsigned char)out[1] << 8);
}

uint16_t ToAnsiOne(iconv_t cd, char16_t unit) {
  char in[2] = {(char)(unit & 0xFF), (char)(unit >> 8)};
  unsigned char out[4];
  char *inp = in, *outp = (char *)out;
  size_t inLeft = 2, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == (size_t)-1 || inLeft != 0) return 0;
  size_t n = (char *)outp - (char *)out;
  return n == 1 ? out[0] : n == 2 ? (uint16_t)(out[0] << 8 | out[1]) : 0;
}

// The tables come once from the C library's CP932 converter. A Unicode
// character counts as CP932's only when it round-trips, so the look-alikes
// that the converter also accepts (U+2014, U+2016, U+203E, U+2212, U+301C)
// become '?', as on Windows. Without the converter only ASCII is known.
Tables *Build() {
  Tables *t = new Tables{};
  for (int b = 0; b < 0x80; b++) t->toUnicode[b] = (char16_t)b;
  // Windows passes 0x80 through and maps 0xA0, 0xFD, 0xFE and 0xFF to
  // private-use characters; the converter knows none of them.
  t->toUnicode[0x80] = 0x80;
  t->toUnicode[0xA0] = 0xF8F0;
  for (int b = 0xFD; b <= 0xFF; b++) t->toUnicode[b] = (char16_t)(0xF8F1 + (b - 0xFD));
  iconv_t in = iconv_open("UTF-16LE", "CP932");
  iconv_t out = iconv_open("CP932", "UTF-16LE");
  if (in != (iconv_t)-1 && out != (iconv_t)-1) {
    for (int b = 0xA1; b <= 0xDF; b++) {
      char c = (char)b;
      t->toUnicode[b] = ConvertOne(in, &c, 1);
    }
    for (int lead = 0x81; lead <= 0xFC; lead++) {
      if (!tmkernel::IsLead((unsigned char)lead)) continue;
      for (int trail = 0x40; trail <= 0xFC; trail++) {
        char pair[2] = {(char)lead, (char)trail};
        t->toUnicode[lead << 8 | trail] = ConvertOne(in, pair, 2);
      }
    }
    for (int u = 0x80; u < 0x10000; u++) {
      if (u >= 0xD800 && u < 0xE000) continue;
      uint16_t code = ToAnsiOne(out, (char16_t)u);
      if (code != 0 && t->toUnicode[code] == u) t->toAnsi[u] = code;
    }
  }
  for (int b = 0; b <= 0x80; b++) t->toAnsi[b] = (uint16_t)b;
  t->toAnsi[0xF8F0] = 0xA0;
  for (int b = 0xFD; b <= 0xFF; b++) t->toAnsi[0xF8F1 + (b - 0xFD)] = (uint16_t)b;
  if (in != (iconv_t)-1) iconv_close(in);
  if (out != (iconv_t)-1) iconv_close(out);
  return t;
}

const Tables &Get() {
  static const Tables *tables = Build();
  return *tables;
}

}  // namespace

namespace tmkernel {

void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | c >> 6);
    out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += (char)(0xE0 | c >> 12);
    out += (char)(0x80 | (c >> 6 & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    out += (char)(0xF0 | c >> 18);
    out += (char)(0x80 | (c >> 12 & 0x3F));
    out += (char)(0x80 | (c >> 6 & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

long NextCodePoint(std::string_view s, size_t &i) {
  unsigned char c = (unsigned char)s[i];
  int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > s.size()) {
    i++;
    return -1;
  }
  long cp = length == 1 ? c : c & (0x7F >> length);
  for (int k = 1; k < length; k++) {
    unsigned char t = (unsigned char)s[i + k];
    if ((t & 0xC0) != 0x80) {
      i++;
      return -1;
    }
    cp = cp << 6 | (t & 0x3F);
  }
  static const long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
    i++;
    return -1;
  }
  i += length;
  return cp;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  const Tables &t = Get();
  std::u16string out;
  out.reserve(ansi.size());
  for (size_t i = 0; i < ansi.size(); i++) {
    unsigned char c = (unsigned char)ansi[i];
    if (c < 0x80) {
      out += (char16_t)c;  // ASCII is itself
    } else if (IsLead(c)) {
      if (i + 1 >= ansi.size()) break;
      char16_t u = t.toUnicode[c << 8 | (unsigned char)ansi[++i]];
      out += u ? u : kUndefined;
    } else {
      char16_t u = t.toUnicode[c];
      out += (u || c == 0) ? u : kUndefined;
    }
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  for (char16_t u : AnsiToUtf16(ansi)) AppendUtf8(out, u);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');  // never more units than bytes
  out.resize(Utf8ToUnits(utf8, out.data(), out.size()));
  return out;
}

size_t Utf8ToUnits(std::string_view utf8, char16_t *out, size_t room) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = (unsigned char)utf8[i];
    if (c < 0x80) {
      if (n == room) break;
      out[n++] = c;
      ++i;
      continue;
    }
    long cp = NextCodePoint(utf8, i);
    if (n + (cp >= 0x10000 ? 2 : 1) > room) break;
    if (cp < 0) {
      out[n++] = 0xFFFD;
    } else if (cp >= 0x10000) {
      out[n++] = (char16_t)(0xD800 + ((cp - 0x10000) >> 10));
      out[n++] = (char16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out[n++] = (char16_t)cp;
    }
  }
  return n;
}

bool AppendUtf16AsUtf8(std::u16string_view units, std::string &out) {
  for (size_t i = 0; i < units.size(); i++) {
    char32_t c = units[i];
    if (c < 0x80) {
      out += (char)c;
      continue;
    }
    if (c >= 0xD800 && c < 0xE000) {
      if (c >= 0xDC00 || i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000)
        return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    AppendUtf8(out, c);
  }
  return true;
}

uint16_t AnsiCodeOf(char16_t unit) { return Get().toAnsi[unit]; }

const uint16_t *AnsiCodes() { return Get().toAnsi; }

char16_t UnitOfAnsiCode(uint16_t code) { return Get().toUnicode[code]; }

std::string Utf8ToAnsi(std::string_view utf8) {
  const Tables &t = Get();
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    long cp = NextCodePoint(utf8, i);
    if (cp >= 0x10000) {
      out += "??";  // a surrogate pair: one '?' for each of its two units
      continue;
    }
    uint16_t code = cp < 0 ? 0 : t.toAnsi[cp];
    if (cp != 0 && code == 0) {
      out += '?';
    } else if (code > 0xFF) {
      out += (char)(code >> 8);
      out += (char)(code & 0xFF);
    } else {
      out += (char)code;
    }
  }
  return out;
}

}  // namespace tmkernel

// ---- UTF-16 text to CP932, for the window services ----

namespace tmkernel {

// A unit that CP932 cannot hold, a surrogate among them, is one '?'.
std::string UnitsToAnsi(std::u16string_view units) {
  const Tables &t = Get();
  std::string out;
  out.reserve(units.size());
  for (char16_t u : units) {
    uint16_t code = t.toAnsi[u];
    if (u != 0 && code == 0) {
      out += '?';
    } else if (code > 0xFF) {
      out += (char)(code >> 8);
      out += (char)(code & 0xFF);
    } else {
      out += (char)code;
    }
  }
  return out;
}

size_t AnsiWidth(char16_t unit) { return Get().toAnsi[unit] > 0xFF ? 2 : 1; }

size_t AnsiLength(std::u16string_view units) {
  const Tables &t = Get();
  size_t n = 0;
  for (char16_t u : units) n += t.toAnsi[u] > 0xFF ? 2 : 1;
  return n;
}

}  // namespace tmkernel

UINT GetACP(void) { return 932; }
