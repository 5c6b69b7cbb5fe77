// The run driver: checks the run's folders, then runs the scans and the two
// phases with the report open, and always ends in the release. A preview
// opens no log and sends the log's lines to the report instead.
#include "sync/RunSync.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Names.h"
#include "report/RunLog.h"
#include "report/RunReport.h"
#include "scan/EntryList.h"
#include "scan/Exclusions.h"
#include "scan/Scanner.h"
#include "sync/DeletionCount.h"
#include "sync/FileOps.h"
#include "sync/FilePairing.h"
#include "sync/FilePhase.h"
#include "sync/FolderPhase.h"
#include "sync/Paths.h"
#include "sync/Roots.h"
#include "sync/RunLock.h"
#include "sync/RunState.h"
#include "sync/SlotSettings.h"
#include "sync/Versions.h"
#include "sync/Workers.h"

namespace {

const char kCheckCaption[] = "■同期処理エラー";

// True when `path` begins with the whole of `folder`, compared as names are
// matched: Windows folder names ignore case, so a destination spelled with
// other capitals must not pass as outside the source. The roots are compared
// in UTF-16, so each character is compared whole.
bool IsInside(const WideString &path, const WideString &folder) {
  return path.size() >= folder.size() && FoldedEqual(path.data(), folder.data(), folder.size());
}

bool Missing(const WideString &path) {
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The checks in their order; the first that fails shows its box.
// The boxes name the roots as Config.dat holds them; the tests use the wide
// roots that the run works on.
bool CheckFolders(const RunOptions &run) {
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
    // Saved copies replace whatever has their name there, so a root, which
    // holds everything else on the drive, is refused as the destination is.
    if (strlen(diff) <= 3) {
      return ShowError(kCheckCaption,
                       "変更分フォルダがルートになっています。\n\n"
                       "必ず専用のフォルダを指定してください。\n"
                       "変更分フォルダの中のファイルは、上書きされることがあります。");
    }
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
    // Saves into a folder that holds the source or the destination would
    // replace the very files the run reads or makes.
    if (IsInside(sourceRoot, diffRoot)) {
      return ShowError(
          kCheckCaption,
          "同期元フォルダが変更分フォルダの中にあります。\n\n処理上問題が発生しますので\n"
          "変更分フォルダの外に設定してください。");
    }
    if (IsInside(destRoot, diffRoot)) {
      return ShowError(
          kCheckCaption,
          "同期先フォルダが変更分フォルダの中にあります。\n\n処理上問題が発生しますので\n"
          "変更分フォルダの外に設定してください。");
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
  return true;
}

// The log's path is the difference root as Config.dat holds it: a path that
// code page 932 can spell.
std::string LogPathOf(const RunOptions &run) { return std::string(run.difference) + kLogFileName; }

// A log that could not be made or written leaves no empty file behind; one
// that holds some lines keeps them.
void RemoveEmptyLog(const std::string &logPath) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(logPath.c_str(), GetFileExInfoStandard, &data) &&
      !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.nFileSizeHigh == 0 &&
      data.nFileSizeLow == 0)
    DeleteFileA(logPath.c_str());
}

// Ends the log with its footer. A write that failed on the way (a full disk)
// or a failed close makes the log incomplete: returns 0 then.
bool CloseLog() {
  LogFooter();
  bool written = fflush(RunLog) == 0 && !ferror(RunLog);
  bool closed = fclose(RunLog) == 0;
  RunLog = nullptr;
  return written && closed;
}

// The files that the destination scan set aside by their leftover name. One
// that a source file of the same path explains is that file's copy and joins
// the destination's files; the others are removed (a preview leaves them) and
// are never counted, saved, copied or deleted as user files. One that cannot
// be removed now goes at the next write to its path.
void SettleLeftovers(const RunOptions &run) {
  if (Leftovers.next == nullptr) return;
  // Each source file (a run's too) explains the leftovers of its path.
  PathIndex unexplained;
  BuildPathIndex(unexplained, Leftovers.next, INT32_MAX);
  std::unordered_set<const EntryRecord *> explained;
  ForEachFile(SourceFiles.next, [&](const EntryRecord *s) {
    const uint32_t hash = PathHash(s);
    while (EntryRecord *leftover = FindInIndex(unexplained, s, hash)) {
      explained.insert(leftover);
      ForgetInIndex(unexplained, leftover, hash);
    }
  });
  EntryLink *tail = &DestFiles;
  while (tail->next != nullptr) tail = tail->next;
  WideString path;
  while (EntryRecord *record = Leftovers.next) {
    if (explained.count(record) != 0) {
      MoveEntry(record, tail);
      tail = record;
      ++DestFileCount;
      continue;
    }
    if (!run.preview && JoinPath(path, run.destinationRoot, EntryPath(record)))
      DeleteFileForced(path, record->attributes);
    RemoveEntry(record);
  }
}

// A run that would delete at least 10 of the destination's files and more
// than half of them (a source that is nearly empty, or the wrong folder) asks
// first, before anything changes. An empty source has had its own question.
// Its default button is Cancel, so that Enter pressed by reflex deletes nothing.
bool ConfirmDeletions() {
  constexpr int kAskFrom = 10;
  if (DestFileCount < kAskFrom) return true;
  int total = DestFileCount;
  int deleted = CountFilesToDelete();
  if (deleted < kAskFrom || static_cast<int64_t>(deleted) * 2 <= total) return true;
  char text[400];
  snprintf(text, sizeof text,
           "同期先フォルダのファイル %d 個のうち %d 個が削除されます。\n\n"
           "同期元フォルダが正しいか確認してください。\n処理を続けますか？",
           total, deleted);
  return AskQuestion(Question::kMassDeletion, "■同期処理の確認", text,
                     MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
}

// The destination's listing, made on a thread of its own while the source
// is listed. The thread touches no window: it publishes its count of files
// and holds its boxes, and the run's thread shows them after the source's
// steps (ShowListing), as a listing made after the source's would have
// shown them, the title's counts one by one. A stop that the run's thread
// sees at a count cuts the lists back to what they held at that count. The
// listing only reads, so one that the run does not use is dropped unseen.
class DestinationListing : public BoxHolder {
 public:
  DestinationListing(const ScanRequest &request, FilePairing &pairing) : request_(request) {
    request_.stop = &stop_;
    request_.marks = &marks_;
    request_.progress = [this](int count) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        published_ = count;
      }
      changed_.notify_all();
      return stop_.load();
    };
    thread_ = std::thread([this, &pairing] {
      HoldBoxesOnThisThread(this);
      const Outcome outcome = ScanFolder(request_, result_);
      pairing.DestinationEnded();
      HoldBoxesOnThisThread(nullptr);
      EndHelperThread();
      {
        std::lock_guard<std::mutex> hold(lock_);
        outcome_ = outcome;
        done_ = true;
      }
      changed_.notify_all();
    });
  }
  ~DestinationListing() { Drop(); }

