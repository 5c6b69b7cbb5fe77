// The outputs of an unattended run's report and the console's stop.
#include "app/ReportOutput.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>

namespace {

std::atomic<int> Stop{0};

#ifdef _WIN32
// The inherited standard output, looked at before the console is attached
// (attaching may give the process standard handles of its own).
HANDLE InheritedOutput = INVALID_HANDLE_VALUE;
bool InheritedIsConsole = false;
bool Attached = false;

void NoteInheritedOutput() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  DWORD type = GetFileType(out);
  DWORD mode = 0;
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
    InheritedOutput = out;
  } else if (type == FILE_TYPE_CHAR) {
    InheritedOutput = out;
    InheritedIsConsole = GetConsoleMode(out, &mode) != 0;
  }
}

// The handler runs on a thread of its own. For a closing console the
// process ends when it returns: it waits, so that the run can end as CANCEL
// ends it and the program exit with its own code first.
BOOL WINAPI OnConsoleControl(DWORD event) {
  RequestStop();
  if (event == CTRL_CLOSE_EVENT) Sleep(10000);
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT;
}
#endif

}  // namespace

void RequestStop() { Stop.store(1); }

bool StopRequested() { return Stop.load() != 0; }

void EndStopWatch() { Stop.store(0); }

void WatchConsoleStop() {
#ifdef _WIN32
  NoteInheritedOutput();
  // A process that has a console already is refused with ERROR_ACCESS_DENIED
  // and writes to the console it has. Wine gives a child its parent's console
  // whatever the child's subsystem, so a run started there is one of these.
  Attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetLastError() == ERROR_ACCESS_DENIED;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#endif
}

ReportOutput::~ReportOutput() {
  if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool ReportOutput::OpenFile(const WCHAR *path) {
  handle_ = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  owned_ = true;
  console_ = false;
  if (!IsOpen()) error_ = GetLastError();
  return IsOpen();
}

bool ReportOutput::OpenInherited() {
#ifdef _WIN32
  if (InheritedOutput != INVALID_HANDLE_VALUE) {
    handle_ = InheritedOutput;
    console_ = InheritedIsConsole;
    return true;
  }
  if (!Attached) return false;
  handle_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  owned_ = true;
  console_ = true;
  return IsOpen();
#else
  return false;  // the native build has no standard handles or consoles
#endif
}

void ReportOutput::Write(const char *text) {
  if (!IsOpen()) return;
  DWORD length = static_cast<DWORD>(strlen(text));
#ifdef _WIN32
  if (console_) {
    int units = MultiByteToWideChar(932, 0, text, static_cast<int>(length), nullptr, 0);
    if (units <= 0) return;
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(932, 0, text, static_cast<int>(length), wide.data(), units);
    DWORD written = 0;
    WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(units), &written, nullptr);
    return;
  }
#endif
  DWORD written = 0;
  bool wrote = WriteFile(handle_, text, length, &written, nullptr) != 0;
  // Only a named file's failure is told; a pipe or console that went away is
  // nobody's to tell.
  if (owned_ && !console_ && error_ == 0 && (!wrote || written != length))
    error_ = wrote ? ERROR_DISK_FULL : GetLastError();
}

std::string FileErrorReason(DWORD error) {
  const char *what = "書き込めませんでした";
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      what = "フォルダが見つかりません";
      break;
    case ERROR_ACCESS_DENIED:
      what = "アクセスが拒否されました（書込み禁止か、フォルダです）";
      break;
    case ERROR_SHARING_VIOLATION:
      what = "別のプログラムが使用中です";
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      what = "ディスクの空き容量が不足しています";
      break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      what = "ファイル名が正しくありません";
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      what = "パスが長すぎます";
      break;
    default:
      break;
  }
  char line[200];
  snprintf(line, sizeof line, "理由：%s（エラー %lu）\r\n", what,
           static_cast<unsigned long>(error));
  return line;
}
