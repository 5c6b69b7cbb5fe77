// Dialogs 102 and 103 through the window services: the behaviour of
// controls, placement, the system menu and the queue that the system relies
// on, the behaviours that both forms of the calls share checked through each
// (dialogs made by CreateDialogParamA and fed through the A messages, and by
// CreateDialogParamW through the W messages), and what a Unicode dialog keeps
// of names that Shift-JIS cannot spell and the A calls make of them. Runs
// natively against our headless layer and, cross-built, under Wine against
// the real user32, so the two cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "platform.h"
#include "res/resource.h"
#include "support/WindowText.h"

namespace {

using Command = std::pair<int, int>;  // control id, notification code

std::vector<Command> Commands;
std::vector<UINT> PositionFlags;
bool KeepRectOnMaximize = false;
std::string AnsiSetText;  // what the procedure of an ANSI dialog saw in WM_SETTEXT
WideString WideSetText;   // the same for a Unicode dialog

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
    case WM_SETTEXT:
      if (!lParam) break;
      if (IsWindowUnicode(window))
        WideSetText = reinterpret_cast<const WCHAR *>(lParam);
      else
        AnsiSetText = reinterpret_cast<const char *>(lParam);
      break;
  }
  return FALSE;
}

INT_PTR CALLBACK EndAtOnceProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) EndDialog(window, IsWindowUnicode(window) ? 2 : 1);
  return FALSE;
}

// The A calls: dialogs whose windows are ANSI windows, texts in CP932.
struct AnsiWindows {
  using String = std::string;
  static constexpr bool kUnicode = false;
  static String Text(const char *ansi) { return ansi; }
  static HWND Create(int id, HWND owner, DLGPROC proc) {
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), owner, proc, 0);
  }
  static INT_PTR Box(int id, DLGPROC proc) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), nullptr, proc, 0);
  }
  static LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageA(window, message, wParam, lParam);
  }
  static BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageA(window, message, wParam, lParam);
  }
  static BOOL Peek(MSG *msg) { return PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE); }
  static void Dispatch(const MSG *msg) { DispatchMessageA(msg); }
  static BOOL DialogMessage(HWND dialog, MSG *msg) { return IsDialogMessageA(dialog, msg); }
  static String ItemText(HWND dialog, int id) {
    char text[200] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
  }
  static BOOL SetItemText(HWND dialog, int id, const String &text) {
    return SetDlgItemTextA(dialog, id, text.c_str());
  }
  static String WindowText(HWND window) { return TextOf(window); }
  static int TextLength(HWND window) { return GetWindowTextLengthA(window); }
};

// The W calls: dialogs whose windows are Unicode windows, texts in UTF-16.
struct WideWindows {
  using String = WideString;
  static constexpr bool kUnicode = true;
  static String Text(const char *ansi) { return Widen(ansi); }
  static HWND Create(int id, HWND owner, DLGPROC proc) {
    return CreateDialogParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(id), owner, proc, 0);
  }
  static INT_PTR Box(int id, DLGPROC proc) {
    return DialogBoxParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(id), nullptr, proc, 0);
  }
  static LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageW(window, message, wParam, lParam);
  }
  static BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(window, message, wParam, lParam);
  }
  static BOOL Peek(MSG *msg) { return PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE); }
  static void Dispatch(const MSG *msg) { DispatchMessageW(msg); }
  static BOOL DialogMessage(HWND dialog, MSG *msg) { return IsDialogMessageW(dialog, msg); }
  static String ItemText(HWND dialog, int id) {
    WCHAR text[200] = {0};
    GetDlgItemTextW(dialog, id, text, 200);
    return text;
  }
  static BOOL SetItemText(HWND dialog, int id, const String &text) {
    return SetDlgItemTextW(dialog, id, text.c_str());
  }
  static String WindowText(HWND window) { return WideTextOf(window); }
  static int TextLength(HWND window) { return GetWindowTextLengthW(window); }
};

