// The folder scanner on real trees: record order, counts, progress and stops.
// Only scans that show no box are here, so that they also run under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/RunReport.h"
#include "scan/Scanner.h"
#include "support/TempDir.h"
#include "support/WidePaths.h"

namespace {

using Paths = std::vector<std::string>;

void MakeFolder(const std::string &path) {
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

void WriteBytes(const std::string &path, const std::string &bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// Progress calls of the scan under test; a stop is asked at stopAt. With
// QuietCancel the flag is set but the call returns 0, so only the scanner's
// own tests of the flag can end the scan.
std::vector<int> Calls;
int StopAt = -1;
bool QuietCancel = false;
int Progress(int count) {
  Calls.push_back(count);
  if (count == StopAt) {
    CancelFlag = 1;
    return QuietCancel ? 0 : 1;
  }
  return 0;
}

// One scan into two fresh lists, freed afterwards.
struct Scan {
  EntryList files;
  EntryList folders;
  int32_t fileCount = -1;
  int32_t folderCount = -1;
  Outcome result = Outcome::kFailed;

  // The destination scan records links and sets leftovers aside.
  Scan(const std::string &root, bool recurse, int stopAt = -1, bool destination = false,
       int helpers = 0) {
    Calls.clear();
    StopAt = stopAt;
    ScanRequest request;
    request.root = LongPath(root);
    request.recurse = recurse;
    request.enterLinks = !destination;
    request.files = &files;
    request.folders = &folders;
    if (destination) request.leftovers = &Leftovers;
    request.progress = Progress;
    request.helpers = helpers;
    ScanResult counts;
    result = ScanFolder(request, counts);
    fileCount = counts.fileCount;
    folderCount = counts.folderCount;
  }
  ~Scan() {
    FreeEntryList(files.next, 0, 1, nullptr);
    FreeEntryList(folders.next, 0, 1, nullptr);
    CancelFlag = 0;
  }
  static Paths Of(const EntryLink &list) {
    Paths paths;
    for (EntryRecord *record = list.next; record != nullptr; record = record->next) {
      paths.push_back(ShiftJisForm(EntryPath(record), EntryPathLength(record)));
    }
    return paths;
  }
  Paths FilePaths() const { return Of(files); }
  Paths FolderPaths() const { return Of(folders); }
};

// a.txt, d\x.txt, the empty folder d\e\ and z.txt; the search meets a.txt,
// then d, then z.txt.
void MakeExampleTree(const TempDir &dir) {
  WriteBytes(dir / "a.txt", "alpha");
  MakeFolder(dir / "d");
  WriteBytes(dir / "d\\x.txt", "x");
  MakeFolder(dir / "d\\e");
  WriteBytes(dir / "z.txt", "zz");
}

TEST(ScanFolder, ListsFilesDepthFirstAndFoldersAfterTheirContents) {
  TempDir dir;
  MakeExampleTree(dir);
  Scan scan(dir.path(), 1);
  EXPECT_EQ(scan.result, Outcome::kDone);
  EXPECT_EQ(scan.FilePaths(), (Paths{"a.txt", "d\\x.txt", "z.txt"}));
  EXPECT_EQ(scan.FolderPaths(), (Paths{"d\\e\\", "d\\"}));
  EXPECT_EQ(Calls, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(scan.fileCount, 3);
  EXPECT_EQ(scan.folderCount, 2);
}

// Files named as the leftovers of unfinished copies: the source scan lists
// them as any file; the destination scan sets them aside, uncounted, and lists
// only the rest.
TEST(ScanFolder, TheDestinationScanSetsLeftoversAside) {
  TempDir dir;
  MakeExampleTree(dir);
  WriteBytes(dir / "a.txt.Twinmirror-partial", "part of a");
  WriteBytes(dir / "d\\x.txt.Twinmirror-partial", "part of x");
  WriteBytes(dir / "d\\.Twinmirror-partial", "no name before the suffix");
  auto sorted = [](Paths paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  {
    Scan source(dir.path(), 1);
    EXPECT_EQ(sorted(source.FilePaths()),
              (Paths{"a.txt", "a.txt.Twinmirror-partial", "d\\.Twinmirror-partial", "d\\x.txt",
                     "d\\x.txt.Twinmirror-partial", "z.txt"}));
    EXPECT_EQ(Leftovers.next, nullptr);
  }
  Scan dest(dir.path(), 1, -1, true);
  EXPECT_EQ(dest.result, Outcome::kDone);
  EXPECT_EQ(sorted(dest.FilePaths()),
            (Paths{"a.txt", "d\\.Twinmirror-partial", "d\\x.txt", "z.txt"}));
  EXPECT_EQ(dest.fileCount, 4);
  EXPECT_EQ(sorted(Scan::Of(Leftovers)),
            (Paths{"a.txt.Twinmirror-partial", "d\\x.txt.Twinmirror-partial"}));
  FreeEntryList(Leftovers.next, 0, 0, nullptr);
  Leftovers.next = nullptr;
}

TEST(ScanFolder, WithoutRecursionListsOnlyTheRootsFiles) {
  TempDir dir;
  MakeExampleTree(dir);
  Scan scan(dir.path(), 0);
  EXPECT_EQ(scan.result, Outcome::kDone);
  EXPECT_EQ(scan.FilePaths(), (Paths{"a.txt", "z.txt"}));
  EXPECT_EQ(scan.FolderPaths(), Paths{});
  EXPECT_EQ(Calls, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(scan.fileCount, 2);
  EXPECT_EQ(scan.folderCount, 0);
}

TEST(ScanFolder, EmptyTreesGiveFolderRecordsOnly) {
  TempDir dir;
  Scan empty(dir.path(), 1);
  EXPECT_EQ(empty.result, Outcome::kDone);
  EXPECT_EQ(empty.fileCount, 0);
  EXPECT_EQ(empty.folderCount, 0);

  MakeFolder(dir / "empty");
  Scan scan(dir.path(), 1);
  EXPECT_EQ(scan.result, Outcome::kDone);
  EXPECT_EQ(scan.FilePaths(), Paths{});
  EXPECT_EQ(scan.FolderPaths(), Paths{"empty\\"});
  EXPECT_EQ(Calls, std::vector<int>{0});
}

TEST(ScanFolder, RecordsTheSearchsMetadataAndNamesAsReported) {
  TempDir dir;
  MakeFolder(dir / "Sub");
  WriteBytes(dir / "Sub\\MixedCase.TXT", std::string(1234, 'm'));
  WriteBytes(dir / ".hidden", "h");
  Scan scan(dir.path(), 1);
  ASSERT_EQ(scan.result, Outcome::kDone);
  EXPECT_EQ(scan.FilePaths(), (Paths{".hidden", "Sub\\MixedCase.TXT"}));
  EXPECT_EQ(scan.FolderPaths(), Paths{"Sub\\"});

  EntryRecord *file = scan.files.next->next;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "Sub\\MixedCase.TXT").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(file->size, 1234u);
  EXPECT_EQ(file->attributes, data.dwFileAttributes);
  EXPECT_EQ(file->lastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
  EXPECT_EQ(file->lastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwHighDateTime);
  EXPECT_EQ(EntryPathLength(file), 17);

  EntryRecord *folder = scan.folders.next;
  EXPECT_EQ(folder->size, 0u);
  EXPECT_EQ(folder->attributes, 0u);
  EXPECT_EQ(folder->lastWriteTime.dwLowDateTime, 0u);
  EXPECT_EQ(folder->lastWriteTime.dwHighDateTime, 0u);
}

TEST(ScanFolder, RefusesToStartWhenCancelledOrStoppedAtZero) {
  TempDir dir;
  MakeExampleTree(dir);
  CancelFlag = 1;
  Scan cancelled(dir.path(), 1);
  EXPECT_EQ(cancelled.result, Outcome::kCancelled);
  EXPECT_EQ(Calls, std::vector<int>{});
  EXPECT_EQ(cancelled.fileCount, 0);
  EXPECT_EQ(cancelled.folderCount, 0);
  EXPECT_EQ(cancelled.files.next, nullptr);
  CancelFlag = 0;

  Scan stopped(dir.path(), 1, 0);
  EXPECT_EQ(stopped.result, Outcome::kCancelled);
  EXPECT_EQ(Calls, std::vector<int>{0});
  EXPECT_EQ(stopped.fileCount, 0);
  EXPECT_EQ(stopped.files.next, nullptr);
  EXPECT_EQ(stopped.folders.next, nullptr);
}

TEST(ScanFolder, AStopEndsEveryLevelAndKeepsWhatWasRecorded) {
  TempDir dir;
  for (const char *name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt", "6.txt"}) {
    WriteBytes(dir / name, name);
  }
  Scan atFifth(dir.path(), 1, 5);
  EXPECT_EQ(atFifth.result, Outcome::kCancelled);
  EXPECT_EQ(atFifth.fileCount, 5);
  EXPECT_EQ(atFifth.FilePaths(), (Paths{"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}));
  EXPECT_EQ(Calls, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(ScanFolder, AStopInsideASubfolderEndsItsParentsToo) {
  TempDir dir;
  MakeExampleTree(dir);
  // The second file is d\x.txt, met after d\e\ was recorded.
  Scan scan(dir.path(), 1, 2);
  EXPECT_EQ(scan.result, Outcome::kCancelled);
  EXPECT_EQ(scan.FilePaths(), (Paths{"a.txt", "d\\x.txt"}));
  EXPECT_EQ(scan.FolderPaths(), Paths{"d\\e\\"});
  EXPECT_EQ(scan.fileCount, 2);
  EXPECT_EQ(scan.folderCount, 1);
}

// Listings read ahead by helpers give the scan exactly what it reads itself:
// on a tree wider than the listings held ahead (300 folders at the top) and
// four levels deep, the same records, counts and progress calls, also when
// the scan stops part of the way.
TEST(ScanFolder, ListingsReadAheadGiveTheSameScan) {
  TempDir dir;
  for (int i = 0; i < 300; ++i) {
    const std::string top = dir / ("t" + std::to_string(i));
    MakeFolder(top);
    WriteBytes(top + "\\f.txt", std::to_string(i));
    if (i % 30 != 0) continue;
    std::string deep = top;
    for (int level = 0; level < 3; ++level) {
      deep += "\\s" + std::to_string(level);
      MakeFolder(deep);
      WriteBytes(deep + "\\g" + std::to_string(level) + ".txt", "g");
    }
  }
  WriteBytes(dir / "top.txt", "top");
  for (int stopAt : {-1, 1, 77, 301}) {
    SCOPED_TRACE("stop at " + std::to_string(stopAt));
    Paths files, folders;
    std::vector<int> calls;
    int32_t fileCount, folderCount;
    Outcome result;
    {
      Scan alone(dir.path(), 1, stopAt);
      files = alone.FilePaths();
      folders = alone.FolderPaths();
      calls = Calls;
      fileCount = alone.fileCount;
      folderCount = alone.folderCount;
      result = alone.result;
    }
    Scan helped(dir.path(), 1, stopAt, false, 4);
    EXPECT_EQ(helped.result, result);
    EXPECT_EQ(helped.FilePaths(), files);
    EXPECT_EQ(helped.FolderPaths(), folders);
    EXPECT_EQ(Calls, calls);
    EXPECT_EQ(helped.fileCount, fileCount);
    EXPECT_EQ(helped.folderCount, folderCount);
  }
}

TEST(ScanFolder, ACancelIsNoticedAtTheStartOfTheNextLevel) {
  TempDir dir;
  MakeExampleTree(dir);
  QuietCancel = true;
  Scan scan(dir.path(), 1, 1);
  QuietCancel = false;
  EXPECT_EQ(scan.result, Outcome::kCancelled);
  EXPECT_EQ(scan.FilePaths(), Paths{"a.txt"});
  EXPECT_EQ(scan.FolderPaths(), Paths{});
  EXPECT_EQ(Calls, (std::vector<int>{0, 1}));
}

}  // namespace
