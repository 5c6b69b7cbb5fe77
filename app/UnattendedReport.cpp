#include "app/UnattendedReport.h"

#include <string>

#include "base/Text.h"

namespace {

// The button set sits in the low four bits, below the icon flags: MB_YESNO | MB_ICONQUESTION is
// 0x24, which masks to MB_YESNO (4).
constexpr UINT kButtonsMask = 0x0F;

// The button a person would press, and the line that tells it.
struct Answer {
  int id;
  const char *line;
};

Answer Affirmative(UINT style) {
  if ((style & kButtonsMask) == MB_YESNO) return {IDYES, "→ はい\r\n"};
  return {IDOK, "→ OK\r\n"};
}

Answer Negative(UINT style) {
  if ((style & kButtonsMask) == MB_YESNO) return {IDNO, "→ いいえ\r\n"};
  return {IDCANCEL, "→ キャンセル\r\n"};
}

std::string ShiftJis(const WCHAR *text) {
  size_t units = 0;
  while (text[units] != 0) ++units;
  return ShiftJisForm(text, units);
}

// A box's text with each of its line ends as CR LF.
std::string BoxLines(const WCHAR *caption, const WCHAR *wideText) {
  std::string lines = ShiftJis(caption) + "\r\n";
  std::string text = ShiftJis(wideText);
  for (size_t i = 0; i < text.size(); ++i) {
    // Testing single bytes works because a Shift-JIS trail byte is 0x40 or above, so it can't look
    // like CR or LF.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
    lines += text[i];
  }
  return lines + "\r\n";
}

}  // namespace

void UnattendedReport::ShowBox(const WCHAR *caption, const WCHAR *text) {
  output_.Write(BoxLines(caption, text).c_str());
}

int UnattendedReport::Ask(Question question, const WCHAR *caption, const WCHAR *text, UINT style) {
  bool yes = question != Question::kFixDates && allowDeletes_;
  Answer answer = yes ? Affirmative(style) : Negative(style);
  // Stays set for the object's life; the No to the date question doesn't count.
  if (!yes && question != Question::kFixDates) declined_ = true;
  output_.Write((BoxLines(caption, text) + answer.line).c_str());
  return answer.id;
}

void UnattendedReport::Append(const WCHAR *text) { output_.Write(ShiftJis(text).c_str()); }

void UnattendedReport::Pump() {
  if (StopRequested()) CancelFlag = 1;
}
