// The run log, Twinmirror.log in the difference folder, and its line kinds.
#ifndef TWINMIRROR_REPORT_RUNLOG_H
#define TWINMIRROR_REPORT_RUNLOG_H

#include <stdio.h>

#include "platform.h"
#include "report/Text.h"

extern FILE *RunLog;

// What the lines written since ResetLogCounts stood for, whether or not a log
// is open: a preview's count line and an unattended run's exit code read them.
struct LogCounts {
  int copied, updated, same, deleted, foldersMade, foldersDeleted;
  int notBackedUp;  // "[ Skip ]" and "[ Fail ]" lines
};
extern LogCounts LoggedCounts;
void ResetLogCounts();

// Each writer does nothing while RunLog is null, unless PreviewFlag
// (report/RunReport.h) sends the lines to the report. The log is Shift-JIS:
// a name's character that Shift-JIS cannot spell is written as "?"; the
// report shows it as it is.
void LogHeader();
void FileSectionBanner();
void FileEntryLine(int number, const char *tag, const WCHAR *path);
// A file that could not be copied or saved, in a run that goes on past it.
void FileFailLine(int number, const WCHAR *path);
// A source file that was not copied, with the reason why.
void FileSkipLine(int number, const WCHAR *path, const char *reason);
void DateErrorLine();
void DateErrorLineEnd(int fixed);
void DeleteSectionBanner();
void FileDeleteLine(int number, const WCHAR *path);
void FolderSectionBanner();
void FolderMakeLine(int number, const WCHAR *path);
void FolderDeleteLine(int number, const WCHAR *path);
void FileErrorLines();
void LogFooter();
// A preview's last line: the counts of its lines.
void PreviewCountLine();
// The same line's text, ending in CR LF, for a report that writes it itself.
WideString CountLineText();

#endif
