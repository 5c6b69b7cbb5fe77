// The headless layer's dialogs: the modal loop and its idle hook, the default
// dialog procedure, placement messages, clicks and the system menu copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include "platform.h"
#include "posix/testing/testing.h"
#include "res/resource.h"

namespace {

// zoomed is sampled as the message arrives, because asking IsZoomed after the test's action would
// only give the final state.
struct Seen {
  UINT message;
  WPARAM wParam;
  bool zoomed;
};

// Shared by the dialogs that use TestProc, so the records of several windows interleave. SetUp
// empties it; a test that wants only the effect of one action clears it again after Open.
std::vector<Seen> Messages;
// When empty, TestProc returns FALSE and leaves the message to the default dialog procedure.
// Handlers capture locals of the test by reference and stay set after its body ends, so
// ResetWindows must not send messages: TearDown runs it while the old handler is still in place.
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> Handler;

INT_PTR CALLBACK TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recorded before Handler runs, so messages that a handler causes come after the one it was
  // handling.
  Messages.push_back(Seen{message, wParam, IsZoomed(window) != 0});
  return Handler ? Handler(window, message, wParam, lParam) : FALSE;
}

std::vector<UINT> MessagesOnly() {
  std::vector<UINT> only;
  for (const Seen &s : Messages) only.push_back(s.message);
  return only;
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    Messages.clear();
    Handler = nullptr;
  }
  void TearDown() override { tmtest::ResetWindows(); }

  static HWND Open(int id, HWND owner = nullptr) {
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), owner, TestProc, 0);
  }
  // Runs a modal dialog and carries out one step each time its loop goes idle. DialogBoxParamA
  // returns only once the dialog has ended, so the handle is caught at WM_INITDIALOG and passed to
  // the steps through *dialog. The hook returns false when no steps are left, so the last step has
  // to call EndDialog. The hook refers to the steps parameter and serves only this one call.
  static INT_PTR RunModal(int id, HWND owner, std::deque<std::function<void(HWND)>> steps,
                          HWND *dialog) {
    tmtest::SetIdleHook([&steps, dialog] {
      if (steps.empty()) return false;
      // Copied and removed before it runs: pop_front destroys the element, and a step that
      // re-entered the hook would go on with the next step instead of repeating itself.
      auto step = steps.front();
      steps.pop_front();
      step(*dialog);
      return true;
    });
    Handler = [dialog](HWND window, UINT message, WPARAM, LPARAM) -> INT_PTR {
      if (message == WM_INITDIALOG) *dialog = window;
      return FALSE;
    };
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), owner, TestProc, 77);
  }
};

TEST_F(DialogsTest, ModalLoopRunsTheIdleStepsUntilEndDialog) {
  HWND owner = Open(IDD_MAIN);
  ShowWindow(owner, SW_SHOW);
  HWND dialog = nullptr;
  std::vector<bool> ownerEnabled;
  INT_PTR result = RunModal(IDD_PROGRESS, owner,
                            {[&](HWND w) {
                               EXPECT_TRUE(IsWindowVisible(w));
                               EXPECT_EQ(GetActiveWindow(), w);
                               // Noted inside the loop because the owner is enabled again by the
                               // time RunModal returns.
                               ownerEnabled.push_back(IsWindowEnabled(owner));
                               PostMessageA(w, WM_USER + 1, 0, 0);
                             },
                             [&](HWND w) { EndDialog(w, 42); }},
                            &dialog);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ownerEnabled, std::vector<bool>{false});
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(GetActiveWindow(), owner);
  ASSERT_FALSE(Messages.empty());
  EXPECT_EQ(Messages.front().message, static_cast<UINT>(WM_INITDIALOG));
  std::vector<UINT> seen = MessagesOnly();
  EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_USER + 1)), seen.end());
  // The owner shares TestProc, so this also means that enabling and activating it again sends it
  // nothing after the dialog's WM_DESTROY.
  EXPECT_EQ(seen.back(), static_cast<UINT>(WM_DESTROY));
}

TEST_F(DialogsTest, EndDialogDuringInitReturnsWithoutShowingOrIdling) {
  Handler = [](HWND window, UINT message, WPARAM, LPARAM param) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      // The last argument of DialogBoxParamA arrives as the lParam of WM_INITDIALOG.
      EXPECT_EQ(param, 5);
      EndDialog(window, -1);
      return TRUE;
    }
    return FALSE;
  };
  // No idle hook: a loop that went idle would abort the test.
  EXPECT_EQ(
      DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, TestProc, 5),
      -1);
  std::vector<UINT> seen = MessagesOnly();
  EXPECT_EQ(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_SHOWWINDOW)), seen.end());
  EXPECT_TRUE(tmtest::TopLevelWindows().empty());
}

