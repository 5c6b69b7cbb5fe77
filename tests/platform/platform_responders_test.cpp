// The headless layer's answers for a person: message boxes and the folder
// browse dialog through responders, and the hook that acts while the system
// pumps messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "posix/testing/testing.h"
#include "res/resource.h"

namespace {

// Drives message boxes, the folder dialog and the message pump with no person present, and checks
// both what the caller gets back and what was recorded. The fixture makes an owner dialog whose
// procedure notes each command here, while the browse callback notes its messages in a second
// list. Both lists are globals that outlive a test, so SetUp empties them. Responders and hooks
// are installed before the call they are to answer.
std::vector<UINT> Commands;

// Keeps only the control's id, the low word of wParam; the notification code in the high word is
// dropped. FALSE leaves every message to the default dialog handling.
INT_PTR CALLBACK TestProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND) Commands.push_back(LOWORD(wParam));
  return FALSE;
}

struct BrowseSeen {
  UINT message;
  // lParam comes with the message itself; data is the caller's own value from BROWSEINFOA::lParam.
  LPARAM lParam, data;
};
std::vector<BrowseSeen> BrowseMessages;

int CALLBACK Preselect(HWND window, UINT message, LPARAM lParam, LPARAM data) {
  BrowseMessages.push_back(BrowseSeen{message, lParam, data});
  // TRUE says that data is a path string, not an item list. The selection can be sent only from
  // here, as the callback is what learns the dialog's window.
  if (message == BFFM_INITIALIZED) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

class RespondersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    Commands.clear();
    BrowseMessages.clear();
    owner_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr,
                                TestProc, 0);
  }
  void TearDown() override { tmtest::ResetWindows(); }

  // Browses with a callback that preselects `start`; returns the chosen path.
  bool Browse(const char *start, std::string *chosen) {
    BROWSEINFOA request = {};
    request.hwndOwner = owner_;
    request.lpszTitle = "同期元フォルダを指定してください。";
    request.lpfn = Preselect;
    request.lParam = reinterpret_cast<LPARAM>(start);
    LPITEMIDLIST list = SHBrowseForFolderA(&request);
    if (!list) return false;
    // The filler shows whether the buffer was written: an item without a path must leave "" in
    // chosen, not this text.
    char path[MAX_PATH] = "unchanged";
    BOOL ok = SHGetPathFromIDListA(list, path);
    *chosen = path;
    // The caller owns the returned list and frees it through the shell's allocator, which is
    // itself released afterwards. Tests rely on this when they expect no outstanding lists.
    LPMALLOC allocator = nullptr;
    EXPECT_EQ(SHGetMalloc(&allocator), S_OK);
    allocator->Free(list);
    allocator->Release();
    return ok != 0;
  }

  HWND owner_ = nullptr;
};

