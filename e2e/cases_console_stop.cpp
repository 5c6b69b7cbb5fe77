// Twinmirror.exe started with a command line from a console, as a person
// starts a scheduled run by hand: its report and usage appear there, and a
// Ctrl+C there stops the run as CANCEL does, with exit code 3 and nothing
// lost. The driver makes a console of its own for each run.
#include <stdio.h>

#include <vector>

#include "run_support.h"

namespace {

// A console of the driver's own, which is the console of the program that
// starts Twinmirror. The driver's standard handles stay the ones it was
// given: AllocConsole replaces them, and FreeConsole under Wine closes the
// ones in place, so the console's own are put back for it.
class OwnConsole {
 public:
  explicit OwnConsole(CaseContext &ctx) {
    for (int i = 0; i < 3; ++i) given_[i] = GetStdHandle(kStd[i]);
    FreeConsole();  // the driver's console from its start, if any: an event reaches only this run
    made_ = EXPECT(AllocConsole(), "AllocConsole failed: error %lu", GetLastError());
    for (int i = 0; i < 3; ++i) {
      console_[i] = GetStdHandle(kStd[i]);
      SetStdHandle(kStd[i], given_[i]);
    }
  }
  ~OwnConsole() {
    if (!made_) return;
    for (int i = 0; i < 3; ++i) SetStdHandle(kStd[i], console_[i]);
    FreeConsole();
    for (int i = 0; i < 3; ++i) SetStdHandle(kStd[i], given_[i]);
  }
  OwnConsole(const OwnConsole &) = delete;
  OwnConsole &operator=(const OwnConsole &) = delete;
  bool Made() const { return made_; }

  // The screen's rows up to the last one written, without their trailing
  // blanks, each ending in CR LF, in code page 932.
  std::string Text() const {
    HANDLE screen =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::string text, row;
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) return text;
    std::vector<WCHAR> cells(static_cast<size_t>(info.dwSize.X));
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
      DWORD got = 0;
      if (!ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()),
                                       COORD{0, y}, &got)) {
        break;
      }
      while (got > 0 && cells[got - 1] == L' ') --got;
      char bytes[1024] = {0};
      int length = WideCharToMultiByte(932, 0, cells.data(), static_cast<int>(got), bytes,
                                       sizeof bytes, nullptr, nullptr);
      row += std::string(bytes, static_cast<size_t>(length > 0 ? length : 0)) + "\r\n";
      if (got > 0) {
        text += row;
        row.clear();
      }
    }
    CloseHandle(screen);
    return text;
  }

 private:
  static constexpr DWORD kStd[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE given_[3] = {};
  HANDLE console_[3] = {};
  bool made_ = false;
};

bool AnyWindow(HWND, const void *) { return true; }

// Starts Twinmirror with these arguments in the case's working folder,
// sharing the driver's console (not detached), as from a command prompt,
// with no standard handles: the console is its only outlet.
bool StartInConsole(CaseContext &ctx, App &app, const std::string &arguments) {
  std::string work = Join(ctx.folder, "作業\\");
  CreateDirectoryA(work.c_str(), nullptr);
  std::string line = std::string("\"") + ProgramPath + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  return EXPECT(CreateProcessA(ProgramPath, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                               work.c_str(), &startup, &app.process),
                "CreateProcessA(%s) failed: error %lu", line.c_str(), GetLastError());
}

// Waits until `done` holds or the process has ended, noting any window of it.
template <class Condition>
bool WaitWatching(const App &app, bool &window, Condition done) {
  return WaitUntil(
      [&] {
        if (FindProcessWindow(app, AnyWindow, nullptr)) window = true;
        return done() || !Running(app);
      },
      kStartTimeoutMs);
}

// "/config FOLDER", quoted; a backslash before the closing quote would escape it.
std::string ConfigSwitch(const CaseContext &ctx) {
  std::string folder = ctx.folder;
  folder.pop_back();
  return " /config \"" + folder + "\"";
}

const char kRunEnd[] = "■使用したメモリの解放を開始します。\r\n";

// ---- The tree that the stopped run works on -------------------------------

constexpr int kFiles = 1000;  // all but the first few are left when the Ctrl+C comes
constexpr int kNewStamp = 2002;
constexpr int kOldStamp = 1001;

std::string Name(int i) {
  char name[32];
  snprintf(name, sizeof name, "f%04d.bin", i);
  return name;
}
std::string NewContent(int i) { return "新しい版 " + Name(i) + " の中身"; }
std::string OldContent(int i) { return "旧版 " + Name(i); }

