#include "scan/Scanner.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/Handles.h"
#include "base/LongPaths.h"
#include "base/Names.h"
#include "report/RunReport.h"
#include "scan/ListingAhead.h"

// The search error box; the failing path follows the text.
#define SEARCH_ERROR_TEXT                                                                                                        \
  "以下のフォルダを検索できませんでした。\n検索可能なファイルが無いか、\n"                      \
  "パスが非常に長いためにアクセスできないなど\n何らかの不具合があるものと思われます。\n" \
  "外部からアクセスできるか確認してみて下さい。\n\n"

const char kUnreachableLinkReason[] = "リンク先に到達できません";
const char kLoopingFolderReason[] = "検索中の上位のフォルダへ戻るリンクです";
const char kCaseOnlyFolderReason[] = "大文字と小文字だけが違う名前のフォルダが既にあります";

namespace {

const char kSearchErrorCaption[] = "■検索エラー";

// Who a folder is, whatever path reached it: its volume and index, and its
// creation and last-write times, so that two file systems that Wine shows
// as one volume do not pass for one folder by an index that repeats.
struct FolderIdentity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
  FILETIME creation;
  FILETIME lastWrite;

  bool operator==(const FolderIdentity &other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow &&
           creation.dwLowDateTime == other.creation.dwLowDateTime &&
           creation.dwHighDateTime == other.creation.dwHighDateTime &&
           lastWrite.dwLowDateTime == other.lastWrite.dwLowDateTime &&
           lastWrite.dwHighDateTime == other.lastWrite.dwHighDateTime;
  }
};

// Opens what the path leads to, through any link, for its facts only. A
// folder's path loses its last backslash, except after a drive's colon.
HANDLE OpenTarget(const WideString &path) {
  WideString named = path;
  if (named.size() >= 2 && named.back() == '\\' && named[named.size() - 2] != ':') named.pop_back();
  return CreateFileW(named.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What opening an entry's target tells: it is there, it leads nowhere (a
// link whose target is gone, or a chain of links that loops), or the
// attempt failed otherwise, which is a failure of the scan.
enum class Reach { kReached, kNowhere, kFailed };

Reach ReachOf(const HANDLE target) {
  if (target != INVALID_HANDLE_VALUE) return Reach::kReached;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                 error == ERROR_CANT_RESOLVE_FILENAME
             ? Reach::kNowhere
             : Reach::kFailed;
}

Reach ReadIdentity(const WideString &path, FolderIdentity &id) {
  ScopedHandle target(OpenTarget(path));
  const Reach reach = ReachOf(target.get());
  if (reach != Reach::kReached) return reach;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(target.get(), &info)) return Reach::kFailed;
  id = FolderIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                      info.ftCreationTime, info.ftLastWriteTime};
  return Reach::kReached;
}

Reach ReachOf(const WideString &path) {
  ScopedHandle target(OpenTarget(path));
  return ReachOf(target.get());
}

EntryLink *LastOf(EntryLink *list) {
  while (list->next != nullptr) list = list->next;
  return list;
}

// One scan's state, made by ScanFolder and handed down every level.
struct ScanContext {
  explicit ScanContext(const ScanRequest &asked)
      : request(asked),
        pattern(Widen(asked.pattern)),
        fileTail(LastOf(asked.files)),
        folderTail(LastOf(asked.folders)),
        leftoverTail(asked.leftovers != nullptr ? LastOf(asked.leftovers) : nullptr) {}

  const ScanRequest &request;
  WideString pattern;
  EntryLink *fileTail;
  EntryLink *folderTail;
  EntryLink *leftoverTail;  // null: leftovers are listed as any file
  int32_t fileCount = 0;
  int32_t folderCount = 0;
  int32_t unlisted = 0;
  std::vector<std::pair<int32_t, int32_t>> unlistedFolders;
  // The entries left out by the request's exclusions so far.
  int32_t excludedCount = 0;
  // The path of the file being recorded, kept from file to file so that its
  // room is taken once.
  WideString filePath;
  // With skipUnsafe: the root and every folder being listed below it, down
  // to the current one (relative paths), with each one's identity once it
  // has been read, and what was left out. Only a link can lead back into
  // one of them, so identities are read when a folder link is met: a tree
  // without links costs no opens.
  struct Ancestor {
    WideString path;
    bool known = false;
    FolderIdentity id{};
  };
  std::vector<Ancestor> ancestors;
  std::vector<ScanSkip> skipped;
  // With helpers: the listings read ahead.
  std::unique_ptr<ListingAhead> ahead;
};

