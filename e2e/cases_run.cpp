// Whole mirrors: the destination, the difference folder, Twinmirror.log and
// the report after a run with every kind of change, a second run that finds
// everything the same, the question before an empty source is mirrored, the
// one before most of the destination is deleted, and the system menu's
// preview, which changes nothing.
#include "run_support.h"

namespace {

// Times in ms after the base; names with Shift-JIS trail bytes of 0x5C (ソ, 表).
const TreeEntry kSource[] = {
    {"empty\\", nullptr, 0, false},
    {"new.txt", "新しいファイル\r\n", 1001, false},
    {"ro.txt", "読み取り専用 第2版", 2002, true},
    {"same.txt", "同じ内容", 3003, false},
    {"sub\\", nullptr, 0, false},
    {"sub\\b.txt", "b 第2版", 4004, false},
    {"sub\\deep\\", nullptr, 0, false},
    {"sub\\deep\\c.txt", "c", 5005, false},
    {"upd.txt", "更新後の内容", 6006, false},
    {"ソ.txt", "ソの中身", 7007, false},
    {"ソフト\\", nullptr, 0, false},
    {"ソフト\\表.txt", "表の中身", 8008, false},
};

// The three files to be updated carry later times here than in kSource, as upd.txt does with 15015
// against 6006, so a mirror that kept the newer file would fail. The read-only ro.txt must be
// replaced as well, and same.txt agrees in both text and time.
const TreeEntry kDestBefore[] = {
    {"extra.txt", "余分", 11011, false},
    {"gone\\", nullptr, 0, false},
    {"gone\\inner\\", nullptr, 0, false},
    {"gone\\x.txt", "消える", 12012, false},
    {"ro.txt", "読み取り専用 第1版", 13013, true},
    {"same.txt", "同じ内容", 3003, false},
    {"sub\\", nullptr, 0, false},
    {"sub\\b.txt", "b 第1版", 14014, false},
    {"upd.txt", "更新前", 15015, false},
};

// What the destination had before it was replaced or removed.
const TreeEntry kDiffAfter[] = {
    {"Twinmirror.log", kAnyContent, kAnyTime, false},
    {"extra.txt", "余分", 11011, false},
    {"gone\\", nullptr, 0, false},
    {"gone\\inner\\", nullptr, 0, false},
    {"gone\\x.txt", "消える", 12012, false},
    {"ro.txt", "読み取り専用 第1版", 13013, true},
    {"sub\\", nullptr, 0, false},
    {"sub\\b.txt", "b 第1版", 14014, false},
    {"upd.txt", "更新前", 15015, false},
};

const char kFirstLog[] =
    "■ファイルの同期\r\n"
    "      1:[ Copy ]new.txt\r\n"
    "      2:[Update]ro.txt\r\n"
    "      3:[ Same ]same.txt\r\n"
    "      4:[Update]sub\\b.txt\r\n"
    "      5:[ Copy ]sub\\deep\\c.txt\r\n"
    "      6:[Update]upd.txt\r\n"
    "      7:[ Copy ]ソ.txt\r\n"
    "      8:[ Copy ]ソフト\\表.txt\r\n";
const char kFirstLogTail[] =
    "■同期先の余計なファイルの削除\r\n"
    "      1:[Delete]extra.txt\r\n"
    "      2:[Delete]gone\\x.txt\r\n";
const char kFirstLogFolders[] =
    "■フォルダの同期開始\r\n"
    "      0:[ Make ]empty\\\r\n"
    "      1:[ Make ]sub\\deep\\\r\n"
    "      2:[ Make ]ソフト\\\r\n"
    "      3:[Delete]gone\\inner\\\r\n"
    "      4:[Delete]gone\\\r\n";

const char kSecondLog[] =
    "■ファイルの同期\r\n"
    "      1:[ Same ]new.txt\r\n"
    "      2:[ Same ]ro.txt\r\n"
    "      3:[ Same ]same.txt\r\n"
    "      4:[ Same ]sub\\b.txt\r\n"
    "      5:[ Same ]sub\\deep\\c.txt\r\n"
    "      6:[ Same ]upd.txt\r\n"
    "      7:[ Same ]ソ.txt\r\n"
    "      8:[ Same ]ソフト\\表.txt\r\n";

// The report numbers the files before it handles them.
const char kSourceLines[] =
    "■同期処理を開始します。\r\n"
    "      1：new.txt\r\n"
    "      2：ro.txt\r\n"
    "      3：same.txt\r\n"
    "      4：sub\\b.txt\r\n"
    "      5：sub\\deep\\c.txt\r\n"
    "      6：upd.txt\r\n"
    "      7：ソ.txt\r\n"
    "      8：ソフト\\表.txt\r\n"
    "■同期先の余分なファイルを削除します。\r\n";
// The two folder headings stand without entries even when folders change. The first run makes
// three and deletes two, and its report still ends with just these lines; the folder names are in
// the log.
const char kReportEnd[] =
    "■フォルダの同期を取ります。\r\n"
    "■削除フォルダの確認。\r\n"
    "■使用したメモリの解放を開始します。\r\n"
    "■処理が終了しました\r\n";

// One run to its end: the report, the title, the bars, then OK.
void RunAndCheck(RunScaffold &run, const std::string &report, const std::string &title,
                 bool screenshot) {
  CaseContext &ctx = run.ctx;
  HWND progress = run.RunToEnd();
  if (!progress) return;
  EXPECT_TEXT("the report", ReportOf(progress), report);
  EXPECT_TEXT("the title", TextOf(progress), title);
  EXPECT_TEXT("the status line", TextOf(GetDlgItem(progress, IDC_STATUS)), "");
  int overall = BarPosition(progress, IDC_OVERALL_BAR);
  int file = BarPosition(progress, IDC_FILE_BAR);
  EXPECT(overall == 10000 && file == 0, "bars at %d and %d, want 10000 and 0", overall, file);
  if (screenshot) ScreenshotWindow(ctx, "progress-finished.png", "同一ファイル：検索");
  CloseProgress(ctx, run.app, progress);
}

}  // namespace

