// The file phase: every source file is matched against the destination's
// files and left alone, copied or updated; the destination's files that found
// no source file are then saved into the difference folder and deleted.
#include "sync/FilePhase.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "platform.h"
#include "report/RunLog.h"
#include "report/RunReport.h"
#include "scan/EntryList.h"
#include "sync/FatVolumes.h"
#include "sync/FileOps.h"
#include "sync/KeepOld.h"
#include "sync/Paths.h"
#include "sync/RunLock.h"
#include "sync/Workers.h"

int DateErrorAsked = 0;
int FixSourceDates = 0;

namespace {

// The copy could not take the source's last-write time, not even to a
// step of a FAT volume. Asks once per process whether the source should take
// the copy's times instead; with that answer, re-dates the source.
bool HandleDateError(const WideString &sourcePath, const FileTimes &times) {
  DateErrorLine();
  if (!DateErrorAsked) {
    ShowError(
        "■日付書き込みエラー",
        "同期元ファイルと同じ日付を同期先ファイルへ書き込み出来ませんでした。\n"
        "異なるフォーマットへのバックアップでは同一の日付を書き込む事が出来ない場合があります。\n"
        "例）NTFS から FAT へのバックアップなど。\n\n"
        "※このエラーは、一回のみ表示されます。");
    int answer =
        AskQuestion(Question::kFixDates, "■日付書き込みエラーの対処",
                    "ソースの日付をバックアップと同じにする事で今後のエラー発生を抑制します。\n"
                    "ソースの日付をバックアップと同じにしますか？\n\n"
                    "※この後のこのエラーに対しては同じ対処を行います。\n"
                    "※結果はログファイルに書き込まれます。",
                    MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES) FixSourceDates = 1;
    DateErrorAsked = 1;
  }
  if (FixSourceDates != 1) {
    DateErrorLineEnd(0);
    return true;
  }
  ScopedHandle source(CreateFileW(sourcePath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  bool fixed = source.valid() &&
               SetFileTime(source.get(), &times.creation, &times.lastAccess, &times.lastWrite);
  source.Close();
  DateErrorLineEnd(fixed ? 1 : 0);
  return fixed;
}

// Reads the creation, last-access and last-write times of one file.
bool ReadTimes(const WideString &path, FileTimes &times) {
  // One lookup by name: no open, which costs a file system far more.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  times.creation = data.ftCreationTime;
  times.lastAccess = data.ftLastAccessTime;
  times.lastWrite = data.ftLastWriteTime;
  return true;
}

// After a copy: does the copy carry the source's last-write time, as the
// destination's file system keeps it? `carried` holds the times that the
// copy read from its source as its copy began.
bool CheckCopiedTimes(const WideString &sourceRoot, const WideString &destRoot, const WCHAR *path,
                      const FileTimes &carried) {
  WideString sourcePath;
  WideString destPath;
  FileTimes destTimes;
  if (!JoinPath(sourcePath, sourceRoot, path) || !JoinPath(destPath, destRoot, path)) return false;
  if (!ReadTimes(destPath, destTimes)) return false;
  if (carried.sourceChanged) {
    // Its bytes may be of neither version: dated so that the next run
    // copies it again (see CopyOverTarget), and told.
    AppendProgressLine("※コピー中に同期元ファイルが変更されました。次回もう一度コピーします。\r\n");
    SourceChangedLine();
  }
  if (SameWriteTime(carried.lastWrite, destTimes.lastWrite)) return true;
  // The copy took its times before it was moved into place; a file system
  // that dates a renamed file anew gets them once more.
  if (RestampFile(destPath, carried) && ReadTimes(destPath, destTimes) &&
      SameWriteTime(carried.lastWrite, destTimes.lastWrite))
    return true;
  return HandleDateError(sourcePath, destTimes);
}

// Whether a destination path lies below a folder's relative path (ending in
// a backslash), matched as names are.
bool Below(const EntryRecord *d, const EntryRecord *folder) {
  const size_t length = static_cast<size_t>(EntryPathLength(folder));
  return static_cast<size_t>(EntryPathLength(d)) > length &&
         FoldedEqual(EntryPath(d), EntryPath(folder), length);
}

// The reasons of the entries that the source scan left out, taken in list
// order as the pass meets their records.
class ScanSkips {
 public:
  explicit ScanSkips(const std::vector<ScanSkip> &skips) : skips_(skips) {}
  const char *ReasonFor(const EntryRecord *s) {
    if (next_ >= skips_.size() || skips_[next_].record != s) return nullptr;
    return skips_[next_++].reason;
  }

 private:
  const std::vector<ScanSkip> &skips_;
  size_t next_ = 0;
};

// What the pass needs of every source file, in list order: whether it
// differs only in letter case from a file listed before it (possible in a
// case-sensitive folder). Only files whose paths' hashes repeat can, so
// the sorted hashes find those, and only they are compared.
struct SourceFacts {
  std::vector<bool> repeated;
};

SourceFacts LearnSources() {
  SourceFacts facts;
  // The hashes sorted in place give those of more than one file; then each
  // file's hash is taken again to find the files that share one.
  std::vector<uint32_t> hashes;
  hashes.reserve(static_cast<size_t>(CountFiles(SourceFiles.next)));
  ForEachFile(SourceFiles.next, [&hashes](const EntryRecord *s) { hashes.push_back(PathHash(s)); });
  facts.repeated.assign(hashes.size(), false);
  std::sort(hashes.begin(), hashes.end());
  std::vector<uint32_t> shared;
  for (size_t i = 1; i < hashes.size(); ++i)
    if (hashes[i] == hashes[i - 1] && (shared.empty() || shared.back() != hashes[i]))
      shared.push_back(hashes[i]);
  std::vector<uint32_t>().swap(hashes);
  if (shared.empty()) return facts;
  // The files of a shared hash, each compared with those before it.
  struct Candidate {
    uint32_t hash;
    size_t k;
    WideString path;
  };
  std::vector<Candidate> candidates;
  size_t k = 0;
  ForEachFile(SourceFiles.next, [&](const EntryRecord *s) {
    const uint32_t hash = PathHash(s);
    if (std::binary_search(shared.begin(), shared.end(), hash)) {
      candidates.push_back(Candidate{hash, k, WideString()});
      EntryPathInto(s, candidates.back().path);
    }
    ++k;
  });
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate &a, const Candidate &b) { return a.hash < b.hash; });
  for (size_t i = 0; i < candidates.size(); ++i)
    for (size_t j = i; j-- > 0 && candidates[j].hash == candidates[i].hash;)
      if (PathsMatch(candidates[i].path, candidates[j].path)) {
        facts.repeated[candidates[i].k] = true;
        break;
      }
  return facts;
}

// Why a source file is left out by its name, or null. Its name is one that a
// Windows folder cannot hold, or it differs only in letter case from a file
// listed before it: copied, it would take the place of that other file.
const char *SkipReason(const EntryRecord *s, bool repeated) {
  if (!WindowsCanHold(EntryPath(s), static_cast<size_t>(EntryPathLength(s))))
    return "Windows では使えない名前です";
  if (repeated) return "大文字と小文字だけが違う名前のファイルが既にあります";
  return nullptr;
}

// Whether a destination file stands for its source file before any look at
// their contents: the same size and the same last-write time as the volume
// keeps it, or, when the slot ignores the one-hour shift, that time moved by
// an hour.
bool SameSizeAndTime(const EntryRecord *s, const EntryRecord *d, bool ignoreHourShift) {
  if (s->size != d->size) return false;
  return SameWriteTime(s->lastWriteTime, d->lastWriteTime) ||
         (ignoreHourShift && HourShiftedWriteTime(s->lastWriteTime, d->lastWriteTime));
}

// One source file on its way through the pass: what the run's thread
// decided from the records, in list order (DecideFile); what the worker's
// part did (WorkOnFile); and, from a worker, what it would have shown.
struct FileWork {
  int n = 0;
  const EntryRecord *s = nullptr;
  // A run's file: its record, held here; the run itself, for its last file.
  std::unique_ptr<unsigned char[]> ownRecord;
  EntryRecord *lastOfRun = nullptr;
  const char *skipReason = nullptr;  // set: left out by its name or size
  bool scanSkipped = false;          // its record is one the scan left out
  bool destListEmpty = false;        // no destination file left: "checking : -"
  bool matched = false;
  // The destination record it matched (or, when left out, its counterpart):
  // out of the index already, out of the list when the file is done, as on
  // one thread, so that a stop leaves the list as that would.
  EntryRecord *counterpart = nullptr;
  WideString destSpelling;    // the matched record's path, in its own letter case
  bool sameByRecord = false;  // size and last-write time agree
  bool compare = false;       // ... and the contents are to be compared
  bool mayReplace = false;    // a copy may follow (not a preview)
  bool throughLink = false;   // for a worker: the link check of the run's thread
  bool logOpen = false;
  KeptVersions *kept = nullptr;  // read by a worker, noted by the run's thread
  SaveBy saveBy = SaveBy::kMove;
  // The run's staging folder, where its new version is written (empty:
  // beside the target); each thread writes in a folder of its own there.
  const WideString *staging = nullptr;