// The report's lines up to file `count` (each file's line is the log's), and
// the log's.
std::string ReportLines(int count) {
  std::string text = "■同期処理を開始します。\r\n";
  for (int i = 0; i < count; ++i) {
    char number[32];
    snprintf(number, sizeof number, "%7d:[Update]", i + 1);
    text += number + Name(i) + "\r\n";
  }
  return text;
}
std::string LogLines(int count) {
  std::string text = std::string(kRule) + "■ファイルの同期\r\n";
  for (int i = 0; i < count; ++i) {
    char number[32];
    snprintf(number, sizeof number, "%7d:[Update]", i + 1);
    text += number + Name(i) + "\r\n";
  }
  return text;
}
int Occurrences(const std::string &text, const char *what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A table of TreeEntry made at run time, with the texts its entries point into.
struct TreeTable {
  std::vector<std::string> paths, contents;
  std::vector<int> stamps;
  std::vector<TreeEntry> entries;
  void Add(const std::string &path, const std::string &content, int stampMs) {
    paths.push_back(path);
    contents.push_back(content);
    stamps.push_back(stampMs);
  }
  const TreeEntry *Entries() {
    entries.clear();
    for (size_t i = 0; i < paths.size(); ++i) {
      const char *content = contents[i] == kAnyContent ? kAnyContent : contents[i].c_str();
      entries.push_back(TreeEntry{paths[i].c_str(), content, stamps[i], false});
    }
    return entries.data();
  }
  int Count() const { return static_cast<int>(paths.size()); }
};

bool HoldsVersion(const std::string &path, const std::string &content, int stampMs) {
  std::string got;
  FILETIME want = Stamp(stampMs);
  FILETIME time = LastWriteTime(path);
  return ReadWholeFile(path, got) && got == content && CompareFileTime(&time, &want) == 0;
}

bool Exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The driver's answer to the Ctrl+C that it sends to its console: handled,
// so that only Twinmirror stops. A handler, not the ignoring that
// SetConsoleCtrlHandler(nullptr, TRUE) sets, which a child inherits.
BOOL WINAPI KeepDriver(DWORD event) { return event == CTRL_C_EVENT; }

}  // namespace

// With no report file and no standard output, the report of a run, and the
// usage for a line it does not understand, go to the console it was started
// from, and no window appears.
E2E_CASE(UnattendedReportToItsConsole) {
  RunScaffold run(ctx);
  const TreeEntry files[] = {{"a.txt", "A", 1001, false}};
  const ConfigImage config = SlotThree(run.source, run.dest, "");
  REQUIRE(run.Prepare(files, {}, config), "trees and config");
  struct Case {
    const char *name;
    std::string arguments;
    long code;
    std::string console;  // what the console shows, from its first row
    bool whole;           // all of it, or only its start
  };
  const Case cases[] = {
      {"a run", "/run 3" + ConfigSwitch(ctx), 0,
       std::string("■同期処理を開始します。\r\n      1:[ Copy ]a.txt\r\n") +
           "■同期先の余分なファイルを削除します。\r\n■フォルダの同期を取ります。\r\n" +
           "■削除フォルダの確認。\r\n" + kRunEnd + "■処理が終了しました\r\n" +
           "コピー 1　更新 0　同一 0　削除 0　フォルダ作成 0　フォルダ削除 0\r\n所要時間：TIME\r\n",
       true},
      {"a line it does not understand", "/run 10", 64, "使い方：Twinmirror.exe /run N", false},
  };
  for (const Case &c : cases) {
    Log("  %s", c.name);
    OwnConsole console(ctx);
    App app;
    if (!console.Made() || !StartInConsole(ctx, app, c.arguments)) continue;
    bool window = false;
    WaitWatching(app, window, [] { return false; });
    long code = WaitExitCode(app);
    EXPECT(code == c.code, "%s: exit code %ld, want %ld", c.name, code, c.code);
    EXPECT(!window, "%s: a window appeared", c.name);
    std::string shown = console.Text();
    if (c.whole) {
      EXPECT_TEXT(c.name, MaskElapsed(shown), c.console);
    } else {
      EXPECT(shown.rfind(c.console, 0) == 0, "%s: the console shows \"%s\"", c.name, shown.c_str());
    }
  }
  const TreeEntry destAfter[] = {{"a.txt", "A", 1001, false}};
  EXPECT_TREE(run.dest, destAfter);
  ExpectTree(ctx, run.diff, nullptr, 0, __FILE__, __LINE__);  // no log: none was named
  EXPECT_CONFIG(config);
}

