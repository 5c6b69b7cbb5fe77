// Unicode windows through the window services: dialog 103 made by
// CreateDialogParamW, its report box fed and read through the W messages with
// names that Shift-JIS cannot spell, and what the A calls make of such texts.
// Runs natively against our headless layer and, cross-built, under Wine
// against the real user32.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "res/resource.h"
#include "support/WindowText.h"

namespace {

using Command = std::pair<int, int>;  // control id, notification code

std::vector<Command> Commands;
std::string AnsiSetText;  // what the procedure of an ANSI dialog saw in WM_SETTEXT
WideString WideSetText;   // the same for a Unicode dialog

INT_PTR CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) Commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
  if (message == WM_SETTEXT && lParam) {
    if (IsWindowUnicode(window))
      WideSetText = reinterpret_cast<const WCHAR *>(lParam);
    else
      AnsiSetText = reinterpret_cast<const char *>(lParam);
  }
  return FALSE;
}

INT_PTR CALLBACK EndAtOnceProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) EndDialog(window, IsWindowUnicode(window) ? 2 : 1);
  return FALSE;
}

// Appends at the start of the last line, as the progress window does.
void Append(HWND box, const WCHAR *text) {
  LRESULT lines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
  LRESULT start = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
  SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(start), start);
  SendMessageW(box, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
}

WideString GetTextW(HWND window, WPARAM size) {
  WideString text(size, 0);
  LRESULT copied = SendMessageW(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  return text;
}

class WideWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef _WIN32
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
#endif
  }
  void SetUp() override {
    Commands.clear();
    AnsiSetText.clear();
    WideSetText.clear();
  }
  void TearDown() override {
    for (HWND dialog : opened_)
      if (IsWindow(dialog)) DestroyWindow(dialog);
  }

  HWND OpenW(int id) {
    HWND dialog = CreateDialogParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(id), nullptr,
                                     RecordingProc, 0);
    EXPECT_NE(dialog, nullptr) << id;
    opened_.push_back(dialog);
    return dialog;
  }
  HWND OpenA(int id) {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), nullptr,
                                     RecordingProc, 0);
    EXPECT_NE(dialog, nullptr) << id;
    opened_.push_back(dialog);
    return dialog;
  }

  std::vector<HWND> opened_;
};

TEST_F(WideWindowsTest, AWideDialogAndItsControlsAreUnicodeWindowsWithTheTemplateTexts) {
  HWND wide = OpenW(IDD_PROGRESS);
  HWND ansi = OpenA(IDD_PROGRESS);
  for (int id : {IDC_REPORT, IDC_PROGRESS_BUTTON, IDC_STATUS}) {
    EXPECT_TRUE(IsWindowUnicode(GetDlgItem(wide, id))) << id;
    EXPECT_FALSE(IsWindowUnicode(GetDlgItem(ansi, id))) << id;
  }
  // The progress bar's class (comctl32) is a Unicode class only.
  EXPECT_TRUE(IsWindowUnicode(GetDlgItem(wide, IDC_OVERALL_BAR)));
  EXPECT_TRUE(IsWindowUnicode(GetDlgItem(ansi, IDC_OVERALL_BAR)));
  EXPECT_TRUE(IsWindowUnicode(wide));
  EXPECT_FALSE(IsWindowUnicode(ansi));
  EXPECT_EQ(WideTextOf(wide), WTEXT("■同一ファイル"));
  EXPECT_EQ(TextOf(wide), "■同一ファイル");
  EXPECT_EQ(GetWindowTextLengthW(wide), 7);
  WCHAR button[10] = {0};
  EXPECT_EQ(GetDlgItemTextW(wide, IDC_PROGRESS_BUTTON, button, 10), 6u);
  EXPECT_EQ(WideString(button), WTEXT("CANCEL"));

  EXPECT_EQ(DialogBoxParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS), nullptr,
                            EndAtOnceProc, 0),
            2);
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                            EndAtOnceProc, 0),
            1);
}

