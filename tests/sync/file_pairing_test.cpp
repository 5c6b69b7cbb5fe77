// The pairing of the two scans' files on real trees: which destination files
// it leaves out of the list (and flags their source files for), and a cut of
// a destination listing that it thinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/Text.h"
#include "scan/EntryList.h"
#include "scan/Scanner.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/WidePaths.h"
#include "sync/FilePairing.h"

namespace {

using trees::Put;
using trees::TimeAt;

struct Listed {
  EntryList files;
  EntryList folders;
  EntryList leftovers;
  ScanMarks marks;
  ScanResult result;
  ScanRequest request;

  ~Listed() {
    for (EntryList *list : {&files, &folders, &leftovers}) {
      FreeEntryList(list->next, 0, 0, nullptr);
      list->next = nullptr;
    }
  }
  std::vector<std::string> Paths(bool flagged = false, bool ofFolders = false) const {
    std::vector<std::string> paths;
    for (const EntryRecord *r = (ofFolders ? folders : files).next; r != nullptr; r = r->next)
      if (!flagged || (r->flags & kSameInDestination))
        paths.push_back(ShiftJisForm(EntryPath(r), EntryPathLength(r)));
    return paths;
  }
};

// The paths of a list's files, a run's one by one, and whether each is
// flagged.
std::vector<std::pair<std::string, bool>> FilesOf(const EntryList &list) {
  std::vector<std::pair<std::string, bool>> files;
  ForEachFile(list.next, [&files](const EntryRecord *r) {
    files.emplace_back(ShiftJisForm(EntryPath(r), EntryPathLength(r)),
                       (r->flags & kSameInDestination) != 0);
  });
  return files;
}

// The files of a list that are not in a run.
std::vector<std::string> UnpackedOf(const EntryList &list) {
  std::vector<std::string> paths;
  for (const EntryRecord *r = list.next; r != nullptr; r = r->next)
    if (!IsSameRun(r)) paths.push_back(ShiftJisForm(EntryPath(r), EntryPathLength(r)));
  return paths;
}

void Requests(const TempDir &dir, Listed &source, Listed &dest, FilePairing &pairing) {
  source.request.root = LongPath(dir / "src\\");
  source.request.files = &source.files;
  source.request.folders = &source.folders;
  source.request.skipUnsafe = true;
  source.request.pairing = &pairing;
  dest.request.root = LongPath(dir / "dst\\");
  dest.request.enterLinks = false;
  dest.request.files = &dest.files;
  dest.request.folders = &dest.folders;
  dest.request.leftovers = &dest.leftovers;
  dest.request.pairing = &pairing;
  dest.request.pairsDestination = true;
}

// Lists the source, then the destination, through one pairing, as a run on
// one thread does; the destination's progress call stops it at `stopAt`.
void ListBoth(const TempDir &dir, Listed &source, Listed &dest, int stopAt = -1,
              bool pack = false) {
  FilePairing pairing(pack);
  Requests(dir, source, dest, pairing);
  ASSERT_EQ(ScanFolder(source.request, source.result), Outcome::kDone);
  pairing.SourceEnded();
  dest.request.marks = &dest.marks;
  dest.request.progress = [stopAt](int count) { return count == stopAt ? 1 : 0; };
  ScanFolder(dest.request, dest.result);
  pairing.DestinationEnded();
}

#ifndef _WIN32
// Lists the destination on a thread of its own while the source is listed,
// as a run with workers does, packing the files the same.
void ListAlongside(const TempDir &dir, Listed &source, Listed &dest) {
  FilePairing pairing(true);
  Requests(dir, source, dest, pairing);
  pairing.DestinationAlongside();
  std::thread listing([&] {
    ScanFolder(dest.request, dest.result);
    pairing.DestinationEnded();
  });
  EXPECT_EQ(ScanFolder(source.request, source.result), Outcome::kDone);
  pairing.SourceEnded();
  listing.join();
}
#endif

// Only a file the same in its path's spelling, size, time and attributes is
// left out; the first of a destination's files that differ only in letter
// case pairs, the second stays for the phase; a file whose earlier namesake
// stayed stays too.
TEST(FilePairing, LeavesOutOnlyFilesTheSameInAll) {
  TempDir dir;
  const FILETIME t = TimeAt(1000);
  const FILETIME other = TimeAt(2000);
  struct Case {
    const char *source;  // null: no source file
    const char *dest;
    FILETIME destTime;
    std::string destBytes;
    DWORD destAttributes;
    bool unlisted;
  } cases[] = {
      {"same.txt", "same.txt", t, "abc", 0, true},
      {"sub\\deep\\same.txt", "sub\\deep\\same.txt", t, "abc", 0, true},
      {"size.txt", "size.txt", t, "abcd", 0, false},
      {"time.txt", "time.txt", other, "abc", 0, false},
      {"attr.txt", "attr.txt", t, "abc", FILE_ATTRIBUTE_READONLY, false},
      {"Spell.txt", "spell.txt", t, "abc", 0, false},
      {"Folder\\a.txt", "folder\\a.txt", t, "abc", 0, false},
      {nullptr, "only.txt", t, "abc", 0, false},
  };
  for (const Case &c : cases) {
    if (c.source != nullptr) Put(dir / (std::string("src\\") + c.source), "abc", t);
    Put(dir / (std::string("dst\\") + c.dest), c.destBytes, c.destTime, c.destAttributes);
  }
  Put(dir / "src\\new.txt", "abc", t);
  Listed source, dest;
  ListBoth(dir, source, dest);
  std::set<std::string> kept;
  for (const std::string &path : dest.Paths()) kept.insert(path);
  std::set<std::string> flagged;
  for (const std::string &path : source.Paths(true)) flagged.insert(path);
  int unlisted = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dest);
    EXPECT_EQ(kept.count(c.dest), c.unlisted ? 0u : 1u);
    if (c.source != nullptr) {
      EXPECT_EQ(flagged.count(c.source), c.unlisted ? 1u : 0u);
    }
    unlisted += c.unlisted;
  }
  EXPECT_EQ(flagged.count("new.txt"), 0u);
  EXPECT_EQ(dest.result.fileCount, static_cast<int32_t>(std::size(cases)));
  EXPECT_EQ(dest.result.unlisted, unlisted);
}

