// Twinmirror.exe started with a command line, as the Task Scheduler or cron
// starts it: the exit codes, the report in a file and through a pipe, the
// safe answers, going on past a file held open by another program, a FAT
// destination, and the usage box. No window of the process may appear, and
// Config.dat stays as it was.
#include <stdlib.h>

#include "run_support.h"

namespace {

// A run of the program with a command line, started in its own working
// folder, its standard output a pipe when asked.
struct Unattended {
  long code = -1000;
  std::string out;      // what came through the pipe
  bool window = false;  // a visible window of the process was seen
};

bool AnyWindow(HWND, const void *) { return true; }

Unattended RunProgram(CaseContext &ctx, const std::string &arguments, bool pipe) {
  Unattended result;
  std::string work = Join(ctx.folder, "作業\\");
  CreateDirectoryA(work.c_str(), nullptr);
  std::string commandLine = std::string("\"") + ProgramPath + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (pipe) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = nullptr;
  }
  App app;
  std::string mutableLine = commandLine;
  if (!CreateProcessA(ProgramPath, &mutableLine[0], nullptr, nullptr, pipe ? TRUE : FALSE, 0,
                      nullptr, work.c_str(), &startup, &app.process)) {
    Check(ctx, false, __FILE__, __LINE__, "CreateProcessA(%s) failed: error %lu",
          commandLine.c_str(), GetLastError());
    return result;
  }
  if (pipe) CloseHandle(writeEnd);
  // Reads the pipe and looks for windows until the process has ended.
  bool ended = WaitUntil(
      [&] {
        if (FindProcessWindow(app, AnyWindow, nullptr)) result.window = true;
        DWORD ready = 0;
        while (pipe && PeekNamedPipe(readEnd, nullptr, 0, nullptr, &ready, nullptr) && ready > 0) {
          char chunk[4096];
          DWORD got = 0;
          if (!ReadFile(readEnd, chunk, ready < sizeof chunk ? ready : sizeof chunk, &got, nullptr))
            break;
          result.out.append(chunk, got);
        }
        return !Running(app);
      },
      kStartTimeoutMs);
  if (pipe) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
      result.out.append(chunk, got);
    CloseHandle(readEnd);
  }
  if (ended) result.code = WaitExitCode(app);
  return result;
}

// The report file of a run, and "/config FOLDER /report FILE", quoted.
std::string ReportPath(const CaseContext &ctx) { return Join(ctx.folder, "報告 ソ.txt"); }
std::string Places(const CaseContext &ctx) {
  std::string folder = ctx.folder;
  folder.pop_back();  // a backslash before the closing quote would escape it
  return " /config \"" + folder + "\" /report \"" + ReportPath(ctx) + "\"";
}

const char kRelease[] = "■使用したメモリの解放を開始します。\r\n";
const char kFinished[] = "■処理が終了しました\r\n";
const char kElapsed[] = "所要時間：TIME\r\n";
const char kNoCounts[] = "コピー 0　更新 0　同一 0　削除 0　フォルダ作成 0　フォルダ削除 0\r\n";

const TreeEntry kSource[] = {
    {"new.txt", "新しい", 1001, false}, {"same.txt", "同じ", 2002, false},
    {"sub\\", nullptr, 0, false},       {"sub\\ソ.txt", "ソ", 3003, false},
    {"upd.txt", "更新後", 4004, false},
};
const TreeEntry kDest[] = {
    {"extra.txt", "余分", 5005, false},
    {"same.txt", "同じ", 2002, false},
    {"upd.txt", "更新前", 6006, false},
};
const char kMirrorLogLines[] =
    "--------------------------------------------------------------------------------\r\n"
    "■ファイルの同期\r\n"
    "      1:[ Copy ]new.txt\r\n"
    "      2:[ Same ]same.txt\r\n"
    "      3:[ Copy ]sub\\ソ.txt\r\n"
    "      4:[Update]upd.txt\r\n"
    "--------------------------------------------------------------------------------\r\n"
    "■同期先の余計なファイルの削除\r\n"
    "      1:[Delete]extra.txt\r\n"
    "--------------------------------------------------------------------------------\r\n"
    "■フォルダの同期開始\r\n"
    "      0:[ Make ]sub\\\r\n";

}  // namespace

