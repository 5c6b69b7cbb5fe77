// The file phase: every source file is matched against the destination's
// files and left alone, copied or updated; the destination's files that found
// no source file are then saved into the difference folder and deleted.
#include "sync/FilePhase.h"

#include <stdint.h>
#include <stdio.h>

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

int DateErrorAsked = 0;
int FixSourceDates = 0;

namespace {

// A matched destination record leaves the list and the index together; it
// hashes as the source path it matched.
void RemoveMatched(PathIndex &index, EntryRecord *record, uint32_t hash) {
  ForgetInIndex(index, record, hash);
  RemoveEntry(record);
}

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
  const size_t length = static_cast<size_t>(folder->pathLength);
  return static_cast<size_t>(d->pathLength) > length && FoldedEqual(d->path, folder->path, length);
}

// A source file that is not copied: its counterpart, if any, is neither
// replaced nor deleted. For a folder that the scan left out (its path ends
// in a backslash), that is every destination file below it.
void SkipFile(PathIndex &index, int n, const EntryRecord *s, uint32_t hash, const char *reason) {
  AppendItemLine("%7d：%s　（%s）\r\n", n, s->path, reason);
  if (s->pathLength > 0 && s->path[s->pathLength - 1] == '\\') {
    for (EntryRecord *d = DestFiles.next; d != nullptr;) {
      EntryRecord *next = d->next;
      if (Below(d, s)) RemoveMatched(index, d, PathHash(d));
      d = next;
    }
  } else if (EntryRecord *d = FindInIndex(index, s, hash)) {
    RemoveMatched(index, d, hash);
  }
  FileSkipLine(n, s->path, reason);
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

// What the pass needs of every source file, in list order: its hash, and
// whether it differs only in letter case from a file listed before it
// (possible in a case-sensitive folder). An index of the source files finds
// those and is freed before the pass, which then holds one index, not two.
struct SourceFacts {
  std::vector<uint32_t> hashes;
  std::vector<bool> repeated;
};

SourceFacts LearnSources() {
  PathIndex sources;
  BuildPathIndex(sources, SourceFiles.next, INT32_MAX);
  SourceFacts facts;
  facts.hashes.reserve(sources.slots.size());
  facts.repeated.reserve(sources.slots.size());
  for (const PathIndex::Slot &slot : sources.slots) {
    facts.hashes.push_back(slot.hash);
    facts.repeated.push_back(FindInIndex(sources, slot.record, slot.hash) != slot.record);
  }
  return facts;
}

// Why a source file is left out by its name, or null. Its name is one that a
// Windows folder cannot hold, or it differs only in letter case from a file
// listed before it: copied, it would take the place of that other file.
const char *SkipReason(const EntryRecord *s, bool repeated) {
  if (!WindowsCanHold(s->path, static_cast<size_t>(s->pathLength)))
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

Outcome SourcePass(const RunOptions &run, RunState &state) {
  const WideString &sourceRoot = run.sourceRoot;
  const WideString &destRoot = run.destinationRoot;
  const SourceFacts sources = LearnSources();
  ScanSkips scanSkips(state.sourceSkips);
  // The first match in list order, found without walking the list per file.
  PathIndex index;
  BuildPathIndex(index, DestFiles.next, INT32_MAX);
  WideString sourcePath;
  WideString destPath;
  int destOnFat = -1;  // asked of the volume at the first file too large for FAT
  int n = 1;
  for (EntryRecord *s = SourceFiles.next; s != nullptr; s = s->next, ++n) {
    // The facts cover every source file, in list order.
    const size_t k = static_cast<size_t>(n - 1);
    const uint32_t hash = sources.hashes[k];
    const char *reason = scanSkips.ReasonFor(s);
    if (reason == nullptr) reason = SkipReason(s, sources.repeated[k]);
    if (reason == nullptr && s->size >= kFatFileLimit) {
      if (destOnFat < 0) destOnFat = OnFatVolume(destRoot);
      if (destOnFat) reason = "同期先のファイルシステムには大きすぎるファイルです";
    }
    if (reason != nullptr) {
      SkipFile(index, n, s, hash, reason);
      if (SetOverallProgress(ItemPosition(n, SourceFileCount))) return Outcome::kCancelled;
      continue;
    }
    AppendItemLine("%7d：%s\r\n", n, s->path);
    int matched = 0;
    int same = 0;
    EntryRecord *d = nullptr;
    if (DestFiles.next == nullptr) {
      SetStatusLine(WTEXT("checking : -"));
    } else {
      SetStatusLine(FormatText(" checking : %s", {s->path}));
      d = FindInIndex(index, s, hash);
      if (d != nullptr) {
        matched = 1;
        int equal = SameSizeAndTime(s, d, run.settings.ignoreHourShift);
        if (equal && run.compareContents) {
          // The destination's own letter case names its file.
          if (!JoinPath(sourcePath, sourceRoot, s->path) || !JoinPath(destPath, destRoot, d->path))
            return Outcome::kFailed;
          Outcome compared = CompareFileContents(sourcePath, destPath, SetFileProgress, &equal);
          if (compared == Outcome::kFailed) return Outcome::kFailed;
          if (compared == Outcome::kCancelled || CancelFlag) return Outcome::kCancelled;
        }
        if (equal) {
          same = 1;
          RemoveMatched(index, d, hash);
        }
      }
    }
    if (!same && !run.preview) {
      // An update keeps the source's letter case, as a new copy has it; so
      // does a file whose copy a stop cut short.
      FileTimes carried;
      if (ReplaceKeepingOld(sourceRoot, destRoot, run.differenceRoot, s->path, state.logOpen,
                            state.links, state.kept, &carried) == Outcome::kFailed ||
          (matched && (!JoinPath(sourcePath, sourceRoot, s->path) ||
                       !SpellAs(sourcePath, destRoot, d->path, s->path)))) {
        if (!run.keepGoing) return Outcome::kFailed;
        // The counterpart stays as it is: neither replaced nor deleted.
        FileFailLine(n, s->path);
        if (matched) RemoveMatched(index, d, hash);
        if (SetOverallProgress(ItemPosition(n, SourceFileCount))) return Outcome::kCancelled;
        continue;
      }
      if (CancelFlag) return Outcome::kCancelled;
      if (!CheckCopiedTimes(sourceRoot, destRoot, s->path, carried)) return Outcome::kFailed;
    }
    if (!same && matched) RemoveMatched(index, d, hash);
    FileEntryLine(n, same ? LogLine::kSame : matched ? LogLine::kUpdate : LogLine::kCopy, s->path);
    if (SetOverallProgress(ItemPosition(n, SourceFileCount))) return Outcome::kCancelled;
  }
  return Outcome::kDone;
}

// Saves (with a difference folder) and deletes every file left in DestFiles.
// A preview only writes the lines; with keepGoing a file that cannot be saved
// or deleted gets a failure line and stays.
Outcome DeletionPass(const RunOptions &run, RunState &state) {
  const WideString &destRoot = run.destinationRoot;
  const WideString &differenceRoot = run.differenceRoot;
  WideString destPath;
  int total = CountEntries(DestFiles.next);
  if (total == 0) return Outcome::kDone;
  for (int m = 1; DestFiles.next != nullptr; ++m) {
    EntryRecord *d = DestFiles.next;
    AppendItemLine("%7d：%s\r\n", m, d->path);
    bool kept = true;
    if (!differenceRoot.empty() && !run.preview) {
      Outcome saved = SaveToDifference(destRoot, differenceRoot, d->path, state.logOpen,
                                       state.links, state.kept);
      kept = saved != Outcome::kFailed;
      if (!kept && !run.keepGoing) return Outcome::kFailed;
      if (CancelFlag) return Outcome::kCancelled;
    }
    if (!JoinPath(destPath, destRoot, d->path)) return Outcome::kFailed;
    if (kept) {
      FileDeleteLine(m, d->path);
      DWORD attributes = 0;
      if (!run.preview && (LookUp(destPath, &attributes) != Presence::kPresent ||
                           !DeleteFileForced(destPath, attributes))) {
        if (!run.keepGoing) {
          FileDeleteErrorLine(d->path);
          return Outcome::kFailed;
        }
        kept = false;
      }
    }
    if (!kept) FileFailLine(m, d->path);
    RemoveEntry(d);
    if (SetOverallProgress(ItemPosition(m, total))) return Outcome::kCancelled;
  }
  return Outcome::kDone;
}

}  // namespace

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