const WIN32_FIND_DATAW kNoFindData = {};

bool IsDotName(const WCHAR *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Ends a level with the search error: the search is closed before the box,
// which names the level's search path, or for what failed below it, the
// relative path of the entry.
Outcome FailLevel(ScopedSearch &search, const WideString &path) {
  search.Close();
  ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "%s", ShownPath(path));
  return Outcome::kFailed;
}

// The same for a subfolder whose search path would pass the longest path.
Outcome FailTooLong(ScopedSearch &search, const WCHAR *name) {
  search.Close();
  ShowError(kSearchErrorCaption, SEARCH_ERROR_TEXT "※パスが長すぎます - %s\\", name);
  return Outcome::kFailed;
}

// Whether the request's exclusions leave the entry at `path` out; counted.
bool LeftOut(ScanContext &scan, const WideString &path) {
  if (scan.request.exclude == nullptr || !IsExcluded(*scan.request.exclude, path)) return false;
  ++scan.excludedCount;
  return true;
}

bool AppendRecord(EntryLink *&tail, const WideString &path, const WIN32_FIND_DATAW &data) {
  EntryRecord *record = NewEntry(tail, path.data(), path.size(), &data);
  if (record == nullptr) return false;
  tail = record;
  return true;
}

Outcome ScanLevel(ScanContext &scan, const WideString &relative);

// Records an entry that is left out, with its reason, among the files.
Outcome SkipEntry(ScanContext &scan, ScopedSearch &search, const WideString &path,
                  const WIN32_FIND_DATAW &data, const char *reason) {
  if (!AppendRecord(scan.fileTail, path, data)) return FailLevel(search, path);
  EntryRecord *record = static_cast<EntryRecord *>(scan.fileTail);
  scan.skipped.push_back(ScanSkip{record, reason});
  // A folder left out is no file that a destination file could pair with.
  if (scan.request.pairing != nullptr && !EndsInBackslash(record))
    scan.request.pairing->SourceListed(record, false);
  ++scan.fileCount;
  if (scan.request.progress && scan.request.progress(scan.fileCount) != 0)
    return Outcome::kCancelled;
  return Outcome::kDone;
}

// Lists a subfolder below its level, or records a link that the scan does
// not enter; answers as ScanSubfolder does.
Outcome ListSubfolder(ScanContext &scan, ScopedSearch &search, const WideString &path,
                      const WIN32_FIND_DATAW &data) {
  if (!scan.request.enterLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Not entered: the link gets its folder record here, with nothing below it.
    if (!AppendRecord(scan.folderTail, path, kNoFindData)) return FailLevel(search, path);
    if (scan.request.marks != nullptr) scan.request.marks->folders.push_back(scan.fileCount);
    ++scan.folderCount;
    return Outcome::kDone;
  }
  if (!PathFits(scan.request.root + path + scan.pattern))
    return FailTooLong(search, data.cFileName);
  Outcome below = ScanLevel(scan, path);
  if (below == Outcome::kFailed) return FailLevel(search, path);
  // A level ends with its subfolder only when the stop flag is set: it tests
  // the flag, not the progress call's answer.
  return *scan.request.stop ? Outcome::kCancelled : Outcome::kDone;
}

// Why a subfolder is not searched, or null; for a folder link, its identity
// is then in `id`. False when an identity that the check needs cannot be
// read. `previous` is the last folder name of the level so far.
bool FolderSkipReason(ScanContext &scan, const WideString &path, const WIN32_FIND_DATAW &data,
                      const WideString &previous, FolderIdentity &id, const char *&reason) {
  reason = nullptr;
  size_t length = 0;
  while (data.cFileName[length] != 0) ++length;
  // The listing gives names that differ only in letter case one after the other.
  if (previous.size() == length && FoldedEqual(previous.data(), data.cFileName, length)) {
    reason = kCaseOnlyFolderReason;
    return true;
  }
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  switch (ReadIdentity(scan.request.root + path, id)) {
    case Reach::kReached:
      break;
    case Reach::kNowhere:
      reason = kUnreachableLinkReason;
      return true;
    case Reach::kFailed:
      return false;
  }
  for (ScanContext::Ancestor &above : scan.ancestors) {
    if (!above.known) {
      if (ReadIdentity(scan.request.root + above.path, above.id) != Reach::kReached) return false;
      above.known = true;
    }
    if (above.id == id) reason = kLoopingFolderReason;
  }
  return true;
}

