// The engine's side of the report seam: formatting, cutting and the cancel
// flag are the same whoever shows the result.
#include "report/RunReport.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// The report of a process that has not set one: reaching it is a fault of
// the caller, which is told and stopped at once rather than left to show
// its boxes nowhere.
class MissingReport : public RunReport {
 public:
  void ShowBox(const WCHAR *, const WCHAR *) override { Fail("ShowBox"); }
  int Ask(Question, const WCHAR *, const WCHAR *, UINT) override { Fail("Ask"); }
  void Open() override { Fail("Open"); }
  void SetTitle(const WCHAR *) override { Fail("SetTitle"); }
  void SetStatus(const WCHAR *) override { Fail("SetStatus"); }
  void SetBar(Bar, int) override { Fail("SetBar"); }
  void Append(const WCHAR *) override { Fail("Append"); }
  void Pump() override { Fail("Pump"); }
  void Flush() override { Fail("Flush"); }
  void ShowEnd() override { Fail("ShowEnd"); }
  void WaitUntilClosed() override { Fail("WaitUntilClosed"); }

 private:
  [[noreturn]] static void Fail(const char *call) {
    char text[160];
    snprintf(text, sizeof text,
             "Twinmirror: RunReport::%s was called with no report set (ActiveReport)\n", call);
    fputs(text, stderr);
    fflush(stderr);
    OutputDebugStringA(text);
    abort();
  }
};

MissingReport NoReport;

}  // namespace

RunReport *ActiveReport = &NoReport;
std::atomic<int> CancelFlag{0};

namespace {

// The Shift-JIS sizes within which texts stay: a box's text, the status line,
// a report text, and where a longer report text is cut.
constexpr size_t kBoxTextBytes = 518;
constexpr size_t kStatusBytes = 519;
constexpr size_t kReportTextBytes = 618;
constexpr size_t kReportCutBytes = 616;

}  // namespace

namespace {

thread_local BoxHolder *ThreadBoxHolder = nullptr;

}  // namespace

void HoldBoxesOnThisThread(BoxHolder *holder) { ThreadBoxHolder = holder; }

int ShowErrorText(const char *caption, const WideString &text) {
  if (caption == nullptr || caption[0] == '\0') caption = "Error";
  WideString shown = text.substr(0, WholeCharactersWithin(text, kBoxTextBytes));
  if (ThreadBoxHolder != nullptr) {
    ThreadBoxHolder->Hold(caption, shown);
    return 0;
  }
  ActiveReport->ShowBox(Widen(caption).c_str(), shown.c_str());
  OutputDebugStringA(caption);
  OutputDebugStringA(" : ");
  OutputDebugStringA(ShiftJisForm(shown).c_str());
  OutputDebugStringA("\n");
  return 0;
}

int AskQuestion(Question question, const char *caption, const char *text, UINT style) {
  return ActiveReport->Ask(question, Widen(caption).c_str(), Widen(text).c_str(), style);
}

void PumpMessages() { ActiveReport->Pump(); }

void FlushProgress() { ActiveReport->Flush(); }

namespace {

int Step() {
  ActiveReport->Pump();
  return CancelFlag;
}

// Every text ends in CR LF, or the next one would be inserted before it: a
// text cut short is given its line end back.
void AppendCut(const WideString &text) {
  bool plain = text.size() <= kReportTextBytes / 2;  // no character takes more than two bytes
  if (!plain && ShiftJisForm(text).size() > kReportTextBytes) {
    WideString cut = text.substr(0, WholeCharactersWithin(text, kReportCutBytes));
    cut += WTEXT("\r\n");
    ActiveReport->Append(cut.c_str());
  } else {
    ActiveReport->Append(text.c_str());
  }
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

int SetStatusLine(const WideString &text) {
  size_t kept = WholeCharactersWithin(text, kStatusBytes);
  ActiveReport->SetStatus(kept == text.size() ? text.c_str() : text.substr(0, kept).c_str());
  return Step();
}

void AppendProgressText(const WideString &text) {
  if (!ActiveReport->preview) AppendCut(text);
  Step();
}

void AppendItemText(const WideString &text) {
  if (ActiveReport->TakesLogLines()) {
    Step();
    return;
  }
  AppendProgressText(text);
}

void AppendPreviewText(const WideString &text) {
  AppendCut(text);
  Step();
}

int ShowSourceScanCount(int count) {
  ActiveReport->SetTitle(FormatText("同一ファイル：検索　元 %d ファイル", {count}).c_str());
  return Step();
}

int ShowDestScanCount(int sourceCount, int count) {
  ActiveReport->SetTitle(
      FormatText("同一ファイル：検索 元 %d － 先 %dファイル", {sourceCount, count}).c_str());
  return Step();
}
