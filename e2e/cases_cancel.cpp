// Runs that end early or that a person tries to disturb: CANCEL in the middle
// of a large copy, a log that cannot be created, and the main window that
// stays locked until OK.
#include "run_support.h"

namespace {

// A file whose copy no machine ends within a pace of the window: about 800
// chunks of 4 MiB. It is made with no data in it, so it costs nothing to
// make, and the run is stopped after a few of its chunks.
constexpr long long kBigBytes = 3200LL << 20;
// Where the copy of big.bin, the run's second file, writes until the file
// is whole: in the folder of the thread that copies it, one of the 16 in
// the staging folder beside the run's lock. -1 when there is none.
long long BigLeftoverBytes(const std::string &dest) {
  for (int i = 0; i < 16; ++i) {
    const long long bytes =
        FileBytes(dest + "Twinmirror.staging\\" + std::to_string(i) + "\\2.Twinmirror-partial");
    if (bytes >= 0) return bytes;
  }
  return -1;
}

// Polls the file bar until it is between its ends; each answer comes from
// one of the program's pumps, once per copied chunk, so no pause is needed.
bool WaitFileBarMoving(HWND progress) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < kStateTimeoutMs) {
    int position = BarPosition(progress, IDC_FILE_BAR);
    if (position > 0 && position < 10000) return true;
  }
  return false;
}

}  // namespace

E2E_CASE(CancelDuringLargeCopy) {
  RunScaffold run(ctx);
  App &app = run.app;
  const TreeEntry small[] = {{"a.txt", "A", 1001, false}, {"z.txt", "Z", 3003, false}};
  REQUIRE(run.Prepare(small, {}, run.Config(1, 0, 1)) &&
              MakeZeroFile(ctx, run.source + "big.bin", kBigBytes, 2002),
          "trees");
  const std::string sourceBefore = Snapshot(run.source);
  REQUIRE(StartApp(ctx, app), "start");
  const std::string date = LongDateNow();
  HWND progress = StartRun(ctx, app);
  REQUIRE(progress, "progress window");
  REQUIRE(WaitFileBarMoving(progress), "the file bar did not move");

  // Held still in the middle of big.bin: its copy is under way, the main
  // window is locked, and the press waits in the queue for the next chunk's
  // pump.
  REQUIRE(HoldStill(app), "cannot hold the program still: error %lu", GetLastError());
  const long long copied = BigLeftoverBytes(run.dest);
  Log("  held at %lld of %lld bytes of big.bin", copied, kBigBytes);
  REQUIRE(copied >= 0 && copied < kBigBytes, "big.bin's copy is not under way (%lld bytes)",
          copied);
  EXPECT_CONTROLS(false);
  ScreenshotWindow(ctx, "progress-running.png", "同一ファイル：検索");
  PostMessageA(GetDlgItem(progress, IDC_PROGRESS_BUTTON), BM_CLICK, 0, 0);
  LetGo(app);

  REQUIRE(WaitRunEnd(ctx, progress), "end");
  EXPECT_TEXT("the report", ReportOf(progress),
              "■同期処理を開始します。\r\n      1：a.txt\r\n      2：big.bin\r\n"
              "■使用したメモリの解放を開始します。\r\n■処理が中断されました\r\n");
  EXPECT_CONTROLS(false);
  CloseProgress(ctx, app, progress);
  // a.txt was done before the press and stays; no part of big.bin is left.
  const TreeEntry destAfter[] = {{"a.txt", "A", 1001, false}};
  EXPECT_TREE(run.dest, destAfter);
  const TreeEntry diffAfter[] = {{"Twinmirror.log", kAnyContent, kAnyTime, false}};
  EXPECT_TREE(run.diff, diffAfter);
  EXPECT_TEXT("the source", Snapshot(run.source), sourceBefore);
  EXPECT_TEXT("the log", MaskedLog(ctx, run.LogPath(), date),
              LogHeaderText() + kRule + "■ファイルの同期\r\n      1:[ Copy ]a.txt\r\n" +
                  LogFooterText(true));
}

E2E_CASE(LogThatCannotBeCreated) {
  RunScaffold run(ctx, "木\\");
  App &app = run.app;
  const TreeEntry source[] = {{"a.txt", "A", 1001, false}};
  const TreeEntry dest[] = {{"old.txt", "古い", 2002, false}};
  const TreeEntry diff[] = {
      {"Twinmirror.log\\", nullptr, 0, false}};  // a folder where the log would go
  REQUIRE(run.Prepare(source, dest, run.Config(1, 0, 1), diff), "tree");
  const std::string before = Snapshot(run.base);
  REQUIRE(StartApp(ctx, app), "start");
  HWND progress = run.RunToEnd();
  REQUIRE(progress, "run");
  // Refused before anything ran: the reason alone, no finished run's words.
  EXPECT_TEXT("the report", ReportOf(progress),
              "結果出力ファイルの作成に失敗しました\r\n" + run.LogPath() + "\r\n");
  // No scan ran: the title is still the template's.
  EXPECT_TEXT("the title", TextOf(progress), "■同一ファイル");
  CloseProgress(ctx, app, progress);
  EXPECT_TEXT("the trees", Snapshot(run.base), before);
}

E2E_CASE(ControlsLockedUntilOk) {
  RunScaffold run(ctx);
  App &app = run.app;
  const TreeEntry files[] = {{"a.txt", "A", 1001, false}};
  // The log is asked for, but without a difference folder there is none and no word of it.
  REQUIRE(run.Start(files, {}, RunConfig(run.source, run.dest, "", 1, 0, 1)), "start");
  HWND progress = run.RunToEnd();
  REQUIRE(progress, "run");
  EXPECT_TEXT(
      "the report", ReportOf(progress),
      "■同期処理を開始します。\r\n      1：a.txt\r\n■同期先の余分なファイルを削除します。\r\n"
      "■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n"
      "■使用したメモリの解放を開始します。\r\n■処理が終了しました\r\n");

  // Finished but not yet dismissed: still locked, and Execute and the close
  // request, queued before OK, are ignored. A second run would have opened
  // its window before OK is handled; a close would end the main window's
  // loop before the option click after it.
  EXPECT_CONTROLS(false);
  PostMessageA(app.window, WM_COMMAND, MAKEWPARAM(IDC_EXECUTE, BN_CLICKED),
               reinterpret_cast<LPARAM>(Control(app, IDC_EXECUTE)));
  PostMessageA(app.window, WM_CLOSE, 0, 0);
  REQUIRE(CloseProgress(ctx, app, progress), "OK");
  EXPECT(FindProgressWindow(app) == nullptr, "a second progress window is open");
  EXPECT_CONTROLS(true);
  ClickAndWaitCheck(ctx, app, IDC_SUBFOLDERS, BST_UNCHECKED);
  EXPECT(Running(app), "the program has ended");
  EXPECT_TREE(run.dest, files);
  ExpectTree(ctx, run.diff, nullptr, 0, __FILE__, __LINE__);  // no log there
}