  Outcome compared = Outcome::kDone;
  int equal = 1;
  Outcome prepared = Outcome::kDone;
  Replacement replacement;
  // The folders made for it (by its worker, or in its turn), the outermost
  // first: after a stop, those of the files dropped go again (DropAhead).
  std::vector<WideString> madeAhead;
  bool failed = false;  // failed at its turn, and the run went on

  // Between the worker and the run's thread, under Board::lock.
  struct Event {
    bool box = false;
    int position = 0;
    std::string caption;
    WideString text;
  };
  std::vector<Event> events;
  bool submitted = false;
  bool done = false;
  std::atomic<int> stop{0};

  bool NeedsWork() const { return compare || (!sameByRecord && mayReplace); }
  bool Same() const { return sameByRecord && equal; }
};

// The worker's part of a file: the comparison, then the replacement's
// first part (sync/KeepOld.h). It changes nothing that has a real name but
// the folders that the file's new version and its kept one need.
// `links` is the run's link check when it runs on the run's thread in the
// order, else null (the run's thread made the check).
void WorkOnFile(const RunOptions &run, FileWork &work, LinkCheck *links) {
  work.compared = Outcome::kDone;
  work.equal = 1;
  work.prepared = Outcome::kDone;
  if (work.compare) {
    // The destination's own letter case names its file.
    WideString sourcePath;
    WideString destPath;
    if (!JoinPath(sourcePath, run.sourceRoot, EntryPath(work.s)) ||
        !JoinPath(destPath, run.destinationRoot, work.destSpelling.c_str())) {
      work.compared = Outcome::kFailed;
      return;
    }
    work.compared = CompareFileContents(sourcePath, destPath, ThreadStep, &work.equal);
    if (work.compared == Outcome::kDone && ThreadStopped()) work.compared = Outcome::kCancelled;
    if (work.compared != Outcome::kDone) return;
  }
  if (work.Same() || !work.mayReplace) return;
  // An update keeps the source's letter case, as a new copy has it; so
  // does a file whose copy a stop cut short.
  work.prepared = PrepareReplacement(
      run.sourceRoot, run.destinationRoot, run.differenceRoot, EntryPath(work.s), work.logOpen,
      links, work.throughLink, *work.kept, work.saveBy, &work.madeAhead, work.replacement,
      work.counterpart == nullptr, StagedPathOf(*work.staging, work.n));
}

// What the workers and the run's thread share: one lock for every file's
// events, and the signal that one came.
struct Board {
  std::mutex lock;
  std::condition_variable changed;
  // The file that the run's thread waits on, if any: only its worker wakes
  // it, so that the other workers' steps cost no wake-up.
  const FileWork *awaited = nullptr;
};

// A worker's steps: recorded for the run's thread, which shows them; a stop
// is the file's own.
class WorkerSteps : public StepSink, public BoxHolder {
 public:
  WorkerSteps(FileWork &work, Board &board) : work_(work), board_(board) {}
  int Step(int position) override {
    FileWork::Event event;
    event.position = position;
    Post(std::move(event));
    return work_.stop.load();
  }
  bool Stopped() override { return work_.stop.load() != 0; }
  void Hold(const char *caption, const WideString &text) override {
    FileWork::Event event;
    event.box = true;
    event.caption = caption;
    event.text = text;
    Post(std::move(event));
  }

