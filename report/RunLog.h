// The run log, Twinmirror.log in the difference folder, and its line kinds.
#ifndef TWINMIRROR_REPORT_RUNLOG_H
#define TWINMIRROR_REPORT_RUNLOG_H

#include <stdio.h>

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
// (report/RunReport.h) sends the lines to the report.
void LogHeader();
void FileSectionBanner();
void FileEntryLine(int number, const char *tag, const char *path);
// A file that could not be copied or saved, in a run that goes on past it.
void FileFailLine(int number, const char *path);
// A source file that was not copied, with the reason why.
void FileSkipLine(int number, const char *path, const char *reason);
void DateErrorLine();
void DateErrorLineEnd(int fixed);
void DeleteSectionBanner();
void FileDeleteLine(int number, const char *path);
void FolderSectionBanner();
void FolderMakeLine(int number, const char *path);
void FolderDeleteLine(int number, const char *path);
void FileErrorLines();
void LogFooter();
// A preview's last line: the counts of its lines.
void PreviewCountLine();

#endif