template <class Form>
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
    AnsiSetText.clear();
    WideSetText.clear();
  }
  void TearDown() override {
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
  }

  // A dialog of the form under test, and one made by the A call.
  HWND Open(int id, HWND owner = nullptr) {
    return Keep(Form::Create(id, owner, RecordingProc), id);
  }
  HWND OpenAnsi(int id) { return Keep(AnsiWindows::Create(id, nullptr, RecordingProc), id); }
  // A message to a dialog's control through the form's calls.
  static LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return Form::Send(GetDlgItem(dialog, id), message, wParam, lParam);
  }

  std::vector<HWND> opened_;

 private:
  HWND Keep(HWND dialog, int id) {
    EXPECT_NE(dialog, nullptr) << id;
    opened_.push_back(dialog);
    return dialog;
  }
};

struct FormNames {
  template <class Form>
  static std::string GetName(int) {
    return Form::kUnicode ? "W" : "A";
  }
};
using Forms = ::testing::Types<AnsiWindows, WideWindows>;
TYPED_TEST_SUITE(WindowsTest, Forms, FormNames);
using AnsiWindowsTest = WindowsTest<AnsiWindows>;
using WideWindowsTest = WindowsTest<WideWindows>;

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

// The template's texts arrive in the form's encoding (Shift-JIS for the A
// calls, UTF-16 for the W calls). A Unicode dialog's controls are Unicode
// windows and an ANSI dialog's are not, but for the progress bar, whose class
// (comctl32) is a Unicode class only.
TYPED_TEST(WindowsTest, TemplateTextsArriveInTheFormsEncoding) {
  using Form = TypeParam;
  HWND main = this->Open(IDD_MAIN);
  HWND progress = this->Open(IDD_PROGRESS, main);
  struct Case {
    HWND dialog;
    int id;
    const char *text;
  };
  for (Case c : {Case{main, IDC_SOURCE_PATH, "同期元フォルダを設定してください。"},
                 Case{main, IDC_SUBFOLDERS, "サブフォルダも検索"}, Case{main, IDC_SLOT0, "0"},
                 Case{main, IDC_EXECUTE, "実行"},
                 Case{main, 0xFFFF, "同期元フォルダ　（バックアップするフォルダ）"},
                 Case{progress, IDC_PROGRESS_BUTTON, "CANCEL"},
                 Case{progress, IDC_STATUS, "Static"}, Case{progress, IDC_REPORT, ""}})
    EXPECT_EQ(Form::ItemText(c.dialog, c.id), Form::Text(c.text)) << c.id;
  EXPECT_EQ(Form::WindowText(main), Form::Text("Twinmirror"));
  EXPECT_EQ(Form::WindowText(progress), Form::Text("■同一ファイル"));
  EXPECT_EQ(TextOf(progress), "■同一ファイル");
  EXPECT_EQ(WideTextOf(progress), WTEXT("■同一ファイル"));
  EXPECT_EQ(Form::TextLength(progress), Form::kUnicode ? 7 : 14);  // units or bytes
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(main, IDC_EXIT)), IDC_EXIT);
  EXPECT_EQ(GetWindow(progress, GW_OWNER), main);

  for (int id : {IDC_REPORT, IDC_PROGRESS_BUTTON, IDC_STATUS})
    EXPECT_EQ(IsWindowUnicode(GetDlgItem(progress, id)) != FALSE, Form::kUnicode) << id;
  EXPECT_TRUE(IsWindowUnicode(GetDlgItem(progress, IDC_OVERALL_BAR)));
  EXPECT_EQ(IsWindowUnicode(progress) != FALSE, Form::kUnicode);
  EXPECT_EQ(Form::Box(IDD_PROGRESS, EndAtOnceProc), Form::kUnicode ? 2 : 1);

  if constexpr (Form::kUnicode) {
    WCHAR button[10] = {0};
    EXPECT_EQ(GetDlgItemTextW(progress, IDC_PROGRESS_BUTTON, button, 10), 6u);
    EXPECT_EQ(WideString(button), WTEXT("CANCEL"));
  } else {
    char cut[4];
    EXPECT_EQ(GetDlgItemTextA(main, IDC_EXECUTE, cut, sizeof cut), 2u);  // no half character
    EXPECT_EQ(std::string(cut), "実");
  }
  EXPECT_TRUE(Form::SetItemText(progress, IDC_PROGRESS_BUTTON, Form::Text("OK")));
  EXPECT_EQ(Form::ItemText(progress, IDC_PROGRESS_BUTTON), Form::Text("OK"));
}

