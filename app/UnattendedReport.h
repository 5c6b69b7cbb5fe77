// The report of a run without a person: no window and no box. What the
// progress window would show is written to the output; a box is written
// there as its caption and text; a question gets its safe answer. The output
// is Shift-JIS: what it cannot spell is written as "?". Each file's line is
// the log's, with its tag.
#ifndef TWINMIRROR_APP_UNATTENDEDREPORT_H
#define TWINMIRROR_APP_UNATTENDEDREPORT_H

#include "app/ReportOutput.h"
#include "report/RunReport.h"

class UnattendedReport : public RunReport {
 public:
  // With allowDeletes, a question that would let the run delete is answered
  // yes; otherwise it is declined. The date question is always answered No.
  UnattendedReport(ReportOutput &output, bool allowDeletes)
      : output_(output), allowDeletes_(allowDeletes) {}

  // Whether a question was declined, so that nothing changed.
  bool Declined() const { return declined_; }

  void ShowBox(const WCHAR *caption, const WCHAR *text) override;
  int Ask(Question question, const WCHAR *caption, const WCHAR *text, UINT style) override;
  void Open() override {}
  void SetTitle(const WCHAR *) override {}
  void SetStatus(const WCHAR *) override {}
  void SetBar(Bar, int) override {}
  void Append(const WCHAR *text) override;
  // A stop asked for on the console counts as CANCEL.
  void Pump() override;
  void ShowEnd() override {}
  void WaitUntilClosed() override {}
  // Each file's line with its tag, as the log writes it.
  bool TakesLogLines() const override { return true; }

 private:
  ReportOutput &output_;
  bool allowDeletes_;
  bool declined_ = false;
};

#endif
