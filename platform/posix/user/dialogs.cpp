// Dialogs built from the compiled templates: modeless and modal creation, the
// default dialog procedure, and the dialog item functions.
#include <strings.h>

#include "posix/kernel/kernel_internal.h"
#include "posix/user/dialog_template.h"
#include "posix/user/resources.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

// Which built-in control a template item names; false for a class that the
// layer does not have, which fails the dialog as an unregistered class would.
bool ControlKind(const DialogItem &item, Kind *kind, std::string *className) {
  switch (item.classAtom) {
    case kAtomButton:
      *kind = Kind::Button;
      *className = "Button";
      return true;
    case kAtomEdit:
      *kind = Kind::Edit;
      *className = "Edit";
      return true;
    case kAtomStatic:
      *kind = Kind::Static;
      *className = "Static";
      return true;
    case 0:
      break;
    default:
      return false;
  }
  const char *names[] = {"Button", "Edit", "Static", PROGRESS_CLASSA};
  const Kind kinds[] = {Kind::Button, Kind::Edit, Kind::Static, Kind::Progress};
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(item.className.c_str(), names[i]) == 0) {
      *kind = kinds[i];
      *className = names[i];
      return true;
    }
  return false;
}

// The dialog's screen rectangle: the template's x, y place the client area,
// relative to the owner's client area unless DS_ABSALIGN; the frame goes
// around it, and a dialog that would start off the screen is moved onto it.
RECT DialogRect(const DialogTemplate &t, HWND owner) {
  POINT base{0, 0};
  if (Window *o = Find(owner); o && !(t.style & kDsAbsAlign)) base = ClientOrigin(*o);
  RECT client;
  client.left = base.x + DialogUnitsToPixelsX(t.x);
  client.top = base.y + DialogUnitsToPixelsY(t.y);
  client.right = client.left + DialogUnitsToPixelsX(t.cx);
  client.bottom = client.top + DialogUnitsToPixelsY(t.cy);
  RECT r = FrameAround(t.style, true, client);
  LONG dx = r.right > GetSystemMetrics(SM_CXSCREEN) ? GetSystemMetrics(SM_CXSCREEN) - r.right : 0;
  LONG dy = r.bottom > GetSystemMetrics(SM_CYSCREEN) ? GetSystemMetrics(SM_CYSCREEN) - r.bottom : 0;
  if (r.left + dx < 0) dx = -r.left;
  if (r.top + dy < 0) dy = -r.top;
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

bool AddControl(Window &dialog, const DialogItem &item) {
  Kind kind;
  std::string className;
  if (!ControlKind(item, &kind, &className)) return false;
  Window *c = NewWindow(kind, className);
  c->id = item.id;
  c->style = item.style;
  c->exStyle = item.exStyle;
  c->visible = (item.style & kWsVisible) != 0;
  c->enabled = !(item.style & kWsDisabled);
  c->parent = dialog.handle;
  c->rect.left = DialogUnitsToPixelsX(item.x);
  c->rect.top = DialogUnitsToPixelsY(item.y);
  c->rect.right = c->rect.left + DialogUnitsToPixelsX(item.cx);
  c->rect.bottom = c->rect.top + DialogUnitsToPixelsY(item.cy);
  // A common control's class is registered in its Unicode form only.
  c->unicode = dialog.unicode || kind == Kind::Progress;
  dialog.children.push_back(c->handle);
  SendMessageW(c->handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
  return true;
}

HWND FirstTabStop(const Window &dialog) {
  for (HWND child : dialog.children)
    if (Window *c = Find(child); c && c->visible && c->enabled && (c->style & kWsTabStop))
      return child;
  return nullptr;
}

// Creates the dialog and its controls and sends WM_INITDIALOG. Null when the
// template is missing or names something the layer cannot build. A dialog of
// a W call is a Unicode window, and so are its controls.
HWND CreateFromTemplate(LPCSTR name, bool unicode, HWND owner, DLGPROC proc, LPARAM param) {
  ResourceData data;
  DialogTemplate t;
  if (!FindResourceData(kRtDialog, name, &data) ||
      !ParseDialogTemplate(data.bytes, data.size, &t) || t.hasMenu || t.hasClass)
    return nullptr;
  // The owner of a dialog is always a top-level window.
  while (Window *o = Find(owner)) {
    if (!o->parent) break;
    owner = o->parent;
  }
  Window *d = NewWindow(Kind::Dialog, "#32770");
  HWND dialog = d->handle;
  d->unicode = unicode;
  d->style = t.style & ~kWsVisible;
  d->exStyle = t.exStyle;
  d->enabled = !(t.style & kWsDisabled);
  d->owner = Find(owner) ? owner : nullptr;
  d->text = unicode ? t.caption : ThroughAnsi(t.caption);
  d->rect = DialogRect(t, d->owner);
  for (const DialogItem &item : t.items)
    if (!AddControl(*d, item)) {
      DestroyWindow(dialog);
      return nullptr;
    }
  d->dialogProc = proc;
  HWND focus = FirstTabStop(*d);
  LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  d = Find(dialog);
  if (!d) return nullptr;
  // A procedure that returns TRUE lets the dialog give the focus to the
  // first tab stop; FALSE means it set (or wants) none.
  if (setFocus) d->focus = FirstTabStop(*d);
  if (t.style & kWsVisible) d->style |= kWsVisible;
  return dialog;
}

// A template name of a W call as the resources are looked up: an integer
// resource stays as it is, a name (ASCII) becomes CP932.
LPCSTR TemplateName(LPCWSTR name, std::string *storage) {
  if (IS_INTRESOURCE(name)) return reinterpret_cast<LPCSTR>(name);
  *storage = tmkernel::UnitsToAnsi(name);
  return storage->c_str();
}

// A modal dialog: the owner is disabled, the dialog shown, and messages are
// pumped until EndDialog. With the queue empty the test's idle hook acts.
INT_PTR RunModal(HWND dialog) {
  Window *d = Find(dialog);
  if (!d) return -1;
  HWND realOwner = d->owner;
  bool ownerWasEnabled = false;
  if (!d->ended) {
    ownerWasEnabled = DisableOwner(realOwner);
    ShowWindow(dialog, SW_SHOW);
  }
  while ((d = Find(dialog)) && !d->ended) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      IdleOrAbort();
      continue;
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!IsDialogMessageA(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  INT_PTR result = d && d->ended ? d->result : 0;
  RestoreOwner(realOwner, ownerWasEnabled);
  DestroyWindow(dialog);
  return result;
}

HWND CreateModeless(LPCSTR name, bool unicode, HWND owner, DLGPROC proc, LPARAM param) {
  HWND dialog = CreateFromTemplate(name, unicode, owner, proc, param);
  if (Window *d = Find(dialog); d && (d->style & kWsVisible)) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

}  // namespace

// The dialog's window procedure: the dialog procedure first, and what the
// dialog manager does with the messages that it leaves (returns FALSE for).
// The procedure of an ANSI dialog sees the text of WM_SETTEXT in CP932.
LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *d = Find(window);
  if (!d) return 0;
  LPARAM forProc = lParam;
  std::string ansi;
  if (message == WM_SETTEXT && !d->unicode) {
    ansi = tmkernel::UnitsToAnsi(lParam ? reinterpret_cast<const WCHAR *>(lParam) : u"");
    forProc = reinterpret_cast<LPARAM>(ansi.c_str());
  }
  INT_PTR handled = d->dialogProc ? d->dialogProc(window, message, wParam, forProc) : FALSE;
  if (message == WM_INITDIALOG) return handled;
  if (handled || !Find(window)) return 0;
  if (message == WM_CLOSE) {
    HWND cancel = GetDlgItem(window, IDCANCEL);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(cancel));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tmuser

using tmuser::Find;
using tmuser::Window;

HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  return tmuser::CreateModeless(templateName, false, owner, proc, param);
}

HWND CreateDialogParamW(HINSTANCE, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  std::string name;
  return tmuser::CreateModeless(tmuser::TemplateName(templateName, &name), true, owner, proc,
                                param);
}

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  return tmuser::RunModal(tmuser::CreateFromTemplate(templateName, false, owner, proc, param));
}

INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  std::string name;
  return tmuser::RunModal(tmuser::CreateFromTemplate(tmuser::TemplateName(templateName, &name),
                                                     true, owner, proc, param));
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  Window *d = Find(dialog);
  if (!d || d->kind != tmuser::Kind::Dialog) return FALSE;
  d->ended = true;
  d->result = result;
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window *d = Find(dialog);
  if (!d) return nullptr;
  for (HWND child : d->children)
    if (Window *c = Find(child); c && c->id == static_cast<DWORD>(id)) return child;
  return nullptr;
}

int GetDlgCtrlID(HWND control) {
  Window *c = Find(control);
  return c && c->parent ? static_cast<int>(c->id) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  return SetWindowTextA(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  return static_cast<UINT>(GetWindowTextA(GetDlgItem(dialog, id), text, size));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  return SetWindowTextW(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), text, size));
}

// Checks one button of the id range and clears every other one in it.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!Find(dialog)) return FALSE;
  for (int id = first; id <= last; ++id)
    if (HWND button = GetDlgItem(dialog, id))
      SendMessageA(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessageA(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button ? static_cast<UINT>(SendMessageA(button, BM_GETCHECK, 0, 0)) : 0;
}
