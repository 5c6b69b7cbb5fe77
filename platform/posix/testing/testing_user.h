// What the headless window services offer tests: responders for the boxes and
// the browse dialog that a person would answer, hooks that let a test act
// while the system pumps messages or waits in a modal loop, and records of
// what the system did to its windows.
#ifndef TWINMIRROR_POSIX_TESTING_USER_H
#define TWINMIRROR_POSIX_TESTING_USER_H

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "posix/user/win_shell.h"
#include "posix/user/win_user.h"
#include "posix/win_types.h"

namespace tmtest {

// Message boxes. With no responder every box is answered with its first
// button (IDOK; IDYES for MB_YESNO). Every box is recorded in order, with the
// answer it got: a box of MessageBoxA or MessageBoxW alike, its caption and
// text in CP932 ('?' for what CP932 cannot hold) and in UTF-16.
struct MessageBoxCall {
  HWND owner;
  std::string caption, text;
  UINT style;
  int answer;
  std::u16string wideCaption = {}, wideText = {};
  bool wide = false;  // made by MessageBoxW
};
void SetMessageBoxResponder(std::function<int(const MessageBoxCall &)> responder);
std::vector<MessageBoxCall> &MessageBoxes();

// Called at every PeekMessageA or PeekMessageW (not again from inside
// itself): a test acts while the system pumps messages during a long
// operation.
void SetPumpHook(std::function<void()> hook);

// Called by a modal loop (DialogBoxParamA/W, GetMessageA/W) that finds the
// queue empty: performs the test's next action and returns true, or returns false
// when it has nothing more to do. A loop that is idle with nothing queued and
// no action taken aborts with "modal loop idle with nothing left to do".
void SetIdleHook(std::function<bool()> hook);

// The folder browse dialog, of SHBrowseForFolderA or SHBrowseForFolderW.
// `selection` is the path that the request's callback sent with
// BFFM_SETSELECTIONA or BFFM_SETSELECTIONW (wParam TRUE) after
// BFFM_INITIALIZED. Title and selection are kept in CP932 ('?' for what
// CP932 cannot hold) and in UTF-16. With no responder the dialog is cancelled.
struct BrowseCall {
  HWND owner;
  std::string title;
  UINT flags;
  bool hadCallback;
  std::string selection;
  bool selectionSent;
  std::u16string wideTitle = {}, wideSelection = {};
  bool wide = false;  // made by SHBrowseForFolderW
};
struct BrowseAnswer {
  enum Kind { Cancel, Folder, ItemWithoutPath } kind;
  std::string path;  // for Folder: a Windows path, CP932
  // For Folder: the path in UTF-16 (a folder that CP932 cannot name); when
  // empty, `path` is the answer.
  std::u16string widePath = {};
};
void SetBrowseResponder(std::function<BrowseAnswer(const BrowseCall &)> responder);
std::vector<BrowseCall> &BrowseCalls();
// Item lists returned by the browse dialog and not yet freed.
int OutstandingItemLists();

// How many times the window was told to change what it shows: the texts it
// was given (WM_SETTEXT), the insertions into an edit control (EM_REPLACESEL)
// and the positions a progress bar was set to (PBM_SETPOS); still readable
// after the window was destroyed.
size_t DisplayChanges(HWND window);

// Every position a progress bar was set to with PBM_SETPOS, in order (after
// clamping to its range); still readable after the bar was destroyed.
const std::vector<int> &ProgressPositions(HWND bar);
void ClearProgressPositions(HWND bar);

// An edit control refuses (EN_ERRSPACE) an insertion that would make its
// text longer than this many characters, counted as its positions are: CP932
// bytes in an ANSI control, UTF-16 units in a Unicode one. Without it only
// the text limit applies.
void SetEditMemoryCap(HWND edit, size_t characters);

// Makes LoadImageA fail, as when the icon cannot be loaded.
void FailIconLoad(bool fail);
// The size an icon was loaded at; false for a handle that is no icon.
bool IconSize(HICON icon, int *cx, int *cy);

// Sends WM_INITMENU with the window's system menu, as opening it does.
void OpenSystemMenu(HWND window);

// Top-level windows (dialogs and the browse window), in creation order.
std::vector<HWND> TopLevelWindows();
// Between tests: forgets every window without sending a message, empties the
// queue, and clears the hooks, responders, records and FailIconLoad. Item
// lists still allocated stay counted.
void ResetWindows();

}  // namespace tmtest

#endif
