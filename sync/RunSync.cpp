// The run driver: checks the current slot's folders, then runs the scans and
// the two phases in the progress window, and always ends in the release.
#include "sync/RunSync.h"

#include <string.h>

#include <string>

#include "report/RunLog.h"
#include "report/RunReport.h"
#include "scan/EntryList.h"
#include "scan/Scanner.h"
#include "sync/FilePhase.h"
#include "sync/FolderPhase.h"
#include "sync/Paths.h"
#include "sync/Roots.h"

namespace {

const char kCheckCaption[] = "■同期処理エラー";

// True when `path` begins with the whole of `folder`, compared as names are
// matched: Windows folder names ignore case, so a destination spelled with
// other capitals must not pass as outside the source. The roots are compared
// in UTF-16, so each character is compared whole.
int IsInside(const WideString &path, const WideString &folder) {
  return path.size() >= folder.size() && FoldedEqual(path.data(), folder.data(), folder.size());
}

int Missing(const WideString &path) {
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The checks in their order; the first that fails shows its box.
// The boxes name the roots as Config.dat holds them; the tests use the wide
// roots that the run works on.
int CheckFolders(const RunOptions &run) {
  const char *source = run.source;
  const char *dest = run.destination;
  const char *diff = run.difference;
  const WideString &sourceRoot = run.sourceRoot;
  const WideString &destRoot = run.destinationRoot;
  const WideString &diffRoot = run.differenceRoot;
  if (source[0] == '\0' || dest[0] == '\0') {
    return ShowError(kCheckCaption, "検索対象が未設定です！");
  }
  if (sourceRoot.size() == destRoot.size() && IsInside(sourceRoot, destRoot)) {
    return ShowError(kCheckCaption, "検索対象が同一フォルダです！");
  }
  if (strlen(dest) <= 3) {
    return ShowError(kCheckCaption,
                     "同期先がルートになっています。\n\n必ずフォルダを指定してください。\n"
                     "ルートには、ゴミ箱などのシステムフォルダがあります。\n"
                     "それらは、削除すると不具合が発生します。\n"
                     "この制限は、その不具合を起きないようにするためです。");
  }
  if (IsInside(destRoot, sourceRoot)) {
    return ShowError(
        kCheckCaption,
        "同期先フォルダが同期元フォルダの中にあります。\n\n処理上問題が発生しますので\n"
        "同期元フォルダの外に設定してください。");
  }
  if (IsInside(sourceRoot, destRoot)) {
    return ShowError(
        kCheckCaption,
        "同期元フォルダが同期先フォルダの中にあります。\n\n処理上問題が発生しますので\n"
        "同期先フォルダの外に設定してください。");
  }
  if (diff[0] != '\0') {
    if (IsInside(diffRoot, sourceRoot)) {
      return ShowError(
          kCheckCaption,
          "変更分フォルダが同期元フォルダの中にあります。\n\n処理上問題が発生しますので\n"
          "同期元フォルダの外に設定してください。");
    }
    if (IsInside(diffRoot, destRoot)) {
      return ShowError(
          kCheckCaption,
          "変更分フォルダが同期先フォルダの中にあります。\n\n処理上問題が発生しますので\n"
          "同期先フォルダの外に設定してください。");
    }
    if (Missing(diffRoot)) {
      return ShowError(kCheckCaption,
                       "変更分フォルダにアクセスできません。\n\nフォルダが削除されたようです。\n"
                       "ご確認ください。\n%s",
                       diff);
    }
  }
  if (Missing(sourceRoot)) {
    return ShowError(kCheckCaption,
                     "同期元フォルダにアクセスできません。\n\nフォルダが削除されたようです。\n"
                     "ご確認ください。\n%s",
                     source);
  }
  if (Missing(destRoot)) {
    return ShowError(kCheckCaption,
                     "同期先フォルダにアクセスできません。\n\nフォルダが削除されたようです。\n"
                     "ご確認ください。\n%s",
                     dest);
  }
  return 1;
}

// Scans, confirms an empty source and runs the phases; every way out leads
// back to the caller, which releases what the run holds.
void RunPhases(const RunOptions &run) {
  if (run.writeLog && run.difference[0] != '\0') {
    // The log's path is the difference root as Config.dat holds it: a path
    // that code page 932 can spell.
    std::string logPath = std::string(run.difference) + "Twinmirror.log";
    RunLog = OpenTextStream(logPath.c_str(), "w");
    if (RunLog == nullptr) {
      AppendProgressLine("結果出力ファイルの作成に失敗しました\r\n%s\r\n", logPath.c_str());
      return;
    }
    LogHeader();
  }

  if (!ScanFolder(run.sourceRoot, "*.*", &SourceFiles, &SourceFileCount, &SourceFolders,
                  &SourceFolderCount, run.searchSubfolders, ShowSourceScanCount, kEnterLinks)) {
    AppendProgressLine("検索結果：同期元の検索に失敗しました\r\n%s\r\n", run.source);
    return;
  }
  if (CancelFlag) return;

  if (SourceFileCount == 0 &&
      AskQuestion(
          Question::kEmptySource, "《動作確認》",
          "同期元にファイルが一つも有りません。\n\n同期先の全削除になりますがよろしいですか？",
          MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
    return;
  }

  // Links in the destination are recorded, never entered, so that removing
  // one can never reach what it points to.
  if (!ScanFolder(run.destinationRoot, "*.*", &DestFiles, &DestFileCount, &DestFolders,
                  &DestFolderCount, run.searchSubfolders, ShowDestScanCount, kRecordLinks)) {
    AppendProgressLine("検索結果：同期先の検索に失敗しました\r\n%s\r\n", run.destination);
    return;
  }
  if (CancelFlag) return;

  AppendProgressLine("■同期処理を開始します。\r\n");
  if (!SyncFiles(run)) {
    if (CancelFlag) return;
    AppendProgressLine(
        "ファイルの同期中にエラーが発生しました。\r\n"
        "ドライブの容量不足か、書込み禁止の設定がされているかもしれません。\r\n"
        "同期先のドライブをご確認ください。\r\n");
    FileErrorLines();
    return;
  }
  SetOverallProgress(0);
  SetFileProgress(0);

  if (!run.searchSubfolders || CancelFlag) return;
  AppendProgressLine("■フォルダの同期を取ります。\r\n");
  if (!SyncFolders(run) && !CancelFlag) {
    AppendProgressLine("フォルダの同期中にエラーが発生しました。\r\n");
  }
}

// Frees the four lists as one sweep of the overall bar; a cancel now does
// not stop the release.
void ReleaseLists() {
  AppendProgressLine("■使用したメモリの解放を開始します。\r\n");
  SetOverallProgress(0);
  int a = CountEntries(SourceFiles.next);
  int b = CountEntries(DestFiles.next);
  int c = CountEntries(SourceFolders.next);
  int d = CountEntries(DestFolders.next);
  int total = a + b + c + d;
  FreeEntryList(SourceFiles.next, 0, total, SetOverallProgress);
  FreeEntryList(DestFiles.next, a, total, SetOverallProgress);
  FreeEntryList(SourceFolders.next, a + b, total, SetOverallProgress);
  FreeEntryList(DestFolders.next, a + b + c, total, SetOverallProgress);
  SourceFiles.next = nullptr;
  DestFiles.next = nullptr;
  SourceFolders.next = nullptr;
  DestFolders.next = nullptr;
  SetOverallProgress(10000);
}

}  // namespace

int RunSync(const RunOptions &options, RunReport &report) {
  RunReport *previous = ActiveReport;
  ActiveReport = &report;
  // The roots are converted and made absolute once, here.
  RunOptions run = options;
  PrepareRoots(run);
  if (!CheckFolders(run)) {
    ActiveReport = previous;
    return 0;
  }

  CancelFlag = 0;
  report.Open();

  RunPhases(run);

  ReleaseLists();
  AppendProgressLine(CancelFlag ? "■処理が中断されました\r\n" : "■処理が終了しました\r\n");
  report.ShowEnd();
  if (RunLog != nullptr) {
    LogFooter();
    fclose(RunLog);
    RunLog = nullptr;
  }
  report.WaitUntilClosed();
  ActiveReport = previous;
  return 1;
}