// Positions count UTF-16 units: a character beyond U+FFFF counts two. The A
// message gives '?' for every unit that CP932 cannot hold.
TEST_F(WideWindowsTest, ReportBoxKeepsNamesThatShiftJisCannotSpell) {
  HWND report = GetDlgItem(OpenW(IDD_PROGRESS), IDC_REPORT);
  SendMessageW(report, EM_LIMITTEXT, 0x0FFFFFFF, 0);
  // Windows' CP932 conversion has a best fit for é; ours, like the file
  // services', gives '?' for every character that CP932 has no code for.
#ifdef _WIN32
  const char *cafe = "cafe.txt\r\n";
#else
  const char *cafe = "caf?.txt\r\n";
#endif
  struct Line {
    const WCHAR *text;
    LRESULT start, length;  // in units
    const char *ansi;
  };
  const Line lines[] = {
      {WTEXT("한글.txt\r\n"), 0, 6, "??.txt\r\n"},
      {WTEXT("emoji😀.txt\r\n"), 8, 11, "emoji??.txt\r\n"},
      {WTEXT("café.txt\r\n"), 21, 8, cafe},
      {WTEXT("表.txt\r\n"), 31, 5, "表.txt\r\n"},
  };
  WideString whole;
  std::string ansi;
  for (const Line &line : lines) {
    EXPECT_EQ(SendMessageW(report, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), line.start);
    Append(report, line.text);
    whole += line.text;
    ansi += line.ansi;
  }
  EXPECT_EQ(SendMessageW(report, EM_GETLINECOUNT, 0, 0), 5);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(SendMessageW(report, EM_LINEINDEX, i, 0), lines[i].start) << i;
    EXPECT_EQ(SendMessageW(report, EM_LINELENGTH, static_cast<WPARAM>(lines[i].start), 0),
              lines[i].length)
        << i;
  }
  EXPECT_EQ(SendMessageW(report, EM_LINEINDEX, 4, 0), 38);
  DWORD from = 0, to = 0;
  SendMessageW(report, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 38u);
  EXPECT_EQ(to, 38u);

  EXPECT_EQ(SendMessageW(report, WM_GETTEXTLENGTH, 0, 0), 38);
  EXPECT_EQ(GetTextW(report, 100), whole);
  EXPECT_EQ(WideTextOf(report), whole);
  EXPECT_EQ(TextOf(report), ansi);
  char cut[5];
  EXPECT_EQ(GetWindowTextA(report, cut, sizeof cut), 4);
  EXPECT_EQ(std::string(cut), "??.t");

  // An A message's text arrives converted; its positions are still units.
  SendMessageA(report, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("ソ\r\n"));
  EXPECT_EQ(SendMessageW(report, EM_LINEINDEX, 5, 0), 41);
  EXPECT_EQ(GetTextW(report, 100), whole + WTEXT("ソ\r\n"));
}

TEST_F(WideWindowsTest, TheTextLimitCountsUnits) {
  HWND report = GetDlgItem(OpenW(IDD_PROGRESS), IDC_REPORT);
  SendMessageW(report, EM_LIMITTEXT, 4, 0);
  // (A literal that CP932 cannot hold stays out of the test macros, which
  // also make a narrow string of their arguments.)
  const WideString kept = WTEXT("a😀b"), replaced = WTEXT("a한글b");
  SendMessageW(report, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(WTEXT("a😀bc")));
  EXPECT_EQ(WideTextOf(report), kept);
  EXPECT_EQ(Commands.back(), Command(IDC_REPORT, EN_CHANGE));
  bool toldMaxText = false;
  for (const Command &c : Commands) toldMaxText |= c == Command(IDC_REPORT, EN_MAXTEXT);
  EXPECT_TRUE(toldMaxText);

  Commands.clear();
  SendMessageW(report, EM_SETSEL, 1, 3);  // the pair
  SendMessageW(report, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(WTEXT("한글")));
  EXPECT_EQ(WideTextOf(report), replaced);
  EXPECT_EQ(Commands.back(), Command(IDC_REPORT, EN_CHANGE));
}

// A Unicode window keeps every text; a window made by an A call keeps what
// CP932 can hold, since its procedure sees the text in CP932.
TEST_F(WideWindowsTest, CaptionsKeepWhatTheirWindowCanHold) {
  HWND wide = OpenW(IDD_PROGRESS);
  HWND ansi = OpenA(IDD_PROGRESS);
  const WCHAR *caption = WTEXT("한글😀表");
  ASSERT_TRUE(SetWindowTextW(wide, caption));
  EXPECT_EQ(WideSetText, caption);
  EXPECT_EQ(WideTextOf(wide), caption);
  EXPECT_EQ(TextOf(wide), "????表");
  WCHAR cut[4];
  EXPECT_EQ(GetWindowTextW(wide, cut, 4), 3);  // a pair may be cut
  EXPECT_EQ(WideString(cut), WideString(caption).substr(0, 3));

  ASSERT_TRUE(SetWindowTextW(ansi, caption));
  EXPECT_EQ(AnsiSetText, "????表");
  EXPECT_EQ(WideTextOf(ansi), WTEXT("????表"));

  ASSERT_TRUE(SetWindowTextA(wide, "ソ表"));
  EXPECT_EQ(WideSetText, WTEXT("ソ表"));
  EXPECT_EQ(WideTextOf(wide), WTEXT("ソ表"));

  const WCHAR *checking = WTEXT("checking : 한글");
  ASSERT_TRUE(SetDlgItemTextW(wide, IDC_STATUS, checking));
  WCHAR status[40] = {0};
  EXPECT_EQ(GetDlgItemTextW(wide, IDC_STATUS, status, 40), 13u);
  EXPECT_EQ(WideString(status), checking);
}

// The W forms of the queue: a posted click comes out of PeekMessageW and
// reaches the dialog through IsDialogMessageW, Enter becomes IDOK.
TEST_F(WideWindowsTest, TheQueueWorksThroughTheWForms) {
  HWND main = OpenW(IDD_MAIN);
  ShowWindow(main, SW_SHOW);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  Commands.clear();
  ASSERT_TRUE(PostMessageW(GetDlgItem(main, IDC_COMPARE), BM_CLICK, 0, 0));
  ASSERT_TRUE(PostMessageW(main, WM_KEYDOWN, VK_RETURN, 0));
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageW(main, &msg)) DispatchMessageW(&msg);
  EXPECT_EQ(IsDlgButtonChecked(main, IDC_COMPARE), BST_CHECKED);
  ASSERT_EQ(Commands.size(), 2u);
  EXPECT_EQ(Commands[0], Command(IDC_COMPARE, BN_CLICKED));
  EXPECT_EQ(Commands[1].first, IDOK);
}

}  // namespace
