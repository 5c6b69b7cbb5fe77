// Reports for the tests: one for the engine's tests, which link no window of
// the program, and a scope that makes a report the active one.
#ifndef TWINMIRROR_TESTS_REPORTS_H
#define TWINMIRROR_TESTS_REPORTS_H

#include "platform.h"
#include "report/RunReport.h"

// A run's boxes and questions without the program's windows: each is a
// message box of the platform, shown as the windows' report shows it (the
// headless layer records it); the progress display shows nothing.
class BoxReport : public RunReport {
 public:
  void ShowBox(const WCHAR *caption, const WCHAR *text) override;
  int Ask(Question question, const WCHAR *caption, const WCHAR *text, UINT style) override;
  void Open() override {}
  void SetTitle(const WCHAR *) override {}
  void SetStatus(const WCHAR *) override {}
  void SetBar(Bar, int) override {}
  void Append(const WCHAR *) override {}
  void Pump() override {}
  void ShowEnd() override {}
  void WaitUntilClosed() override {}
};

// Makes `report` the active report for the life of the scope.
class ReportInUse {
 public:
  explicit ReportInUse(RunReport &report) : previous_(ActiveReport) { ActiveReport = &report; }
  ~ReportInUse() { ActiveReport = previous_; }
  ReportInUse(const ReportInUse &) = delete;
  ReportInUse &operator=(const ReportInUse &) = delete;

 private:
  RunReport *previous_;
};

#endif