E2E_CASE(FullMirrorThenAllSame) {
  RunScaffold run(ctx);
  REQUIRE(run.Start(kSource, kDestBefore, run.Config(1, 1, 1)), "start");

  std::string date = LongDateNow();
  RunAndCheck(
      run,
      std::string(kSourceLines) + "      1：extra.txt\r\n      2：gone\\x.txt\r\n" + kReportEnd,
      "同一ファイル：検索 元 8 － 先 6ファイル", true);
  EXPECT_TREE(run.dest, kSource);
  EXPECT_TREE(run.diff, kDiffAfter);
  EXPECT_TEXT("the first log", MaskedLog(ctx, run.LogPath(), date),
              LogHeaderText() + kRule + kFirstLog + kRule + kFirstLogTail + kRule +
                  kFirstLogFolders + LogFooterText(false));

  date = LongDateNow();
  RunAndCheck(run, std::string(kSourceLines) + kReportEnd,
              "同一ファイル：検索 元 8 － 先 8ファイル", false);
  EXPECT_TREE(run.dest, kSource);
  EXPECT_TREE(run.diff, kDiffAfter);
  EXPECT_TEXT("the second log", MaskedLog(ctx, run.LogPath(), date),
              LogHeaderText() + kRule + kSecondLog + kRule + "■同期先の余計なファイルの削除\r\n" +
                  kRule + "■フォルダの同期開始\r\n" + LogFooterText(false));
  run.Exit();
}

E2E_CASE(EmptySourceAskedCancelThenOk) {
  RunScaffold run(ctx);
  App &app = run.app;
  const TreeEntry source[] = {{"only\\", nullptr, 0, false}};  // a folder is no file
  const TreeEntry dest[] = {
      {"a.txt", "A", 1001, false},
      {"d\\", nullptr, 0, false},
      {"d\\b.txt", "B", 2002, false},
  };
  REQUIRE(run.Start(source, dest, run.Config(1, 0, 1)), "start");
  const char question[] =
      "同期元にファイルが一つも有りません。\n\n同期先の全削除になりますがよろしいですか？";
  const TreeEntry diffWithLog[] = {{"Twinmirror.log", kAnyContent, kAnyTime, false}};

  // Cancel: the run ends as finished and nothing changes; the log has no lines between.
  std::string date = LongDateNow();
  if (HWND progress = run.RunToEnd({{"《動作確認》", question, IDCANCEL}})) {
    EXPECT_TEXT("the report", ReportOf(progress),
                "■使用したメモリの解放を開始します。\r\n■処理が終了しました\r\n");
    EXPECT_TEXT("the title", TextOf(progress), "同一ファイル：検索　元 0 ファイル");
    CloseProgress(ctx, app, progress);
  }
  EXPECT_TREE(run.dest, dest);
  EXPECT_TREE(run.diff, diffWithLog);
  EXPECT_TEXT("the log after Cancel", MaskedLog(ctx, run.LogPath(), date),
              LogHeaderText() + LogFooterText(false));

  // OK: the destination becomes the empty tree, its files saved first.
  date = LongDateNow();
  if (HWND progress = run.RunToEnd({{"《動作確認》", question, IDOK}})) {
    EXPECT_TEXT("the report", ReportOf(progress),
                "■同期処理を開始します。\r\n■同期先の余分なファイルを削除します。\r\n"
                "      1：a.txt\r\n      2：d\\b.txt\r\n" +
                    std::string(kReportEnd));
    CloseProgress(ctx, app, progress);
  }
  EXPECT_TREE(run.dest, source);
  const TreeEntry diffAfter[] = {
      {"Twinmirror.log", kAnyContent, kAnyTime, false},
      {"a.txt", "A", 1001, false},
      {"d\\", nullptr, 0, false},
      {"d\\b.txt", "B", 2002, false},
  };
  EXPECT_TREE(run.diff, diffAfter);
  EXPECT_TEXT("the log after OK", MaskedLog(ctx, run.LogPath(), date),
              LogHeaderText() + kRule + "■ファイルの同期\r\n" + kRule +
                  "■同期先の余計なファイルの削除\r\n      1:[Delete]a.txt\r\n"
                  "      2:[Delete]d\\b.txt\r\n" +
                  kRule +
                  "■フォルダの同期開始\r\n      0:[ Make ]only\\\r\n      1:[Delete]d\\\r\n" +
                  LogFooterText(false));
  run.Exit();
}