 private:
  void Post(FileWork::Event event) {
    // Told under the lock: once the run's thread has what it waits for, no
    // worker touches the board again.
    std::lock_guard<std::mutex> hold(board_.lock);
    work_.events.push_back(std::move(event));
    if (board_.awaited == &work_) board_.changed.notify_one();
  }
  FileWork &work_;
  Board &board_;
};

// The steps of a file's worker's part done again on the run's thread after
// CANCEL came in the middle of it: the first `shown` steps were shown
// already and pass silently, answering as they did in a run on one thread
// (stop from step `stopFrom` on); the rest are the file bar's.
class ReplaySteps : public StepSink {
 public:
  ReplaySteps(int shown, int stopFrom) : shown_(shown), stopFrom_(stopFrom) {}
  int Step(int position) override {
    const int step = calls_++;
    if (step < shown_) return step >= stopFrom_ ? 1 : 0;
    return SetFileProgress(position);
  }
  bool Stopped() override { return calls_ > stopFrom_; }

 private:
  int shown_;
  int stopFrom_;
  int calls_ = 0;
};

// Stands for a destination file that the scans' pairing left unlisted: in
// no list, so taking it out of its list does nothing.
EntryRecord UnlistedCounterpart{};

// Takes a file's counterpart out of the destination's list when the file is
// done; an unlisted one leaves the count of those.
void TakeOutCounterpart(const FileWork &work, RunState &state) {
  if (work.counterpart == &UnlistedCounterpart) {
    --state.unlistedFiles;
  } else if (work.counterpart != nullptr) {
    RemoveEntry(work.counterpart);
  }
}

// The state of one source pass.
struct SourcePassState {
  const RunOptions &run;
  RunState &state;
  const SourceFacts sources;
  ScanSkips scanSkips;
  PathIndex index;  // the first match in list order, found without walking the list
  // The destination files that no file decided so far has matched: none
  // left shows "checking : -", as an empty list does on one thread.
  int destLeft = 0;
  int destOnFat = -1;  // asked of the volume at the first file too large for FAT
  Board board;         // before the pool, so that the pool's workers end first
  std::unique_ptr<WorkerPool> pool;
  // The folders (destination's and difference folder's) of the files that
  // failed or ended the pass at their turn: one that a later file made for
  // itself stays when that file is dropped, since on one thread the file
  // that failed would have made it.
  std::vector<WideString> folderOfFailed;
  // The folders that the worker of a file stopped by CANCEL made before the
  // stop was seen: its part is done again from the step that saw it, which
  // may end before them, so they are dropped as those of the files after it.
  std::vector<WideString> madeByStopped;

