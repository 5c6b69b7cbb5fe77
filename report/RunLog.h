// The run log, Twinmirror.log in the difference folder, and its line kinds.
#ifndef TWINMIRROR_REPORT_RUNLOG_H
#define TWINMIRROR_REPORT_RUNLOG_H

#include <stdio.h>

#include "base/Text.h"
#include "platform.h"

extern FILE *RunLog;

// The kinds of numbered line the log writes, each counted as it is written.
enum class LogLine {
  kCopy,            // "[ Copy ]": a source file copied to a new destination file
  kUpdate,          // "[Update]": a source file copied over its changed counterpart
  kSame,            // "[ Same ]": a source file whose counterpart is the same
  kFail,            // "[ Fail ]": a file that could not be copied or saved
  kSkip,            // "[ Skip ]": a source file not copied, with the reason why
  kDelete,          // "[Delete]": a destination file deleted
  kFolderMade,      // "[ Make ]": a destination folder made
  kFolderDeleted,   // "[Delete]": a destination folder deleted
  kVersionRemoved,  // "[Remove]": an old version removed from the difference folder
};
constexpr int kLogLineKinds = 9;

// The lines written since ResetLogCounts, by kind, whether or not a log is
// open: a preview's count line and an unattended run's exit code read them.
struct LogCounts {
  int lines[kLogLineKinds];
  int Of(LogLine kind) const { return lines[static_cast<int>(kind)]; }
  // The files not backed up: the "[ Fail ]" and "[ Skip ]" lines.
  int NotBackedUp() const { return Of(LogLine::kFail) + Of(LogLine::kSkip); }
};
extern LogCounts LoggedCounts;
void ResetLogCounts();

// Each writer does nothing while RunLog is null, unless the active report is
// a preview's (RunReport::preview, report/RunReport.h): then the lines go to
// the report. The log is Shift-JIS:
// a name's character that Shift-JIS cannot spell is written as "?"; the
// report shows it as it is.
void LogHeader();
void FileSectionBanner();
// A source file's line: kind is kCopy, kUpdate or kSame.
void FileEntryLine(int number, LogLine kind, const WCHAR *path);
// A file that could not be copied or saved, in a run that goes on past it.
void FileFailLine(int number, const WCHAR *path);
// A source file that was not copied, with the reason why.
void FileSkipLine(int number, const WCHAR *path, const char *reason);
// A source file that changed while it was copied: the copy is dated so that
// the next run copies it again.
void SourceChangedLine();
void DateErrorLine();
void DateErrorLineEnd(int fixed);
void DeleteSectionBanner();
void FileDeleteLine(int number, const WCHAR *path);
// The notice of a destination file that could not be deleted, in a run that
// stops there; the relative path follows.
void FileDeleteErrorLine(const WCHAR *path);
void FolderSectionBanner();
void FolderMakeLine(int number, const WCHAR *path);
void FolderDeleteLine(int number, const WCHAR *path);
// The notices of a folder that could not be made (in the destination, or
// its empty copy in the difference folder) or removed.
void FolderMakeErrorLine(const WCHAR *path);
void FolderDeleteErrorLine(const WCHAR *path);
// The difference folder's old versions that the slot's limits removed at
// the end of a run: the section's banner, then one line for each, its path
// below the difference folder.
void VersionSectionBanner();
void VersionRemoveLine(int number, const WCHAR *path);
void FileErrorLines();
void LogFooter();
// A preview's last line: the counts of its lines.
void PreviewCountLine();
// The same line's text, ending in CR LF, for a report that writes it itself.
WideString CountLineText();

#endif