// Handles one folder entry of the level `relative`, whose search is still
// open: kDone to go on, kCancelled to end the level because of a stop,
// kFailed after a failure that it has reported, having closed the search
// first. `previous` is the level's last folder name so far.
Outcome ScanSubfolder(ScanContext &scan, ScopedSearch &search, const WideString &relative,
                      const WIN32_FIND_DATAW &data, WideString &previous) {
  if (IsDotName(data.cFileName) || !scan.request.recurse) return Outcome::kDone;
  // A run's staging folder at the top of a root is no user folder (sync/RunLock.h).
  if (relative.empty() && IsStagingFolderName(data.cFileName)) return Outcome::kDone;
  WideString path = relative + data.cFileName + WTEXT("\\");
  if (LeftOut(scan, path)) return Outcome::kDone;
  if (!scan.request.skipUnsafe) return ListSubfolder(scan, search, path, data);
  FolderIdentity id;
  const char *reason = nullptr;
  if (!FolderSkipReason(scan, path, data, previous, id, reason)) return FailLevel(search, path);
  previous.assign(data.cFileName);
  if (reason != nullptr) return SkipEntry(scan, search, path, data, reason);
  scan.ancestors.push_back({path, (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, id});
  Outcome listed = ListSubfolder(scan, search, path, data);
  scan.ancestors.pop_back();
  return listed;
}

// Adds a number, one past the last of those before it or not, to runs of
// numbers (first, last).
void AddToRuns(std::vector<std::pair<int32_t, int32_t>> &runs, int32_t number) {
  if (!runs.empty() && runs.back().second + 1 == number) {
    runs.back().second = number;
  } else {
    runs.emplace_back(number, number);
  }
}

// Offers the file just appended to the request's pairing; one that the
// destination's pairing takes leaves the list, its number noted for a cut.
void Offer(ScanContext &scan) {
  EntryRecord *record = static_cast<EntryRecord *>(scan.fileTail);
  if (!scan.request.pairsDestination) {
    scan.request.pairing->SourceListed(record, true);
    return;
  }
  if (!scan.request.pairing->DestinationListed(record)) return;
  scan.fileTail = record->prev;
  RemoveEntry(record);
  ++scan.unlisted;
  if (scan.request.marks != nullptr) AddToRuns(scan.request.marks->dropped, scan.fileCount);
}

// The same for the folder record just appended.
void OfferFolder(ScanContext &scan, EntryRecord *folder) {
  if (!scan.request.pairsDestination) {
    scan.request.pairing->SourceFolderListed(folder);
    return;
  }
  if (!scan.request.pairing->DestinationFolderListed(folder)) return;
  scan.folderTail = folder->prev;
  RemoveEntry(folder);
  AddToRuns(scan.unlistedFolders, scan.folderCount);
  if (scan.request.marks == nullptr) return;
  scan.request.marks->folders.pop_back();
  scan.request.marks->droppedFolders.emplace_back(scan.folderCount, scan.fileCount);
}

// Appends one file's record; answers as ScanSubfolder does. A leftover of an
// unfinished copy goes to its own list, when the scan sets those aside.
Outcome ScanFile(ScanContext &scan, ScopedSearch &search, const WideString &relative,
                 const WIN32_FIND_DATAW &data) {
  // A run's lock at the top of a root is no user file (sync/RunLock.h).
  if (relative.empty() && IsLockFileName(data.cFileName)) return Outcome::kDone;
  WideString &path = scan.filePath.assign(relative).append(data.cFileName);
  if (LeftOut(scan, path)) return Outcome::kDone;
  if (scan.leftoverTail != nullptr && IsPartialName(data.cFileName)) {
    if (!AppendRecord(scan.leftoverTail, path, data)) return FailLevel(search, path);
    if (scan.request.marks != nullptr) scan.request.marks->leftovers.push_back(scan.fileCount);
    return Outcome::kDone;
  }
  // A link to a file that is gone, or a chain of links that loops, is no
  // file that could be copied.
  if (scan.request.skipUnsafe && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    switch (ReachOf(scan.request.root + path)) {
      case Reach::kReached:
        break;
      case Reach::kNowhere:
        return SkipEntry(scan, search, path, data, kUnreachableLinkReason);
      case Reach::kFailed:
        return FailLevel(search, path);
    }
  }
  if (!AppendRecord(scan.fileTail, path, data)) return FailLevel(search, path);
  ++scan.fileCount;
  if (scan.request.pairing != nullptr) Offer(scan);
  if (scan.request.progress && scan.request.progress(scan.fileCount) != 0)
    return Outcome::kCancelled;
  return Outcome::kDone;
}

// Lists one level: its files, its subfolders depth first, then (below the
// root) its own folder record, after everything beneath it.
// Whether the scan enters a subfolder, as far as its relative path tells:
// not the run's staging folder at the top, not one that is excluded. The
// helpers read ahead only what the scan will list, so that no call is made
// for a folder that the scan leaves out.
EntersFolder EntersByName(const ScanRequest &request) {
  return [&request](const WideString &relative) {
    const size_t first = relative.find('\\');
    if (first + 1 == relative.size() && IsStagingFolderName(WideString(relative, 0, first).c_str()))
      return false;
    return request.exclude == nullptr || !IsExcluded(*request.exclude, relative);
  };
}

// With helpers, a level's listing is read whole (by a helper ahead of the
// scan, or here), and the listings of the subfolders that the scan will
// enter are asked for before its entries are taken in turn.
Outcome ScanLevelAhead(ScanContext &scan, const WideString &relative, const WideString &pattern) {
  FolderEntries listing;
  if (!scan.ahead->Take(pattern, listing)) ReadListing(pattern, listing);
  ScopedSearch none;
  if (!listing.opened) {
    SetLastError(listing.error);
    return FailLevel(none, pattern);
  }
  std::vector<WideString> below;
  if (scan.request.recurse) {
    below = PatternsBelow(scan.request.root, relative, listing, scan.request.enterLinks,
                          scan.pattern, EntersByName(scan.request));
    scan.ahead->Ask(below);
  }
  WideString previousFolder;
  WIN32_FIND_DATAW data;
  for (const ListedEntry &listed : listing.entries) {
    listing.Fill(listed, data);
    Outcome entry = listed.IsFolder() ? ScanSubfolder(scan, none, relative, data, previousFolder)
                                      : ScanFile(scan, none, relative, data);
    if (entry != Outcome::kDone) return entry;
  }
  scan.ahead->Drop(below);
  // Only "no more files" ends the entries, as below.
  if (listing.error != ERROR_NO_MORE_FILES) {
    SetLastError(listing.error);
    return FailLevel(none, pattern);
  }
  return Outcome::kDone;
}

// Without helpers: the entries as the search reads them.
Outcome ScanLevelEntries(ScanContext &scan, const WideString &relative, const WideString &pattern) {
  WIN32_FIND_DATAW data;
  ScopedSearch search(FindFirstFileW(pattern.c_str(), &data));
  if (!search.valid()) return FailLevel(search, pattern);
  WideString previousFolder;
  do {
    Outcome entry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        ? ScanSubfolder(scan, search, relative, data, previousFolder)
                        : ScanFile(scan, search, relative, data);
    if (entry != Outcome::kDone) return entry;
  } while (FindNextFileW(search.get(), &data));
  // Only "no more files" ends the entries; any other failure (a network drive
  // that dropped, an I/O error) leaves the list short, so the folder fails.
  if (GetLastError() != ERROR_NO_MORE_FILES) return FailLevel(search, pattern);
  return Outcome::kDone;
}

Outcome ScanLevel(ScanContext &scan, const WideString &relative) {
  if (*scan.request.stop) return Outcome::kCancelled;
  const int32_t excludedBefore = scan.excludedCount;
  WideString pattern = scan.request.root + relative + scan.pattern;
  const Outcome listed = scan.ahead ? ScanLevelAhead(scan, relative, pattern)
                                    : ScanLevelEntries(scan, relative, pattern);
  if (listed != Outcome::kDone) return listed;
  ScopedSearch search;

  if (!scan.request.recurse || relative.empty()) return Outcome::kDone;
  if (!AppendRecord(scan.folderTail, relative, kNoFindData)) return FailLevel(search, pattern);
  if (scan.request.marks != nullptr) scan.request.marks->folders.push_back(scan.fileCount);
  EntryRecord *folder = static_cast<EntryRecord *>(scan.folderTail);
  if (scan.excludedCount != excludedBefore) folder->attributes = kFolderHoldsExcluded;
  ++scan.folderCount;
  if (scan.request.pairing != nullptr) OfferFolder(scan, folder);
  return Outcome::kDone;
}

}  // namespace

