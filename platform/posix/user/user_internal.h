// Inside the headless window services: the window record that every user
// function works on, and what the files of the layer share with each other.
// Not part of the Win32 subset; nothing outside platform/posix includes it.
#ifndef TWINMIRROR_POSIX_USER_INTERNAL_H
#define TWINMIRROR_POSIX_USER_INTERNAL_H

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

#include "posix/user/growing_array.h"
#include "posix/user/win_user.h"
#include "posix/win_types.h"

namespace tmuser {

// Window and control styles, with their documented values.
constexpr DWORD kWsVisible = 0x10000000u;
constexpr DWORD kWsDisabled = 0x08000000u;
constexpr DWORD kWsCaption = 0x00C00000u;
constexpr DWORD kWsBorder = 0x00800000u;
constexpr DWORD kWsDlgFrame = 0x00400000u;
constexpr DWORD kWsGroup = 0x00020000u;
constexpr DWORD kWsTabStop = 0x00010000u;
constexpr DWORD kDsAbsAlign = 0x0001u;
constexpr DWORD kDsModalFrame = 0x0080u;
constexpr DWORD kBsTypeMask = 0x000Fu;
constexpr DWORD kBsPushButton = 0x0u;
constexpr DWORD kBsDefPushButton = 0x1u;
constexpr DWORD kBsCheckBox = 0x2u;
constexpr DWORD kBsAutoCheckBox = 0x3u;
constexpr DWORD kBsRadioButton = 0x4u;
constexpr DWORD kBs3State = 0x5u;
constexpr DWORD kBsAuto3State = 0x6u;
constexpr DWORD kBsGroupBox = 0x7u;
constexpr DWORD kBsAutoRadioButton = 0x9u;

// What a window record is; it chooses the window procedure.
enum class Kind { Dialog, Button, Edit, Static, Progress, Browse };

struct Window {
  HWND handle = nullptr;
  Kind kind = Kind::Dialog;
  std::string className;
  DWORD id = 0;          // a classic template's WORD id, so -1 is 0xFFFF as on Windows
  bool unicode = false;  // made by a W call: a Unicode window
  WindowText text;       // UTF-16 units
  DWORD style = 0;
  DWORD exStyle = 0;
  bool enabled = true;
  bool visible = false;
  bool zoomed = false;
  bool iconic = false;
  bool destroying = false;
  size_t changes = 0;  // WM_SETTEXT, EM_REPLACESEL and PBM_SETPOS received
  HWND owner = nullptr;
  HWND parent = nullptr;
  std::vector<HWND> children;  // in template order, which is the tab order
  RECT rect{};                 // screen coordinates for top-level windows, else parent client
  RECT normalRect{};           // where a zoomed or iconic window returns to
  HICON icons[2] = {nullptr, nullptr};  // ICON_SMALL, ICON_BIG
  HMENU systemMenu = nullptr;

  // Dialogs
  DLGPROC dialogProc = nullptr;
  HWND focus = nullptr;
  bool ended = false;
  INT_PTR result = 0;

  // Buttons
  UINT check = BST_UNCHECKED;

  // Edit controls: line i begins at unit lineStarts[i], which in an ANSI
  // control is byte lineBytes[i] of the text's CP932 form (a Unicode one
  // never counts in bytes and keeps only its first line's 0 there);
  // textBytes is that form's length. The selection is kept in units;
  // positions, the limit and the memory cap that messages give or take count
  // units in a Unicode control and CP932 bytes in an ANSI one.
  LineTable lineStarts;
  LineTable lineBytes;
  size_t textBytes = 0;
  size_t selStart = 0, selEnd = 0;
  size_t limit = 30000;
  size_t memoryCap = static_cast<size_t>(-1);

  // Progress bars
  int low = 0, high = 100, position = 0;
  std::vector<int> positions;
};

// The record behind a handle, or null for a handle that is not (or no longer)
// a window: every function checks its handle, so a stale HWND is no crash.
Window *Find(HWND window);
// Also the records of destroyed windows, until the next reset: what tests
// read after a window has gone.
Window *FindEvenDestroyed(HWND window);
// Makes a record and returns it; its handle is never given out again.
Window *NewWindow(Kind kind, const std::string &className);
// Records of every live window, in creation order.
std::vector<Window *> LiveWindows();
// Forgets every window without sending a message.
void ForgetAllWindows();

// Sends a message to the window's procedure, chosen by Kind. Inside the
// layer every text that a message carries is UTF-16.
LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using Procedure = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// An A message (text_messages.cpp): the text of WM_SETTEXT and
// EM_REPLACESEL is converted from CP932 for the procedure, the answer to
// WM_GETTEXT and WM_GETTEXTLENGTH is given in CP932.
LRESULT FromAnsi(Procedure procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A W message: for an ANSI window, a text that it sets passes through CP932
// on the way, as Windows converts it for the window's ANSI procedure.
LRESULT FromWide(Procedure procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A text as an ANSI window keeps it: what CP932 cannot hold becomes '?'.
std::u16string ThroughAnsi(std::u16string_view text);
// The length of the window's text in CP932 bytes.
size_t AnsiTextLength(const Window &window);

// The window procedures of the built-in kinds, chosen by Kind.
LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT BrowseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Placement: dialog units to pixels, the frame around a client area, and the
// order in which top-level windows were activated.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
RECT FrameAround(DWORD style, bool dialog, const RECT &client);
POINT ClientOrigin(const Window &window);  // in screen coordinates
RECT ClientRect(const Window &window);     // (0, 0, width, height)
void Activate(HWND window);
void Deactivate(HWND window);
void ForgetActivation();

// The message queue.
void ForgetQueueAndHooks();
// Dispatches what is queued: what the modal loop of an open message box or
// browse dialog does before the box is answered and closes.
void DrainQueue();
// A modal loop found the queue empty: runs the test's idle hook, and aborts
// with a clear message when the hook has nothing left to do.
void IdleOrAbort();

// What ResetWindows forgets in the other files.
void ForgetMenus();
void ForgetIcons();
void ForgetShellRecords();
void ForgetMessageBoxRecords();
// Frees the window's copy of the system menu.
void DestroyMenuOf(Window &window);

// WM_GETTEXT: copies at most size - 1 bytes without cutting a double-byte
// character, terminates, and returns the number of bytes copied.
LRESULT CopyAnsiText(const std::string &text, WPARAM size, LPARAM buffer);
// The same in UTF-16 units (a surrogate pair may be cut, as Wine cuts it).
LRESULT CopyWideText(std::u16string_view text, WPARAM size, LPARAM buffer);

// A modal window disables its owner while it is open: DisableOwner returns
// whether the owner was enabled, RestoreOwner enables it again if it was.
bool DisableOwner(HWND owner);
void RestoreOwner(HWND owner, bool wasEnabled);

// The benchmark's counts (testing/testing_counts.h): every SendMessageA and PeekMessageA.
void CountSent(UINT message);
void CountPeek();

}  // namespace tmuser

#endif