TYPED_TEST(WindowsTest, EditControlAppendsLinesAtTheStartOfItsLastLine) {
  using Form = TypeParam;
  const typename Form::String line = Form::Text("a\r\n"), digits = Form::Text("0123");
  HWND progress = this->Open(IDD_PROGRESS, this->Open(IDD_MAIN));
  auto send = [&](UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return this->Send(progress, IDC_REPORT, message, wParam, lParam);
  };
  EXPECT_EQ(send(EM_GETLIMITTEXT), 30000);
  send(EM_LIMITTEXT, 0x0FFFFFFF);
  EXPECT_EQ(send(EM_GETLIMITTEXT), 0x0FFFFFFF);
  for (int i = 0; i < 3; ++i) {
    LRESULT lines = send(EM_GETLINECOUNT);
    LRESULT start = send(EM_LINEINDEX, static_cast<WPARAM>(lines - 1));
    EXPECT_EQ(lines, i + 1);
    EXPECT_EQ(start, 3 * i);
    send(EM_SETSEL, static_cast<WPARAM>(start), start);
    send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
    DWORD from = 0, to = 0;
    send(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, static_cast<DWORD>(start + 3));
    EXPECT_EQ(to, from);
    EXPECT_EQ(send(EM_LINEINDEX, static_cast<WPARAM>(-1)), start + 3);
  }
  EXPECT_EQ(send(EM_GETLINECOUNT), 4);
  EXPECT_EQ(send(EM_LINEINDEX, 4), -1);
  EXPECT_EQ(Form::ItemText(progress, IDC_REPORT), Form::Text("a\r\na\r\na\r\n"));
  // Each insertion is reported to the dialog.
  EXPECT_EQ(Commands.back(), Command(IDC_REPORT, EN_CHANGE));

  // Text beyond the text limit is cut off, and the dialog is told.
  send(EM_LIMITTEXT, 10);
  send(EM_SETSEL, 9, 9);
  send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(digits.c_str()));
  EXPECT_EQ(Form::ItemText(progress, IDC_REPORT), Form::Text("a\r\na\r\na\r\n0"));
  EXPECT_NE(std::find(Commands.begin(), Commands.end(), Command(IDC_REPORT, EN_MAXTEXT)),
            Commands.end());

  Form::SetItemText(progress, IDC_REPORT, Form::Text("x\r\ny"));
  EXPECT_EQ(send(EM_GETLINECOUNT), 2);
  EXPECT_EQ(send(EM_LINEINDEX, 1), 3);
}

// The queue: posted messages come back out in order through the form's
// PeekMessage and reach the dialog through its DispatchMessage; its
// IsDialogMessage with no dialog takes none of them; a posted WM_COMMAND
// does not toggle a check box.
TYPED_TEST(WindowsTest, PostedMessagesAreDispatchedInOrder) {
  using Form = TypeParam;
  HWND main = this->Open(IDD_MAIN);
  MSG msg;
  while (Form::Peek(&msg)) Form::Dispatch(&msg);
  Commands.clear();
  ASSERT_TRUE(Form::Post(main, WM_COMMAND, MAKEWPARAM(IDC_SUBFOLDERS, BN_CLICKED), 0));
  ASSERT_TRUE(Form::Post(GetDlgItem(main, IDC_COMPARE), BM_CLICK, 0, 0));
  ASSERT_TRUE(Form::Post(nullptr, WM_USER + 7, 3, 4));
  std::vector<UINT> seen;
  while (Form::Peek(&msg)) {
    seen.push_back(msg.message);
    EXPECT_FALSE(Form::DialogMessage(nullptr, &msg));
    TranslateMessage(&msg);
    Form::Dispatch(&msg);
  }
  EXPECT_EQ(seen, (std::vector<UINT>{WM_COMMAND, BM_CLICK, WM_USER + 7}));
  EXPECT_EQ(IsDlgButtonChecked(main, IDC_SUBFOLDERS), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(main, IDC_COMPARE), BST_CHECKED);
  EXPECT_EQ(Commands, (std::vector<Command>{Command(IDC_SUBFOLDERS, BN_CLICKED),
                                            Command(IDC_COMPARE, BN_CLICKED)}));
}