#ifndef _WIN32
// A case-sensitive destination: names that differ only in letter case, made
// as one file's two links, the same in all but the spelling.
TEST(FilePairing, OfFilesDifferingInCaseOnlyTheFirstPairs) {
  const FILETIME t = TimeAt(1000);
  // The source spelled as each of the two in turn: once as the first that
  // the listing gives, once as the second.
  for (const char *spelled : {"dup.txt", "DUP.txt"}) {
    SCOPED_TRACE(spelled);
    TempDir dir;
    Put(dir / (std::string("src\\") + spelled), "abc", t);
    Put(dir / "dst\\dup.txt", "abc", t);
    ASSERT_EQ(
        link((dir.hostPath() + "/dst/dup.txt").c_str(), (dir.hostPath() + "/dst/DUP.txt").c_str()),
        0);
    Listed plain;
    plain.request.root = LongPath(dir / "dst\\");
    plain.request.files = &plain.files;
    plain.request.folders = &plain.folders;
    ASSERT_EQ(ScanFolder(plain.request, plain.result), Outcome::kDone);
    const std::vector<std::string> order = plain.Paths();
    ASSERT_EQ(order.size(), 2u);
    Listed source, dest;
    ListBoth(dir, source, dest);
    if (order[0] == spelled) {
      // The first pairs and is left out; the second stays for the phase.
      EXPECT_EQ(dest.Paths(), std::vector<std::string>{order[1]});
      EXPECT_EQ(source.Paths(true), std::vector<std::string>{spelled});
    } else {
      // The first differs in spelling: it stays, and so does every later one.
      EXPECT_EQ(dest.Paths(), order);
      EXPECT_TRUE(source.Paths(true).empty());
    }
  }
}
#endif

