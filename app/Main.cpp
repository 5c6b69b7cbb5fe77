// Program entry: with arguments, the command line's run or preview, whose
// exit code is the process's; without, the main window as a modal dialog,
// whose result is the exit code.
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "res/resource.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  AppInstance = instance;
  // The wide command line, so that a folder or file of any name can be given.
  int count = 0;
  LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments != nullptr && count > 1) {
    int code = RunCommandLine(count - 1, arguments + 1);
    LocalFree(arguments);
    return code;
  }
  if (arguments != nullptr) LocalFree(arguments);
#ifdef _WIN32
  // The progress window holds progress bars; their class must exist before a
  // run opens it.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
#endif
  return static_cast<int>(
      DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0));
}