E2E_CASE(UnattendedPreviewThenRun) {
  RunScaffold run(ctx);
  const ConfigImage config = run.SlotThreeConfig();
  REQUIRE(run.Prepare(kSource, kDest, config), "trees and config");
  CreateDirectoryA(Join(ctx.folder, "作業\\").c_str(), nullptr);  // where the program starts
  const std::string before = Snapshot(ctx.folder);

  // The preview through a pipe, as cron gives it: nothing changes.
  std::string folder = ctx.folder;
  folder.pop_back();  // a backslash before the closing quote would escape it
  Unattended preview = RunProgram(ctx, "/preview 3 /config \"" + folder + "\"", true);
  EXPECT(preview.code == 0, "preview exit code %ld", preview.code);
  EXPECT(!preview.window, "the preview showed a window");
  EXPECT_TEXT("the preview", MaskElapsed(preview.out),
              std::string(kMirrorLogLines) +
                  "コピー 2　更新 1　同一 1　削除 1　フォルダ作成 1　フォルダ削除 0\r\n" +
                  kElapsed);
  EXPECT_TEXT("the trees after the preview", Snapshot(ctx.folder), before);

  // The run with its report in a file whose name has a 0x5C trail byte.
  std::string date = LongDateNow();
  Unattended done = RunProgram(ctx, "/run 3" + Places(ctx), false);
  EXPECT(done.code == 0, "run exit code %ld", done.code);
  EXPECT(!done.window, "the run showed a window");
  std::string report;
  EXPECT(ReadWholeFile(ReportPath(ctx), report), "no report file");
  EXPECT_TEXT("the report", MaskElapsed(report),
              std::string("■同期処理を開始します。\r\n      1:[ Copy ]new.txt\r\n"
                          "      2:[ Same ]same.txt\r\n      3:[ Copy ]sub\\ソ.txt\r\n"
                          "      4:[Update]upd.txt\r\n■同期先の余分なファイルを削除します。\r\n"
                          "      1:[Delete]extra.txt\r\n■フォルダの同期を取ります。\r\n"
                          "      0:[ Make ]sub\\\r\n■削除フォルダの確認。\r\n") +
                  kRelease + kFinished +
                  "コピー 2　更新 1　同一 1　削除 1　フォルダ作成 1　フォルダ削除 0\r\n" +
                  kElapsed);
  EXPECT_TREE(run.dest, kSource);
  EXPECT_TEXT("the log", MaskedLog(ctx, run.LogPath(), date),
              LogHeaderText() + kMirrorLogLines + LogFooterText(false));
  EXPECT_CONFIG(config);
}

E2E_CASE(UnattendedExitCodes) {
  RunScaffold run(ctx);
  const std::string box =
      "《動作確認》\r\n同期元にファイルが一つも有りません。\r\n\r\n"
      "同期先の全削除になりますがよろしいですか？\r\n";
  struct Case {
    const char *name;
    std::string source;  // the slot's source; the trees are built once
    const char *extra;
    long code;
    std::string report;
  };
  const std::string missing = Join(ctx.folder, "無い\\");
  const Case cases[] = {
      {"a missing source", missing, "", 1,
       "■同期処理エラー\r\n同期元フォルダにアクセスできません。\r\n\r\n"
       "フォルダが削除されたようです。\r\nご確認ください。\r\n" +
           missing + "\r\n"},
      {"an empty source declined", run.source, "", 1,
       box + "→ キャンセル\r\n" + kRelease + kFinished + kNoCounts + kElapsed},
      {"an empty source agreed to", run.source, " /allow-deletes", 0,
       box + "→ OK\r\n■同期処理を開始します。\r\n■同期先の余分なファイルを削除します。\r\n" +
           "      1:[Delete]x.txt\r\n■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n" +
           kRelease + kFinished +
           "コピー 0　更新 0　同一 0　削除 1　フォルダ作成 0　フォルダ削除 0\r\n" + kElapsed},
  };
  const TreeEntry dest[] = {{"x.txt", "x", 1001, false}};
  REQUIRE(run.Prepare({}, dest, run.SlotThreeConfig()), "trees");
  for (const Case &c : cases) {
    Log("  %s", c.name);
    const ConfigImage config = SlotThree(c.source, run.dest, run.diff);
    REQUIRE(WriteConfig(ctx, config), "config");
    Unattended done = RunProgram(ctx, "/run 3" + Places(ctx) + c.extra, false);
    EXPECT(done.code == c.code, "%s: exit code %ld, want %ld", c.name, done.code, c.code);
    EXPECT(!done.window, "%s: a window appeared", c.name);
    std::string report;
    ReadWholeFile(ReportPath(ctx), report);
    EXPECT_TEXT(c.name, MaskElapsed(report), c.report);
    EXPECT_CONFIG(config);
  }
  const TreeEntry diffAfter[] = {{"Twinmirror.log", kAnyContent, kAnyTime, false},
                                 {"x.txt", "x", 1001, false}};
  EXPECT_TREE(run.diff, diffAfter);
  std::string gone;
  EXPECT(!ReadWholeFile(run.dest + "x.txt", gone), "x.txt is still in the destination");

  // A report file in a folder that does not exist: its path and the reason
  // come through the pipe, and nothing runs.
  const std::string nowhere = Join(ctx.folder, "無い\\報告.txt");
  std::string folder = ctx.folder;
  folder.pop_back();
  Unattended unwritable =
      RunProgram(ctx, "/run 3 /config \"" + folder + "\" /report \"" + nowhere + "\"", true);
  EXPECT(unwritable.code == 2, "exit code %ld with a report file that cannot be made, want 2",
         unwritable.code);
  EXPECT_TEXT("the report file's failure", unwritable.out,
              "報告ファイルの作成に失敗しました。\r\n" + nowhere +
                  "\r\n理由：フォルダが見つかりません（エラー 3）\r\n");

  // A line it does not understand: the usage through the pipe, or in a box.
  Unattended usage = RunProgram(ctx, "/run 10", true);
  EXPECT(usage.code == 64, "usage exit code %ld", usage.code);
  EXPECT(usage.out.rfind("使い方：Twinmirror.exe /run N", 0) == 0, "usage text \"%s\"",
         usage.out.c_str());
}

