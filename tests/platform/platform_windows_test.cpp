// Dialogs 102 and 103 through the window services: the behaviour of
// controls, placement, the system menu and the queue that the system relies
// on. Runs natively against our headless layer and, cross-built, under Wine
// against the real user32, so the two cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "res/resource.h"

namespace {

using Command = std::pair<int, int>;  // control id, notification code

std::vector<Command> Commands;
std::vector<UINT> PositionFlags;
bool KeepRectOnMaximize = false;

INT_PTR CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      Commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
      break;
    case WM_WINDOWPOSCHANGING:
      PositionFlags.push_back(reinterpret_cast<WINDOWPOS *>(lParam)->flags);
      break;
    case WM_GETMINMAXINFO:
      if (KeepRectOnMaximize) {
        RECT rect;
        GetWindowRect(window, &rect);
        MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(lParam);
        info->ptMaxSize.x = rect.right - rect.left;
        info->ptMaxSize.y = rect.bottom - rect.top;
        info->ptMaxPosition.x = rect.left;
        info->ptMaxPosition.y = rect.top;
      }
      break;
  }
  return FALSE;
}

std::string Text(HWND dialog, int id) {
  char text[200] = {0};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

std::string WindowText(HWND window) {
  char text[200] = {0};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

class WindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef _WIN32
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
#endif
  }
  void SetUp() override {
    Commands.clear();
    PositionFlags.clear();
    KeepRectOnMaximize = false;
  }
  void TearDown() override {
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
  }

  HWND Open(int id, HWND owner = nullptr) {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), owner,
                                     RecordingProc, 0);
    EXPECT_NE(dialog, nullptr) << id;
    opened_.push_back(dialog);
    return dialog;
  }

  std::vector<HWND> opened_;
};

TEST_F(WindowsTest, TemplateTextsArriveAsShiftJis) {
  HWND main = Open(IDD_MAIN);
  HWND progress = Open(IDD_PROGRESS, main);
  struct Case {
    HWND dialog;
    int id;
    const char *text;
  };
  for (Case c : {Case{main, IDC_SOURCE_PATH, "同期元フォルダを設定してください。"},
                 Case{main, IDC_SUBFOLDERS, "サブフォルダも検索"}, Case{main, IDC_SLOT0, "0"},
                 Case{main, IDC_EXECUTE, "実行"}, Case{main, 0xFFFF, "同期元フォルダ　（バックアップするフォルダ）"},
                 Case{progress, IDC_PROGRESS_BUTTON, "CANCEL"}, Case{progress, IDC_STATUS, "Static"},
                 Case{progress, IDC_REPORT, ""}})
    EXPECT_EQ(Text(c.dialog, c.id), c.text) << c.id;
  EXPECT_EQ(WindowText(main), "Twinmirror");
  EXPECT_EQ(WindowText(progress), "■同一ファイル");
  EXPECT_EQ(GetWindowTextLengthA(progress), 14);
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(main, IDC_EXIT)), IDC_EXIT);
  EXPECT_EQ(GetWindow(progress, GW_OWNER), main);

  SetDlgItemTextA(progress, IDC_PROGRESS_BUTTON, "OK");
  EXPECT_EQ(Text(progress, IDC_PROGRESS_BUTTON), "OK");
  char cut[4];
  EXPECT_EQ(GetDlgItemTextA(main, IDC_EXECUTE, cut, sizeof cut), 2u);  // no half character
  EXPECT_EQ(std::string(cut), "実");
}

TEST_F(WindowsTest, DialogsWithoutWsVisibleAppearWhenShown) {
  HWND main = Open(IDD_MAIN);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(main, IDC_EXIT)));  // its parent is hidden
  EXPECT_FALSE(ShowWindow(main, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(main, IDC_EXIT)));
  EXPECT_EQ(GetActiveWindow(), main);
  ASSERT_FALSE(PositionFlags.empty());
  EXPECT_TRUE(PositionFlags.back() & SWP_SHOWWINDOW);
}

