// Window services of the Win32 subset, headless: windows and controls are
// records, dialogs are built from the compiled resource templates, messages
// go through one thread queue. Texts are UTF-16 inside; the A functions and
// messages take and give CP932, the W ones UTF-16. A window made by a W call
// is a Unicode window, and so are its controls.
#ifndef TWINMIRROR_POSIX_WIN_USER_H
#define TWINMIRROR_POSIX_WIN_USER_H

#include "posix/win_types.h"

// Messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_ENABLE 0x000A
// The bare number does not say how lParam is encoded. The send function decides that: SendMessageA
// takes CP932 and converts it before the window procedure runs, SendMessageW takes UTF-16.
// EM_REPLACESEL follows the same path.
#define WM_SETTEXT 0x000C
// wParam is the buffer size including the terminator, and the answer leaves the terminator out: a
// size of 4 and the text "hello" give "hel", a zero and the answer 3.
#define WM_GETTEXT 0x000D
// The answer leaves out the terminator, so a buffer needs one more. Its unit follows the call: two
// double-byte characters count as 4 through SendMessageA but as 2 UTF-16 units in the stored text.
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_INITMENU 0x0116
// Numbers from here up belong to each window class, so they mean something only together with the
// kind of window. PBM_SETPOS, for one, is 0x0402 and is meant for a progress bar alone.
#define WM_USER 0x0400

// Buttons
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BN_CLICKED 0

// Edit controls
#define EM_GETSEL 0x00B0
// Positions follow the control, not the call: just after one leading double-byte character the
// position is 1 in a Unicode control and 2 in an ANSI one.
#define EM_SETSEL 0x00B1
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
// An alias with the same number, so one case label serves both names and a switch that lists both
// does not compile.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501

// Progress bars
#define PROGRESS_CLASSA "msctls_progress32"
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)

struct PBRANGE {
  int iLow;
  int iHigh;
};
typedef PBRANGE *PPBRANGE;

// Showing and placing windows
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define HWND_TOP ((HWND)0)

// These describe the outcome in WM_SIZE and are not interchangeable with the SW_ commands: 2 is
// maximized here, but SW_SHOWMINIMIZED there.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50

#define GW_OWNER 4

// Icons and images
#define IMAGE_ICON 1
#define LR_DEFAULTCOLOR 0x0000
// The two values also index the icons array of the window record, which has exactly two slots.
#define ICON_SMALL 0
#define ICON_BIG 1

// Menus
#define MF_BYCOMMAND 0x0000
// MF_STRING and MF_BYCOMMAND are both zero, so a bit test cannot find them; they hold when
// MF_SEPARATOR or MF_BYPOSITION is absent.
#define MF_STRING 0x0000
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
// In WM_SYSCOMMAND the low four bits of wParam are reserved for the system, so mask before
// comparing: 0xF012 & 0xFFF0 gives 0xF010, SC_MOVE.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// Message boxes
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_DEFBUTTON2 0x00000100u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Keys
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG *LPMSG;

// A dialog procedure returns nonzero for a message it has handled and zero to let the dialog's
// default handling run; unlike a WNDPROC, it does not call DefWindowProc itself.
typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
// FALSE means either an ANSI window or a handle that is no window; IsWindow tells the two apart.
BOOL IsWindowUnicode(HWND window);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL IsZoomed(HWND window);
BOOL IsIconic(HWND window);
// A null text sets an empty one. The text goes through WM_SETTEXT, so the window's procedure sees
// the change; a stale handle gives FALSE and sends nothing.
BOOL SetWindowTextA(HWND window, LPCSTR text);
// Zero can mean an empty text, a stale handle or an unusable buffer. A buffer with room is
// terminated before the handle is checked, so it holds an empty string even on failure.
int GetWindowTextA(HWND window, LPSTR text, int size);
int GetWindowTextLengthA(HWND window);
// On a window made by an A call, characters that CP932 lacks are stored as '?', so reading back
// with GetWindowTextW does not restore them.
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR text, int size);
int GetWindowTextLengthW(HWND window);
HWND GetWindow(HWND window, UINT relation);
HWND GetActiveWindow(void);
// Delivers directly, without the queue, and returns the procedure's answer. Converted text lives
// only until that procedure returns, so a procedure must copy what it wants to keep.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG *msg);
LRESULT DispatchMessageA(const MSG *msg);
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
void PostQuitMessage(int exitCode);
// Converts the text and then calls DefWindowProcW, so default handling has a single
// implementation, working in UTF-16.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last);
LRESULT DispatchMessageW(const MSG *msg);
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags);
BOOL DrawMenuBar(HWND window);
int GetSystemMetrics(int index);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);

#endif
