// The headless layer's controls beyond what Wine can pin: the edit control's
// line index over a long report and odd insertions, a long text of any units
// in a Unicode box, line starts past 4 GB, its memory cap, the progress bars'
// history, and icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform.h"
#include "posix/testing/testing.h"
#include "posix/user/growing_array.h"
#include "res/resource.h"

namespace {

std::vector<WORD> Notifications;

INT_PTR CALLBACK TestProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_REPORT)
    Notifications.push_back(HIWORD(wParam));
  return FALSE;
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    Notifications.clear();
    progress_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS),
                                   nullptr, TestProc, 0);
    report_ = GetDlgItem(progress_, IDC_REPORT);
    SendMessageA(report_, EM_LIMITTEXT, 0x0FFFFFFF, 0);
  }
  void TearDown() override { tmtest::ResetWindows(); }

  // Appends as the progress window does: at the start of the last line.
  void Append(const char *text) {
    LRESULT lines = SendMessageA(report_, EM_GETLINECOUNT, 0, 0);
    LRESULT start = SendMessageA(report_, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
    SendMessageA(report_, EM_SETSEL, static_cast<WPARAM>(start), start);
    SendMessageA(report_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
  }
  std::string Text() const {
    std::string text(static_cast<size_t>(GetWindowTextLengthA(report_)) + 1, '\0');
    text.resize(
        static_cast<size_t>(GetWindowTextA(report_, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  HWND progress_ = nullptr, report_ = nullptr;
};

TEST_F(ControlsTest, ReportOfThreeHundredThousandLines) {
  const int kLines = 300000;
  for (int i = 0; i < kLines; ++i) Append("コピー : sub\\file.txt\r\n");
  const LRESULT kLineBytes = 23;
  EXPECT_EQ(SendMessageA(report_, EM_GETLINECOUNT, 0, 0), kLines + 1);
  EXPECT_EQ(SendMessageA(report_, EM_LINEINDEX, kLines, 0), kLines * kLineBytes);
  EXPECT_EQ(SendMessageA(report_, EM_LINEINDEX, 1234, 0), 1234 * kLineBytes);
  EXPECT_EQ(GetWindowTextLengthA(report_), kLines * kLineBytes);
  EXPECT_EQ(SendMessageA(report_, EM_LINELENGTH, 5 * kLineBytes, 0), kLineBytes - 2);
}

// The index stays right where an insertion joins, splits or adds a "\r\n".
TEST_F(ControlsTest, LineIndexFollowsInsertionsAnywhere) {
  struct Case {
    const char *before;
    int at;
    const char *inserted;
    std::vector<LRESULT> starts;
  };
  const Case cases[] = {
      {"a\r", 2, "\nb", {0, 3}},  // completes a "\r\n"
      {"a\r\nb", 2, "x", {0}},    // splits one
      {"a\nb", 1, "\r", {0, 3}},  // makes one from a bare "\n"
      {"a\r\nb\r\nc", 0, "z\r\n", {0, 3, 6, 9}},
      {"ab\r\ncd", 4, "\r\n", {0, 4, 6}},
  };
  for (const Case &c : cases) {
    SetWindowTextA(report_, c.before);
    SendMessageA(report_, EM_SETSEL, static_cast<WPARAM>(c.at), c.at);
    SendMessageA(report_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(c.inserted));
    std::vector<LRESULT> starts;
    for (WPARAM line = 0;; ++line) {
      LRESULT start = SendMessageA(report_, EM_LINEINDEX, line, 0);
      if (start < 0) break;
      starts.push_back(start);
    }
    EXPECT_EQ(starts, c.starts) << c.before << " + " << c.inserted;
    EXPECT_EQ(SendMessageA(report_, EM_GETLINECOUNT, 0, 0), static_cast<LRESULT>(c.starts.size()));
  }
}

// The text grows in place past the sizes where its storage changes; an
// insertion anywhere and a text set anew keep every unit where it belongs.
TEST_F(ControlsTest, LongTextKeepsEveryUnitThroughInsertionsAnywhere) {
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    Append(line.c_str());
    expected += line;
  }
  EXPECT_EQ(Text(), expected);
  struct Case {
    LRESULT at;
    const char *inserted;
  } cases[] = {{0, "first\r\n"}, {123457, "コピー\r\n"}, {-1, "last\r\n"}};
  for (const Case &c : cases) {
    const LRESULT at = c.at < 0 ? GetWindowTextLengthA(report_) : c.at;  // -1: at the end
    SendMessageA(report_, EM_SETSEL, static_cast<WPARAM>(at), at);
    SendMessageA(report_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(c.inserted));
    expected.insert(static_cast<size_t>(at), c.inserted);
    EXPECT_EQ(Text(), expected) << c.inserted;
  }
  EXPECT_EQ(SendMessageA(report_, EM_GETLINECOUNT, 0, 0), 40000 + 3 + 1);
  SetWindowTextA(report_, "");
  EXPECT_EQ(GetWindowTextLengthA(report_), 0);
  Append("again\r\n");
  EXPECT_EQ(Text(), "again\r\n");
}

TEST_F(ControlsTest, ReplacingASelectionAndSelectingEverything) {
  SetWindowTextA(report_, "one\r\ntwo\r\n");
  SendMessageA(report_, EM_SETSEL, 5, 8);
  SendMessageA(report_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("2\r\nthree"));
  EXPECT_EQ(Text(), "one\r\n2\r\nthree\r\n");
  EXPECT_EQ(SendMessageA(report_, EM_GETLINECOUNT, 0, 0), 4);
  SendMessageA(report_, EM_SETSEL, 0, -1);
  DWORD from = 1, to = 0;
  SendMessageA(report_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 15u);
}

TEST_F(ControlsTest, InsertionBeyondTheMemoryCapIsRefusedWithErrSpace) {
  tmtest::SetEditMemoryCap(report_, 10);
  Append("12345\r\n");
  Notifications.clear();
  Append("6789\r\n");
  EXPECT_EQ(Text(), "12345\r\n");
  EXPECT_EQ(Notifications, std::vector<WORD>{EN_ERRSPACE});
  SetWindowTextA(report_, "");  // what the progress window does about it
  Append("6789\r\n");
  EXPECT_EQ(Text(), "6789\r\n");
}

// Where each line of a text starts: after every "\r\n".
std::vector<LRESULT> LineStarts(const std::u16string &text) {
  std::vector<LRESULT> starts{0};
  for (size_t i = 1; i < text.size(); ++i)
    if (text[i - 1] == u'\r' && text[i] == u'\n') starts.push_back(static_cast<LRESULT>(i + 1));
  return starts;
}

// A Unicode box holds units of every kind (below 0x80, 0x80 itself, CJK,
// surrogates, 0xFFFF) in long repeats and without, through a text of many
// hundred thousand units, edits within it and across its pieces, and a
// selection replaced; its text, line index and line lengths stay the
// model's.
TEST_F(ControlsTest, AUnicodeBoxKeepsAnyUnitsThroughALongTextAndEditsAnywhere) {
  HWND dialog = CreateDialogParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS),
                                   nullptr, TestProc, 0);
  HWND report = GetDlgItem(dialog, IDC_REPORT);
  SendMessageW(report, EM_LIMITTEXT, 0x0FFFFFFF, 0);
  const char16_t kinds[][2] = {{u'a', 26},     {u' ', 16},      {0x0080, 1},   {0x00E9, 0x60},
                               {0x3041, 0xBF}, {0x4E00, 0x900}, {0xD83D, 2},   {0xDE00, 0x50},
                               {0xFF1A, 0xE5}, {0xFFFF, 1},     {0x0001, 0x1F}};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::u16string model, previous;
  while (model.size() < 300000) {
    std::u16string line;
    if (!previous.empty() && next(3) == 0)
      line = previous.substr(0, next(static_cast<uint32_t>(previous.size())));
    for (uint32_t k = next(120); k > 0; --k) {
      const char16_t *kind = kinds[next(sizeof kinds / sizeof *kinds)];
      line += static_cast<char16_t>(kind[0] + next(kind[1]));
    }
    if (next(50) == 0) line += std::u16string(next(4000), u'x');  // a repeat past 255
    line += u"\r\n";
    LRESULT lines = SendMessageW(report, EM_GETLINECOUNT, 0, 0);
    LRESULT start = SendMessageW(report, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
    SendMessageW(report, EM_SETSEL, static_cast<WPARAM>(start), start);
    SendMessageW(report, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
    model += line;
    previous = line;
  }
  auto check = [&](const char *what) {
    ASSERT_EQ(SendMessageW(report, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(model.size()))
        << what;
    std::u16string text(model.size() + 1, u'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(report, text.data(), static_cast<int>(text.size()))));
    EXPECT_TRUE(text == model) << what;
    const std::vector<LRESULT> starts = LineStarts(model);
    ASSERT_EQ(SendMessageW(report, EM_GETLINECOUNT, 0, 0), static_cast<LRESULT>(starts.size()))
        << what;
    for (size_t line = 0; line < starts.size(); ++line) {
      ASSERT_EQ(SendMessageW(report, EM_LINEINDEX, line, 0), starts[line]) << what << line;
      const LRESULT end =
          line + 1 < starts.size() ? starts[line + 1] - 2 : static_cast<LRESULT>(model.size());
      ASSERT_EQ(SendMessageW(report, EM_LINELENGTH, static_cast<WPARAM>(starts[line]), 0),
                end - starts[line])
          << what << line;
    }
  };
  check("appended");
  struct Edit {
    size_t from, to;
    const char16_t *text;
  } edits[] = {
      {0, 0, u"先頭\r\n"},     {16383, 16383, u"\r\nx\r"}, {16384, 16390, u"置き換え"},
      {100000, 170000, u"\n"}, {200001, 200001, u"😀\r\n"},
  };
  for (const Edit &edit : edits) {
    SendMessageW(report, EM_SETSEL, edit.from, static_cast<LPARAM>(edit.to));
    SendMessageW(report, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(edit.text));
    model.replace(edit.from, edit.to - edit.from, edit.text);
    DWORD from = 0, to = 0;
    SendMessageW(report, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, edit.from + std::char_traits<char16_t>::length(edit.text));
    EXPECT_EQ(to, from);
    check("edited");
  }
}

// Line starts far apart: more than 16 bits and more than 32 bits past their
// group's start, a far one at a group's start, and lines after them; cut back
// (within groups and at their edges) and grown again.
TEST(LineTableTest, KeepsStartsPastFourGigabytes) {
  tmuser::LineTable table;
  std::vector<size_t> model{0};
  auto grow = [&](size_t lines) {
    for (size_t i = model.size(); i < lines; ++i) {
      const bool far = i == 100 || i == 256 || i == 300 || i == 700;
      const bool wide = i == 50 || i == 600;
      model.push_back(model.back() + (far ? (size_t{1} << 32) + 7 : wide ? 70000 : i % 9));
      table.push_back(model.back());
    }
  };
  auto same = [&](const char *what) {
    ASSERT_EQ(table.size(), model.size()) << what;
    for (size_t line = 0; line < model.size(); ++line) {
      ASSERT_EQ(table[line], model[line]) << what << line;
      const size_t after = static_cast<size_t>(
          std::upper_bound(model.begin(), model.end(), model[line]) - model.begin());
      ASSERT_EQ(table.upper_bound(model[line]), after) << what << line;
    }
  };
  grow(800);
  same("grown");
  for (size_t keep : {size_t{650}, size_t{512}, size_t{520}, size_t{256}, size_t{60}, size_t{1}}) {
    table.truncate(keep);
    model.resize(keep);
    same("cut");
    grow(800);
    same("grown again");
  }
}

TEST_F(ControlsTest, ProgressBarRemembersEveryPositionItWasSetTo) {
  HWND bar = GetDlgItem(progress_, IDC_FILE_BAR);
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 10000));
  for (int position : {0, 5000, 12000, 10000}) SendMessageA(bar, PBM_SETPOS, position, 0);
  EXPECT_EQ(tmtest::ProgressPositions(bar), (std::vector<int>{0, 5000, 10000, 10000}));
  PBRANGE range = {};
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
  EXPECT_EQ(range.iHigh, 10000);
  tmtest::ClearProgressPositions(bar);
  SendMessageA(bar, PBM_SETPOS, 1, 0);
  DestroyWindow(progress_);
  EXPECT_EQ(tmtest::ProgressPositions(bar), std::vector<int>{1});  // still there afterwards
}

TEST_F(ControlsTest, IconsRememberTheirSizeAndCanBeMadeToFail) {
  HINSTANCE module = GetModuleHandleA(nullptr);
  struct Case {
    int cx, cy;
    UINT flags;
    int width, height;
  };
  for (Case c : {Case{16, 16, LR_DEFAULTCOLOR, 16, 16}, Case{0, 0, LR_DEFAULTCOLOR, 32, 32},
                 Case{0, 0, 0x0040 /* LR_DEFAULTSIZE */, 32, 32}}) {
    HANDLE icon = LoadImageA(module, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, c.cx, c.cy, c.flags);
    int width = 0, height = 0;
    ASSERT_TRUE(tmtest::IconSize(static_cast<HICON>(icon), &width, &height)) << c.cx;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  EXPECT_EQ(LoadImageA(module, MAKEINTRESOURCEA(IDI_APP), 0 /* IMAGE_BITMAP */, 16, 16, 0),
            nullptr);
  tmtest::FailIconLoad(true);
  EXPECT_EQ(LoadImageA(module, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, 16, 16, 0), nullptr);
}

}  // namespace