TEST_F(WindowsTest, RadioButtonsAreCheckedOneAtATime) {
  HWND main = Open(IDD_MAIN);
  auto checkedSlots = [&] {
    std::string marks;
    for (int id = IDC_SLOT0; id <= IDC_SLOT9; ++id)
      marks += IsDlgButtonChecked(main, id) == BST_CHECKED ? '1' : '0';
    return marks;
  };
  CheckRadioButton(main, IDC_SLOT0, IDC_SLOT9, IDC_SLOT3);
  EXPECT_EQ(checkedSlots(), "0001000000");
  EXPECT_TRUE(Commands.empty());

  Send(main, IDC_SLOT7, BM_CLICK);
  EXPECT_EQ(checkedSlots(), "0000000100");
  EXPECT_EQ(Commands, std::vector<Command>{Command(IDC_SLOT7, BN_CLICKED)});

  CheckDlgButton(main, IDC_SLOT1, BST_CHECKED);  // sets one button, clears none
  EXPECT_EQ(checkedSlots(), "0100000100");
}

TEST_F(WindowsTest, AutoCheckBoxTogglesOnClickAndTellsTheDialog) {
  HWND main = Open(IDD_MAIN);
  Send(main, IDC_SUBFOLDERS, BM_CLICK);
  EXPECT_EQ(IsDlgButtonChecked(main, IDC_SUBFOLDERS), BST_CHECKED);
  Send(main, IDC_SUBFOLDERS, BM_CLICK);
  EXPECT_EQ(IsDlgButtonChecked(main, IDC_SUBFOLDERS), BST_UNCHECKED);
  EXPECT_EQ(Commands, std::vector<Command>(2, Command(IDC_SUBFOLDERS, BN_CLICKED)));

  Send(main, IDC_EXECUTE, BM_CLICK);
  EXPECT_EQ(Commands.back(), Command(IDC_EXECUTE, BN_CLICKED));
}

// EnableWindow answers whether the window was disabled before. (Under Wine 8
// a disabled button still acts on BM_CLICK, and a disabled auto radio button
// hangs in it; our layer ignores the click as Windows documents, so tests
// that run under Wine never click a disabled control.)
TEST_F(WindowsTest, EnableWindowReportsThePreviousState) {
  HWND main = Open(IDD_MAIN);
  for (int id : {IDC_COMPARE, IDC_SLOT2, IDC_EXIT}) {
    HWND control = GetDlgItem(main, id);
    EXPECT_FALSE(EnableWindow(control, FALSE)) << id;
    EXPECT_FALSE(IsWindowEnabled(control)) << id;
    EXPECT_TRUE(EnableWindow(control, FALSE)) << id;
    EXPECT_TRUE(EnableWindow(control, TRUE)) << id;
    EXPECT_TRUE(IsWindowEnabled(control)) << id;
  }
}

// What the main window's position saving depends on: the change that it sees
// carries exactly the flags of the SetWindowPos call. (Wine adds none.)
TEST_F(WindowsTest, SetWindowPosDeliversTheCallersFlags) {
  HWND main = Open(IDD_MAIN);
  int x = 10;
  for (UINT flags : {static_cast<UINT>(SWP_NOSIZE), static_cast<UINT>(SWP_NOSIZE | SWP_NOZORDER),
                     static_cast<UINT>(SWP_NOSIZE | SWP_NOACTIVATE)}) {
    PositionFlags.clear();
    x += 20;
    RECT before, after;
    GetWindowRect(main, &before);
    EXPECT_TRUE(SetWindowPos(main, nullptr, x, x + 5, 0, 0, flags));
    ASSERT_FALSE(PositionFlags.empty()) << flags;
    EXPECT_EQ(PositionFlags.front(), flags);
    GetWindowRect(main, &after);
    EXPECT_EQ(after.left, x);
    EXPECT_EQ(after.top, x + 5);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
  }
}

