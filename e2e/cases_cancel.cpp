// Runs that end early or that a person tries to disturb: CANCEL in the middle
// of a large copy, a log that cannot be created, and the main window that
// stays locked until OK.
#include "run_support.h"

namespace {

constexpr long long kBigBytes = 64LL << 20;  // sixteen 4 MiB chunks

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
  const std::string source = Join(ctx.folder, "元\\");
  const std::string dest = Join(ctx.folder, "先\\");
  const std::string diff = Join(ctx.folder, "差分\\");
  const TreeEntry small[] = {{"a.txt", "A", 1001, false}, {"z.txt", "Z", 3003, false}};
  REQUIRE(BuildTree(ctx, source, small, Count(small)) &&
              WriteBigFile(ctx, source + "big.bin", kBigBytes, 2002) &&
              BuildTree(ctx, dest, nullptr, 0) && BuildTree(ctx, diff, nullptr, 0),
          "trees");
  const std::string sourceBefore = Snapshot(source);
  REQUIRE(WriteConfig(ctx, RunConfig(source, dest, diff, 1, 0, 1)), "config");
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  const std::string date = LongDateNow();
  HWND progress = StartRun(ctx, app);
  REQUIRE(progress, "progress window");
  REQUIRE(WaitFileBarMoving(progress), "the file bar did not move");

  // Held still in the middle of big.bin: the main window is locked, and the
  // press waits in the queue for the next chunk's pump.
  REQUIRE(SuspendThread(app.process.hThread) != static_cast<DWORD>(-1), "cannot suspend");
  EXPECT_CONTROLS(false);
  ScreenshotWindow(ctx, "progress-running.png", "同一ファイル：検索");
  PostMessageA(GetDlgItem(progress, IDC_PROGRESS_BUTTON), BM_CLICK, 0, 0);
  ResumeThread(app.process.hThread);

  REQUIRE(WaitRunEnd(ctx, progress), "end");
  EXPECT_TEXT("the report", TextOf(GetDlgItem(progress, IDC_REPORT)),
              "■同期処理を開始します。\r\n      1：a.txt\r\n      2：big.bin\r\n"
              "■使用したメモリの解放を開始します。\r\n■処理が中断されました\r\n");
  EXPECT_CONTROLS(false);
  CloseProgress(ctx, app, progress);
  // a.txt was done before the press and stays; no part of big.bin is left.
  const TreeEntry destAfter[] = {{"a.txt", "A", 1001, false}};
  EXPECT_TREE(dest, destAfter);
  const TreeEntry diffAfter[] = {{"Twinmirror.log", kAnyContent, kAnyTime, false}};
  EXPECT_TREE(diff, diffAfter);
  EXPECT_TEXT("the source", Snapshot(source), sourceBefore);
  EXPECT_TEXT("the log", MaskedLog(ctx, diff + "Twinmirror.log", date),
              LogHeaderText() + kRule + "■ファイルの同期\r\n      1:[ Copy ]a.txt\r\n" +
                  LogFooterText(true));
}

E2E_CASE(LogThatCannotBeCreated) {
  const std::string base = Join(ctx.folder, "木\\");
  const TreeEntry tree[] = {
      {"元\\", nullptr, 0, false},
      {"元\\a.txt", "A", 1001, false},
      {"先\\", nullptr, 0, false},
      {"先\\old.txt", "古い", 2002, false},
      {"差分\\", nullptr, 0, false},
      {"差分\\Twinmirror.log\\", nullptr, 0, false},  // a folder where the log would go
  };
  REQUIRE(BuildTree(ctx, base, tree, Count(tree)), "tree");
  const std::string before = Snapshot(base);
  const std::string diff = base + "差分\\";
  REQUIRE(WriteConfig(ctx, RunConfig(base + "元\\", base + "先\\", diff, 1, 0, 1)), "config");
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  HWND progress = StartRun(ctx, app);
  REQUIRE(progress && WaitRunEnd(ctx, progress), "run");
  EXPECT_TEXT("the report", TextOf(GetDlgItem(progress, IDC_REPORT)),
              "結果出力ファイルの作成に失敗しました\r\n" + diff +
                  "Twinmirror.log\r\n■使用したメモリの解放を開始します。\r\n■処理が終了しました\r\n");
  // No scan ran: the title is still the template's.
  EXPECT_TEXT("the title", TextOf(progress), "■同一ファイル");
  CloseProgress(ctx, app, progress);
  EXPECT_TEXT("the trees", Snapshot(base), before);
}

E2E_CASE(ControlsLockedUntilOk) {
  const std::string source = Join(ctx.folder, "元\\");
  const std::string dest = Join(ctx.folder, "先\\");
  const TreeEntry files[] = {{"a.txt", "A", 1001, false}};
  REQUIRE(BuildTree(ctx, source, files, Count(files)) && BuildTree(ctx, dest, nullptr, 0),
          "trees");
  // The log is asked for, but without a difference folder there is none and no word of it.
  REQUIRE(WriteConfig(ctx, RunConfig(source, dest, "", 1, 0, 1)), "config");
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  HWND progress = StartRun(ctx, app);
  REQUIRE(progress && WaitRunEnd(ctx, progress), "run");
  EXPECT_TEXT("the report", TextOf(GetDlgItem(progress, IDC_REPORT)),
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
  EXPECT_TREE(dest, files);
}