Outcome ScanFolder(const ScanRequest &request, ScanResult &result) {
  result = ScanResult();
  if (*request.stop) return Outcome::kCancelled;
  ScanContext scan(request);
  if (request.helpers > 0 && request.recurse)
    scan.ahead = std::make_unique<ListingAhead>(request.helpers, request.root, request.enterLinks,
                                                scan.pattern, EntersByName(request));
  if (!PathFits(request.root + scan.pattern)) {
    ScopedSearch none;
    return FailLevel(none, request.root + scan.pattern);
  }
  if (request.progress && request.progress(0) != 0) return Outcome::kCancelled;
  result.begun = true;
  // The root is one of the folders that a link may lead back to.
  if (request.skipUnsafe) scan.ancestors.push_back({WideString(), false, {}});
  Outcome listed = ScanLevel(scan, WideString());
  // The files taken out stand among those listed, however the scan ended.
  result.unlisted = scan.unlisted;
  result.unlistedFolders = std::move(scan.unlistedFolders);
  if (listed == Outcome::kFailed) return listed;
  result.fileCount = scan.fileCount;
  result.folderCount = scan.folderCount;
  result.skipped = std::move(scan.skipped);
  return listed;
}

namespace {

// Keeps the records of a list whose mark is below `files`; returns how many.
int32_t KeepMarked(EntryLink *list, const std::vector<int32_t> &marks, int32_t files) {
  int32_t kept = 0;
  size_t i = 0;
  EntryRecord *record = list->next;
  while (record != nullptr) {
    EntryRecord *next = record->next;
    if (i < marks.size() && marks[i] < files) {
      ++kept;
    } else {
      RemoveEntry(record);
    }
    ++i;
    record = next;
  }
  return kept;
}

}  // namespace