TEST_F(DialogsTest, IdleModalLoopWithNothingLeftToDoAborts) {
  // EXPECT_DEATH runs the call in a child process, so the abort does not take the test run with
  // it, and matches the text against the child's stderr. With no Handler, nothing ends the dialog.
  EXPECT_DEATH(
      DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, TestProc, 0),
      "modal loop idle with nothing left to do");
}

// What the dialog manager does with the messages that the procedure leaves.
TEST_F(DialogsTest, DefaultDialogProcedureTurnsCloseIntoCancelAndSizesTheWindow) {
  struct Case {
    UINT message;
    WPARAM wParam;
    bool cancel, zoomed, iconic;
  };
  for (Case c :
       {Case{WM_CLOSE, 0, true, false, false}, Case{WM_SYSCOMMAND, SC_CLOSE, true, false, false},
        Case{WM_SYSCOMMAND, SC_MAXIMIZE, false, true, false},
        Case{WM_SYSCOMMAND, SC_MINIMIZE, false, false, true}}) {
    // A fresh dialog for each case, since a maximised or minimised state would carry over into the
    // next.
    HWND dialog = Open(IDD_MAIN);
    Messages.clear();
    SendMessageA(dialog, c.message, c.wParam, 0);
    bool cancelled = false;
    // WM_COMMAND packs the control's id in the low word and the notification in the high word;
    // comparing the whole wParam checks both.
    for (const Seen &s : Messages)
      cancelled |= s.message == WM_COMMAND && s.wParam == MAKEWPARAM(IDCANCEL, BN_CLICKED);
    EXPECT_EQ(cancelled, c.cancel) << c.message << " " << c.wParam;
    EXPECT_EQ(IsZoomed(dialog) != 0, c.zoomed) << c.wParam;
    EXPECT_EQ(IsIconic(dialog) != 0, c.iconic) << c.wParam;
    EXPECT_TRUE(IsWindow(dialog));  // cancelling a modeless dialog does not end it
    DestroyWindow(dialog);
  }
}

// Maximising: WM_GETMINMAXINFO with the screen's defaults, the change, then
// WM_SIZE with SIZE_MAXIMIZED while the window already counts as zoomed.
TEST_F(DialogsTest, MaximisingAsksForTheRectangleThenReportsTheNewSize) {
  HWND dialog = Open(IDD_MAIN);
  MINMAXINFO offered{};
  Handler = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
    // Copied out, since the pointer is good only while the message is being handled. The structure
    // itself stays unchanged, so the window should take exactly the offered rectangle.
    if (message == WM_GETMINMAXINFO) offered = *reinterpret_cast<MINMAXINFO *>(lParam);
    return FALSE;
  };
  Messages.clear();
  ShowWindow(dialog, SW_MAXIMIZE);
  std::vector<UINT> seen = MessagesOnly();
  // Gives the index of the first such message, or seen.size() if there was none. The indices must
  // rise strictly up to WM_SIZE, so once WM_SIZE is known to be present, the three before it are
  // too. An index also fits Messages, which has one record per entry of seen.
  auto at = [&](UINT message) {
    return std::find(seen.begin(), seen.end(), message) - seen.begin();
  };
  EXPECT_LT(at(WM_GETMINMAXINFO), at(WM_WINDOWPOSCHANGING));
  EXPECT_LT(at(WM_WINDOWPOSCHANGING), at(WM_WINDOWPOSCHANGED));
  EXPECT_LT(at(WM_WINDOWPOSCHANGED), at(WM_SIZE));
  ASSERT_LT(at(WM_SIZE), static_cast<long>(seen.size()));
  EXPECT_EQ(Messages[at(WM_SIZE)].wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
  EXPECT_TRUE(Messages[at(WM_SIZE)].zoomed);
  // At least the screen, not equal to it: a maximised window's frame may reach past the edges.
  EXPECT_GE(offered.ptMaxSize.x, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_GE(offered.ptMaxSize.y, GetSystemMetrics(SM_CYSCREEN));
  RECT rect;
  GetWindowRect(dialog, &rect);
  EXPECT_EQ(rect.left, offered.ptMaxPosition.x);
  EXPECT_EQ(rect.right - rect.left, offered.ptMaxSize.x);
}

TEST_F(DialogsTest, WindowPosChangingMayAlterThePositionButSeesTheCallersFlags) {
  HWND dialog = Open(IDD_MAIN);
  std::vector<UINT> flags;
  Handler = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
    if (message == WM_WINDOWPOSCHANGING) {
      WINDOWPOS *pos = reinterpret_cast<WINDOWPOS *>(lParam);
      // Read before x is changed. The expected list has a single entry, so the move must send this
      // message once, with no flags added to the caller's. The window then lands at x 7 instead of
      // 100, while y stays 200.
      flags.push_back(pos->flags);
      pos->x = 7;
    }
    return FALSE;
  };
  SetWindowPos(dialog, nullptr, 100, 200, 0, 0, SWP_NOSIZE);
  EXPECT_EQ(flags, std::vector<UINT>{SWP_NOSIZE});
  RECT rect;
  GetWindowRect(dialog, &rect);
  EXPECT_EQ(rect.left, 7);
  EXPECT_EQ(rect.top, 200);
  std::vector<UINT> seen = MessagesOnly();
  EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_MOVE)), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_SIZE)), seen.end());
}

