// The texts of a run: UTF-16, so that every name shows as the file system
// spells it, made from the code-page-932 literals of the source and from the
// names themselves; and their Shift-JIS form, which the log writes and by
// which the cuts are measured.
#ifndef TWINMIRROR_BASE_TEXT_H
#define TWINMIRROR_BASE_TEXT_H

#include <stddef.h>

#include <initializer_list>
#include <string>

#include "platform.h"

using WideString = std::basic_string<WCHAR>;

// Code page 932 to UTF-16.
WideString Widen(const char *text);
WideString Widen(const char *text, size_t bytes);

// UTF-16 to Shift-JIS without best fit: what it cannot spell becomes "?".
std::string ShiftJisForm(const WCHAR *text, size_t units);
inline std::string ShiftJisForm(const WideString &text) {
  return ShiftJisForm(text.data(), text.size());
}

// The units of the longest start of `text` made of whole characters whose
// Shift-JIS form takes at most `bytes`.
size_t WholeCharactersWithin(const WideString &text, size_t bytes);

// One value for a formatted text: a number, a UTF-16 text (a name), or a
// code-page-932 text (a literal, or a root as Config.dat holds it).
class TextArg {
 public:
  TextArg(int number) : kind_(kNumber), number_(number) {}   // NOLINT: implicit on purpose
  TextArg(const WCHAR *wide) : kind_(kWide), wide_(wide) {}  // NOLINT
  TextArg(const WideString &wide) : kind_(kWide), wide_(wide.c_str()) {}  // NOLINT
  TextArg(const char *narrow) : kind_(kNarrow), narrow_(narrow) {}        // NOLINT

  // A number takes `width` places, padded with zeros when `zeros`.
  void AppendTo(WideString &out, int width, bool zeros) const;

 private:
  enum Kind { kNumber, kWide, kNarrow } kind_;
  int number_ = 0;
  const WCHAR *wide_ = nullptr;
  const char *narrow_ = nullptr;
};

// Formats a code-page-932 format with "%s", "%d", "%<width>d", "%0<width>d"
// and "%%",
// taking the values in order; a value is never read as a format.
WideString FormatText(const char *format, std::initializer_list<TextArg> args);

// Frees the calling thread's cache of taken-apart formats; a thread other
// than the program's own calls it before it ends.
void ForgetThreadFormats();

#endif