namespace {

// Whether the progress window comes before the main window in the z-order of
// the top-level windows (EnumWindows lists them from the top).
bool ProgressAboveMain(const App &app, HWND progress) {
  struct Seen {
    HWND main, progress, first;
  } seen{app.window, progress, nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        Seen &s = *reinterpret_cast<Seen *>(context);
        if (window != s.main && window != s.progress) return TRUE;
        s.first = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&seen));
  return seen.first == progress;
}

}  // namespace

E2E_CASE(MassDeletionAskedCancelThenOk) {
  RunScaffold run(ctx);
  App &app = run.app;
  const TreeEntry source[] = {{"KEEP.TXT", "K", 1001, false}};  // matches keep.txt
  const TreeEntry dest[] = {
      {"keep.txt", "K", 1001, false},   {"a.txt", "A", 2002, false},
      {"b.txt", "B", 2002, false},      {"c.txt", "C", 2002, false},
      {"d.txt", "D", 2002, false},      {"e.txt", "E", 2002, false},
      {"f.txt", "F", 2002, false},      {"g.txt", "G", 2002, false},
      {"h.txt", "H", 2002, false},      {"sub\\", nullptr, 0, false},
      {"sub\\i.txt", "I", 2002, false}, {"sub\\j.txt", "J", 2002, false},
  };
  REQUIRE(run.Start(source, dest, run.Config(1, 0, 1)), "start");
  const char question[] =
      "同期先フォルダのファイル 11 個のうち 10 個が削除されます。\n\n"
      "同期元フォルダが正しいか確認してください。\n処理を続けますか？";
  const TreeEntry diffWithLog[] = {{"Twinmirror.log", kAnyContent, kAnyTime, false}};

  // Cancel: asked after both scans, and nothing changes.
  std::string date = LongDateNow();
  if (HWND progress = run.RunToEnd({{"■同期処理の確認", question, IDCANCEL}})) {
    // Once the question is answered, the progress window is above the main
    // window again, its OK button within reach.
    EXPECT(WaitUntil([&] { return ProgressAboveMain(run.app, progress); }),
           "the main window covers the progress window after the question");
    EXPECT_TEXT("the report", ReportOf(progress),
                "■使用したメモリの解放を開始します。\r\n■処理が終了しました\r\n");
    EXPECT_TEXT("the title", TextOf(progress), "同一ファイル：検索 元 1 － 先 11ファイル");
    CloseProgress(ctx, app, progress);
  }
  EXPECT_TREE(run.dest, dest);
  EXPECT_TREE(run.diff, diffWithLog);
  EXPECT_TEXT("the log after Cancel", MaskedLog(ctx, run.LogPath(), date),
              LogHeaderText() + LogFooterText(false));

  // OK: the run goes on as asked.
  if (HWND progress = run.RunToEnd({{"■同期処理の確認", question, IDOK}})) {
    CloseProgress(ctx, app, progress);
  }
  const TreeEntry destAfter[] = {{"keep.txt", "K", 1001, false}};  // the same file, as it was
  EXPECT_TREE(run.dest, destAfter);
  run.Exit();
}

E2E_CASE(SystemMenuPreviewChangesNothing) {
  RunScaffold run(ctx);
  App &app = run.app;
  REQUIRE(run.Start(kSource, kDestBefore, run.Config(1, 1, 1)), "start");
  const std::string before = Snapshot(run.source) + Snapshot(run.dest) + Snapshot(run.diff);
  REQUIRE(SystemMenuKey(ctx, app, 'P'), "system menu");
  HWND progress = WaitProgressWindow(ctx, app);
  REQUIRE(progress && WaitRunEnd(ctx, progress), "the preview's end");
  EXPECT_TEXT("the preview", ReportOf(progress),
              std::string(kRule) + kFirstLog + kRule + kFirstLogTail + kRule + kFirstLogFolders +
                  "コピー 4　更新 3　同一 1　削除 2　フォルダ作成 3　フォルダ削除 2\r\n");
  EXPECT_TEXT("the title", TextOf(progress), "プレビュー：同一ファイル：検索 元 8 － 先 6ファイル");
  ScreenshotWindow(ctx, "preview-finished.png", "同一ファイル：検索");
  CloseProgress(ctx, app, progress);
  EXPECT_TEXT("the trees after the preview",
              Snapshot(run.source) + Snapshot(run.dest) + Snapshot(run.diff), before);
  run.Exit();
}