void CutScanAt(const ScanRequest &request, const ScanMarks &marks, int32_t files,
               ScanResult &result) {
  // The records left in the list are the files not dropped, in number order.
  int32_t number = 0;
  size_t run = 0;
  auto nextNumber = [&] {
    ++number;
    while (run < marks.dropped.size() && marks.dropped[run].first <= number) {
      if (number <= marks.dropped[run].second) number = marks.dropped[run].second + 1;
      ++run;
    }
    return number;
  };
  EntryRecord *record = request.files->next;
  while (record != nullptr && nextNumber() <= files) record = record->next;
  const int32_t kept = files;
  while (record != nullptr) {
    EntryRecord *next = record->next;
    RemoveEntry(record);
    record = next;
  }
  result.fileCount = kept;
  result.unlisted = 0;
  for (const std::pair<int32_t, int32_t> &taken : marks.dropped)
    if (taken.first <= files) result.unlisted += std::min(taken.second, files) - taken.first + 1;
  result.folderCount = KeepMarked(request.folders, marks.folders, files);
  result.unlistedFolders.clear();
  for (const std::pair<int32_t, int32_t> &taken : marks.droppedFolders) {
    if (taken.second >= files) break;
    ++result.folderCount;
    AddToRuns(result.unlistedFolders, taken.first);
  }
  if (request.leftovers != nullptr) KeepMarked(request.leftovers, marks.leftovers, files);
  result.begun = true;
}
