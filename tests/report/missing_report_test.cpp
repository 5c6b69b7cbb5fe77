// A process that set no report: the first call that reaches the report seam
// stops it with a message naming the call, while the log's writers, which
// need no report outside a preview, go on.
#include <gtest/gtest.h>

#include <functional>

#include "report/RunLog.h"
#include "report/RunReport.h"

namespace {

TEST(MissingReport, TheFirstCallToTheSeamStopsTheProcessAndSaysWhichCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *call;
    std::function<void()> reach;
  };
  const Case cases[] = {
      {"ShowBox", [] { ShowError("caption", "text"); }},
      {"Ask", [] { AskQuestion(Question::kEmptySource, "caption", "text", MB_OKCANCEL); }},
      {"SetBar", [] { SetOverallProgress(0); }},
      {"SetStatus", [] { SetStatusLine(WideString()); }},
      {"Append", [] { AppendProgressLine("line\r\n"); }},
      {"Pump", [] { PumpMessages(); }},
      {"Flush", [] { FlushProgress(); }},
      {"SetTitle", [] { ShowSourceScanCount(1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    std::string message =
        std::string("RunReport::") + c.call + " was called with no report set \\(ActiveReport\\)";
    EXPECT_DEATH(c.reach(), message);
  }
}

TEST(MissingReport, TheLogsWritersNeedNoReport) {
  ASSERT_EQ(RunLog, nullptr);
  ResetLogCounts();
  FileSectionBanner();
  FileEntryLine(1, LogLine::kCopy, WTEXT("a.txt"));
  FileFailLine(2, WTEXT("b.txt"));
  EXPECT_EQ(LoggedCounts.Of(LogLine::kCopy), 1);
  EXPECT_EQ(LoggedCounts.NotBackedUp(), 1);
}

}  // namespace
