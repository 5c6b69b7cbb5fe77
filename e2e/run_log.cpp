// Twinmirror.log as a case compares it: the fixed lines of its header and
// footer, and the file with its two time stamps masked after a check.
#include <string.h>

#include "run_support.h"

// Produces the expected header and footer of a log and brings a real log into the same form. The
// words DATE and TIME in the expected texts are the ones that MaskedLog puts in place of the
// stamps, so both sides can be compared byte for byte. A case calls LongDateNow before the run and
// passes the result to MaskedLog.
const char kRule[] =
    "--------------------------------------------------------------------------------\r\n";

namespace {

const char kStartPrefix[] = "実行日時：";
const char kEndPrefix[] = "終了日時：";
const char kOpen[] = "（";
const char kClose[] = "）";

bool TimeShaped(const std::string &time) {
  if (time.empty()) return false;
  for (char c : time) {
    if ((c < '0' || c > '9') && c != ':') return false;
  }
  return true;
}

}  // namespace

std::string LogHeaderText() {
  return std::string(kRule) + "■《Twinmirror》同期結果■\r\n" + kStartPrefix + "DATE" + kOpen +
         "TIME" + kClose + "\r\n";
}

std::string LogFooterText(bool cancelled) {
  return std::string(kRule) + (cancelled ? "■処理が中断されました。\r\n" : "■処理が終了しました。\r\n") +
         kRule + kEndPrefix + "DATE" + kOpen + "TIME" + kClose + "\r\n" + kRule;
}

std::string LongDateNow() {
  char date[64] = {0};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, nullptr, nullptr, date, sizeof date);
  return date;
}

std::string MaskedLog(CaseContext &ctx, const std::string &path, const std::string &dateBefore) {
  std::string text;
  if (!EXPECT(ReadWholeFile(path, text), "cannot read %s", path.c_str())) return "(no log)";
  // Taken again after the run, so a run that passes midnight may carry either date.
  const std::string dateAfter = LongDateNow();
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The line keeps its line end, and a last line without one runs to the end of the text, so no
    // byte is lost.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    start = end;
    const char *prefix = nullptr;
    if (line.compare(0, strlen(kStartPrefix), kStartPrefix) == 0) prefix = kStartPrefix;
    if (line.compare(0, strlen(kEndPrefix), kEndPrefix) == 0) prefix = kEndPrefix;
    size_t open = line.find(kOpen);
    size_t close = line.rfind(kClose);
    // A stamp line without proper brackets is copied unmasked and so shows up as a difference
    // later.
    if (!prefix || open == std::string::npos || close == std::string::npos || close < open) {
      out += line;
      continue;
    }
    std::string date = line.substr(strlen(prefix), open - strlen(prefix));
    // The brackets are multibyte characters, hence strlen and not 1.
    std::string time = line.substr(open + strlen(kOpen), close - open - strlen(kOpen));
    EXPECT(date == dateBefore || date == dateAfter, "log date \"%s\", want \"%s\"", date.c_str(),
           dateAfter.c_str());
    EXPECT(TimeShaped(time), "log time \"%s\" is not made of digits and colons", time.c_str());
    out += std::string(prefix) + "DATE" + kOpen + "TIME" + line.substr(close);
  }
  return out;
}
