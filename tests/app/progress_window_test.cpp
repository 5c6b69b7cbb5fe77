// The progress window against the real dialog 103: natively through the
// headless layer, cross-built under Wine with the real user32 and comctl32.
// Every step reaches the window as it comes (no pace).
#include <gtest/gtest.h>

#include <string>

#include "app/ProgressWindow.h"
#include "res/resource.h"
#include "scan/EntryList.h"
#include "support/WindowText.h"

namespace {

void Press(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef _WIN32
    // The progress bar class must exist before dialog 103 can be created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
#endif
  }

  void SetUp() override {
    CancelFlag = 0;
    ProgressOpenFlag = 0;
    WindowsReport.pace = 0;
    previous_ = ActiveReport;
    ActiveReport = &WindowsReport;
    // A Unicode dialog, as a run makes it, the windows' report's own.
    ProgressWindow =
        CreateDialogParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS), nullptr,
                           ProgressDialogProc, reinterpret_cast<LPARAM>(&WindowsReport));
    ASSERT_NE(ProgressWindow, nullptr);
  }

  void TearDown() override {
    if (IsWindow(ProgressWindow)) DestroyWindow(ProgressWindow);
    PumpMessages();
    WindowsReport.pace = kProgressPaceMs;
    ActiveReport = previous_;
  }

  RunReport *previous_ = nullptr;

  static WideString WideTextOf(HWND window) {
    int length = GetWindowTextLengthW(window);
    WideString text(static_cast<size_t>(length) + 1, 0);
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
  }

  static int BarPosition(HWND bar) { return (int)SendMessageA(bar, PBM_GETPOS, 0, 0); }
};

TEST_F(ProgressWindowTest, InitialisationKeepsHandlesAndSetsRangesFlagAndStatus) {
  EXPECT_EQ(ReportBox, GetDlgItem(ProgressWindow, IDC_REPORT));
  EXPECT_EQ(OverallBar, GetDlgItem(ProgressWindow, IDC_OVERALL_BAR));
  EXPECT_EQ(FileBar, GetDlgItem(ProgressWindow, IDC_FILE_BAR));
  EXPECT_EQ(StatusLine, GetDlgItem(ProgressWindow, IDC_STATUS));
  EXPECT_EQ(ProgressOpenFlag, 1);
  EXPECT_EQ(TextOf(StatusLine), "checking : -");
  EXPECT_EQ(TextOf(ProgressWindow), "■同一ファイル");
  EXPECT_EQ(SendMessageA(ReportBox, EM_GETLIMITTEXT, 0, 0), 0x0FFFFFFF);
  for (HWND bar : {OverallBar, FileBar}) {
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 10000);
  }
}

TEST_F(ProgressWindowTest, BarsTakeTheirPositionsAndReportTheCancelFlag) {
  EXPECT_EQ(SetOverallProgress(2500), 0);
  EXPECT_EQ(SetFileProgress(10000), 0);
  EXPECT_EQ(BarPosition(OverallBar), 2500);
  EXPECT_EQ(BarPosition(FileBar), 10000);
  CancelFlag = 1;
  EXPECT_EQ(SetOverallProgress(10000), 1);
  EXPECT_EQ(SetFileProgress(0), 1);
  EXPECT_EQ(BarPosition(OverallBar), 10000);
  EXPECT_EQ(BarPosition(FileBar), 0);
}

TEST_F(ProgressWindowTest, LinesAppearInOrderAtTheEnd) {
  AppendProgressLine("■同期処理を開始します。\r\n");
  AppendProgressLine("%7d：%s\r\n", 1, "sub\\ソ\\表.txt");
  AppendProgressLine("%7d：%s\r\n", 12345678, "a.txt");
  EXPECT_EQ(TextOf(ReportBox),
            "■同期処理を開始します。\r\n"
            "      1：sub\\ソ\\表.txt\r\n"
            "12345678：a.txt\r\n");
}

