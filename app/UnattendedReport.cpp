#include "app/UnattendedReport.h"

#include <string>

namespace {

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

// A box's text with each of its line ends as CR LF.
std::string BoxLines(const char *caption, const char *text) {
  std::string lines = std::string(caption) + "\r\n";
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c == '\n' && (c == text || c[-1] != '\r')) lines += '\r';
    lines += *c;
  }
  return lines + "\r\n";
}

}  // namespace

void UnattendedReport::ShowBox(const char *caption, const char *text) {
  output_.Write(BoxLines(caption, text).c_str());
}

int UnattendedReport::Ask(Question question, const char *caption, const char *text, UINT style) {
  bool yes = question != Question::kFixDates && allowDeletes_;
  Answer answer = yes ? Affirmative(style) : Negative(style);
  if (!yes && question != Question::kFixDates) declined_ = true;
  output_.Write((BoxLines(caption, text) + answer.line).c_str());
  return answer.id;
}

void UnattendedReport::Append(const char *text) { output_.Write(text); }

void UnattendedReport::Pump() {
  if (StopRequested()) CancelFlag = 1;
}
