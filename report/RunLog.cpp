// The run log's line kinds. The stream is opened in text mode, so every "\n"
// reaches the file as CR LF; the texts themselves never hold "\r". During a
// preview the same lines go to the report instead, each ending in CR LF.
#include "report/RunLog.h"

#include <string.h>

#include "base/Text.h"
#include "platform.h"
#include "report/RunReport.h"

FILE *RunLog = nullptr;
LogCounts LoggedCounts;

namespace {

// Whether a writer has somewhere to write.
bool Logging() {
  return RunLog != nullptr || ActiveReport->preview || ActiveReport->TakesLogLines();
}

// A preview's line as far as it has been written; a line goes to the report
// when its "\n" arrives, so a line written in two parts stays one line.
WideString PendingLine;

// Writes a line kind's text: to the log in Shift-JIS ("?" for what it cannot
// spell) when it is open, and to the report as it is in a preview, or for a
// file's or folder's line (`entry`) when the report takes the log's lines.
void LogText(const WideString &text, bool entry = true) {
  if (RunLog != nullptr) fputs(ShiftJisForm(text).c_str(), RunLog);
  if (!ActiveReport->preview && !(entry && ActiveReport->TakesLogLines())) return;
  PendingLine += text;
  size_t start = 0;
  for (size_t end; (end = PendingLine.find('\n', start)) != WideString::npos; start = end + 1)
    AppendPreviewText(PendingLine.substr(start, end - start) + WTEXT("\r\n"));
  PendingLine.erase(0, start);
}

template <class... Values>
void WriteLine(const char *format, const Values &...values) {
  LogText(FormatText(format, {TextArg(values)...}));
}

// A section's banner or the log's error note: the report has its own lines
// for those, so only a preview's report gets them.
template <class... Values>
void LogNote(const char *format, const Values &...values) {
  LogText(FormatText(format, {TextArg(values)...}), false);
}

void Count(LogLine kind) { ++LoggedCounts.lines[static_cast<int>(kind)]; }

// Each kind's tag, in the order of LogLine.
constexpr const char *kTags[kLogLineKinds] = {"[ Copy ]", "[Update]", "[ Same ]",
                                              "[ Fail ]", "[ Skip ]", "[Delete]",
                                              "[ Make ]", "[Delete]", "[Remove]"};

constexpr char kRule[] =
    "--------------------------------------------------------------------------------\n";

// 24 characters and the terminator, for the date and for the time.
constexpr int kStampBytes = 25;

// The current local date (long form, with the user's overrides) and time (the
// locale's own form). A text that does not fit is written empty, so the line
// that shows it stays well formed.
void FormatStamp(char *date, char *time) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &now, nullptr, date, kStampBytes) == 0)
    date[0] = '\0';
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &now, nullptr, time,
                     kStampBytes) == 0)
    time[0] = '\0';
  date[kStampBytes - 1] = '\0';
  time[kStampBytes - 1] = '\0';
}

}  // namespace

void LogHeader() {
  if (!RunLog) return;
  char date[kStampBytes], time[kStampBytes];
  FormatStamp(date, time);
  fprintf(RunLog, "%s■《Twinmirror》同期結果■\n実行日時：%s（%s）\n", kRule, date, time);
}

void ResetLogCounts() {
  LoggedCounts = LogCounts{};
  PendingLine.clear();
}

void FileSectionBanner() {
  if (!Logging()) return;
  LogNote("%s■ファイルの同期\n", kRule);
}

void FileEntryLine(int number, LogLine kind, const WCHAR *path) {
  Count(kind);
  if (!Logging()) return;
  WriteLine("%7d:%s%s\n", number, kTags[static_cast<int>(kind)], path);
}

void FileFailLine(int number, const WCHAR *path) {
  Count(LogLine::kFail);
  if (!Logging()) return;
  WriteLine("%7d:[ Fail ]%s\n", number, path);
}

