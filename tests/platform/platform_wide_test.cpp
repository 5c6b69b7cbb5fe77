// The headless layer's W forms beyond what Wine can pin: message boxes and the
// folder browse dialog answered by the responders with texts that Shift-JIS
// cannot spell, the memory cap of a Unicode edit control, and the CP932 byte
// positions that an ANSI edit control keeps (Wine counts UTF-16 units there;
// Windows keeps an ANSI control's text in CP932).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "support/WindowText.h"

namespace {

std::vector<WORD> Notifications;

INT_PTR CALLBACK TestProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_REPORT)
    Notifications.push_back(HIWORD(wParam));
  return FALSE;
}

struct BrowseSeen {
  UINT message;
  bool unicode;
};
std::vector<BrowseSeen> BrowseMessages;

int CALLBACK PreselectWide(HWND window, UINT message, LPARAM, LPARAM data) {
  BrowseMessages.push_back(BrowseSeen{message, IsWindowUnicode(window) != 0});
  if (message == BFFM_INITIALIZED) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

void FreeList(LPITEMIDLIST list) {
  LPMALLOC allocator = nullptr;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  allocator->Free(list);
  allocator->Release();
}

std::vector<LRESULT> LineStarts(HWND box) {
  std::vector<LRESULT> starts;
  for (WPARAM line = 0;; ++line) {
    LRESULT start = SendMessageW(box, EM_LINEINDEX, line, 0);
    if (start < 0) return starts;
    starts.push_back(start);
  }
}

class WideLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    Notifications.clear();
    BrowseMessages.clear();
    HINSTANCE module = GetModuleHandleA(nullptr);
    wide_ = CreateDialogParamW(module, MAKEINTRESOURCEW(IDD_PROGRESS), nullptr, TestProc, 0);
    ansi_ = CreateDialogParamA(module, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, TestProc, 0);
    wideReport_ = GetDlgItem(wide_, IDC_REPORT);
    ansiReport_ = GetDlgItem(ansi_, IDC_REPORT);
  }
  void TearDown() override { tmtest::ResetWindows(); }

  HWND wide_ = nullptr, ansi_ = nullptr, wideReport_ = nullptr, ansiReport_ = nullptr;
};

TEST_F(WideLayerTest, BoxesOfBothFormsAreRecordedInBothForms) {
  std::vector<bool> ownerEnabled;
  tmtest::SetMessageBoxResponder([&](const tmtest::MessageBoxCall &call) {
    ownerEnabled.push_back(IsWindowEnabled(call.owner) != 0);
    return call.wide ? IDNO : IDOK;
  });
  const WideString text = WTEXT("コピーできません：한글\\emoji😀.txt");
  EXPECT_EQ(MessageBoxW(wide_, text.c_str(), WTEXT("■同一ファイル"), MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(wide_, WTEXT("本文"), nullptr, MB_OK), IDNO);
  EXPECT_EQ(MessageBoxA(ansi_, "表示", "■確認", MB_OK), IDOK);
  EXPECT_EQ(ownerEnabled, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(IsWindowEnabled(wide_));

  const std::vector<tmtest::MessageBoxCall> &boxes = tmtest::MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].owner, wide_);
  EXPECT_TRUE(boxes[0].wide);
  EXPECT_EQ(boxes[0].wideText, text);
  EXPECT_EQ(boxes[0].text, "コピーできません：??\\emoji??.txt");
  EXPECT_EQ(boxes[0].wideCaption, WTEXT("■同一ファイル"));
  EXPECT_EQ(boxes[0].caption, "■同一ファイル");
  EXPECT_EQ(boxes[0].style, MB_YESNO);
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(boxes[1].wideCaption, WTEXT("エラー"));
  EXPECT_EQ(boxes[1].caption, "エラー");
  EXPECT_FALSE(boxes[2].wide);
  EXPECT_EQ(boxes[2].text, "表示");
  EXPECT_EQ(boxes[2].wideText, WTEXT("表示"));
  EXPECT_EQ(boxes[2].wideCaption, WTEXT("■確認"));
}