// A destination folder whose path the source has, in any letter case, is
// left out, numbered among the folders, and its source folder flagged.
TEST(FilePairing, LeavesOutTheFoldersTheSourceHasToo) {
  TempDir dir;
  const FILETIME t = TimeAt(1000);
  for (const char *path : {"a\\f", "b\\c\\f", "Mixed\\f"})
    Put(dir / (std::string("src\\") + path), "", t);
  for (const char *path : {"a\\f", "b\\c\\f", "mixed\\f", "extra\\f"})
    Put(dir / (std::string("dst\\") + path), "", t);
  Listed plain;
  plain.request.root = LongPath(dir / "dst\\");
  plain.request.files = &plain.files;
  plain.request.folders = &plain.folders;
  ASSERT_EQ(ScanFolder(plain.request, plain.result), Outcome::kDone);
  const std::vector<std::string> order = plain.Paths(false, true);
  Listed source, dest;
  ListBoth(dir, source, dest);
  EXPECT_EQ(dest.Paths(false, true), std::vector<std::string>{"extra\\"});
  EXPECT_EQ(dest.result.folderCount, 5);
  std::vector<std::pair<int32_t, int32_t>> expected;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == "extra\\") continue;
    const int32_t number = static_cast<int32_t>(i + 1);
    if (!expected.empty() && expected.back().second + 1 == number) {
      expected.back().second = number;
    } else {
      expected.emplace_back(number, number);
    }
  }
  EXPECT_EQ(dest.result.unlistedFolders, expected);
  std::set<std::string> flagged;
  for (const std::string &path : source.Paths(true, true)) flagged.insert(path);
  EXPECT_EQ(flagged, (std::set<std::string>{"a\\", "b\\", "b\\c\\", "Mixed\\"}));
}

// A destination listing stopped at its k-th file holds the first k files but
// those taken out, and counts k files with the taken ones among them.
TEST(FilePairing, ACutKeepsTheFilesUpToItsCount) {
  TempDir dir;
  const FILETIME t = TimeAt(1000);
  for (const char *name : {"a1", "a2", "a3", "a4", "a5", "a6"}) {
    Put(dir / (std::string("src\\") + name), "abc", t);
    const bool changed = name[1] == '3' || name[1] == '6';
    Put(dir / (std::string("dst\\") + name), changed ? "abcd" : "abc", t);
  }
  // A folder after the second file (its file the third): left out, and
  // among the folders of a cut only after it.
  Put(dir / "src\\a2x\\f", "", t);
  Put(dir / "dst\\a2x\\f", "", t);
  for (int files = 1; files <= 7; ++files) {
    SCOPED_TRACE(files);
    Listed source, dest;
    ListBoth(dir, source, dest);
    ASSERT_EQ(dest.Paths(), (std::vector<std::string>{"a3", "a6"}));
    ASSERT_TRUE(dest.Paths(false, true).empty());
    CutScanAt(dest.request, dest.marks, files, dest.result);
    EXPECT_EQ(dest.result.fileCount, files);
    std::vector<std::string> expected;
    if (files >= 4) expected.push_back("a3");
    if (files >= 7) expected.push_back("a6");
    EXPECT_EQ(dest.Paths(), expected);
    EXPECT_EQ(dest.result.unlisted, files - static_cast<int>(expected.size()));
    EXPECT_EQ(dest.result.folderCount, files >= 4 ? 1 : 0);
    EXPECT_EQ(dest.result.unlistedFolders.size(), files >= 4 ? 1u : 0u);
  }
}

