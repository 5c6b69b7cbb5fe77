// The command line: runs and previews of a slot without a person, for
// scheduled backups. With no arguments the program opens its main window.
#ifndef TWINMIRROR_APP_COMMANDLINE_H
#define TWINMIRROR_APP_COMMANDLINE_H

#include "platform.h"

// The exit codes of a run or preview from the command line.
enum ExitCode {
  kExitDone = 0,     // finished with every file handled
  kExitRefused = 1,  // a check failed, or a question was declined
  kExitFailed = 2,   // the log, a scan or a phase failed, or a file was not backed up
  kExitStopped = 3,  // Ctrl+C or the console closed: ended as CANCEL ends a run
  kExitUsage = 64,   // a command line that is not understood
};

struct CommandLine {
  bool preview = false;
  int slot = -1;
  const WCHAR *configFolder = nullptr;  // null: the current folder
  const WCHAR *reportFile = nullptr;    // null: the standard output or the console
  bool allowDeletes = false;
  bool keepGoing = false;
  int threads = 0;  // /threads N: 1 to 64; 0 when not given (the default)
};

// Reads the arguments after the program's name; false when they are not
// understood (exactly one of /run N and /preview N, N from 0 to 9, and each
// other switch at most once).
bool ParseCommandLine(int count, const WCHAR *const *arguments, CommandLine &line);

// Runs what the arguments (after the program's name) ask for and returns the
// exit code. Config.dat is read, never written.
int RunCommandLine(int count, const WCHAR *const *arguments);

#endif
