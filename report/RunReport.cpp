// The engine's side of the report seam: formatting, cutting and the cancel
// flag are the same whoever shows the result.
#include "report/RunReport.h"

#include <stdarg.h>
#include <stdio.h>

#include "report/Progress.h"
#include "scan/EntryList.h"

RunReport *ActiveReport = &WindowsReport;
int CancelFlag;
int PreviewFlag;

int ShowError(const char *caption, const char *format, ...) {
  if (caption == nullptr || caption[0] == '\0') caption = "Error";
  char text[520] = {0};
  va_list args;
  va_start(args, format);
  vsnprintf(text, 519, format, args);  // at most 518 bytes of text; the zeros terminate it
  va_end(args);
  text[518] = '\0';
  ActiveReport->ShowBox(caption, text);
  OutputDebugStringA(caption);
  OutputDebugStringA(" : ");
  OutputDebugStringA(text);
  OutputDebugStringA("\n");
  return 0;
}

int AskQuestion(Question question, const char *caption, const char *text, UINT style) {
  return ActiveReport->Ask(question, caption, text, style);
}

void PumpMessages() { ActiveReport->Pump(); }

void FlushProgress() { ActiveReport->Flush(); }

namespace {

int Step() {
  ActiveReport->Pump();
  return CancelFlag;
}

// A text cut at 618 bytes would lose its line end, and the next text would
// then be inserted before it; end the cut text on a whole character instead.
void EndCutLine(char *text) {
  int keep = 0;
  for (int i = 0; i < 616;) {
    int step = IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
    if (i + step > 616) break;
    i += step;
    keep = i;
  }
  text[keep] = '\r';
  text[keep + 1] = '\n';
  text[keep + 2] = '\0';
}

// At most 618 bytes of text; bytes 618 and 619 stay zero.
__attribute__((format(printf, 1, 0))) void AppendFormatted(const char *format, va_list arguments) {
  char text[620] = {0};
  int length = vsnprintf(text, sizeof text - 1, format, arguments);
  if (length > 618) EndCutLine(text);
  ActiveReport->Append(text);
}

}  // namespace

int SetOverallProgress(int position) {
  ActiveReport->SetBar(Bar::kOverall, position);
  return Step();
}

int SetFileProgress(int position) {
  ActiveReport->SetBar(Bar::kFile, position);
  return Step();
}

int SetStatusLine(const char *text) {
  ActiveReport->SetStatus(text);
  return Step();
}

void AppendProgressLine(const char *format, ...) {
  if (!PreviewFlag) {
    va_list arguments;
    va_start(arguments, format);
    AppendFormatted(format, arguments);
    va_end(arguments);
  }
  Step();
}

void AppendPreviewLine(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  AppendFormatted(format, arguments);
  va_end(arguments);
  Step();
}

int ShowSourceScanCount(int count) {
  char title[100];
  snprintf(title, sizeof title, "同一ファイル：検索　元 %d ファイル", count);
  ActiveReport->SetTitle(title);
  return Step();
}

int ShowDestScanCount(int count) {
  char title[100];
  snprintf(title, sizeof title, "同一ファイル：検索 元 %d － 先 %dファイル", (int)SourceFileCount,
           count);
  ActiveReport->SetTitle(title);
  return Step();
}