TEST_F(ProgressWindowTest, ALongTextIsCutAndStillEndsItsLine) {
  std::string longText(700, 'x');
  for (size_t i = 0; i < longText.size(); i += 10) longText[i] = '0' + (i / 10) % 10;
  AppendProgressLine("%s\r\n", longText.c_str());
  AppendProgressLine("next\r\n");
  EXPECT_EQ(TextOf(ReportBox), longText.substr(0, 616) + "\r\nnext\r\n");

  // A double-byte character that would straddle the cut is left out whole.
  SetWindowTextA(ReportBox, "");
  std::string wide = std::string(615, 'y') + "表表";
  AppendProgressLine("%s\r\n", wide.c_str());
  EXPECT_EQ(TextOf(ReportBox), std::string(615, 'y') + "\r\n");
}

// Names outside Shift-JIS reach the box as they are; a text is measured by
// its Shift-JIS form, in which each such character is "?", and cut on a whole
// character (never between the two units of an emoji).
TEST_F(ProgressWindowTest, NamesOutsideShiftJisAreShownAndCutByTheirShiftJisForm) {
  struct Case {
    WideString unit;  // one character, repeated
    size_t count;
    size_t kept;  // characters left after the cut, or count when none
  };
  const Case cases[] = {
      {WTEXT("\ud55c"), 616, 616},      // 618 bytes with CR LF: not cut
      {WTEXT("\ud55c"), 617, 616},      // 619 bytes: cut at 616
      {WTEXT("\U0001F600"), 308, 308},  // "??" each: 618 bytes
      {WTEXT("\U0001F600"), 309, 308}, {WTEXT("\u8868"), 400, 308},  // 表: two bytes, as before
      {WTEXT("\u00e9"), 300, 300},                                   // 600 units, 302 bytes
  };
  for (const Case &c : cases) {
    SetWindowTextW(ReportBox, WTEXT(""));
    WideString text;
    for (size_t i = 0; i < c.count; ++i) text += c.unit;
    AppendProgressLine("%s\r\n", text + WideString());
    AppendProgressLine("next\r\n");
    WideString expected;
    for (size_t i = 0; i < c.kept; ++i) expected += c.unit;
    EXPECT_EQ(WideTextOf(ReportBox), expected + WTEXT("\r\nnext\r\n"))
        << c.count << " of unit " << static_cast<unsigned>(c.unit[0]);
  }
}

TEST_F(ProgressWindowTest, TitlesCountTheSourceThenBothScans) {
  EXPECT_EQ(ShowSourceScanCount(0), 0);
  EXPECT_EQ(TextOf(ProgressWindow), "同一ファイル：検索　元 0 ファイル");
  EXPECT_EQ(ShowSourceScanCount(12), 0);
  EXPECT_EQ(TextOf(ProgressWindow), "同一ファイル：検索　元 12 ファイル");
  EXPECT_EQ(ShowDestScanCount(12, 0), 0);
  EXPECT_EQ(TextOf(ProgressWindow), "同一ファイル：検索 元 12 － 先 0ファイル");
  CancelFlag = 1;
  EXPECT_EQ(ShowDestScanCount(12, 7), 1);
  EXPECT_EQ(TextOf(ProgressWindow), "同一ファイル：検索 元 12 － 先 7ファイル");
}

TEST_F(ProgressWindowTest, CancelPressesActAsOneAndKeepTheWindowOpen) {
  for (int press = 0; press < 3; ++press) {
    Press(ProgressWindow, IDC_PROGRESS_BUTTON);
    EXPECT_EQ(CancelFlag, 1);
    EXPECT_EQ(ProgressOpenFlag, 1);
    EXPECT_TRUE(IsWindow(ProgressWindow));
  }
}

TEST_F(ProgressWindowTest, APressPostedDuringTheRunIsSeenByTheNextReport) {
  PostMessageA(ProgressWindow, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_BUTTON, BN_CLICKED),
               (LPARAM)GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON));
  EXPECT_EQ(ShowSourceScanCount(3), 1);
  EXPECT_EQ(TextOf(ProgressWindow), "同一ファイル：検索　元 3 ファイル");
}

