// A destination on FAT, which keeps last-write times in 2-second steps: a
// copy's time is taken for its source's, so no date box comes, the source
// keeps its times, and the next run finds the files the same. run.sh mounts
// the volume and names it in TWINMIRROR_E2E_FAT.
#include <stdlib.h>

#include "run_support.h"

namespace {

const char kNoticeCaption[] = "■日付書き込みエラー";
const char kQuestionCaption[] = "■日付書き込みエラーの対処";
const char kReport[] =
    "■同期処理を開始します。\r\n      1：a.txt\r\n      2：b.txt\r\n"
    "■同期先の余分なファイルを削除します。\r\n■フォルダの同期を取ります。\r\n"
    "■削除フォルダの確認。\r\n■使用したメモリの解放を開始します。\r\n■処理が終了しました\r\n";

// Odd seconds and half seconds: FAT cannot hold either time.
const TreeEntry kSource[] = {{"a.txt", "A", 1500, false}, {"b.txt", "B", 3500, false}};

// "/tmp/x" as "Z:\tmp\x\".
std::string WindowsFolder(const char *unix) {
  std::string path = std::string("Z:") + unix + "/";
  for (char &c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool NoDateBox(const App &app) {
  return !FindAppWindow(app, kNoticeCaption) && !FindAppWindow(app, kQuestionCaption);
}

std::string ExpectedLog(const std::string &body) {
  return LogHeaderText() + kRule + "■ファイルの同期\r\n" + body + kRule +
         "■同期先の余計なファイルの削除\r\n" + kRule + "■フォルダの同期開始\r\n" +
         LogFooterText(false);
}

}  // namespace

E2E_CASE(FatDestinationSameOnTheSecondRun) {
  const char *fat = getenv("TWINMIRROR_E2E_FAT");
  if (!fat || !*fat) {
    const char *why = getenv("TWINMIRROR_E2E_FAT_SKIP");
    ctx.skipped = why && *why ? why : "TWINMIRROR_E2E_FAT names no FAT folder";
    return;
  }
  RunScaffold run(ctx);
  App &app = run.app;
  run.dest = WindowsFolder(fat) + "dst\\";
  REQUIRE(run.Start(kSource, {}, run.Config(1, 0, 1)), "start");

  // The copies' times are the volume's steps nearest the sources': no box.
  std::string date = LongDateNow();
  HWND progress = run.RunToEnd();
  REQUIRE(progress, "first run");
  EXPECT(NoDateBox(app), "the first run showed a date box");
  EXPECT_TEXT("the first report", ReportOf(progress), kReport);
  CloseProgress(ctx, app, progress);
  EXPECT_TEXT("the first log", MaskedLog(ctx, run.LogPath(), date),
              ExpectedLog("      1:[ Copy ]a.txt\r\n      2:[ Copy ]b.txt\r\n"));
  for (const TreeEntry &file : kSource) {
    FILETIME was = Stamp(file.stampMs);
    FILETIME now = LastWriteTime(run.source + file.path);
    FILETIME copy = LastWriteTime(run.dest + file.path);
    EXPECT(CompareFileTime(&now, &was) == 0 && CompareFileTime(&copy, &was) != 0,
           "%s: the source's time changed, or the copy's is exact", file.path);
  }

  date = LongDateNow();
  progress = run.RunToEnd();
  REQUIRE(progress, "second run");
  EXPECT(NoDateBox(app), "the second run showed a date box");
  EXPECT_TEXT("the second report", ReportOf(progress), kReport);
  CloseProgress(ctx, app, progress);
  EXPECT_TEXT("the second log", MaskedLog(ctx, run.LogPath(), date),
              ExpectedLog("      1:[ Same ]a.txt\r\n      2:[ Same ]b.txt\r\n"));
  const TreeEntry diffWithLog[] = {{"Twinmirror.log", kAnyContent, kAnyTime, false}};
  EXPECT_TREE(run.diff, diffWithLog);  // nothing was saved
  std::string a, b;
  EXPECT(ReadWholeFile(run.dest + "a.txt", a) && a == "A" && ReadWholeFile(run.dest + "b.txt", b) &&
             b == "B",
         "the copies on FAT hold \"%s\" and \"%s\"", a.c_str(), b.c_str());
}