  SourcePassState(const RunOptions &options, RunState &shared)
      : run(options), state(shared), sources(LearnSources()), scanSkips(shared.sourceSkips) {
    BuildPathIndex(index, DestFiles.next, INT32_MAX);
    // A destination file that the scans' pairing took is one not matched yet.
    destLeft = CountEntries(DestFiles.next) + shared.unlistedFiles;
  }
};

// Whether a source record is a folder that the scan left out (its path ends
// in a backslash).
bool IsFolderRecord(const EntryRecord *s) { return EndsInBackslash(s); }

// What a file is to get, from its record and the destination's, in list
// order. A matched destination record leaves the index here and the list
// when the file is done. A folder that the scan left out is decided only
// when every file before it is done (the pass waits for that): every
// destination file below it leaves the index and the list at once.
std::unique_ptr<FileWork> DecideFile(SourcePassState &pass, const EntryRecord *s, int n) {
  auto work = std::make_unique<FileWork>();
  work->n = n;
  work->s = s;
  // The facts cover every source file, in list order.
  const size_t k = static_cast<size_t>(n - 1);
  const uint32_t hash = PathHash(s);
  work->skipReason = pass.scanSkips.ReasonFor(s);
  work->scanSkipped = work->skipReason != nullptr;
  if (work->skipReason != nullptr && IsFolderRecord(s)) {
    for (EntryRecord *d = DestFiles.next; d != nullptr;) {
      EntryRecord *next = d->next;
      if (Below(d, s)) {
        ForgetInIndex(pass.index, d, PathHash(d));
        RemoveEntry(d);
        --pass.destLeft;
      }
      d = next;
    }
    return work;
  }
  if (work->skipReason == nullptr) work->skipReason = SkipReason(s, pass.sources.repeated[k]);
  if (work->skipReason == nullptr && s->size >= kFatFileLimit) {
    if (pass.destOnFat < 0) pass.destOnFat = OnFatVolume(pass.run.destinationRoot);
    if (pass.destOnFat) work->skipReason = "同期先のファイルシステムには大きすぎるファイルです";
  }
  work->destListEmpty = pass.destLeft == 0;
  if (work->skipReason != nullptr || !work->destListEmpty) {
    // A file left out: its counterpart, if any, is neither replaced nor
    // deleted; one that is not is replaced or the same, and not deleted.
    if (s->flags & kSameInDestination) {
      // Its counterpart, the same in all, was never listed: the source's
      // record tells all of it, and there is no record to take out.
      work->matched = work->skipReason == nullptr;
      work->counterpart = &UnlistedCounterpart;
      work->destSpelling.assign(EntryPath(s), static_cast<size_t>(EntryPathLength(s)));
      work->sameByRecord = true;
      --pass.destLeft;
    } else if (EntryRecord *d = FindInIndex(pass.index, s, hash)) {
      work->matched = work->skipReason == nullptr;
      work->counterpart = d;
      work->destSpelling.assign(EntryPath(d), static_cast<size_t>(EntryPathLength(d)));
      work->sameByRecord = SameSizeAndTime(s, d, pass.run.settings.ignoreHourShift);
      ForgetInIndex(pass.index, d, hash);
      --pass.destLeft;
    }
  }
  if (work->skipReason != nullptr) return work;
  work->compare = work->sameByRecord && pass.run.compareContents;
  work->mayReplace = !pass.run.preview;
  work->saveBy = pass.state.saveBy;
  work->logOpen = pass.state.logOpen;
  work->kept = &pass.state.kept;
  work->staging = &pass.state.staging;
  return work;
}

// Shows what a worker recorded for the file, in its order, as it comes:
// each step on the file bar (which pumps the window, as the step does on
// one thread), each box. When a step sees CANCEL, the worker is stopped and
// its part done again here as a run on one thread would have done it from
// that step on.
void AwaitWorker(SourcePassState &pass, FileWork &work) {
  Board &board = pass.board;
  int shownSteps = 0;
  int stopFrom = -1;
  size_t taken = 0;
  std::unique_lock<std::mutex> hold(board.lock);
  for (;;) {
    while (stopFrom < 0 && taken < work.events.size()) {
      FileWork::Event event = std::move(work.events[taken++]);
      hold.unlock();
      if (event.box) {
        ShowErrorText(event.caption.c_str(), event.text);
      } else {
        ++shownSteps;
        if (SetFileProgress(event.position) != 0) stopFrom = shownSteps - 1;
      }
      hold.lock();
    }
    if (stopFrom >= 0) work.stop = 1;
    if (work.done && (stopFrom >= 0 || taken == work.events.size())) break;
    // No pump of its own while it waits: the window is pumped at the
    // file's steps, as a run on one thread pumps it.
    board.awaited = &work;
    board.changed.wait(hold);
    board.awaited = nullptr;
  }
  hold.unlock();
  if (stopFrom < 0) return;
  DiscardReplacement(work.replacement);
  for (WideString &folder : work.madeAhead) pass.madeByStopped.push_back(std::move(folder));
  work.madeAhead.clear();
  ReplaySteps replay(shownSteps, stopFrom);
  SetThreadSteps(&replay);
  WorkOnFile(pass.run, work, nullptr);
  SetThreadSteps(nullptr);
}

// The run's part of a file, in list order: its report and log lines, its
// steps, the moves that make its change visible, the case spelling and the
// time check. kFailed and kCancelled end the pass at this file.
Outcome FinishFile(SourcePassState &pass, FileWork &work) {
  const RunOptions &run = pass.run;
  RunState &state = pass.state;
  const EntryRecord *s = work.s;
  const int n = work.n;
  if (work.skipReason != nullptr) {
    AppendItemLine("%7d：%s　（%s）\r\n", n, EntryPath(s), work.skipReason);
    TakeOutCounterpart(work, state);
    FileSkipLine(n, EntryPath(s), work.skipReason);
    return SetOverallProgress(ItemPosition(n, SourceFileCount)) ? Outcome::kCancelled
                                                                : Outcome::kDone;
  }
  AppendItemLine("%7d：%s\r\n", n, EntryPath(s));
  if (work.destListEmpty) {
    SetStatusLine(WTEXT("checking : -"));
  } else {
    SetStatusLine(FormatText(" checking : %s", {EntryPath(s)}));
  }
  if (work.NeedsWork()) {
    if (!work.submitted) {
      WorkOnFile(run, work, &state.links);
    } else {
      AwaitWorker(pass, work);
    }
  }
  if (work.compare) {
    if (work.compared == Outcome::kFailed) return Outcome::kFailed;
    // A stop right after the comparison is its own (WorkOnFile).
    if (work.compared == Outcome::kCancelled) return Outcome::kCancelled;
  }
  const bool same = work.Same();
  if (same) TakeOutCounterpart(work, state);
  if (!same && !run.preview) {
    Replacement &r = work.replacement;
    Outcome replaced = work.prepared;
    NoteReplacement(r, state.kept, EntryPath(s));
    // A stop seen while the new version was written: nothing of the file
    // is put in place, and its temporary files go.
    if (replaced == Outcome::kDone && CancelFlag) replaced = Outcome::kCancelled;
    if (replaced == Outcome::kDone) {
      replaced = PlaceReplacement(r, state.saveBy);
    } else {
      KeepSavedCopy(r);
      DiscardReplacement(r);
    }
    WideString sourcePath;
    if (replaced == Outcome::kFailed ||
        (replaced == Outcome::kDone && work.matched &&
         (!JoinPath(sourcePath, run.sourceRoot, EntryPath(s)) ||
          !SpellAs(sourcePath, run.destinationRoot, work.destSpelling.c_str(), EntryPath(s))))) {
      if (!run.keepGoing) return Outcome::kFailed;
      work.failed = true;
      // The counterpart stays as it is: neither replaced nor deleted.
      TakeOutCounterpart(work, state);
      FileFailLine(n, EntryPath(s));
      return SetOverallProgress(ItemPosition(n, SourceFileCount)) ? Outcome::kCancelled
                                                                  : Outcome::kDone;
    }
    if (CancelFlag || replaced == Outcome::kCancelled) return Outcome::kCancelled;
    if (!CheckCopiedTimes(run.sourceRoot, run.destinationRoot, EntryPath(s), r.copy.times))
      return Outcome::kFailed;
  }
  if (!same) TakeOutCounterpart(work, state);
  FileEntryLine(n,
                same           ? LogLine::kSame
                : work.matched ? LogLine::kUpdate
                               : LogLine::kCopy,
                EntryPath(s));
  return SetOverallProgress(ItemPosition(n, SourceFileCount)) ? Outcome::kCancelled
                                                              : Outcome::kDone;
}

// Where a relative path's folder part ends: after its last backslash, or 0.
size_t FolderPartOf(const EntryRecord *s) {
  if (EndsInBackslash(s)) return static_cast<size_t>(EntryPathLength(s));
  return s->parent != nullptr ? static_cast<size_t>(s->parent->pathLength) : 0;
}

// The pool's group of a file: its folder.
uint32_t FolderGroup(const EntryRecord *s) {
  uint32_t hash = 2166136261u;
  const size_t end = FolderPartOf(s);
  const WCHAR *path = EntryPath(s);
  for (size_t i = 0; i < end; ++i) hash = (hash ^ path[i]) * 16777619u;
  return hash;
}

// Hands a file's worker's part to the pool.
void Submit(SourcePassState &pass, FileWork &work) {
  work.submitted = true;
  FileWork *job = &work;
  SourcePassState *shared = &pass;
  pass.pool->Submit(
      [job, shared] {
        WorkerSteps steps(*job, shared->board);
        if (!job->stop) {
          SetThreadSteps(&steps);
          HoldBoxesOnThisThread(&steps);
          WorkOnFile(shared->run, *job, nullptr);
          HoldBoxesOnThisThread(nullptr);
          SetThreadSteps(nullptr);
        }
        std::lock_guard<std::mutex> hold(shared->board.lock);
        job->done = true;
        if (shared->board.awaited == job) shared->board.changed.notify_one();
      },
      FolderGroup(work.s));
}

// Removes folders made ahead for files that were not done, the innermost
// first (by the length of their paths: workers make them in any order). One
// that holds anything stays, and so does one above a path in `needed` (each
// ending in a backslash, or a file's): a file that failed or stopped in its
// turn needed it, and on one thread that file would have made it.
void RemoveFoldersMade(std::vector<const WideString *> &made,
                       const std::vector<WideString> &needed) {
  std::stable_sort(made.begin(), made.end(),
                   [](const WideString *a, const WideString *b) { return a->size() > b->size(); });
  auto above = [&needed](const WideString &folder) {
    for (const WideString &path : needed)
      if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '\\')
        return true;
    return false;
  };
  for (const WideString *folder : made)
    if (!above(*folder)) RemoveDirectoryW(folder->c_str());
}