  void Hold(const char *caption, const WideString &text) override {
    std::lock_guard<std::mutex> hold(lock_);
    boxes_.push_back({caption, text});
  }

  // Frees the three lists that the listing filled, showing nothing.
  void FreeListed() {
    for (EntryLink *list : {request_.files, request_.folders, request_.leftovers}) {
      FreeEntryList(list->next, 0, 0, nullptr);
      list->next = nullptr;
    }
  }

  // Stops the thread and frees what it listed, showing nothing.
  void Drop() {
    if (!thread_.joinable()) return;
    stop_ = 1;
    thread_.join();
    FreeListed();
  }

  // Shows the listing's steps and boxes through `progress`, and gives its
  // outcome as ScanFolder would have given it.
  Outcome ShowListing(const std::function<int(int)> &progress, ScanResult &result) {
    int32_t shown = -1;
    int32_t stoppedAt = -1;
    std::unique_lock<std::mutex> hold(lock_);
    while (stoppedAt < 0) {
      changed_.wait(hold, [&] { return done_ || published_ > shown; });
      const int32_t published = published_;
      const bool done = done_;
      hold.unlock();
      while (shown < published && stoppedAt < 0)
        if (progress(++shown) != 0) stoppedAt = shown;
      hold.lock();
      if (done && shown == published_) break;
    }
    if (stoppedAt >= 0) stop_ = 1;
    hold.unlock();
    thread_.join();
    if (stoppedAt < 0) {
      for (const HeldBox &box : boxes_) ShowErrorText(box.caption.c_str(), box.text);
      result = result_;
      return outcome_;
    }
    if (stoppedAt == 0) {
      // Stopped before the first search: nothing is listed.
      FreeListed();
      result = ScanResult();
    } else {
      CutScanAt(request_, marks_, stoppedAt, result);
    }
    return Outcome::kCancelled;
  }

