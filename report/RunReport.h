// The one seam through which a run reports: its boxes, its questions and its
// progress display. The windows are one implementation (WindowReport, in
// app/); an unattended run brings its own. The engine's free functions below forward
// to the active one, pumping after each step as the window needs, and every
// progress step returns CancelFlag. A display may hold steps back and show
// them later (the windows show them at a human pace); at every boundary of
// the run (FlushProgress), every box and question, and the end, it shows
// every step given so far.
#ifndef TWINMIRROR_REPORT_RUNREPORT_H
#define TWINMIRROR_REPORT_RUNREPORT_H

#include <atomic>

#include "base/Text.h"
#include "platform.h"

// The questions a run may ask; an unattended run answers each safely.
enum class Question {
  kEmptySource,   // the source holds no file: empty the destination?
  kMassDeletion,  // most of the destination's files would be deleted: go on?
  kFixDates,      // give the source files the copies' times?
};

enum class Bar { kOverall, kFile };

class RunReport {
 public:
  virtual ~RunReport() = default;
  // Every text is UTF-16, so names show as the file system spells them.
  // An error box: caption and text, answered with OK.
  virtual void ShowBox(const WCHAR *caption, const WCHAR *text) = 0;
  // A question box with the given buttons; returns the button's id.
  virtual int Ask(Question question, const WCHAR *caption, const WCHAR *text, UINT style) = 0;
  // The progress display opens for a run (and locks what must not change).
  virtual void Open() = 0;
  virtual void SetTitle(const WCHAR *text) = 0;
  virtual void SetStatus(const WCHAR *text) = 0;
  virtual void SetBar(Bar bar, int position) = 0;
  // A report text, already cut, ending in CR LF.
  virtual void Append(const WCHAR *text) = 0;
  // Lets input reach the run (the CANCEL button).
  virtual void Pump() = 0;
  // A boundary of the run: what the display holds back is shown now.
  virtual void Flush() {}
  // The run has ended: the button turns from "CANCEL" to "OK".
  virtual void ShowEnd() = 0;
  // Waits until the display is closed, then unlocks.
  virtual void WaitUntilClosed() = 0;

  // Set by the run driver for the length of a preview: the report shows the
  // lines that the log would hold (report/RunLog.cpp sends them) instead of
  // the run's own lines.
  bool preview = false;
  // Whether the report shows each file's line as the log writes it, with its
  // tag, in place of the run's own line for the file (report/RunLog.cpp
  // sends them, whether or not a log is open).
  virtual bool TakesLogLines() const { return false; }
};

// Where the engine reports now; never null. It starts at a report that
// stops the process with a message on the standard error and the debugger
// output at its first call: the program sets the windows' report when its
// main window opens, a run sets the one it is given, and tests and
// benchmarks set theirs.
extern RunReport *ActiveReport;

// Set by the CANCEL button (or what stands for it); the scanner, the phases
// and the file operations stop at their next progress step. Set and read on
// the run's own thread; atomic so that a helper thread may look at it too.
extern std::atomic<int> CancelFlag;

// Where the boxes of a thread other than the run's go: a helper thread sets
// one for the length of its work, and the run's thread shows what it holds
// at that work's place in the run's order (ShowErrorText again).
class BoxHolder {
 public:
  virtual ~BoxHolder() = default;
  virtual void Hold(const char *caption, const WideString &text) = 0;
};
// Sets (or with null, clears) the calling thread's holder.
void HoldBoxesOnThisThread(BoxHolder *holder);

// Shows a failure in a box and on the debugger output; returns 0. On a
// thread with a holder, the box goes to the holder instead. The text
// is cut on a whole character where its Shift-JIS form would pass 518 bytes.
int ShowErrorText(const char *caption, const WideString &text);
// The same, formatted as FormatText does (names as UTF-16 values).
template <class... Values>
int ShowError(const char *caption, const char *format, const Values &...values) {
  return ShowErrorText(caption, FormatText(format, {TextArg(values)...}));
}
int AskQuestion(Question question, const char *caption, const char *text, UINT style);

void PumpMessages();
// A boundary of the run: a scan or a pass of a phase has ended or begun. The
// run driver calls it after each scan, between and after the phases and
// around the release; each phase between its passes.
void FlushProgress();
int SetOverallProgress(int position);
int SetFileProgress(int position);
// Cut on a whole character where its Shift-JIS form would pass 519 bytes.
int SetStatusLine(const WideString &text);
// Appends a report text, unless the active report is a preview's; one whose Shift-JIS form
// passes 618 bytes is cut on a whole character within 616 and given its
// CR LF back.
void AppendProgressText(const WideString &text);
template <class... Values>
void AppendProgressLine(const char *format, const Values &...values) {
  AppendProgressText(FormatText(format, {TextArg(values)...}));
}
// A run's own line for one file: appended as AppendProgressText appends,
// unless the report takes the log's line for the file instead.
void AppendItemText(const WideString &text);
template <class... Values>
void AppendItemLine(const char *format, const Values &...values) {
  AppendItemText(FormatText(format, {TextArg(values)...}));
}
// A line of a preview's report: appended whether or not the active report
// is a preview's.
void AppendPreviewText(const WideString &text);
template <class... Values>
void AppendPreviewLine(const char *format, const Values &...values) {
  AppendPreviewText(FormatText(format, {TextArg(values)...}));
}
// The window's title during the scans: the source's files so far, then the
// source's count and the destination's files so far.
int ShowSourceScanCount(int count);
int ShowDestScanCount(int sourceCount, int count);

#endif