// The files after the one that ended the pass: their workers stop, and what
// they wrote goes; nothing of them was put in place.
void DropAhead(SourcePassState &pass, std::deque<std::unique_ptr<FileWork>> &ahead) {
  for (auto &work : ahead) work->stop = 1;
  std::unique_lock<std::mutex> hold(pass.board.lock);
  for (auto &work : ahead) {
    FileWork *job = work.get();
    if (!job->submitted) continue;
    pass.board.awaited = job;
    pass.board.changed.wait(hold, [job] { return job->done; });
    pass.board.awaited = nullptr;
  }
  hold.unlock();
  for (auto &work : ahead) DiscardReplacement(work->replacement);
  std::vector<const WideString *> made;
  for (const WideString &folder : pass.madeByStopped) made.push_back(&folder);
  for (auto &work : ahead)
    for (const WideString &folder : work->madeAhead) made.push_back(&folder);
  RemoveFoldersMade(made, pass.folderOfFailed);
  ahead.clear();
}

// The folder that a file's replacement needed (its own for a new copy, its
// old version's for a replaced one), when it got that far.
void NoteFailedFolders(SourcePassState &pass, const FileWork &work) {
  if (work.skipReason != nullptr || !work.mayReplace || work.compared != Outcome::kDone ||
      work.Same())
    return;
  const bool newCopy = work.counterpart == nullptr;
  const WideString &root = newCopy ? pass.run.destinationRoot : pass.run.differenceRoot;
  WideString path;
  if (!root.empty() &&
      JoinPath(path, root, WideString(EntryPath(work.s), FolderPartOf(work.s)).c_str()))
    pass.folderOfFailed.push_back(std::move(path));
}