TEST_F(WindowsTest, MaximisingHonoursTheMinMaxInfoAndRestoring) {
  HWND main = Open(IDD_MAIN);
  SetWindowPos(main, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT normal, zoomed;
  GetWindowRect(main, &normal);

  PositionFlags.clear();
  ShowWindow(main, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(main));
  ASSERT_FALSE(PositionFlags.empty());
  EXPECT_NE(PositionFlags.back(), static_cast<UINT>(SWP_NOSIZE));
  GetWindowRect(main, &zoomed);
  EXPECT_LE(zoomed.left, 0);
  EXPECT_GE(zoomed.right, GetSystemMetrics(SM_CXSCREEN));

  ShowWindow(main, SW_SHOWNORMAL);
  EXPECT_FALSE(IsZoomed(main));
  RECT restored;
  GetWindowRect(main, &restored);
  EXPECT_EQ(restored.left, normal.left);
  EXPECT_EQ(restored.bottom, normal.bottom);

  KeepRectOnMaximize = true;
  ShowWindow(main, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(main));
  GetWindowRect(main, &zoomed);
  EXPECT_EQ(zoomed.left, normal.left);
  EXPECT_EQ(zoomed.top, normal.top);
  EXPECT_EQ(zoomed.right, normal.right);
  EXPECT_EQ(zoomed.bottom, normal.bottom);
}

// The standard window menu comes first (Wine adds a separator and an entry of
// its own after Close); deleting by position counts on the menu as left by the
// previous deletion, and fails past the end.
TEST_F(WindowsTest, SystemMenuStartsWithTheStandardEntries) {
  HWND main = Open(IDD_MAIN);
  HMENU menu = GetSystemMenu(main, FALSE);
  ASSERT_NE(menu, nullptr);
  int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 7);
  const UINT standard[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(GetMenuItemID(menu, i), standard[i]) << i;
  EXPECT_FALSE(DeleteMenu(menu, static_cast<UINT>(count), MF_BYPOSITION));

  for (UINT position : {4u, 2u, 0u}) EXPECT_TRUE(DeleteMenu(menu, position, MF_BYPOSITION));
  while (DeleteMenu(menu, 4, MF_BYPOSITION)) {
  }
  const UINT trimmed[] = {SC_MOVE, SC_MINIMIZE, 0, SC_CLOSE};
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetMenuItemID(menu, i), trimmed[i]) << i;
  EXPECT_TRUE(DrawMenuBar(main));

  GetSystemMenu(main, TRUE);
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(main, FALSE)), count);
}

TEST_F(WindowsTest, EditControlAppendsLinesAtTheStartOfItsLastLine) {
  HWND progress = Open(IDD_PROGRESS, Open(IDD_MAIN));
  EXPECT_EQ(Send(progress, IDC_REPORT, EM_GETLIMITTEXT), 30000);
  Send(progress, IDC_REPORT, EM_LIMITTEXT, 0x0FFFFFFF);
  EXPECT_EQ(Send(progress, IDC_REPORT, EM_GETLIMITTEXT), 0x0FFFFFFF);
  for (int i = 0; i < 3; ++i) {
    LRESULT lines = Send(progress, IDC_REPORT, EM_GETLINECOUNT);
    LRESULT start = Send(progress, IDC_REPORT, EM_LINEINDEX, static_cast<WPARAM>(lines - 1));
    EXPECT_EQ(lines, i + 1);
    EXPECT_EQ(start, 3 * i);
    Send(progress, IDC_REPORT, EM_SETSEL, static_cast<WPARAM>(start), start);
    Send(progress, IDC_REPORT, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("a\r\n"));
    DWORD from = 0, to = 0;
    Send(progress, IDC_REPORT, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
         reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, static_cast<DWORD>(start + 3));
    EXPECT_EQ(to, from);
    EXPECT_EQ(Send(progress, IDC_REPORT, EM_LINEINDEX, static_cast<WPARAM>(-1)), start + 3);
  }
  EXPECT_EQ(Send(progress, IDC_REPORT, EM_GETLINECOUNT), 4);
  EXPECT_EQ(Send(progress, IDC_REPORT, EM_LINEINDEX, 4), -1);
  EXPECT_EQ(Text(progress, IDC_REPORT), "a\r\na\r\na\r\n");
  // Each insertion is reported to the dialog.
  EXPECT_EQ(Commands.back(), Command(IDC_REPORT, EN_CHANGE));

  // Text beyond the text limit is cut off, and the dialog is told.
  Send(progress, IDC_REPORT, EM_LIMITTEXT, 10);
  Send(progress, IDC_REPORT, EM_SETSEL, 9, 9);
  Send(progress, IDC_REPORT, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("0123"));
  EXPECT_EQ(Text(progress, IDC_REPORT), "a\r\na\r\na\r\n0");
  EXPECT_NE(std::find(Commands.begin(), Commands.end(), Command(IDC_REPORT, EN_MAXTEXT)),
            Commands.end());

  SetDlgItemTextA(progress, IDC_REPORT, "x\r\ny");
  EXPECT_EQ(Send(progress, IDC_REPORT, EM_GETLINECOUNT), 2);
  EXPECT_EQ(Send(progress, IDC_REPORT, EM_LINEINDEX, 1), 3);
}