 private:
  struct HeldBox {
    std::string caption;
    WideString text;
  };
  ScanRequest request_;
  ScanMarks marks_;
  ScanResult result_;
  Outcome outcome_ = Outcome::kDone;
  std::atomic<int> stop_{0};
  std::mutex lock_;
  std::condition_variable changed_;
  int32_t published_ = -1;
  bool done_ = false;
  std::vector<HeldBox> boxes_;
  std::thread thread_;
};

// Scans, confirms an empty source or a mass deletion and runs the phases;
// every way out leads back to the caller, which releases what the run holds.
// The report shows every step so far (FlushProgress) when a scan ends and
// when a phase begins or ends. `refused` is set when the run ends before
// anything is listed (the log cannot be created): it ends with its reason.
RunEnd RunPhases(const RunOptions &run, const Exclusions &exclusions, RunState &state,
                 bool &refused) {
  if (run.writeLog && run.difference[0] != '\0' && !run.preview) {
    std::string logPath = LogPathOf(run);
    RunLog = OpenTextStream(logPath.c_str(), "w");
    if (RunLog == nullptr) {
      RemoveEmptyLog(logPath);
      AppendProgressLine("結果出力ファイルの作成に失敗しました\r\n%s\r\n", logPath.c_str());
      refused = true;
      return RunEnd::kFailed;
    }
    LogHeader();
  }

  // Links in the destination are recorded, never entered, so that removing
  // one can never reach what it points to.
  ScanRequest destScan;
  destScan.root = run.destinationRoot;
  destScan.recurse = run.searchSubfolders != 0;
  destScan.enterLinks = false;
  destScan.files = &DestFiles;
  destScan.folders = &DestFolders;
  destScan.leftovers = &Leftovers;
  destScan.exclude = &exclusions;
  // The destination's files are paired with the source's as they are
  // listed; the pairing outlives the listing's thread.
  FilePairing pairing(!run.compareContents);
  destScan.pairing = &pairing;
  destScan.pairsDestination = true;
  // With workers, the destination is listed while the source is, and each
  // scan has helpers that read its folders' listings ahead of it, half of
  // the workers each.
  const int workers = WorkerCountOf(run);
  const int helpers = workers > 1 ? (workers + 1) / 2 : 0;
  destScan.helpers = helpers;
  std::unique_ptr<DestinationListing> listing;
  if (workers > 1) {
    pairing.DestinationAlongside();
    listing = std::make_unique<DestinationListing>(destScan, pairing);
  }

  ScanRequest sourceScan;
  sourceScan.root = run.sourceRoot;
  sourceScan.recurse = run.searchSubfolders != 0;
  sourceScan.enterLinks = true;
  sourceScan.files = &SourceFiles;
  sourceScan.folders = &SourceFolders;
  sourceScan.progress = ShowSourceScanCount;
  sourceScan.exclude = &exclusions;
  sourceScan.skipUnsafe = true;
  sourceScan.helpers = helpers;
  sourceScan.pairing = &pairing;
  ScanResult source;
  Outcome scanned = ScanFolder(sourceScan, source);
  pairing.SourceEnded();
  SourceFileCount = source.fileCount;
  SourceFolderCount = source.folderCount;
  FlushProgress();
  // A scan stopped before its first search has listed nothing: it is
  // reported as a search that failed.
  if (scanned == Outcome::kFailed || !source.begun) {
    AppendProgressLine("検索結果：同期元の検索に失敗しました\r\n%s\r\n", run.source);
    return RunEnd::kFailed;
  }
  if (scanned == Outcome::kCancelled || CancelFlag) return RunEnd::kCancelled;

  if (SourceFileCount == 0 &&
      AskQuestion(
          Question::kEmptySource, "《動作確認》",
          "同期元にファイルが一つも有りません。\n\n同期先の全削除になりますがよろしいですか？",
          MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
    return RunEnd::kDeclined;
  }

  const int32_t sourceFiles = SourceFileCount;
  auto showCount = [sourceFiles](int count) { return ShowDestScanCount(sourceFiles, count); };
  ScanResult dest;
  if (listing == nullptr) {
    destScan.progress = showCount;
    scanned = ScanFolder(destScan, dest);
    pairing.DestinationEnded();
  } else if (CancelFlag) {
    // Stopped before the listing would have begun: it lists nothing.
    listing->Drop();
    scanned = Outcome::kCancelled;
  } else {
    scanned = listing->ShowListing(showCount, dest);
  }
  listing.reset();
  DestFileCount = dest.fileCount;
  DestFolderCount = dest.folderCount;
  state.unlistedFiles = dest.unlisted;
  state.unlistedFolderCount = 0;
  for (const std::pair<int32_t, int32_t> &run : dest.unlistedFolders)
    state.unlistedFolderCount += run.second - run.first + 1;
  state.unlistedFolders = std::move(dest.unlistedFolders);
  FlushProgress();
  const bool destListed = scanned != Outcome::kFailed && dest.begun;
  if (destListed) SettleLeftovers(run);
  if (!destListed) {
    AppendProgressLine("検索結果：同期先の検索に失敗しました\r\n%s\r\n", run.destination);
    return RunEnd::kFailed;
  }
  if (scanned == Outcome::kCancelled || CancelFlag) return RunEnd::kCancelled;

  if (SourceFileCount != 0 && !ConfirmDeletions())
    return CancelFlag ? RunEnd::kCancelled : RunEnd::kDeclined;
  if (CancelFlag) return RunEnd::kCancelled;

  AppendProgressLine("■同期処理を開始します。\r\n");
  FlushProgress();
  state.logOpen = RunLog != nullptr;
  state.sourceSkips = std::move(source.skipped);
  const Outcome files = SyncFiles(run, state);
  if (files == Outcome::kCancelled) return RunEnd::kCancelled;
  if (files == Outcome::kFailed) {
    if (CancelFlag) return RunEnd::kCancelled;
    AppendProgressLine(
        "ファイルの同期中にエラーが発生しました。\r\n"
        "ドライブの容量不足か、書込み禁止の設定がされているかもしれません。\r\n"
        "同期先のドライブをご確認ください。\r\n");
    FileErrorLines();
    return RunEnd::kFailed;
  }
  FlushProgress();
  SetOverallProgress(0);
  SetFileProgress(0);

  if (!run.searchSubfolders || CancelFlag) return RunEnd::kFinished;
  AppendProgressLine("■フォルダの同期を取ります。\r\n");
  FlushProgress();
  const Outcome folders = SyncFolders(run, state);
  if (folders == Outcome::kCancelled) return RunEnd::kCancelled;
  if (folders == Outcome::kFailed && !CancelFlag) {
    AppendProgressLine("フォルダの同期中にエラーが発生しました。\r\n");
    return RunEnd::kFailed;
  }
  return RunEnd::kFinished;
}

// The difference folder's limits, once the phases are over (never in a
// preview): at most the slot's count of versions of each path that the run
// saved, whichever way it ended, and, after a run that went through, none
// older than the slot's days. Each removal gets its line in the report and
// the log. False when a folder could not be listed or a version removed.
bool LimitVersions(const RunOptions &run, RunState &state, RunEnd ended) {
  std::vector<WideString> saved = state.kept.TakeNoted();
  const bool expire =
      ended == RunEnd::kFinished && run.settings.keepDays > 0 && !run.differenceRoot.empty();
  if (saved.empty() && !expire) return true;
  int line = 0;
  auto removed = [&line](const WideString &path) {
    if (line++ == 0) {
      AppendProgressLine("■変更分フォルダの古い版を削除しました。\r\n");
      VersionSectionBanner();
    }
    AppendProgressLine("%7d：%s\r\n", line, path);
    VersionRemoveLine(line, path.c_str());
  };
  bool done = true;
  for (const WideString &path : saved)
    if (!PruneVersions(run.differenceRoot, path, run.settings.versions, removed)) done = false;
  if (expire &&
      !RemoveExpiredVersions(run.differenceRoot, state.kept.start, run.settings.keepDays, removed))
    done = false;
  if (!done)
    AppendProgressLine("変更分フォルダの古い版を削除できませんでした。\r\n%s\r\n", run.difference);
  FlushProgress();
  return done;
}

// Frees the four lists as one sweep of the overall bar; a cancel now does
// not stop the release.
void ReleaseLists(const RunState &state) {
  FlushProgress();
  AppendProgressLine("■使用したメモリの解放を開始します。\r\n");
  SetOverallProgress(0);
  FlushProgress();
  const int sourceListed = CountFiles(SourceFiles.next);
  int a = sourceListed + state.sourceFreed;
  const int listed = CountEntries(DestFiles.next);
  int b = listed + state.unlistedFiles;
  int c = CountEntries(SourceFolders.next);
  const int foldersListed = CountEntries(DestFolders.next);
  int d = foldersListed + state.unlistedFolderCount;
  int total = a + b + c + d;
  // Each list's part of the sweep: its records freed, then the steps of the
  // files it no longer holds (freed by the file phase, or never listed).
  auto sweep = [total](EntryRecord *first, int start, int listed, int all) {
    FreeEntryList(first, start, total, SetOverallProgress);
    for (int k = listed; k < all; ++k)
      SetOverallProgress(static_cast<int>((int64_t{start} + k) * 10000 / total));
  };
  sweep(SourceFiles.next, 0, sourceListed, a);
  sweep(DestFiles.next, a, listed, b);
  sweep(SourceFolders.next, a + b, c, c);
  sweep(DestFolders.next, a + b + c, foldersListed, d);
  FreeEntryList(Leftovers.next, 0, 0, nullptr);  // set aside by a scan that failed
  Leftovers.next = nullptr;
  SourceFiles.next = nullptr;
  DestFiles.next = nullptr;
  SourceFolders.next = nullptr;
  DestFolders.next = nullptr;
  SetOverallProgress(10000);
}

}  // namespace