TEST_F(ProgressWindowTest, OkClosesTheWindowAndClearsTheOpenFlag) {
  SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_BUTTON, "OK");
  Press(ProgressWindow, IDC_PROGRESS_BUTTON);
  EXPECT_FALSE(IsWindow(ProgressWindow));
  EXPECT_EQ(ProgressOpenFlag, 0);
  EXPECT_EQ(CancelFlag, 0);
}

TEST_F(ProgressWindowTest, EnterEscAndOtherCommandsDoNothingInAnyState) {
  struct State {
    const char *button;
    int cancel;
  };
  for (State state : {State{"CANCEL", 0}, State{"CANCEL", 1}, State{"OK", 0}, State{"OK", 1}}) {
    SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_BUTTON, state.button);
    CancelFlag = state.cancel;
    for (int id : {IDOK, IDCANCEL, IDC_REPORT, IDC_STATUS}) Press(ProgressWindow, id);
    EXPECT_TRUE(IsWindow(ProgressWindow)) << state.button;
    EXPECT_EQ(ProgressOpenFlag, 1) << state.button;
    EXPECT_EQ(CancelFlag, state.cancel) << state.button;
  }
}

TEST_F(ProgressWindowTest, OutOfSpaceEmptiesTheReportAndTheNextLineStandsAtTheTop) {
  AppendProgressLine("first\r\n");
  AppendProgressLine("second\r\n");
  SendMessageA(ProgressWindow, WM_COMMAND, MAKEWPARAM(IDC_REPORT, EN_ERRSPACE), (LPARAM)ReportBox);
  EXPECT_EQ(TextOf(ReportBox), "");
  EXPECT_TRUE(IsWindow(ProgressWindow));
  AppendProgressLine("third\r\n");
  EXPECT_EQ(TextOf(ReportBox), "third\r\n");
}

// With a pace no clock reaches, only the first step shows at once; the rest
// is held until a boundary, or until the pump that sees CANCEL pressed.
TEST_F(ProgressWindowTest, HeldStepsAllShowAtABoundaryAndAtACancel) {
  WindowsReport.pace = 0xFFFFFFFF;
  EXPECT_EQ(SetOverallProgress(100), 0);
  EXPECT_EQ(SetFileProgress(5000), 0);
  EXPECT_EQ(SetStatusLine(Widen(" checking : a.txt")), 0);
  AppendProgressLine("■同期処理を開始します。\r\n");
  AppendProgressLine("%7d：%s\r\n", 1, "表\\a.txt");
  EXPECT_EQ(ShowSourceScanCount(2), 0);
  EXPECT_EQ(BarPosition(OverallBar), 100);
  EXPECT_EQ(BarPosition(FileBar), 0);
  EXPECT_EQ(TextOf(StatusLine), "checking : -");
  EXPECT_EQ(TextOf(ReportBox), "");
  EXPECT_EQ(TextOf(ProgressWindow), "■同一ファイル");

  FlushProgress();
  EXPECT_EQ(BarPosition(FileBar), 5000);
  EXPECT_EQ(TextOf(StatusLine), " checking : a.txt");
  EXPECT_EQ(TextOf(ReportBox), "■同期処理を開始します。\r\n      1：表\\a.txt\r\n");
  EXPECT_EQ(TextOf(ProgressWindow), "同一ファイル：検索　元 2 ファイル");

  AppendProgressLine("%7d：%s\r\n", 2, "b.txt");
  PostMessageA(ProgressWindow, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_BUTTON, BN_CLICKED),
               (LPARAM)GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON));
  EXPECT_EQ(SetOverallProgress(7000), 1);
  EXPECT_EQ(BarPosition(OverallBar), 7000);
  EXPECT_EQ(TextOf(ReportBox),
            "■同期処理を開始します。\r\n      1：表\\a.txt\r\n      2：b.txt\r\n");
}

}  // namespace