// A Ctrl+C in the console while the file pass is under way ends the run as
// CANCEL does: exit code 3, the report and the log of a cancelled run, no
// file lost or left in part, the rest of the destination as it was.
E2E_CASE(UnattendedStoppedByCtrlC) {
  RunScaffold run(ctx);
  const std::string &source = run.source, &dest = run.dest, &diff = run.diff;
  const std::string reportPath = Join(ctx.folder, "報告 ソ.txt");
  // Every file is an update, which saves its old version into the difference
  // folder before it replaces it; the extra file would go after the file pass.
  TreeTable sourceTable, destTable;
  for (int i = 0; i < kFiles; ++i) {
    sourceTable.Add(Name(i), NewContent(i), kNewStamp);
    destTable.Add(Name(i), OldContent(i), kOldStamp);
  }
  destTable.Add("zz余分.txt", "余分", kOldStamp);
  const ConfigImage config = run.SlotThreeConfig();
  REQUIRE(run.Prepare(Tree(sourceTable.Entries(), sourceTable.Count()),
                      Tree(destTable.Entries(), destTable.Count()), config),
          "trees and config");
  const std::string sourceBefore = Snapshot(source);

  OwnConsole console(ctx);
  REQUIRE(console.Made(), "no console");
  App app;
  const std::string date = LongDateNow();
  REQUIRE(
      StartInConsole(ctx, app, "/run 3" + ConfigSwitch(ctx) + " /report \"" + reportPath + "\""),
      "start");
  // Under way: its first file is in the report, which it opens after setting its handler.
  bool window = false;
  std::string report;
  WaitWatching(app, window, [&] {
    return ReadWholeFile(reportPath, report) && report.find("      1:[") != std::string::npos;
  });
  // Held still until the Ctrl+C is on its way, however long the driver takes
  // to send it: the run then has all but its first files left to go when
  // the handler's thread sets the stop.
  REQUIRE(Running(app) && HoldStill(app), "the run ended before the Ctrl+C: report \"%s\"",
          report.c_str());
  REQUIRE(report.find("      1:[") != std::string::npos, "the run did not get under way");
  bool sent = SetConsoleCtrlHandler(KeepDriver, TRUE) && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  const DWORD error = GetLastError();
  LetGo(app);
  REQUIRE(sent, "the Ctrl+C could not be sent: error %lu", error);
  WaitWatching(app, window, [] { return false; });
  long code = WaitExitCode(app);
  EXPECT(code == 3, "exit code %ld, want 3", code);
  EXPECT(!window, "a window appeared");

  // The report: the lines of files 1 to `logged`, each done, then the end of
  // a cancelled run, its counts and its time. The file after them may have
  // been under way at the stop.
  ReadWholeFile(reportPath, report);
  const int logged = Occurrences(report, "]f");
  const int reached = logged < kFiles ? logged + 1 : logged;
  Log("  stopped at file %d of %d", reached, kFiles);
  EXPECT(logged >= 1 && logged < kFiles, "%d of %d files done", logged, kFiles);
  EXPECT_TEXT("the report", MaskElapsed(report),
              ReportLines(logged) + kRunEnd + "■処理が中断されました\r\nコピー 0　更新 " +
                  std::to_string(logged) +
                  "　同一 0　削除 0　フォルダ作成 0　フォルダ削除 0\r\n所要時間：TIME\r\n");
  // The log: the files done, which are all before the last one reached or all up to it.
  const std::string log = MaskedLog(ctx, run.LogPath(), date);
  const int done = Occurrences(log, "[Update]");
  EXPECT(done == logged, "%d files logged, %d in the report", done, logged);
  EXPECT_TEXT("the log", log, LogHeaderText() + LogLines(done) + LogFooterText(true));

  // Nothing lost: a file done has its new version in the destination and its
  // old one in the difference folder; the files not reached are as they
  // were. The file under way at the stop, if it was not done, keeps its old
  // version in one place or both, and what either holds of it is whole.
  TreeTable destAfter, diffAfter;
  diffAfter.Add("Twinmirror.log", kAnyContent, kAnyTime);
  for (int i = 0; i < kFiles; ++i) {
    bool newInDest = i < done, oldInDest = i >= reached, oldInDiff = i < done;
    if (i >= done && i < reached) {
      const std::string inDest = dest + Name(i), inDiff = diff + Name(i);
      newInDest = HoldsVersion(inDest, NewContent(i), kNewStamp);
      oldInDest = HoldsVersion(inDest, OldContent(i), kOldStamp);
      oldInDiff = HoldsVersion(inDiff, OldContent(i), kOldStamp);
      bool whole = (newInDest || oldInDest || !Exists(inDest)) && (oldInDiff || !Exists(inDiff));
      EXPECT(whole && (oldInDest || oldInDiff),
             "%s, under way at the stop: new version in the destination %d, old one there %d, "
             "old one in the difference folder %d",
             Name(i).c_str(), newInDest, oldInDest, oldInDiff);
      if (!whole) newInDest = oldInDiff = true;  // the tree checks then name what is there
    }
    if (newInDest) destAfter.Add(Name(i), NewContent(i), kNewStamp);
    if (oldInDest) destAfter.Add(Name(i), OldContent(i), kOldStamp);
    if (oldInDiff) diffAfter.Add(Name(i), OldContent(i), kOldStamp);
  }
  destAfter.Add("zz余分.txt", "余分", kOldStamp);
  ExpectTree(ctx, dest, destAfter.Entries(), destAfter.Count(), __FILE__, __LINE__);
  ExpectTree(ctx, diff, diffAfter.Entries(), diffAfter.Count(), __FILE__, __LINE__);
  EXPECT_TEXT("the source", Snapshot(source), sourceBefore);
  EXPECT_CONFIG(config);
}
