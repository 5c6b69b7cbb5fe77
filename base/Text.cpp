#include "base/Text.h"

#include <string.h>

#include <charconv>
#include <unordered_map>
#include <vector>

namespace {

constexpr UINT kShiftJis = 932;

// Room for a report line with its path, taken at once rather than grown.
constexpr size_t kUsualTextUnits = 160;

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The Shift-JIS bytes of `units` units of text, counted without writing.
size_t ShiftJisBytes(const WCHAR *text, size_t units) {
  if (units == 0) return 0;
  int bytes = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(units),
                                  nullptr, 0, "?", nullptr);
  return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

// Whether every byte or unit is ASCII, which is the same in both forms.
bool IsAscii(const char *text, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool IsAscii(const WCHAR *text, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (text[i] >= 0x80) return false;
  return true;
}

// A format taken apart: literal pieces, already UTF-16, between the values'
// places. Formats are the source's literals, few and used again and again,
// so each is taken apart once; the text kept beside it makes sure that a
// pointer seen again still holds the same format.
struct Piece {
  WideString literal;
  bool value = false;  // a place for the next value: %s or %d
  int width = 0;
  bool zeros = false;
};
struct ParsedFormat {
  std::string text;
  std::vector<Piece> pieces;
};

ParsedFormat Parse(const char *format) {
  ParsedFormat parsed;
  parsed.text = format;
  const char *literal = format;
  auto flush = [&](const char *end) {
    if (end > literal) parsed.pieces.push_back(Piece{Widen(literal, end - literal)});
  };
  // A trail byte of code page 932 is never below 0x40, so every '%' is one.
  for (const char *p = format; *p != '\0';) {
    if (*p != '%') {
      ++p;
      continue;
    }
    flush(p);
    ++p;
    if (*p == '%') {
      parsed.pieces.push_back(Piece{WTEXT("%")});
      ++p;
    } else {
      Piece place;
      place.value = true;
      place.zeros = *p == '0';
      while (*p >= '0' && *p <= '9') place.width = place.width * 10 + (*p++ - '0');
      if (*p == 's' || *p == 'd') {
        parsed.pieces.push_back(place);
        ++p;
      }
    }
    literal = p;
  }
  flush(literal + strlen(literal));
  return parsed;
}

// One cache per thread: the workers of a run format their boxes' texts too.
// A plain pointer, freed by ForgetThreadFormats: a thread-local object with
// a destructor of its own is not safe at a thread's end in every C++
// runtime this is built with (mingw-w64's static one).
using FormatCache = std::unordered_map<const char *, ParsedFormat>;
thread_local FormatCache *ThreadFormats = nullptr;

const ParsedFormat &ParsedOnce(const char *format) {
  if (ThreadFormats == nullptr) ThreadFormats = new FormatCache;
  FormatCache &formats = *ThreadFormats;
  auto found = formats.find(format);
  if (found == formats.end() || found->second.text != format) {
    found = formats.insert_or_assign(format, Parse(format)).first;
  }
  return found->second;
}

}  // namespace

void ForgetThreadFormats() {
  delete ThreadFormats;
  ThreadFormats = nullptr;
}

WideString Widen(const char *text) { return Widen(text, strlen(text)); }

WideString Widen(const char *text, size_t bytes) {
  WideString out;
  if (bytes == 0) return out;
  if (IsAscii(text, bytes)) return WideString(text, text + bytes);
  int units = MultiByteToWideChar(kShiftJis, 0, text, static_cast<int>(bytes), nullptr, 0);
  if (units <= 0) return out;
  out.resize(static_cast<size_t>(units));
  MultiByteToWideChar(kShiftJis, 0, text, static_cast<int>(bytes), out.data(), units);
  return out;
}

std::string ShiftJisForm(const WCHAR *text, size_t units) {
  if (IsAscii(text, units)) return std::string(text, text + units);
  // No unit takes more than two bytes (a surrogate pair at most two "?").
  std::string out(units * 2, '\0');
  int bytes = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(units),
                                  out.data(), static_cast<int>(out.size()), "?", nullptr);
  out.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
  return out;
}

size_t WholeCharactersWithin(const WideString &text, size_t bytes) {
  // No unit takes more than two bytes: a short text is within as it is.
  if (text.size() <= bytes / 2) return text.size();
  size_t used = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t step = 1;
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
      // As "%*d" and "%0*d" print it: zeros go after the sign, spaces before it.
      char digits[16];
      char *end = std::to_chars(digits, digits + sizeof digits, number_).ptr;
      size_t length = static_cast<size_t>(end - digits);
      size_t pad = static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
      const char *c = digits;
      if (zeros && *c == '-') out += static_cast<WCHAR>(*c++);
      out.append(pad, zeros ? '0' : ' ');
      for (; c != end; ++c) out += static_cast<WCHAR>(*c);
      break;
    }
    case kWide:
      if (wide_ != nullptr) out += wide_;
      break;
    case kNarrow:
      if (narrow_ != nullptr) {
        size_t bytes = strlen(narrow_);
        if (IsAscii(narrow_, bytes)) {
          out.append(narrow_, narrow_ + bytes);  // its bytes are its UTF-16 units
        } else {
          out += Widen(narrow_, bytes);
        }
      }
      break;
  }
}

WideString FormatText(const char *format, std::initializer_list<TextArg> args) {
  WideString out;
  out.reserve(kUsualTextUnits);
  const TextArg *next = args.begin();
  for (const Piece &piece : ParsedOnce(format).pieces) {
    if (!piece.value) {
      out += piece.literal;
    } else if (next != args.end()) {
      (next++)->AppendTo(out, piece.width, piece.zeros);
    }
  }
  return out;
}
