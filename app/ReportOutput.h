// Where an unattended run writes its report: a named file, the standard
// output it inherited (a file or a pipe), or the console of the program that
// started it; and the console's Ctrl+C and closing, which stop the run.
#ifndef TWINMIRROR_APP_REPORTOUTPUT_H
#define TWINMIRROR_APP_REPORTOUTPUT_H

#include <string>

#include "platform.h"

class ReportOutput {
 public:
  ReportOutput() = default;
  ReportOutput(const ReportOutput &) = delete;
  ReportOutput &operator=(const ReportOutput &) = delete;
  ~ReportOutput();

  // Creates (or empties) the file; false when it cannot be created, and
  // Error() says why.
  bool OpenFile(const WCHAR *path);
  // The inherited standard output, else the parent's console; false when
  // there is neither.
  bool OpenInherited();
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Code page 932 text, its lines ending in CR LF: as it is to a file or a
  // pipe, in UTF-16 to a console.
  void Write(const char *text);
  // The error of the failed creation, or of the first write to the file
  // that failed (0: none).
  DWORD Error() const { return error_; }

 private:
  DWORD error_ = 0;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool console_ = false;
  bool owned_ = false;
};

// Why a file could not be created or written, for a report: a short text
// and the error's number, "理由：…（エラー N）" and CR LF.
std::string FileErrorReason(DWORD error);

// Attaches to the parent's console when there is one and asks for its Ctrl+C,
// Ctrl+Break and closing; any of them makes StopRequested true from then on.
void WatchConsoleStop();
bool StopRequested();
// What the console's handler does. A stop asked for before a run begins
// stops it at its first step; the run's end spends it (EndStopWatch).
void RequestStop();
void EndStopWatch();

#endif
