// The main window: its dialog procedure, the start sequence, the slot display,
// the lock during a run, and the error box that every part reports through.
#include "app/MainWindow.h"

#include <string.h>

#include "app/FolderPicker.h"
#include "app/ProgressWindow.h"
#include "app/RunController.h"
#include "app/Settings.h"
#include "app/SlotSettingsDialog.h"
#include "res/resource.h"

// Runs the main dialog from its first message to its exit code. MainDialogProc hands WM_INITDIALOG
// to StartMainWindow, which stores the window handle the helpers rely on, fills WindowsReport and
// loads Settings; later button presses go to HandleCommand. Handlers change the shared Settings,
// then store it through SaveSettings, often by way of ShowSlot. During a run EnableMainControls
// raises BusyFlag, and while it is set the procedure ignores buttons, closing, the preview and the
// slot's settings.
HINSTANCE AppInstance;
HWND MainWindow;
int BusyFlag;
int SystemMenuTrimmed;

static const char kSourcePlaceholder[] = "同期元フォルダを設定してください。";
static const char kDestPlaceholder[] = "同期先フォルダを設定してください。";
static const char kDiffPlaceholder[] = "差分フォルダを設定してください。";

// The result becomes the exit code through WinMain: 0 for a normal exit, -1 when the icon fails,
// -2 when a moved window's position cannot be saved.
int EndMainDialog(INT_PTR result) {
  EndDialog(MainWindow, result);
  return 1;
}

// A negative slot redraws the current one. Each call also saves, so callers that have just cleared
// paths need no SaveSettings of their own.
void ShowSlot(int slot) {
  if (slot >= 0) Settings.currentSlot = slot;
  int current = Settings.currentSlot;
  CheckRadioButton(MainWindow, IDC_SLOT0, IDC_SLOT9, IDC_SLOT0 + current);
  const char *source = Settings.sourcePaths[current];
  const char *dest = Settings.destinationPaths[current];
  const char *diff = Settings.differencePaths[current];
  // A placeholder goes to the control only; the stored path stays empty.
  SetDlgItemTextA(MainWindow, IDC_SOURCE_PATH, source[0] ? source : kSourcePlaceholder);
  SetDlgItemTextA(MainWindow, IDC_DEST_PATH, dest[0] ? dest : kDestPlaceholder);
  SetDlgItemTextA(MainWindow, IDC_DIFF_PATH, diff[0] ? diff : kDiffPlaceholder);
  SaveSettings();
}

// Walks every id from IDC_SOURCE_PATH to IDC_SLOT9, so a control to be locked needs an id in that
// range or its own line, as IDC_CLEAR_SLOT has.
void EnableMainControls(int enable) {
  for (int id = IDC_SOURCE_PATH; id <= IDC_SLOT9; ++id) {
    EnableWindow(GetDlgItem(MainWindow, id), enable);
  }
  EnableWindow(GetDlgItem(MainWindow, IDC_CLEAR_SLOT), enable);
  // Needs exactly 0 or 1: lock(0) gives 1, lock(1) gives 0, but 2 would give -1 and leave the
  // window busy.
  BusyFlag = 1 - enable;
}

