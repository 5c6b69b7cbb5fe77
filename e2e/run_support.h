// Helpers of the cases that run whole mirrors: folder trees built and checked
// on disk, the progress window and the run's message boxes, Twinmirror.log.
#ifndef TWINMIRROR_E2E_RUN_SUPPORT_H
#define TWINMIRROR_E2E_RUN_SUPPORT_H

#include <initializer_list>
#include <string>

#include "driver.h"
#include "resource.h"

// ---- Trees on disk ---------------------------------------------------------

// Content of a file that a tree check takes as it is (Twinmirror.log, read
// on its own).
extern const char kAnyContent[];
constexpr int kAnyTime = -1;

// A folder (path ends in a backslash, no content) or a file with its content,
// its last-write time in milliseconds after 2024-05-01 10:00:00 UTC, and
// whether it is read-only.
struct TreeEntry {
  const char *path;
  const char *content;
  int stampMs;
  bool readOnly;
};

template <size_t N>
constexpr int Count(const TreeEntry (&)[N]) {
  return static_cast<int>(N);
}

FILETIME Stamp(int ms);
// Joins a folder (with its trailing backslash) and a relative path.
std::string Join(const char *folder, const char *relative);
// Creates root and the entries below it, read-only bits last.
bool BuildTree(CaseContext &ctx, const std::string &root, const TreeEntry *entries, int count);
// Makes a file of `bytes` zero bytes with the given time by setting its end:
// no data is written, and a file system with holes gives it no room.
bool MakeZeroFile(CaseContext &ctx, const std::string &path, long long bytes, int stampMs);
// The size of a file, or -1 when there is none.
long long FileBytes(const std::string &path);
// Checks that root holds exactly these entries: contents byte for byte,
// last-write times, read-only bits; names every missing or extra entry.
void ExpectTree(CaseContext &ctx, const std::string &root, const TreeEntry *entries, int count,
                const char *file, int line);
#define EXPECT_TREE(root, entries) \
  ExpectTree(ctx, root, entries, Count(entries), __FILE__, __LINE__)
// Every entry below root with its attributes, size and last-write time, one a line.
std::string Snapshot(const std::string &root);
bool ReadWholeFile(const std::string &path, std::string &out);
FILETIME LastWriteTime(const std::string &path);  // zero when it cannot be read

// ---- The run ----------------------------------------------------------------

// A Config.dat with slot 0 current holding the three folders.
ConfigImage RunConfig(const std::string &source, const std::string &dest, const std::string &diff,
                      int subfolders, int compare, int writeLog);
// A Config.dat whose slot 3 holds the three folders (subfolders on, no
// comparison, the log on); the current slot is 0 with nothing set.
ConfigImage SlotThree(const std::string &source, const std::string &dest, const std::string &diff);
// The process's visible progress window (dialog 103), or null.
HWND FindProgressWindow(const App &app);
HWND WaitProgressWindow(CaseContext &ctx, const App &app);
std::string TextOf(HWND window);
int BarPosition(HWND progress, int barId);  // PBM_GETPOS, -1 when it does not answer
// Waits until the button reads "OK": the run has ended.
bool WaitRunEnd(CaseContext &ctx, HWND progress);
// Presses OK and waits until the window is gone and the main window unlocked.
bool CloseProgress(CaseContext &ctx, const App &app, HWND progress);
// Execute, then the progress window.
HWND StartRun(CaseContext &ctx, const App &app);
// Checks IsWindowEnabled of controls 1001 to 1019 and 1024.
void ExpectControlsEnabled(CaseContext &ctx, const App &app, bool enabled, const char *file,
                           int line);
#define EXPECT_CONTROLS(enabled) ExpectControlsEnabled(ctx, app, enabled, __FILE__, __LINE__)
// Waits for the box with this caption, owned by the main window, checks its
// text (unless null), presses `button` and waits until it has closed.
bool AnswerBox(CaseContext &ctx, const App &app, const char *caption, const char *text, int button,
               const char *file, int line);
#define ANSWER_BOX(caption, text, button) \
  AnswerBox(ctx, app, caption, text, button, __FILE__, __LINE__)
// Compares a text byte for byte; on a difference prints both with line ends shown.
bool ExpectText(CaseContext &ctx, const char *what, const std::string &got, const std::string &want,
                const char *file, int line);
#define EXPECT_TEXT(what, got, want) ExpectText(ctx, what, got, want, __FILE__, __LINE__)
// Twinmirror.log with the two time stamps replaced by DATE and TIME; checks
// that each date is the long date of dateBefore (taken before the run) or of
// now, and that each time is made of digits and colons.
std::string MaskedLog(CaseContext &ctx, const std::string &path, const std::string &dateBefore);
// An unattended report with its elapsed time ("所要時間：" and digits, colons
// and a point) given as TIME.
std::string MaskElapsed(std::string report);
std::string LongDateNow();

// ---- A case's run: its trees, Config.dat, the program, Execute to the end -----

// A table of tree entries, or none: an empty folder.
struct Tree {
  const TreeEntry *entries = nullptr;
  int count = 0;
  Tree() = default;
  Tree(const TreeEntry *table, int size) : entries(table), count(size) {}
  template <size_t N>
  Tree(const TreeEntry (&table)[N]) : entries(table), count(static_cast<int>(N)) {}
};

// A box that a run shows: its caption, its text (null: not checked) and the
// button that answers it.
struct BoxAnswer {
  const char *caption;
  const char *text;
  int button;
};

// What the cases that run mirrors share: the source, destination and
// difference folders (元\, 先\ and 差分\ in the case's folder, or in a folder
// `below` there), the trees and Config.dat put there, the program started,
// and runs in its window taken to their end. The folders may be changed
// before Prepare. Each failure is noted where it happens, with the case's
// line where the case calls.
class RunScaffold {
 public:
  explicit RunScaffold(CaseContext &context, const char *below = "");
  RunScaffold(const RunScaffold &) = delete;
  RunScaffold &operator=(const RunScaffold &) = delete;

  CaseContext &ctx;
  std::string base, source, dest, diff;
  App app;

  std::string LogPath() const;  // Twinmirror.log in the difference folder
  // Config.dat with slot 0 current holding the three folders.
  ConfigImage Config(int subfolders, int compare, int writeLog) const;
  // Config.dat whose slot 3 holds them (see SlotThree).
  ConfigImage SlotThreeConfig() const;
  // Builds the three trees (the difference folder empty unless given) and
  // writes Config.dat.
  bool Prepare(Tree sourceTree, Tree destTree, const ConfigImage &config, Tree diffTree = {},
               const char *file = __builtin_FILE(), int line = __builtin_LINE());
  // Prepare, then starts the program and waits for its main window.
  bool Start(Tree sourceTree, Tree destTree, const ConfigImage &config, Tree diffTree = {},
             const char *file = __builtin_FILE(), int line = __builtin_LINE());
  // Execute, each box answered in turn, then the end of the run: the
  // progress window reading OK, or null.
  HWND RunToEnd(std::initializer_list<BoxAnswer> boxes = {}, const char *file = __builtin_FILE(),
                int line = __builtin_LINE());
  // 終了, and the program ends with exit code 0.
  bool Exit(const char *file = __builtin_FILE(), int line = __builtin_LINE());
};

std::string ReportOf(HWND progress);  // the text of the progress window's report box

// ---- Expected texts -----------------------------------------------------------

extern const char kRule[];  // 80 hyphen-minus and CR LF
std::string LogHeaderText();
std::string LogFooterText(bool cancelled);

#endif
