// The dialog of a slot's settings: WM_INITDIALOG fills the controls from
// Twinmirror.ini, OK checks and saves, Cancel leaves the file as it was.
#include "app/SlotSettingsDialog.h"

#include "app/MainWindow.h"
#include "app/ProgressWindow.h"
#include "app/SlotSettingsFile.h"
#include "res/resource.h"

namespace {

// The dialog is modal and there is one at a time: the slot it shows.
int DialogSlot;

// What the dialog starts with, handed over with WM_INITDIALOG.
struct DialogStart {
  int slot;
  SlotSettings settings;  // the texts as the file holds them
};

WideString ControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  int length = GetWindowTextLengthW(control);
  if (length <= 0) return WideString();
  WideString text(static_cast<size_t>(length) + 1, WCHAR(0));
  int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

void SetControlText(HWND dialog, int id, const WideString &text) {
  SetDlgItemTextW(dialog, id, text.c_str());
}

INT_PTR StartDialog(HWND dialog, const DialogStart &start) {
  int slot = start.slot;
  const SlotSettings &settings = start.settings;
  DialogSlot = slot;
  // The boxes of the dialog are its own, so that closing one leaves the main
  // window disabled while the dialog is open.
  WindowsReport.owner = dialog;
  SetWindowTextW(dialog, FormatText("詳細設定（記憶 %d）", {TextArg(slot)}).c_str());
  // A value the file holds is shown as it is, a bad one too, so that it can
  // be put right; a missing one shows its default.
  SetControlText(dialog, IDC_VERSIONS,
                 settings.versionsText.empty() ? Widen("1") : settings.versionsText);
  SetControlText(dialog, IDC_KEEP_DAYS,
                 settings.keepDaysText.empty() ? Widen("0") : settings.keepDaysText);
  SetControlText(dialog, IDC_EXCLUDE, PatternsAsLines(settings.excludeText));
  bool shift = settings.ignoreHourShiftText == Widen("1");
  CheckDlgButton(dialog, IDC_IGNORE_HOUR_SHIFT, shift ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// OK: the values as a run would check them, then the file, read again so
// that nothing another slot's save wrote meanwhile is lost.
void Accept(HWND dialog) {
  SlotSettings settings;
  settings.versionsText = ControlText(dialog, IDC_VERSIONS);
  settings.keepDaysText = ControlText(dialog, IDC_KEEP_DAYS);
  settings.excludeText = PatternsFromLines(ControlText(dialog, IDC_EXCLUDE));
  settings.ignoreHourShiftText =
      Widen(IsDlgButtonChecked(dialog, IDC_IGNORE_HOUR_SHIFT) == BST_CHECKED ? "1" : "0");
  SettingFault fault = CheckSlotSettings(settings);
  if (fault.key != SlotKey::kNone) {
    ShowErrorText(kSlotSettingsCaption, SettingFaultText(DialogSlot, fault));
    return;
  }
  const WideString path = SlotSettingsPath(nullptr);
  SlotSettingsFile file;
  IniStatus status = ReadSlotSettingsFile(path, file);
  if (status != IniStatus::kRead && status != IniStatus::kMissing) {
    ShowSlotSettingsReadError(status, path);
    return;
  }
  PutSlotSettings(file, DialogSlot, settings);
  if (!WriteSlotSettingsFile(path, file)) {
    ShowSlotSettingsWriteError(path);
    return;
  }
  EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK SlotSettingsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return StartDialog(window, *reinterpret_cast<const DialogStart *>(lParam));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          Accept(window);
          return TRUE;
        case IDCANCEL:
          EndDialog(window, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

int OpenSlotSettings(int slot) {
  const WideString path = SlotSettingsPath(nullptr);
  SlotSettingsFile file;
  IniStatus status = ReadSlotSettingsFile(path, file);
  if (status != IniStatus::kRead && status != IniStatus::kMissing)
    return ShowSlotSettingsReadError(status, path);
  DialogStart start{slot, SlotSettingsOf(file, slot)};
  HWND owner = WindowsReport.owner;
  INT_PTR result = DialogBoxParamW(AppInstance, MAKEINTRESOURCEW(IDD_SLOT_SETTINGS), MainWindow,
                                   SlotSettingsDialogProc, reinterpret_cast<LPARAM>(&start));
  WindowsReport.owner = owner;
  return result == IDOK ? 1 : 0;
}