void FileSkipLine(int number, const WCHAR *path, const char *reason) {
  Count(LogLine::kSkip);
  if (!Logging()) return;
  WriteLine("%7d:[ Skip ]%s　（%s）\n", number, path, reason);
}

void SourceChangedLine() {
  if (!Logging()) return;
  // The report has its own line for it.
  LogNote("       :■コピー中に同期元ファイルが変更されました。次回もう一度コピーします。\n");
}

// The 7 spaces line the colon up with those of the numbered lines.
void DateErrorLine() {
  if (!Logging()) return;
  WriteLine("       :■同一の日付けにする事ができませんでした。");
}

void DateErrorLineEnd(int fixed) {
  if (!Logging()) return;
  WriteLine(fixed == 1 ? "※ソースの日付けをバックアップと同じにしました。\n" : "\n");
}

void DeleteSectionBanner() {
  if (!Logging()) return;
  LogNote("%s■同期先の余計なファイルの削除\n", kRule);
}

void FileDeleteLine(int number, const WCHAR *path) {
  Count(LogLine::kDelete);
  if (!Logging()) return;
  WriteLine("%7d:[Delete]%s\n", number, path);
}

// The notices line their colon up with those of the numbered lines, as the
// date error does.
void FileDeleteErrorLine(const WCHAR *path) {
  if (!Logging()) return;
  WriteLine("       :■ファイルを削除できませんでした：%s\n", path);
}

void FolderSectionBanner() {
  if (!Logging()) return;
  LogNote("%s■フォルダの同期開始\n", kRule);
}

void FolderMakeLine(int number, const WCHAR *path) {
  Count(LogLine::kFolderMade);
  if (!Logging()) return;
  WriteLine("%7d:[ Make ]%s\n", number, path);
}

void FolderDeleteLine(int number, const WCHAR *path) {
  Count(LogLine::kFolderDeleted);
  if (!Logging()) return;
  WriteLine("%7d:[Delete]%s\n", number, path);
}

void FolderMakeErrorLine(const WCHAR *path) {
  if (!Logging()) return;
  WriteLine("       :■フォルダを作成できませんでした：%s\n", path);
}

void FolderDeleteErrorLine(const WCHAR *path) {
  if (!Logging()) return;
  WriteLine("       :■フォルダを削除できませんでした：%s\n", path);
}

void VersionSectionBanner() {
  if (!Logging()) return;
  WriteLine("%s■変更分フォルダの古い版の削除\n", kRule);
}

void VersionRemoveLine(int number, const WCHAR *path) {
  Count(LogLine::kVersionRemoved);
  if (!Logging()) return;
  WriteLine("%7d:[Remove]%s\n", number, path);
}

void FileErrorLines() {
  if (!Logging()) return;
  LogNote(
      "※ファイルの同期中にエラーが発生しました。\n"
      "ドライブの容量不足か、書込み禁止の設定がされているかもしれません。\n"
      "同期先のドライブをご確認ください。\n");
}

// The end state is read now; the stamp is formatted after it is written.
void LogFooter() {
  if (!RunLog) return;
  fprintf(RunLog, "%s■%s\n%s", kRule,
          CancelFlag ? "処理が中断されました。" : "処理が終了しました。", kRule);
  char date[kStampBytes], time[kStampBytes];
  FormatStamp(date, time);
  fprintf(RunLog, "終了日時：%s（%s）\n%s", date, time, kRule);
}

WideString CountLineText() {
  const LogCounts &c = LoggedCounts;
  return FormatText(
      "コピー %d　更新 %d　同一 %d　削除 %d　フォルダ作成 %d　フォルダ削除 %d\r\n",
      {c.Of(LogLine::kCopy), c.Of(LogLine::kUpdate), c.Of(LogLine::kSame), c.Of(LogLine::kDelete),
       c.Of(LogLine::kFolderMade), c.Of(LogLine::kFolderDeleted)});
}

void PreviewCountLine() { AppendPreviewText(CountLineText()); }