// The W dialog preselects and answers folders that CP932 cannot name; the
// A call gives such a path with '?' for each unit.
TEST_F(WideLayerTest, BrowseForFolderWAnswersWithAPathShiftJisCannotSpell) {
  const WideString start = WTEXT("Z:\\tmp\\한글"), chosen = WTEXT("Z:\\tmp\\emoji😀\\表");
  tmtest::SetBrowseResponder([&](const tmtest::BrowseCall &call) {
    EXPECT_EQ(call.wideSelection, start);
    EXPECT_EQ(call.selection, "Z:\\tmp\\??");
    return tmtest::BrowseAnswer{tmtest::BrowseAnswer::Folder, "", chosen};
  });
  BROWSEINFOW request = {};
  request.hwndOwner = wide_;
  request.lpszTitle = WTEXT("同期元フォルダを指定してください。");
  request.lpfn = PreselectWide;
  request.lParam = reinterpret_cast<LPARAM>(start.c_str());
  LPITEMIDLIST list = SHBrowseForFolderW(&request);
  ASSERT_NE(list, nullptr);
  WCHAR path[MAX_PATH] = {0};
  EXPECT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(WideString(path), chosen);
  char ansiPath[MAX_PATH] = {0};
  EXPECT_TRUE(SHGetPathFromIDListA(list, ansiPath));
  EXPECT_EQ(std::string(ansiPath), "Z:\\tmp\\emoji??\\表");
  FreeList(list);
  EXPECT_EQ(tmtest::OutstandingItemLists(), 0);

  ASSERT_EQ(BrowseMessages.size(), 1u);
  EXPECT_EQ(BrowseMessages[0].message, static_cast<UINT>(BFFM_INITIALIZED));
  EXPECT_TRUE(BrowseMessages[0].unicode);
  ASSERT_EQ(tmtest::BrowseCalls().size(), 1u);
  const tmtest::BrowseCall &call = tmtest::BrowseCalls()[0];
  EXPECT_TRUE(call.wide);
  EXPECT_EQ(call.owner, wide_);
  EXPECT_EQ(call.wideTitle, WTEXT("同期元フォルダを指定してください。"));
  EXPECT_EQ(call.title, "同期元フォルダを指定してください。");
  EXPECT_TRUE(call.selectionSent);
  EXPECT_TRUE(IsWindowEnabled(wide_));
}

// A CP932 answer reaches both forms; an item without a path gives none.
TEST_F(WideLayerTest, BrowseAnswersReachBothForms) {
  struct Case {
    tmtest::BrowseAnswer answer;
    bool hasPath;
    const WCHAR *wide;
    const char *ansi;
  };
  const WideString korean = WTEXT("Z:\\한");
  const Case cases[] = {
      {{tmtest::BrowseAnswer::Folder, "Z:\\ソ\\表"}, true, WTEXT("Z:\\ソ\\表"), "Z:\\ソ\\表"},
      {{tmtest::BrowseAnswer::Folder, "ignored", korean}, true, korean.c_str(), "Z:\\?"},
      {{tmtest::BrowseAnswer::ItemWithoutPath, ""}, false, WTEXT(""), ""},
  };
  for (const Case &c : cases) {
    tmtest::SetBrowseResponder([&](const tmtest::BrowseCall &) { return c.answer; });
    BROWSEINFOA request = {};
    LPITEMIDLIST list = SHBrowseForFolderA(&request);
    ASSERT_NE(list, nullptr) << c.ansi;
    WCHAR wide[MAX_PATH] = {0};
    char ansi[MAX_PATH] = {0};
    EXPECT_EQ(SHGetPathFromIDListW(list, wide) != 0, c.hasPath) << c.ansi;
    EXPECT_EQ(SHGetPathFromIDListA(list, ansi) != 0, c.hasPath) << c.ansi;
    EXPECT_EQ(WideString(wide), c.wide) << c.ansi;
    EXPECT_EQ(std::string(ansi), c.ansi);
    FreeList(list);
    EXPECT_FALSE(tmtest::BrowseCalls().back().wide);
  }
}

