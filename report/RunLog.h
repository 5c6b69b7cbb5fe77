// The run log, Twinmirror.log in the difference folder, and its line kinds.
#ifndef TWINMIRROR_REPORT_RUNLOG_H
#define TWINMIRROR_REPORT_RUNLOG_H

#include <stdio.h>

extern FILE *RunLog;

// Each writer does nothing while RunLog is null.
void LogHeader();
void FileSectionBanner();
void FileEntryLine(int number, const char *tag, const char *path);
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

#endif