// Packed, the source's list reads as the same files in the same order, and
// only the files that the phase needs no more of than their names are in
// runs: not one that differs, not one too large for a FAT volume, not one
// whose name Windows cannot hold.
TEST(FilePairing, PacksOnlyTheSameFilesThatThePhaseNeedsTheNamesOf) {
  TempDir dir;
  const FILETIME t = TimeAt(1000);
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(i % 3) + "\\n" + std::to_string(i);
    Put(dir / ("src\\" + name), "abc", t);
    Put(dir / ("dst\\" + name), i % 11 == 5 ? "abcd" : "abc", t);
  }
  Put(dir / "src\\\x83\x74\x83\x40\x83\x43\x83\x8b", "abc", t);
  Put(dir / "dst\\\x83\x74\x83\x40\x83\x43\x83\x8b", "abc", t);
  std::vector<std::string> unpacked = {"f2\\n5", "f1\\n16", "f0\\n27", "f2\\n38"};
#ifndef _WIN32
  // The same inode in both trees: the same in all.
  const std::string host = dir.hostPath();
  ASSERT_EQ(mkdir((host + "/src/big").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((host + "/dst/big").c_str(), 0755), 0);
  for (const char *name : {"/big/large", "/big/dot."}) {
    const int fd = open((host + "/src" + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, name[5] == 'l' ? 4294967296LL : 3), 0);
    close(fd);
    ASSERT_EQ(link((host + "/src" + name).c_str(), (host + "/dst" + name).c_str()), 0);
  }
  unpacked.insert(unpacked.begin(), {"big\\dot.", "big\\large"});
#endif
  Listed plainSource, plainDest;
  ListBoth(dir, plainSource, plainDest);
  Listed source, dest;
  ListBoth(dir, source, dest, -1, true);
  EXPECT_EQ(FilesOf(source.files), FilesOf(plainSource.files));
  EXPECT_EQ(dest.Paths(), plainDest.Paths());
  std::vector<std::string> left = UnpackedOf(source.files);
  std::sort(left.begin(), left.end());
  std::sort(unpacked.begin(), unpacked.end());
  EXPECT_EQ(left, unpacked);
  EXPECT_EQ(CountFiles(source.files.next), source.result.fileCount);
}

#ifndef _WIN32
// Listed alongside, the source waits for a destination far behind it and
// never for one that has ended or lists other files. In trees alike the
// lists are those of the two listed one after the other; in others some
// files may stay for the phase, but every file is in one list or paired.
TEST(FilePairing, AlongsideEveryFileIsListedOrPaired) {
  const FILETIME t = TimeAt(1000);
  const int files = 9000;  // more than the source may run ahead
  struct Case {
    const char *what;
    int destFiles;
    bool same;
  } cases[] = {{"alike", files, true}, {"a few", 5, true}, {"all others", files, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (int i = 0; i < files; ++i) {
      const std::string name = "f" + std::to_string(i % 30) + "\\n" + std::to_string(i);
      Put(dir / ("src\\" + name), "abc", t);
      if (i < c.destFiles) Put(dir / ("dst\\" + name), c.same ? "abc" : "abcd", t);
    }
    Listed plainSource, plainDest;
    ListBoth(dir, plainSource, plainDest);
    Listed source, dest;
    ListAlongside(dir, source, dest);
    std::vector<std::pair<std::string, bool>> listed = FilesOf(source.files);
    std::vector<std::pair<std::string, bool>> plain = FilesOf(plainSource.files);
    if (c.destFiles == files) {
      EXPECT_EQ(listed, plain);
      EXPECT_EQ(dest.Paths(), plainDest.Paths());
    }
    int flagged = 0;
    ASSERT_EQ(listed.size(), plain.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].first, plain[i].first);
      flagged += listed[i].second;
    }
    EXPECT_EQ(flagged, dest.result.unlisted);
    EXPECT_EQ(dest.result.fileCount, c.destFiles);
    EXPECT_EQ(dest.Paths().size() + static_cast<size_t>(dest.result.unlisted),
              static_cast<size_t>(c.destFiles));
    // Every file paired is in a run.
    EXPECT_EQ(UnpackedOf(source.files).size(), static_cast<size_t>(files - flagged));
  }
}
#endif

}  // namespace