// The memory cap counts what the control's positions count.
TEST_F(WideLayerTest, MemoryCapCountsUnitsInAUnicodeBox) {
  tmtest::SetEditMemoryCap(wideReport_, 10);
  SendMessageW(wideReport_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(WTEXT("emoji😀\r\n")));
  Notifications.clear();
  SendMessageW(wideReport_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(WTEXT("表\r\n")));
  EXPECT_EQ(Notifications, std::vector<WORD>{EN_ERRSPACE});
  EXPECT_EQ(SendMessageW(wideReport_, WM_GETTEXTLENGTH, 0, 0), 9);
  SendMessageW(wideReport_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(WTEXT("a")));
  EXPECT_EQ(SendMessageW(wideReport_, WM_GETTEXTLENGTH, 0, 0), 10);

  tmtest::SetEditMemoryCap(ansiReport_, 4);
  SendMessageA(ansiReport_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("表表"));
  Notifications.clear();
  SendMessageA(ansiReport_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("a"));
  EXPECT_EQ(Notifications, std::vector<WORD>{EN_ERRSPACE});
  EXPECT_EQ(TextOf(ansiReport_), "表表");
}

// The same insertions into both boxes: a Unicode box counts units, an ANSI
// box bytes of CP932, and its index stays right where double-byte characters
// stand before, in and after the insertion.
TEST_F(WideLayerTest, AnAnsiBoxCountsBytesAndAUnicodeBoxUnits) {
  struct Case {
    const WCHAR *before;
    LRESULT atUnit, atByte;
    const WCHAR *inserted;
    std::vector<LRESULT> unitStarts, byteStarts;
    DWORD caretUnit, caretByte;
  };
  const Case cases[] = {
      {WTEXT("表\r"), 2, 3, WTEXT("\nソ"), {0, 3}, {0, 4}, 4, 6},  // completes a "\r\n"
      {WTEXT("表\r\nア"), 2, 3, WTEXT("x"), {0}, {0}, 3, 4},       // splits one
      {WTEXT("ア\nイ"), 1, 2, WTEXT("\r"), {0, 3}, {0, 4}, 2, 3},  // makes one from a bare "\n"
      {WTEXT("表\r\nソ\r\nc"), 0, 0, WTEXT("表z\r\n"), {0, 4, 7, 10}, {0, 5, 9, 13}, 4, 5},
      {WTEXT("ab\r\n表d"), 4, 4, WTEXT("\r\n"), {0, 4, 6}, {0, 4, 6}, 6, 6},
      {WTEXT("表"), 1, 2, WTEXT("\r\n\r\nｱ"), {0, 3, 5}, {0, 4, 6}, 6, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    for (HWND box : {wideReport_, ansiReport_}) {
      bool unicode = box == wideReport_;
      SetWindowTextW(box, c.before);
      LRESULT at = unicode ? c.atUnit : c.atByte;
      SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(at), at);
      SendMessageW(box, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(c.inserted));
      EXPECT_EQ(LineStarts(box), unicode ? c.unitStarts : c.byteStarts) << unicode;
      DWORD caret = 0;
      SendMessageW(box, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
      EXPECT_EQ(caret, unicode ? c.caretUnit : c.caretByte) << unicode;
      EXPECT_EQ(WideTextOf(box), WideString(c.before).insert(c.atUnit, c.inserted)) << unicode;
    }
  }
}

// A Unicode text given to an ANSI box passes through CP932 on its way, as the
// ANSI control of Windows keeps its text (Wine keeps the units).
TEST_F(WideLayerTest, AnAnsiBoxKeepsWhatCp932CanHold) {
  const WideString line = WTEXT("한글😀表\r\n");
  SendMessageW(ansiReport_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
  EXPECT_EQ(WideTextOf(ansiReport_), WTEXT("????表\r\n"));
  EXPECT_EQ(SendMessageW(ansiReport_, EM_LINEINDEX, 1, 0), 8);
  SendMessageW(wideReport_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
  EXPECT_EQ(WideTextOf(wideReport_), line);
  EXPECT_EQ(SendMessageW(wideReport_, EM_LINEINDEX, 1, 0), 7);
}

}  // namespace
