// The run log's line kinds. The stream is opened in text mode, so every "\n"
// reaches the file as CR LF; the texts themselves never hold "\r".
#include "report/RunLog.h"

#include "platform.h"
#include "report/RunReport.h"
#include "report/Text.h"

FILE *RunLog = nullptr;

namespace {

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

size_t Length(const WCHAR *text) {
  size_t units = 0;
  while (text[units] != 0) ++units;
  return units;
}

}  // namespace

void LogHeader() {
  if (!RunLog) return;
  char date[kStampBytes], time[kStampBytes];
  FormatStamp(date, time);
  fprintf(RunLog, "%s■《Twinmirror》同期結果■\n実行日時：%s（%s）\n", kRule, date, time);
}

void FileSectionBanner() {
  if (!RunLog) return;
  fprintf(RunLog, "%s■ファイルの同期\n", kRule);
}

void FileEntryLine(int number, const char *tag, const WCHAR *path) {
  if (!RunLog) return;
  fprintf(RunLog, "%7d:%s%s\n", number, tag, ShiftJisForm(path, Length(path)).c_str());
}

void FileSkipLine(int number, const WCHAR *path, const char *reason) {
  if (!RunLog) return;
  fprintf(RunLog, "%7d:[ Skip ]%s　（%s）\n", number, ShiftJisForm(path, Length(path)).c_str(),
          reason);
}

// The 7 spaces line the colon up with those of the numbered lines.
void DateErrorLine() {
  if (!RunLog) return;
  fputs("       :■同一の日付けにする事ができませんでした。", RunLog);
}

void DateErrorLineEnd(int fixed) {
  if (!RunLog) return;
  fputs(fixed == 1 ? "※ソースの日付けをバックアップと同じにしました。\n" : "\n", RunLog);
}

void DeleteSectionBanner() {
  if (!RunLog) return;
  fprintf(RunLog, "%s■同期先の余計なファイルの削除\n", kRule);
}

void FileDeleteLine(int number, const WCHAR *path) {
  if (!RunLog) return;
  fprintf(RunLog, "%7d:[Delete]%s\n", number, ShiftJisForm(path, Length(path)).c_str());
}

void FolderSectionBanner() {
  if (!RunLog) return;
  fprintf(RunLog, "%s■フォルダの同期開始\n", kRule);
}

void FolderMakeLine(int number, const WCHAR *path) {
  if (!RunLog) return;
  fprintf(RunLog, "%7d:[ Make ]%s\n", number, ShiftJisForm(path, Length(path)).c_str());
}

void FolderDeleteLine(int number, const WCHAR *path) {
  if (!RunLog) return;
  fprintf(RunLog, "%7d:[Delete]%s\n", number, ShiftJisForm(path, Length(path)).c_str());
}

void FileErrorLines() {
  if (!RunLog) return;
  fputs(
      "※ファイルの同期中にエラーが発生しました。\n"
      "ドライブの容量不足か、書込み禁止の設定がされているかもしれません。\n"
      "同期先のドライブをご確認ください。\n",
      RunLog);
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
