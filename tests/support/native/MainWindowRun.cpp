/*
 * Runs the main dialog modally while the idle hook feeds it the queued steps, one per idle moment.
 */
#include "support/native/MainWindowRun.h"

#include "app/MainWindow.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "support/WindowText.h"

INT_PTR RunMainWindow(std::deque<WindowStep> steps) {
  tmtest::SetIdleHook([&steps]() {
    if (steps.empty()) return false;
    // Taken off the queue before it runs, so an idle moment inside the step cannot start it again.
    WindowStep step = steps.front();
    steps.pop_front();
    step(MainWindow);
    return true;
  });
  AppInstance = GetModuleHandleA(nullptr);
  INT_PTR result =
      DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0);
  // The hook refers to the local `steps`, so it must go before this function returns.
  tmtest::SetIdleHook(nullptr);
  return result;
}

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

std::string ControlText(HWND dialog, int id) { return TextOf(GetDlgItem(dialog, id)); }