bool RunSync(const RunOptions &options, RunReport &report, RunEnd *end) {
  RunReport *previous = ActiveReport;
  ActiveReport = &report;
  report.preview = options.preview != 0;
  // The roots are converted and made absolute once, here.
  RunOptions run = options;
  PrepareRoots(run);
  // A setting that cannot be honoured refuses the run before anything else.
  const SettingFault fault = CheckSlotSettings(run.settings);
  if (fault.key != SlotKey::kNone)
    ShowErrorText(kSlotSettingsCaption, SettingFaultText(run.slot, fault));
  // A second run of the destination or the difference folder is refused
  // here, before anything changes; the locks are held until the log is closed.
  RunLocks locks;
  if (fault.key != SlotKey::kNone || !CheckFolders(run) || !locks.Take(run)) {
    report.preview = false;
    ActiveReport = previous;
    return false;
  }

  Exclusions exclusions;
  ParseExclusions(run.settings.exclude, exclusions);
  RunState state;
  state.staging = locks.Staging();
  state.kept.versions = run.settings.versions;
  SYSTEMTIME now;
  GetLocalTime(&now);
  state.kept.start = VersionTimeOf(now);

  CancelFlag = 0;
  ResetLogCounts();
  report.Open();

  bool refused = false;
  RunEnd ended = RunPhases(run, exclusions, state, refused);
  if (run.preview) PreviewCountLine();
  // A refused run changes nothing, old versions neither.
  if (!run.preview && !refused && !LimitVersions(run, state, ended) && ended == RunEnd::kFinished)
    ended = RunEnd::kFailed;

  // A run refused before anything was listed has nothing to release, and
  // does not end with the words of a finished run.
  if (!refused) ReleaseLists(state);
  if (RunLog != nullptr && !CloseLog()) {
    RemoveEmptyLog(LogPathOf(run));
    AppendProgressLine("結果出力ファイルの作成に失敗しました\r\n%s\r\n", LogPathOf(run).c_str());
    if (ended == RunEnd::kFinished) ended = RunEnd::kFailed;
  }
  locks.Release();
  if (!refused)
    AppendProgressLine(CancelFlag ? "■処理が中断されました\r\n" : "■処理が終了しました\r\n");
  if (CancelFlag) ended = RunEnd::kCancelled;
  report.ShowEnd();
  report.preview = false;
  report.WaitUntilClosed();
  ActiveReport = previous;
  if (end != nullptr) *end = ended;
  return true;
}