// Files decided ahead of the one being finished, and how much of their work
// may be under way: enough to keep every worker busy, little enough that
// memory and the temporary files stay small. The bytes are 512 MiB a worker
// (MostBytesAhead), so that large files are copied side by side too: copies
// of different files run in parallel in the file system, the chunks of one
// file's copy do not.
constexpr size_t kMostAhead = 512;

// The space free on the destination's volume, once per pass; none when the
// volume does not say.
std::optional<uint64_t> FreeBytesOf(const WideString &destinationRoot) {
  ULARGE_INTEGER free;
  if (!GetDiskFreeSpaceExW(destinationRoot.c_str(), &free, nullptr, nullptr)) return std::nullopt;
  return static_cast<uint64_t>(free.QuadPart);
}

Outcome SourcePass(const RunOptions &run, RunState &state) {
  SourcePassState pass(run, state);
  const int workers = WorkerCountOf(run);
  if (workers > 1) pass.pool = std::make_unique<WorkerPool>(workers);
  const size_t mostWorking = static_cast<size_t>(workers) * 32;
  const uint64_t mostBytesAhead =
      pass.pool ? MostBytesAhead(workers, FreeBytesOf(run.destinationRoot)) : 0;
  std::deque<std::unique_ptr<FileWork>> ahead;
  size_t working = 0;  // of those ahead, the ones given to a worker
  uint64_t bytesAhead = 0;
  const EntryRecord *next = SourceFiles.next;
  SameRunReader members;  // the files of `next` while it is a run
  int n = 1;
  Outcome ended = Outcome::kDone;
  for (;;) {
    // One at a time on one thread; with workers, as far ahead as allowed.
    while (next != nullptr && (pass.pool ? ahead.size() < kMostAhead && working < mostWorking &&
                                               (working == 0 || bytesAhead < mostBytesAhead)
                                         : ahead.empty())) {
      // A folder that the scan left out waits until the files before it are
      // done (DecideFile).
      if (!ahead.empty() && IsFolderRecord(next)) break;
      // A run's files each get a record of their own, held by their work.
      std::unique_ptr<unsigned char[]> own;
      const EntryRecord *s = next;
      if (IsSameRun(next)) {
        if (!members.Started()) members.Start(next);
        own = members.Next();
        s = SameRunReader::RecordIn(own);
      }
      std::unique_ptr<FileWork> work = DecideFile(pass, s, n);
      work->ownRecord = std::move(own);
      if (pass.pool && work->NeedsWork()) {
        if (!work->sameByRecord && work->mayReplace)
          work->throughLink = PassesThroughLink(state.links, run.destinationRoot, EntryPath(s));
        Submit(pass, *work);
        ++working;
        bytesAhead += s->size;
      }
      if (!members.Started() || members.AtEnd()) {
        // The last file of a run frees it after its turn.
        if (members.Started()) work->lastOfRun = const_cast<EntryRecord *>(next);
        members.Stop();
        next = next->next;
      }
      ahead.push_back(std::move(work));
      ++n;
    }
    if (ahead.empty()) break;
    std::unique_ptr<FileWork> work = std::move(ahead.front());
    ahead.pop_front();
    if (work->submitted) {
      --working;
      bytesAhead -= work->s->size;
    }
    ended = FinishFile(pass, *work);
    if (pass.pool && (ended != Outcome::kDone || work->failed)) NoteFailedFolders(pass, *work);
    if (ended != Outcome::kDone) break;
    // Nothing after the file's turn reads its record, but for one that the
    // scan left out (the folder phase reads those): it is freed now.
    if (work->lastOfRun != nullptr) {
      // Its files count as freed with it, so that a run that a stop ends
      // early is counted once, by the list.
      state.sourceFreed += FilesOf(work->lastOfRun);
      RemoveEntry(work->lastOfRun);
    } else if (!work->scanSkipped && work->ownRecord == nullptr) {
      RemoveEntry(const_cast<EntryRecord *>(work->s));
      ++state.sourceFreed;
    }
  }
  DropAhead(pass, ahead);
  pass.pool.reset();
  return ended;
}