TEST_F(RespondersTest, UnansweredBoxesGetTheirFirstButtonAndAreRecorded) {
  struct Case {
    UINT style;
    int answer;
  };
  for (Case c : {Case{MB_OK | MB_ICONINFORMATION, IDOK}, Case{MB_OKCANCEL, IDOK},
                 Case{MB_YESNO | MB_ICONQUESTION, IDYES}})
    EXPECT_EQ(MessageBoxA(owner_, "本文", "■見出し", c.style), c.answer) << c.style;
  ASSERT_EQ(tmtest::MessageBoxes().size(), 3u);
  const tmtest::MessageBoxCall &last = tmtest::MessageBoxes()[2];
  EXPECT_EQ(last.owner, owner_);
  EXPECT_EQ(last.caption, "■見出し");
  EXPECT_EQ(last.text, "本文");
  EXPECT_EQ(last.style, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(last.answer, IDYES);
}

// The box is modal to its owner, and what arrives while it is open (here a
// click that the responder posts) is dispatched before it returns.
TEST_F(RespondersTest, ResponderAnswersWhileTheOwnerIsDisabled) {
  // Starts as true, so the check below also fails if the responder never runs.
  bool ownerEnabled = true;
  tmtest::SetMessageBoxResponder([&](const tmtest::MessageBoxCall &call) {
    ownerEnabled = IsWindowEnabled(call.owner);
    // Posted, not sent, so the click waits in the queue. The test pumps no messages itself; the
    // command can reach TestProc only if the box dispatches it.
    PostMessageA(GetDlgItem(owner_, IDC_EXECUTE), BM_CLICK, 0, 0);
    return IDNO;
  });
  EXPECT_EQ(MessageBoxA(owner_, "続けますか？", "■確認", MB_YESNO), IDNO);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(Commands, std::vector<UINT>{IDC_EXECUTE});
  EXPECT_EQ(tmtest::MessageBoxes().at(0).answer, IDNO);
}

TEST_F(RespondersTest, BrowseDialogIsInitialisedPreselectedAndAnswered) {
  tmtest::SetBrowseResponder([&](const tmtest::BrowseCall &call) {
    EXPECT_FALSE(IsWindowEnabled(owner_));
    // The callback has already run by now, so its preselection is visible to the responder.
    EXPECT_EQ(call.selection, "Z:\\表");
    return tmtest::BrowseAnswer{tmtest::BrowseAnswer::Folder, "Z:\\ソ"};
  });
  const char *start = "Z:\\表";
  std::string chosen;
  EXPECT_TRUE(Browse(start, &chosen));
  EXPECT_EQ(chosen, "Z:\\ソ");
  EXPECT_TRUE(IsWindowEnabled(owner_));
  ASSERT_EQ(BrowseMessages.size(), 1u);
  EXPECT_EQ(BrowseMessages[0].message, static_cast<UINT>(BFFM_INITIALIZED));
  EXPECT_EQ(BrowseMessages[0].lParam, 0);
  // Compares the pointer, not the text: the callback must get the very value put in the request.
  EXPECT_EQ(BrowseMessages[0].data, reinterpret_cast<LPARAM>(start));
  ASSERT_EQ(tmtest::BrowseCalls().size(), 1u);
  const tmtest::BrowseCall &call = tmtest::BrowseCalls()[0];
  EXPECT_EQ(call.owner, owner_);
  EXPECT_EQ(call.title, "同期元フォルダを指定してください。");
  EXPECT_EQ(call.flags, 0u);
  EXPECT_TRUE(call.hadCallback);
  EXPECT_TRUE(call.selectionSent);
  EXPECT_EQ(tmtest::OutstandingItemLists(), 0);
}

TEST_F(RespondersTest, CancelAndItemsWithoutAPathGiveNoFolder) {
  std::string chosen;
  // A cancelled dialog gives a null list, so Browse returns before it touches chosen.
  EXPECT_FALSE(Browse("Z:\\", &chosen));  // no responder: cancelled

  tmtest::SetBrowseResponder([](const tmtest::BrowseCall &) {
    return tmtest::BrowseAnswer{tmtest::BrowseAnswer::ItemWithoutPath, ""};
  });
  EXPECT_FALSE(Browse("Z:\\", &chosen));
  EXPECT_EQ(chosen, "");
  // The cancelled call counts too, though no responder answered it.
  EXPECT_EQ(tmtest::BrowseCalls().size(), 2u);
  EXPECT_EQ(tmtest::OutstandingItemLists(), 0);

  tmtest::SetBrowseResponder([](const tmtest::BrowseCall &) {
    return tmtest::BrowseAnswer{tmtest::BrowseAnswer::Folder, "Z:\\x"};
  });
  // All zero: neither an owner nor a callback, which the dialog must accept.
  BROWSEINFOA request = {};
  LPITEMIDLIST list = SHBrowseForFolderA(&request);
  EXPECT_EQ(tmtest::OutstandingItemLists(), 1);  // until the shell's allocator frees it
  EXPECT_FALSE(tmtest::BrowseCalls().back().hadCallback);
  LPMALLOC allocator = nullptr;
  SHGetMalloc(&allocator);
  allocator->Free(list);
  allocator->Release();
  EXPECT_EQ(tmtest::OutstandingItemLists(), 0);
}

// The pump hook runs at every PeekMessageA but not from inside itself, so a
// hook may pump too; here it presses a button when a text appears.
TEST_F(RespondersTest, PumpHookActsWhileTheSystemPumps) {
  int calls = 0;
  tmtest::SetPumpHook([&] {
    ++calls;
    char text[100];
    GetDlgItemTextA(owner_, IDC_SOURCE_PATH, text, sizeof text);
    if (std::string(text) == "Z:\\go\\") {
      // Sent, so TestProc has noted the command before the nested peek. The text still matches
      // then; a hook that ran inside itself would press the button again and recurse without end.
      SendMessageA(GetDlgItem(owner_, IDC_EXIT), BM_CLICK, 0, 0);
      MSG nested;
      PeekMessageA(&nested, nullptr, 0, 0, PM_NOREMOVE);
    }
  });
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_TRUE(Commands.empty());
  SetDlgItemTextA(owner_, IDC_SOURCE_PATH, "Z:\\go\\");
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(Commands, std::vector<UINT>{IDC_EXIT});
  // One call for each of the two outer peeks; the nested one adds none.
  EXPECT_EQ(calls, 2);
}

}  // namespace