// A posted click comes out of the form's PeekMessage and reaches the dialog
// through its IsDialogMessage; Enter becomes IDOK.
TYPED_TEST(WindowsTest, ADialogTakesItsPostedMessagesThroughIsDialogMessage) {
  using Form = TypeParam;
  HWND main = this->Open(IDD_MAIN);
  ShowWindow(main, SW_SHOW);
  MSG msg;
  while (Form::Peek(&msg)) Form::Dispatch(&msg);
  Commands.clear();
  ASSERT_TRUE(Form::Post(GetDlgItem(main, IDC_COMPARE), BM_CLICK, 0, 0));
  ASSERT_TRUE(Form::Post(main, WM_KEYDOWN, VK_RETURN, 0));
  while (Form::Peek(&msg))
    if (!Form::DialogMessage(main, &msg)) Form::Dispatch(&msg);
  EXPECT_EQ(IsDlgButtonChecked(main, IDC_COMPARE), BST_CHECKED);
  ASSERT_EQ(Commands.size(), 2u);
  EXPECT_EQ(Commands[0], Command(IDC_COMPARE, BN_CLICKED));
  EXPECT_EQ(Commands[1].first, IDOK);
}

// What only the A calls are checked for.

TEST_F(AnsiWindowsTest, RadioButtonsAreCheckedOneAtATime) {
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

TEST_F(AnsiWindowsTest, AutoCheckBoxTogglesOnClickAndTellsTheDialog) {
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
TEST_F(AnsiWindowsTest, EnableWindowReportsThePreviousState) {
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
TEST_F(AnsiWindowsTest, SetWindowPosDeliversTheCallersFlags) {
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

TEST_F(AnsiWindowsTest, MaximisingHonoursTheMinMaxInfoAndRestoring) {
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
TEST_F(AnsiWindowsTest, SystemMenuStartsWithTheStandardEntries) {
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

TEST_F(AnsiWindowsTest, ProgressBarKeepsItsPositionWithinItsRange) {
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

TEST_F(AnsiWindowsTest, IconGroupLoadsAtTheSmallIconSize) {
  HWND main = Open(IDD_MAIN);
  int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, cx, cy,
                           LR_DEFAULTCOLOR);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999), IMAGE_ICON, cx, cy,
                       LR_DEFAULTCOLOR),
            nullptr);
  SendMessageA(main, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  EXPECT_EQ(SendMessageA(main, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));
}

TEST_F(AnsiWindowsTest, MissingTemplateCreatesNothing) {
  EXPECT_EQ(CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(777), nullptr,
                               RecordingProc, 0),
            nullptr);
  EXPECT_EQ(
      DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(777), nullptr, RecordingProc, 0),
      -1);
}

// A dialog's own IsDialogMessageA turns Enter into IDOK when no push button
// has the focus, and Esc into IDCANCEL. (With a push button focused by a
// click, Wine 8 still sends IDOK; our layer presses the focused button.)
TEST_F(AnsiWindowsTest, EnterAndEscapeBecomeOkAndCancel) {
  HWND main = Open(IDD_MAIN);
  ShowWindow(main, SW_SHOW);
  Commands.clear();
  for (WPARAM key : {static_cast<WPARAM>(VK_RETURN), static_cast<WPARAM>(VK_ESCAPE)}) {
    MSG msg = {main, WM_KEYDOWN, key, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(main, &msg));
  }
  EXPECT_EQ(Commands,
            (std::vector<Command>{Command(IDOK, BN_CLICKED), Command(IDCANCEL, BN_CLICKED)}));
}

TEST_F(AnsiWindowsTest, DestroyedWindowsAreNoWindows) {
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

// What a Unicode dialog keeps that Shift-JIS cannot spell.

// Positions count UTF-16 units: a character beyond U+FFFF counts two. The A
// message gives '?' for every unit that CP932 cannot hold.
TEST_F(WideWindowsTest, ReportBoxKeepsNamesThatShiftJisCannotSpell) {
  HWND report = GetDlgItem(Open(IDD_PROGRESS), IDC_REPORT);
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
  HWND report = GetDlgItem(Open(IDD_PROGRESS), IDC_REPORT);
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
  HWND wide = Open(IDD_PROGRESS);
  HWND ansi = OpenAnsi(IDD_PROGRESS);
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

}  // namespace
