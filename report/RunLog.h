// The run log, Twinmirror.log in the difference folder, and its line kinds.
#ifndef TWINMIRROR_REPORT_RUNLOG_H
#define TWINMIRROR_REPORT_RUNLOG_H

#include <stdio.h>

#include "platform.h"

extern FILE *RunLog;

// Each writer does nothing while RunLog is null. The log is Shift-JIS: a
// name's character that Shift-JIS cannot spell is written as "?".
void LogHeader();
void FileSectionBanner();
void FileEntryLine(int number, const char *tag, const WCHAR *path);
// A source file left out, and why.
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

#endif