int SetWindowIcon() {
  int width = GetSystemMetrics(SM_CXSMICON);
  int height = GetSystemMetrics(SM_CYSMICON);
  HANDLE icon = LoadImageA(AppInstance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, width, height,
                           LR_DEFAULTCOLOR);
  if (icon == nullptr) return ShowError("■IconSet", "アイコンの設定に失敗しました。");
  SendMessageA(MainWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageA(MainWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  return 1;
}

void TrimSystemMenu() {
  // WM_INITMENU comes at each opening of the menu; a second pass would delete by position the
  // items appended below.
  if (SystemMenuTrimmed) return;
  SystemMenuTrimmed = 1;
  HMENU menu = GetSystemMenu(MainWindow, FALSE);
  // Removes Maximize, Size and Restore from the standard menu; whatever
  // follows Close on another menu goes too.
  DeleteMenu(menu, 4, MF_BYPOSITION);
  // Deleting from the highest position down keeps the lower positions valid.
  DeleteMenu(menu, 2, MF_BYPOSITION);
  DeleteMenu(menu, 0, MF_BYPOSITION);
  // On the standard menu Close is now at position 3, so this empties position 4 until nothing is
  // left there. It must precede the appends, or it would remove them.
  while (DeleteMenu(menu, 4, MF_BYPOSITION)) {
  }
  // The preview and the slot's settings live here, so that dialog 102 keeps
  // its layout.
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, IDM_PREVIEW, "プレビュー(&P)");
  AppendMenuA(menu, MF_STRING, IDM_SLOT_SETTINGS, "詳細設定(&S)...");
  DrawMenuBar(MainWindow);
}

// A move by the user arrives as SWP_NOSIZE alone, or, when a window manager
// moves the window under Wine, with SWP_NOZORDER | SWP_NOACTIVATE added. Any
// other change, the start sequence's own move included, saves nothing.
static int IsUserMove(UINT flags) {
  // Whole values are compared, not single bits: 0x01 and 0x15 pass, while the start sequence's
  // 0x05 does not.
  return flags == SWP_NOSIZE || flags == (SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns 1 when there is nothing to save, since the caller closes the dialog on 0.
int SaveWindowPosition(const WINDOWPOS *position) {
  if (!IsUserMove(position->flags)) return 1;
  Settings.windowX = position->x;
  Settings.windowY = position->y;
  return SaveSettings();
}

static INT_PTR StartMainWindow(HWND window) {
  MainWindow = window;
  // The report is set up before SetWindowIcon, the first step that can call ShowError.
  ActiveReport = &WindowsReport;
  WindowsReport.instance = AppInstance;
  WindowsReport.owner = window;
  WindowsReport.lock = EnableMainControls;
  WindowsReport.pumpPace = kPumpPaceMs;
  if (!SetWindowIcon()) return EndMainDialog(-1);
  // Must come before ShowSlot, which saves: the other way round, unloaded values would be written
  // out.
  LoadSettings();
  ShowSlot(-1);
  CheckDlgButton(window, IDC_SUBFOLDERS, Settings.searchSubfolders ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, IDC_COMPARE, Settings.compareContents ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, IDC_WRITE_LOG, Settings.writeLog ? BST_CHECKED : BST_UNCHECKED);
  SetWindowPos(window, nullptr, Settings.windowX, Settings.windowY, 0, 0,
               SWP_NOZORDER | SWP_NOSIZE);
  return FALSE;
}

static INT_PTR HandleCommand(HWND window, int id) {
  int slot = Settings.currentSlot;
  switch (id) {
    case IDC_SOURCE_PATH:
      // PickFolder writes the path, updates the button and saves by itself; on cancel it leaves
      // the path alone.
      PickFolder(id, Settings.sourcePaths[slot], "同期元フォルダを指定してください。");
      break;
    case IDC_DEST_PATH:
      PickFolder(id, Settings.destinationPaths[slot], "同期先フォルダを指定してください。");
      break;
    case IDC_DIFF_PATH:
      PickFolder(id, Settings.differencePaths[slot], "変更分フォルダを指定してください。");
      break;
    case IDC_SUBFOLDERS:
      Settings.searchSubfolders = IsDlgButtonChecked(window, id);
      SaveSettings();
      break;
    case IDC_COMPARE:
      Settings.compareContents = IsDlgButtonChecked(window, id);
      SaveSettings();
      break;
    case IDC_WRITE_LOG:
      Settings.writeLog = IsDlgButtonChecked(window, id);
      SaveSettings();
      break;
    case IDC_CLEAR_DIFF:
      // An empty first byte is enough to mark the folder as unset.
      Settings.differencePaths[slot][0] = '\0';
      ShowSlot(-1);
      break;
    case IDC_EXECUTE:
      RunCurrentSlot();
      break;
    case IDC_EXIT:
      return EndMainDialog(0);
    case IDC_CLEAR_SLOT:
      memset(Settings.sourcePaths[slot], 0, kPathBytes);
      memset(Settings.destinationPaths[slot], 0, kPathBytes);
      memset(Settings.differencePaths[slot], 0, kPathBytes);
      ShowSlot(-1);
      break;
    default:
      if (id >= IDC_SLOT0 && id <= IDC_SLOT9) ShowSlot(id - IDC_SLOT0);
      break;
  }
  return FALSE;
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return StartMainWindow(window);
    case WM_COMMAND:
      // A run pumps messages from inside its own call, so a click can arrive here before
      // RunCurrentSlot has returned; without this test it could start a second run within the
      // first.
      if (BusyFlag) return FALSE;
      return HandleCommand(window, LOWORD(wParam));
    case WM_CLOSE:
      if (BusyFlag) return FALSE;
      return EndMainDialog(0);
    case WM_SIZE:
      // A window found zoomed after a size change is restored at once.
      if (IsZoomed(window)) ShowWindow(window, SW_SHOWNORMAL);
      return DefWindowProcA(window, WM_SIZE, wParam, lParam);
    case WM_GETMINMAXINFO: {
      // The maximised rectangle is the current one, so maximising changes nothing.
      RECT rect;
      if (GetWindowRect(window, &rect)) {
        MINMAXINFO *info = reinterpret_cast<MINMAXINFO *>(lParam);
        info->ptMaxSize.x = rect.right - rect.left;
        info->ptMaxSize.y = rect.bottom - rect.top;
        info->ptMaxPosition.x = rect.left;
        info->ptMaxPosition.y = rect.top;
      }
      return DefWindowProcA(window, WM_GETMINMAXINFO, wParam, lParam);
    }
    case WM_WINDOWPOSCHANGING:
      if (!SaveWindowPosition(reinterpret_cast<const WINDOWPOS *>(lParam))) {
        return EndMainDialog(-2);
      }
      return FALSE;
    case WM_INITMENU:
      TrimSystemMenu();
      return FALSE;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are the system's own.
      switch (wParam & 0xFFF0) {
        case IDM_PREVIEW:
          if (!BusyFlag) PreviewCurrentSlot();
          // TRUE even when busy: the command is used up without effect.
          return TRUE;
        case IDM_SLOT_SETTINGS:
          if (!BusyFlag) OpenSlotSettings(Settings.currentSlot);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}
