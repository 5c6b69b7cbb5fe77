// The benchmark's counts of window operations: each call that the progress
// window makes counts once in its own kind, and reads count only as messages.
#include <gtest/gtest.h>

#include <functional>

#include "platform.h"
#include "posix/testing/testing.h"
#include "res/resource.h"

namespace {

// Drives a real dialog built from the IDD_PROGRESS template through a table of Win32 calls, each
// paired with the counter increases that one such call should cause. The fixture creates the
// dialog with a procedure that handles nothing and then clears the counters, so the work of
// creation is not measured. For each row the test clears the shared counters again, makes the call
// twice and compares the totals with the row's figures doubled.
INT_PTR CALLBACK QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class WindowCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    progress_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS),
                                   nullptr, QuietProc, 0);
    tmtest::ClearWindowOperations();
  }
  void TearDown() override { tmtest::ResetWindows(); }
  HWND progress_ = nullptr;
};

// Increases for a single call, not for the pair the loop makes. The table fills these fields by
// position, so their order must match the rows.
struct Expected {
  unsigned long long textSets, barPositions, reportAppends, peeks, messages;
};

TEST_F(WindowCountsTest, EachCallCountsInItsKind) {
  HWND report = GetDlgItem(progress_, IDC_REPORT);
  HWND bar = GetDlgItem(progress_, IDC_FILE_BAR);
  char text[64];
  MSG msg;
  struct Case {
    const char *name;
    std::function<void()> call;
    Expected want;
  } const cases[] = {
      {"SetWindowTextA on the window", [&] { SetWindowTextA(progress_, "題"); }, {1, 0, 0, 0, 1}},
      {"SetDlgItemTextA on the button",
       [&] { SetDlgItemTextA(progress_, IDC_PROGRESS_BUTTON, "OK"); },
       {1, 0, 0, 0, 1}},
      {"PBM_SETPOS", [&] { SendMessageA(bar, PBM_SETPOS, 5000, 0); }, {0, 1, 0, 0, 1}},
      {"EM_REPLACESEL",
       [&] { SendMessageA(report, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("行\r\n")); },
       {0, 0, 1, 0, 1}},
      {"PeekMessageA of an empty queue",
       [&] { PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); },
       {0, 0, 0, 1, 0}},
      {"GetWindowTextA reads",
       [&] { GetWindowTextA(progress_, text, sizeof text); },
       {0, 0, 0, 0, 1}},
      {"PBM_GETPOS reads", [&] { SendMessageA(bar, PBM_GETPOS, 0, 0); }, {0, 0, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tmtest::ClearWindowOperations();
    // Two calls show that a counter adds up rather than being set to 1: PBM_SETPOS must end with
    // barPositions at 2 and messages at 2 or more.
    c.call();
    c.call();
    const tmtest::WindowOperationCounts got = tmtest::WindowOperations();
    EXPECT_EQ(got.textSets, 2 * c.want.textSets);
    EXPECT_EQ(got.barPositions, 2 * c.want.barPositions);
    EXPECT_EQ(got.reportAppends, 2 * c.want.reportAppends);
    EXPECT_EQ(got.peeks, 2 * c.want.peeks);
    // The lower bound below would pass for any unsigned count when nothing is expected, so the
    // PeekMessageA row needs this exact check.
    if (c.want.messages == 0) {
      EXPECT_EQ(got.messages, 0u);
    } else {
      EXPECT_GE(got.messages, 2 * c.want.messages);  // a control may notify its parent too
    }
  }
}

}  // namespace