TEST_F(DialogsTest, DisabledControlsIgnoreClicks) {
  HWND dialog = Open(IDD_MAIN);
  for (int id : {IDC_COMPARE, IDC_SLOT2, IDC_EXIT}) {
    EnableWindow(GetDlgItem(dialog, id), FALSE);
    // Sent straight to the control, which has to refuse the click itself. The check state is
    // compared as well, to catch a button that changes without notifying its parent.
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_UNCHECKED) << id;
  }
  for (const Seen &s : Messages) EXPECT_NE(s.message, static_cast<UINT>(WM_COMMAND));
}

TEST_F(DialogsTest, EnterPressesTheFocusedPushButton) {
  HWND dialog = Open(IDD_MAIN);
  // The click gives the button the focus. Its own WM_COMMAND is then cleared away, so the single
  // message counted below comes from the Enter key.
  SendMessageA(GetDlgItem(dialog, IDC_CLEAR_DIFF), BM_CLICK, 0, 0);
  Messages.clear();
  MSG enter = {GetDlgItem(dialog, IDC_CLEAR_DIFF), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageA(dialog, &enter));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].wParam, MAKEWPARAM(IDC_CLEAR_DIFF, BN_CLICKED));
}

TEST_F(DialogsTest, EachWindowHasItsOwnSystemMenuUntilItReverts) {
  HWND a = Open(IDD_MAIN), b = Open(IDD_MAIN);
  HMENU menu = GetSystemMenu(a, FALSE);
  EXPECT_EQ(GetSystemMenu(a, FALSE), menu);
  // Deleting succeeds once and then finds nothing, leaving 6 of the 7 items in a's copy while b's
  // keeps 7.
  EXPECT_TRUE(DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(menu), 6);
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(b, FALSE)), 7);

  // Reverting returns null and destroys the copy, so the old handle is dead and the next call with
  // FALSE makes a new menu of 7 items.
  EXPECT_EQ(GetSystemMenu(a, TRUE), nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), -1);  // the changed copy is gone
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(a, FALSE)), 7);

  HMENU seen = nullptr;
  // WM_INITMENU must carry the same copy that GetSystemMenu hands out, or changes a handler makes
  // to the menu would not show.
  Handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITMENU) seen = reinterpret_cast<HMENU>(wParam);
    return FALSE;
  };
  tmtest::OpenSystemMenu(b);
  EXPECT_EQ(seen, GetSystemMenu(b, FALSE));
}

TEST_F(DialogsTest, ResetForgetsWindowsQueueAndHooks) {
  HWND dialog = Open(IDD_MAIN);
  HWND progress = Open(IDD_PROGRESS, dialog);
  // An owned dialog counts as top level too, and the list is in order of creation.
  EXPECT_EQ(tmtest::TopLevelWindows(), (std::vector<HWND>{dialog, progress}));
  PostMessageA(dialog, WM_USER, 0, 0);
  int pumped = 0;
  tmtest::SetPumpHook([&] { ++pumped; });
  size_t before = Messages.size();
  tmtest::ResetWindows();
  EXPECT_EQ(Messages.size(), before);  // nothing was sent on the way
  MSG msg;
  // The WM_USER posted above must be gone from the queue, and pumped staying 0 through this call
  // shows that the hook went with it.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(pumped, 0);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(tmtest::TopLevelWindows().empty());
}

}  // namespace