TEST_F(WindowsTest, ProgressBarKeepsItsPositionWithinItsRange) {
  HWND bar = GetDlgItem(Open(IDD_PROGRESS, Open(IDD_MAIN)), IDC_OVERALL_BAR);
  ASSERT_NE(bar, nullptr);
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    int position;  // PBM_GETPOS afterwards
  };
  const Case cases[] = {
      {PBM_SETRANGE, 0, MAKELPARAM(0, 10000), MAKELPARAM(0, 100), 0},  // the default range
      {PBM_SETPOS, 5000, 0, 0, 5000},  // returns the previous position
      {PBM_SETPOS, 20000, 0, 5000, 10000},
      {PBM_SETPOS, static_cast<WPARAM>(-5), 0, 10000, 0},
      {PBM_SETPOS, 9000, 0, 0, 9000},
      {PBM_SETRANGE, 0, MAKELPARAM(0, 100), MAKELPARAM(0, 10000), 100},
      {PBM_GETRANGE, FALSE, 0, 100, 100},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SendMessageA(bar, c.message, c.wParam, c.lParam), c.result) << c.message;
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), c.position) << c.message;
  }
}

TEST_F(WindowsTest, IconGroupLoadsAtTheSmallIconSize) {
  HWND main = Open(IDD_MAIN);
  int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, cx,
                           cy, LR_DEFAULTCOLOR);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999), IMAGE_ICON, cx, cy,
                       LR_DEFAULTCOLOR),
            nullptr);
  SendMessageA(main, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  EXPECT_EQ(SendMessageA(main, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));
}

TEST_F(WindowsTest, MissingTemplateCreatesNothing) {
  EXPECT_EQ(CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(777), nullptr,
                               RecordingProc, 0),
            nullptr);
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(777), nullptr,
                            RecordingProc, 0),
            -1);
}

// The queue: posted messages come back out in order through PeekMessageA and
// reach the dialog through DispatchMessageA; IsDialogMessageA with no dialog
// takes none of them; a posted WM_COMMAND does not toggle a check box.
TEST_F(WindowsTest, PostedMessagesAreDispatchedInOrder) {
  HWND main = Open(IDD_MAIN);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  Commands.clear();
  ASSERT_TRUE(PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_SUBFOLDERS, BN_CLICKED), 0));
  ASSERT_TRUE(PostMessageA(GetDlgItem(main, IDC_COMPARE), BM_CLICK, 0, 0));
  ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 7, 3, 4));
  std::vector<UINT> seen;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    seen.push_back(msg.message);
    EXPECT_FALSE(IsDialogMessageA(nullptr, &msg));
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(seen, (std::vector<UINT>{WM_COMMAND, BM_CLICK, WM_USER + 7}));
  EXPECT_EQ(IsDlgButtonChecked(main, IDC_SUBFOLDERS), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(main, IDC_COMPARE), BST_CHECKED);
  EXPECT_EQ(Commands, (std::vector<Command>{Command(IDC_SUBFOLDERS, BN_CLICKED),
                                            Command(IDC_COMPARE, BN_CLICKED)}));
}

// A dialog's own IsDialogMessageA turns Enter into IDOK when no push button
// has the focus, and Esc into IDCANCEL. (With a push button focused by a
// click, Wine 8 still sends IDOK; our layer presses the focused button.)
TEST_F(WindowsTest, EnterAndEscapeBecomeOkAndCancel) {
  HWND main = Open(IDD_MAIN);
  ShowWindow(main, SW_SHOW);
  Commands.clear();
  for (WPARAM key : {static_cast<WPARAM>(VK_RETURN), static_cast<WPARAM>(VK_ESCAPE)}) {
    MSG msg = {main, WM_KEYDOWN, key, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(main, &msg));
  }
  EXPECT_EQ(Commands, (std::vector<Command>{Command(IDOK, BN_CLICKED),
                                            Command(IDCANCEL, BN_CLICKED)}));
}

TEST_F(WindowsTest, DestroyedWindowsAreNoWindows) {
  HWND main = Open(IDD_MAIN);
  HWND progress = Open(IDD_PROGRESS, main);
  HWND button = GetDlgItem(progress, IDC_PROGRESS_BUTTON);
  EXPECT_TRUE(DestroyWindow(main));  // takes the window it owns along
  for (HWND gone : {main, progress, button}) {
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(SetWindowTextA(gone, "x"));
    EXPECT_EQ(SendMessageA(gone, BM_CLICK, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(gone, WM_CLOSE, 0, 0));
  }
  EXPECT_FALSE(DestroyWindow(main));
}

}  // namespace