// A file of the deletion pass whose old version is saved into the
// difference folder: a worker makes the folders that its kept path needs
// ahead of its turn (they change no real name of the destination), and the
// run's thread saves and deletes it in its turn.
struct DeletionWork {
  WideString path;               // the destination file's relative path
  std::vector<WideString> made;  // the folders its worker made, the outermost first
  bool failed = false;           // a call of its worker failed: its save fails in its turn
  std::atomic<int> stop{0};
  bool done = false;  // under DeletionBoard::lock
};

struct DeletionBoard {
  std::mutex lock;
  std::condition_variable changed;
  const DeletionWork *awaited = nullptr;
};

// A worker's part of a deletion: the folders above the file's kept path, made
// unless a folder along it in the difference folder is a link. Any of its
// calls that fails fails the file's save in its turn, with the save's box,
// so that no failure goes untold.
void MakeKeptFolders(const RunOptions &run, RunState &state, bool logOpen, DeletionWork &work) {
  WideString keptPath;
  LinkCheck links;
  work.failed =
      !KeptFilePath(keptPath, run.differenceRoot, work.path.c_str(), logOpen, state.kept, false) ||
      PassesThroughLink(links, run.differenceRoot, work.path.c_str()) ||
      !EnsureFoldersAbove(keptPath, &work.made);
}

// The state of one deletion pass with workers.
struct DeletionAhead {
  const RunOptions &run;
  RunState &state;
  DeletionBoard board;  // before the pool, so that the pool's workers end first
  WorkerPool pool;
  std::deque<std::unique_ptr<DeletionWork>> ahead;
  const EntryRecord *next = nullptr;
  // The kept paths of the files whose saves failed after their folders were
  // wanted: a folder above one stays when the files after a stop are dropped.
  std::vector<WideString> wanted;

  bool logOpen;  // the run's, read once on this thread

  DeletionAhead(const RunOptions &options, RunState &shared, int workers)
      : run(options), state(shared), pool(workers), next(DestFiles.next), logOpen(shared.logOpen) {}

  // Hands the files after the one in its turn to the workers, as far as 512 ahead.
  void Fill() {
    while (next != nullptr && ahead.size() < kMostAhead) {
      auto work = std::make_unique<DeletionWork>();
      work->path.assign(EntryPath(next), static_cast<size_t>(EntryPathLength(next)));
      DeletionWork *job = work.get();
      DeletionAhead *shared = this;
      pool.Submit(
          [job, shared] {
            if (!job->stop) MakeKeptFolders(shared->run, shared->state, shared->logOpen, *job);
            // Told under the lock: once the run's thread sees the file done,
            // no worker touches the board again.
            std::lock_guard<std::mutex> hold(shared->board.lock);
            job->done = true;
            if (shared->board.awaited == job) shared->board.changed.notify_one();
          },
          FolderGroup(next));
      ahead.push_back(std::move(work));
      next = next->next;
    }
  }

  // Waits until the worker of the file in its turn is done, and takes it.
  std::unique_ptr<DeletionWork> Take() {
    std::unique_ptr<DeletionWork> work = std::move(ahead.front());
    ahead.pop_front();
    std::unique_lock<std::mutex> hold(board.lock);
    board.awaited = work.get();
    board.changed.wait(hold, [&work] { return work->done; });
    board.awaited = nullptr;
    return work;
  }

