// The progress window while a run pumps messages: presses that arrive during
// a pump, the wait for OK, and a report box that runs out of memory, with
// every step reaching the window as it comes (no pace).
#include <gtest/gtest.h>

#include <string>

#include "app/ProgressWindow.h"
#include "posix/testing/testing_user.h"
#include "res/resource.h"
#include "support/WindowText.h"

namespace {

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    CancelFlag = 0;
    ProgressOpenFlag = 0;
    WindowsReport.pace = 0;
    previous_ = ActiveReport;
    ActiveReport = &WindowsReport;
    ProgressWindow =
        CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                           ProgressDialogProc, reinterpret_cast<LPARAM>(&WindowsReport));
    ASSERT_NE(ProgressWindow, nullptr);
  }
  void TearDown() override {
    tmtest::SetPumpHook(nullptr);
    tmtest::ResetWindows();
    WindowsReport.pace = kProgressPaceMs;
    ActiveReport = previous_;
  }

  RunReport *previous_ = nullptr;
};

TEST_F(ProgressTest, APressDuringTheSourceScanStopsItAtTheCountReached) {
  tmtest::SetPumpHook([] {
    if (TextOf(ProgressWindow) == "同一ファイル：検索　元 3 ファイル") {
      for (int press = 0; press < 3; ++press) Click(ProgressWindow, IDC_PROGRESS_BUTTON);
    }
  });
  int count = 0;
  while (count < 10 && ShowSourceScanCount(count) == 0) ++count;
  EXPECT_EQ(count, 3);
  EXPECT_EQ(CancelFlag, 1);
  EXPECT_EQ(TextOf(ProgressWindow), "同一ファイル：検索　元 3 ファイル");
  EXPECT_TRUE(IsWindow(ProgressWindow));
}

TEST_F(ProgressTest, OkEndsTheWaitOfTheRunAndClosesTheWindow) {
  SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_BUTTON, "OK");
  int pumps = 0;
  tmtest::SetPumpHook([&pumps] {
    // Enter and Esc first: they must not end the wait.
    if (++pumps == 2) SendMessageA(ProgressWindow, WM_COMMAND, IDOK, 0);
    if (pumps == 3) SendMessageA(ProgressWindow, WM_COMMAND, IDCANCEL, 0);
    if (pumps == 4) Click(ProgressWindow, IDC_PROGRESS_BUTTON);
  });
  while (ProgressOpenFlag == 1 && pumps < 10) PumpMessages();
  EXPECT_EQ(ProgressOpenFlag, 0);
  EXPECT_GE(pumps, 4);
  EXPECT_FALSE(IsWindow(ProgressWindow));
  EXPECT_EQ(CancelFlag, 0);
}

TEST_F(ProgressTest, AReportBoxOutOfMemoryIsEmptiedAndTheReportGoesOn) {
  // Room for three of these lines of eleven bytes, not four.
  tmtest::SetEditMemoryCap(ReportBox, 35);
  for (int line = 1; line <= 3; ++line) AppendProgressLine("line %04d\r\n", line);
  EXPECT_EQ(TextOf(ReportBox), "line 0001\r\nline 0002\r\nline 0003\r\n");
  AppendProgressLine("line 0004\r\n");
  EXPECT_EQ(TextOf(ReportBox), "");
  AppendProgressLine("line 0005\r\n");
  EXPECT_EQ(TextOf(ReportBox), "line 0005\r\n");
  EXPECT_TRUE(IsWindow(ProgressWindow));
}

}  // namespace