// Started with no standard output and no console to attach to, as from a
// program without either, the usage appears in a box.
E2E_CASE(UnattendedUsageBox) {
  std::string work = Join(ctx.folder, "作業\\");
  CreateDirectoryA(work.c_str(), nullptr);
  std::string commandLine = std::string("\"") + ProgramPath + "\" /run";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // and no handles
  FreeConsole();                           // the driver's own output is a pipe, not its console
  App app;
  REQUIRE(CreateProcessA(ProgramPath, &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS,
                         nullptr, work.c_str(), &startup, &app.process),
          "CreateProcessA failed: error %lu", GetLastError());
  HWND box = WaitMessageBox(app, "Twinmirror");
  REQUIRE(box, "no usage box");
  char text[2000];
  ReadText(GetDlgItem(box, 0xFFFF), text, sizeof text);
  EXPECT(std::string(text).rfind("使い方：Twinmirror.exe /run N", 0) == 0, "box text \"%s\"", text);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT(WaitExitCode(app) == 64, "exit code after the usage box");
}

// A source file that another program holds open cannot be copied: with
// /keep-going it is logged as failed, its counterpart stays, and the run
// goes on with the next file.
E2E_CASE(UnattendedKeepGoingPastAHeldFile) {
  RunScaffold run(ctx);
  const TreeEntry source[] = {
      {"a.txt", "A", 1001, false}, {"held.txt", "新版", 2002, false}, {"z.txt", "Z", 3003, false}};
  const TreeEntry dest[] = {{"held.txt", "旧版", 4004, false}};
  const ConfigImage config = run.SlotThreeConfig();
  REQUIRE(run.Prepare(source, dest, config), "trees and config");
  const std::string heldPath = run.source + "held.txt";
  HANDLE held = CreateFileA(heldPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  REQUIRE(held != INVALID_HANDLE_VALUE, "cannot hold %s", heldPath.c_str());
  std::string date = LongDateNow();
  Unattended done = RunProgram(ctx, "/run 3 /keep-going" + Places(ctx), false);
  CloseHandle(held);
  EXPECT(done.code == 2, "exit code %ld, want 2", done.code);
  EXPECT(!done.window, "a window appeared");
  const TreeEntry destAfter[] = {
      {"a.txt", "A", 1001, false}, {"held.txt", "旧版", 4004, false}, {"z.txt", "Z", 3003, false}};
  EXPECT_TREE(run.dest, destAfter);
  std::string report;
  ReadWholeFile(ReportPath(ctx), report);
  EXPECT_TEXT("the report", MaskElapsed(report),
              "■同期処理を開始します。\r\n      1:[ Copy ]a.txt\r\n"
              "■ファイルコピーエラー\r\nファイルをコピーするのに失敗しました。\r\n\r\n" +
                  heldPath + "\r\n" + run.dest + "held.txt\r\n" +
                  "      2:[ Fail ]held.txt\r\n      3:[ Copy ]z.txt\r\n"
                  "■同期先の余分なファイルを削除します。\r\n"
                  "■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n" +
                  kRelease + kFinished +
                  "コピー 2　更新 0　同一 0　削除 0　フォルダ作成 0　フォルダ削除 0\r\n" +
                  kElapsed);
  EXPECT_TEXT("the log", MaskedLog(ctx, run.LogPath(), date),
              LogHeaderText() + kRule + "■ファイルの同期\r\n      1:[ Copy ]a.txt\r\n" +
                  "      2:[ Fail ]held.txt\r\n      3:[ Copy ]z.txt\r\n" + kRule +
                  "■同期先の余計なファイルの削除\r\n" + kRule + "■フォルダの同期開始\r\n" +
                  LogFooterText(false));
  EXPECT_CONFIG(config);
}

// On FAT a copy's time in 2-second steps counts as its source's: the run
// asks nothing and ends with 0, and the preview that follows finds the files
// the same.
E2E_CASE(UnattendedFatDestination) {
  const char *fat = getenv("TWINMIRROR_E2E_FAT");
  if (!fat || !*fat) {
    const char *why = getenv("TWINMIRROR_E2E_FAT_SKIP");
    ctx.skipped = why && *why ? why : "TWINMIRROR_E2E_FAT names no FAT folder";
    return;
  }
  RunScaffold run(ctx);
  run.dest = std::string("Z:") + fat + "/unattended/";
  for (char &c : run.dest) {
    if (c == '/') c = '\\';
  }
  const TreeEntry source[] = {{"a.txt", "A", 1500, false}, {"b.txt", "B", 3500, false}};
  const ConfigImage config = run.SlotThreeConfig();
  REQUIRE(run.Prepare(source, {}, config), "trees and config");
  std::string date = LongDateNow();
  Unattended done = RunProgram(ctx, "/run 3" + Places(ctx), false);
  EXPECT(done.code == 0, "exit code %ld, want 0", done.code);
  EXPECT(!done.window, "a window appeared");
  std::string report;
  ReadWholeFile(ReportPath(ctx), report);
  EXPECT_TEXT("the report", MaskElapsed(report),
              "■同期処理を開始します。\r\n      1:[ Copy ]a.txt\r\n      2:[ Copy ]b.txt\r\n"
              "■同期先の余分なファイルを削除します。\r\n"
              "■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n" +
                  std::string(kRelease) + kFinished +
                  "コピー 2　更新 0　同一 0　削除 0　フォルダ作成 0　フォルダ削除 0\r\n" +
                  kElapsed);
  EXPECT_TEXT("the log", MaskedLog(ctx, run.LogPath(), date),
              LogHeaderText() + kRule + "■ファイルの同期\r\n      1:[ Copy ]a.txt\r\n" +
                  "      2:[ Copy ]b.txt\r\n" + kRule + "■同期先の余計なファイルの削除\r\n" +
                  kRule + "■フォルダの同期開始\r\n" + LogFooterText(false));
  for (const TreeEntry &file : source) {
    FILETIME was = Stamp(file.stampMs);
    FILETIME now = LastWriteTime(run.source + file.path);
    EXPECT(CompareFileTime(&now, &was) == 0, "%s: the source's time changed", file.path);
  }
  Unattended preview = RunProgram(ctx, "/preview 3" + Places(ctx), false);
  EXPECT(preview.code == 0, "preview exit code %ld, want 0", preview.code);
  ReadWholeFile(ReportPath(ctx), report);
  EXPECT_TEXT("the preview", MaskElapsed(report),
              std::string(kRule) + "■ファイルの同期\r\n      1:[ Same ]a.txt\r\n" +
                  "      2:[ Same ]b.txt\r\n" + kRule + "■同期先の余計なファイルの削除\r\n" +
                  kRule + "■フォルダの同期開始\r\n" +
                  "コピー 0　更新 0　同一 2　削除 0　フォルダ作成 0　フォルダ削除 0\r\n" +
                  kElapsed);
  EXPECT_CONFIG(config);
}

// Two runs of one destination at once: the window's run waits at its
// question, holding its folders, while an unattended run of the same slot is
// started. The second is refused with the box's text in its report and exit
// code 1, and changes nothing; once the first has ended, nothing of the lock
// is left and a run goes through.
E2E_CASE(UnattendedRunRefusedWhileAnotherRunHoldsTheDestination) {
  RunScaffold run(ctx);
  const TreeEntry dest[] = {{"x.txt", "x", 1001, false}};
  const ConfigImage config = run.Config(1, 0, 1);
  REQUIRE(run.Start({}, dest, config), "trees, config and start");
  App &app = run.app;
  HWND progress = StartRun(ctx, app);
  REQUIRE(progress, "progress window");
  REQUIRE(WaitMessageBox(app, "《動作確認》"), "the window's run does not ask");

  Unattended second = RunProgram(ctx, "/run 0" + Places(ctx), false);
  EXPECT(second.code == 1, "exit code %ld, want 1", second.code);
  EXPECT(!second.window, "a window appeared");
  std::string report;
  EXPECT(ReadWholeFile(ReportPath(ctx), report), "no report file");
  EXPECT_TEXT("the refused run's report", report,
              "■実行中\r\n同期先フォルダは、別の同期処理が使用中です。\r\n\r\n"
              "同じフォルダの同期は、同時に一つしか行えません。\r\n"
              "その処理が終わってから、もう一度実行してください。\r\n" +
                  run.dest + "\r\n");
  // The destination holds the first run's lock now, which cannot be read.
  std::string kept;
  EXPECT(ReadWholeFile(run.dest + "x.txt", kept) && kept == "x", "x.txt changed");

  if (ANSWER_BOX("《動作確認》", nullptr, IDCANCEL) && WaitRunEnd(ctx, progress))
    CloseProgress(ctx, app, progress);
  EXPECT_TREE(run.dest, dest);
  const TreeEntry diffAfter[] = {{"Twinmirror.log", kAnyContent, kAnyTime, false}};
  EXPECT_TREE(run.diff, diffAfter);
  Click(app, IDC_EXIT);
  EXPECT(WaitExitCode(app) == 0, "exit code after 終了");

  Unattended after = RunProgram(ctx, "/run 0 /allow-deletes" + Places(ctx), false);
  EXPECT(after.code == 0, "exit code %ld of the run after, want 0", after.code);
  const TreeEntry diffLast[] = {{"Twinmirror.log", kAnyContent, kAnyTime, false},
                                {"x.txt", "x", 1001, false}};
  EXPECT_TREE(run.diff, diffLast);
  std::string gone;
  EXPECT(!ReadWholeFile(run.dest + "x.txt", gone), "x.txt is still in the destination");
  EXPECT(!ReadWholeFile(run.dest + "Twinmirror.lock", gone), "a lock is left in the destination");
  EXPECT_CONFIG(config);
}

// A Config.dat cut short (its difference folders gone) runs nothing: exit
// code 1 and the report names the file and its size.
E2E_CASE(UnattendedRunRefusesADamagedConfig) {
  RunScaffold run(ctx);
  const TreeEntry dest[] = {{"x.txt", "x", 1001, false}};
  REQUIRE(run.Prepare(kSource, dest, run.SlotThreeConfig()), "trees and config");
  const std::string config = Join(ctx.folder, "Config.dat");
  std::string bytes;
  REQUIRE(ReadWholeFile(config, bytes) && bytes.size() == 7824, "Config.dat as written");
  HANDLE file = CreateFileA(config.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  REQUIRE(file != INVALID_HANDLE_VALUE && WriteFile(file, bytes.data(), 5200, &written, nullptr) &&
              written == 5200,
          "cutting Config.dat");
  CloseHandle(file);
  CreateDirectoryA(Join(ctx.folder, "作業\\").c_str(), nullptr);
  const std::string before = Snapshot(run.source) + Snapshot(run.dest) + Snapshot(run.diff);
  Unattended refused = RunProgram(ctx, "/run 3" + Places(ctx), false);
  EXPECT(refused.code == 1, "exit code %ld, want 1", refused.code);
  EXPECT(!refused.window, "a window appeared");
  std::string report;
  EXPECT(ReadWholeFile(ReportPath(ctx), report), "no report file");
  EXPECT_TEXT("the report", report,
              "■設定ファイルエラー\r\n設定ファイル Config.dat が壊れています。\r\n"
              "大きさが 7824 バイトではなく 5200 バイトです。この記憶は実行しません。\r\n" +
                  config + "\r\n");
  EXPECT_TEXT("the trees", Snapshot(run.source) + Snapshot(run.dest) + Snapshot(run.diff), before);
}