  // After the file that ended the pass: the workers ahead stop and are
  // waited for, and the folders made for the files after it go again,
  // deepest first, when empty and wanted by no file before.
  void Drop() {
    for (auto &work : ahead) work->stop = 1;
    {
      std::unique_lock<std::mutex> hold(board.lock);
      for (auto &work : ahead) {
        DeletionWork *job = work.get();
        board.awaited = job;
        board.changed.wait(hold, [job] { return job->done; });
        board.awaited = nullptr;
      }
    }
    std::vector<const WideString *> made;
    for (auto &work : ahead)
      for (const WideString &folder : work->made) made.push_back(&folder);
    RemoveFoldersMade(made, wanted);
    ahead.clear();
  }
};

// One file of the deletion pass, in its turn: its report line, its save and
// deletion, its log line and the overall step. `wantedAt` gets the kept path
// once the save wanted its folders; `failed`, whether the file stays.
Outcome DeleteOne(const RunOptions &run, RunState &state, int m, int total, bool failedAhead,
                  WideString &wantedAt, bool &failed) {
  const WideString &destRoot = run.destinationRoot;
  const WideString &differenceRoot = run.differenceRoot;
  EntryRecord *d = DestFiles.next;
  AppendItemLine("%7d：%s\r\n", m, EntryPath(d));
  bool kept = true;
  bool moved = false;  // saved by a move: nothing is left to delete
  if (!differenceRoot.empty() && !run.preview) {
    Outcome saved =
        SaveToDifference(destRoot, differenceRoot, EntryPath(d), state.logOpen, state.links,
                         state.kept, state.saveBy, &moved, &wantedAt, failedAhead);
    kept = saved != Outcome::kFailed;
    if (!kept && !run.keepGoing) return Outcome::kFailed;
    if (CancelFlag && !moved) return Outcome::kCancelled;
  }
  WideString destPath;
  if (!JoinPath(destPath, destRoot, EntryPath(d))) return Outcome::kFailed;
  if (kept) {
    FileDeleteLine(m, EntryPath(d));
    DWORD attributes = 0;
    if (!run.preview && !moved &&
        (LookUp(destPath, &attributes) != Presence::kPresent ||
         !DeleteFileForced(destPath, attributes))) {
      if (!run.keepGoing) {
        FileDeleteErrorLine(EntryPath(d));
        return Outcome::kFailed;
      }
      kept = false;
    }
  }
  failed = !kept;
  if (!kept) FileFailLine(m, EntryPath(d));
  RemoveEntry(d);
  if (SetOverallProgress(ItemPosition(m, total))) return Outcome::kCancelled;
  return Outcome::kDone;
}

// Saves (with a difference folder) and deletes every file left in DestFiles.
// A preview only writes the lines; with keepGoing a file that cannot be saved
// or deleted gets a failure line and stays.
Outcome DeletionPass(const RunOptions &run, RunState &state) {
  int total = CountEntries(DestFiles.next);
  if (total == 0) return Outcome::kDone;
  const int workers = WorkerCountOf(run);
  std::unique_ptr<DeletionAhead> ahead;
  if (workers > 1 && !run.differenceRoot.empty() && !run.preview)
    ahead = std::make_unique<DeletionAhead>(run, state, workers);
  Outcome ended = Outcome::kDone;
  for (int m = 1; DestFiles.next != nullptr; ++m) {
    std::unique_ptr<DeletionWork> work;
    if (ahead) {
      ahead->Fill();
      work = ahead->Take();
    }
    WideString wantedAt;
    bool failed = false;
    ended = DeleteOne(run, state, m, total, work && work->failed, wantedAt, failed);
    if (ahead && !wantedAt.empty() && (failed || ended != Outcome::kDone))
      ahead->wanted.push_back(wantedAt);
    if (ahead && wantedAt.empty() && !work->made.empty()) {
      // Its save never came to its folders: on one thread none was made.
      std::vector<const WideString *> made;
      for (const WideString &folder : work->made) made.push_back(&folder);
      RemoveFoldersMade(made, ahead->wanted);
    }
    if (ended != Outcome::kDone) break;
  }
  if (ahead) ahead->Drop();
  return ended;
}

}  // namespace

uint64_t MostBytesAhead(int workers, std::optional<uint64_t> freeBytes) {
  constexpr uint64_t kPerWorker = 512ull * 1024 * 1024;
  if (!freeBytes) return kPerWorker;
  const uint64_t byWorkers = static_cast<uint64_t>(workers) * kPerWorker;
  return std::min(byWorkers, *freeBytes / 4);
}

Outcome SyncFiles(const RunOptions &run, RunState &state) {
  FileSectionBanner();
  if (SourceFileCount != 0) {
    Outcome copied = SourcePass(run, state);
    if (copied == Outcome::kCancelled) {
      // A stop in the source pass ends the phase where its end would: the
      // report shows everything held and both bars go back to 0.
      FlushProgress();
      SetOverallProgress(0);
      SetFileProgress(0);
    }
    if (copied != Outcome::kDone) return copied;
  }
  if (SetOverallProgress(10000)) return Outcome::kCancelled;
  SetStatusLine(WideString());

  DeleteSectionBanner();
  AppendProgressLine("■同期先の余分なファイルを削除します。\r\n");
  SetOverallProgress(0);
  FlushProgress();  // between the passes
  return DeletionPass(run, state);
}
