/*
 * Converts text between code page 932 and UTF-16, measures how much of a text fits a byte limit in
 * that code page, and fills in format strings. Both conversions call the system twice, first for
 * the length and then for the content. FormatText widens the literal stretches itself and hands
 * each placeholder to TextArg::AppendTo, which adds to the same output.
 */
#include "report/Text.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr UINT kShiftJis = 932;

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The Shift-JIS bytes of `units` units of text, counted without writing.
size_t ShiftJisBytes(const WCHAR *text, size_t units) {
  if (units == 0) return 0;
  int bytes = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(units),
                                  nullptr, 0, "?", nullptr);
  return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

}  // namespace

WideString Widen(const char *text) { return Widen(text, strlen(text)); }

WideString Widen(const char *text, size_t bytes) {
  WideString out;
  if (bytes == 0) return out;
  int units = MultiByteToWideChar(kShiftJis, 0, text, static_cast<int>(bytes), nullptr, 0);
  if (units <= 0) return out;
  // The byte count is passed explicitly, so the result holds no terminator that would need
  // trimming.
  out.resize(static_cast<size_t>(units));
  MultiByteToWideChar(kShiftJis, 0, text, static_cast<int>(bytes), out.data(), units);
  return out;
}

std::string ShiftJisForm(const WCHAR *text, size_t units) {
  std::string out;
  size_t bytes = ShiftJisBytes(text, units);
  if (bytes == 0) return out;
  out.resize(bytes);
  WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(units), out.data(),
                      static_cast<int>(bytes), "?", nullptr);
  return out;
}

// Returns UTF-16 units, not bytes. With a limit of 3, one ASCII letter and two double-byte
// characters give 2: the costs 1 + 2 fit, and the next 2 would make 5.
size_t WholeCharactersWithin(const WideString &text, size_t bytes) {
  size_t used = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t step = 1;
    // A surrogate pair is costed and kept as one step, so a cut never splits it.
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) step = 2;
    size_t cost = text[i] < 0x80 ? 1 : ShiftJisBytes(text.data() + i, step);
    if (used + cost > bytes) break;
    used += cost;
    i += step;
  }
  return i;
}

void TextArg::AppendTo(WideString &out, int width, bool zeros) const {
  switch (kind_) {
    case kNumber: {
      char digits[24];
      // Width and zeros shape numbers only; the text kinds ignore them.
      snprintf(digits, sizeof digits, zeros ? "%0*d" : "%*d", width, number_);
      for (const char *c = digits; *c != '\0'; ++c) out += static_cast<WCHAR>(*c);
      break;
    }
    case kWide:
      if (wide_ != nullptr) out += wide_;
      break;
    case kNarrow:
      if (narrow_ != nullptr) out += Widen(narrow_);
      break;
  }
}

WideString FormatText(const char *format, std::initializer_list<TextArg> args) {
  WideString out;
  const TextArg *next = args.begin();
  const char *literal = format;
  // A trail byte of code page 932 is never below 0x40, so every '%' is one.
  for (const char *p = format; *p != '\0';) {
    if (*p != '%') {
      ++p;
      continue;
    }
    out += Widen(literal, static_cast<size_t>(p - literal));
    ++p;
    if (*p == '%') {
      out += static_cast<WCHAR>('%');
      ++p;
    } else {
      // The leading 0 is also read as a width digit but adds nothing: "%07d" gives zeros and width
      // 7.
      bool zeros = *p == '0';
      int width = 0;
      while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
      if (*p == 's' || *p == 'd') {
        // The argument's own kind, not the letter, decides how it is written; a placeholder
        // without an argument left yields nothing.
        if (next != args.end()) (next++)->AppendTo(out, width, zeros);
        ++p;
      }
    }
    literal = p;
  }
  out += Widen(literal);
  return out;
}
