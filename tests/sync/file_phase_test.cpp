// The file phase on real trees, with no question to answer: what reaches the
// destination and the difference folder, and the report and log lines.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "app/ProgressWindow.h"
#include "scan/EntryList.h"
#include "support/Mounts.h"
#include "support/Trees.h"
#include "support/WindowText.h"
#include "sync/FilePhase.h"
#include "sync/FolderPhase.h"

namespace {

using trees::Bytes;
using trees::Lines;
using trees::List;
using trees::Listing;
using trees::Put;
using trees::TimeAt;
using trees::Units;

class FilePhaseTest : public PhaseTest {
 protected:
  // A same file, an updated one, a pair that differs only in its contents,
  // a new file in a new folder, and two extra destination files.
  void PutMixedTrees() {
    Put(source_ + "same.txt", "same", TimeAt(100));
    Put(dest_ + "same.txt", "same", TimeAt(100));
    Put(source_ + "upd.txt", "new version", TimeAt(300));
    Put(dest_ + "upd.txt", "old", TimeAt(200), FILE_ATTRIBUTE_READONLY);
    Put(source_ + "twin.txt", "BBBB", TimeAt(500, 1234));
    Put(dest_ + "twin.txt", "AAAA", TimeAt(500, 1234));
    Put(source_ + "new\\n.txt", "fresh", TimeAt(700));
    Put(dest_ + "extra.txt", "extra", TimeAt(900));
    Put(dest_ + "gone\\x.txt", "gone", TimeAt(1000));
  }
};

TEST_F(FilePhaseTest, MirrorsTheFilesAndKeepsWhatItReplacesOrRemoves) {
  struct Case {
    int compareContents;
    const char *twinTag;
    const char *twinInDest;
  };
  for (const Case &c : {Case{1, "[Update]", "BBBB"}, Case{0, "[ Same ]", "AAAA"}}) {
    SCOPED_TRACE(c.compareContents);
    NextCase();
    PutMixedTrees();
    run_.compareContents = c.compareContents;
    Scan();
    OpenLog();

    EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);

    EXPECT_EQ(DestFiles.next, nullptr);
    EXPECT_EQ(List(dest_), (Listing{{"gone\\", ""},
                                    {"new\\", ""},
                                    {"new\\n.txt", "fresh"},
                                    {"same.txt", "same"},
                                    {"twin.txt", c.twinInDest},
                                    {"upd.txt", "new version"}}));
    Listing saved{
        {"extra.txt", "extra"}, {"gone\\", ""}, {"gone\\x.txt", "gone"}, {"upd.txt", "old"}};
    if (c.compareContents) saved["twin.txt"] = "AAAA";
    Listing diff = List(diff_);
    diff.erase("Twinmirror.log");
    EXPECT_EQ(diff, saved);

    // The saved copy is the destination's former file with its times and
    // attributes; the updated file is the source's, with the source's.
    EXPECT_EQ(Units(trees::WriteTime(diff_ + "upd.txt")), Units(TimeAt(200)));
    EXPECT_TRUE(trees::Attributes(diff_ + "upd.txt") & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Units(trees::WriteTime(dest_ + "upd.txt")), Units(TimeAt(300)));
    EXPECT_EQ(trees::Attributes(dest_ + "upd.txt"), trees::Attributes(source_ + "upd.txt"));
    EXPECT_EQ(Units(trees::WriteTime(diff_ + "extra.txt")), Units(TimeAt(900)));
    if (c.compareContents) {
      EXPECT_EQ(Units(trees::WriteTime(diff_ + "twin.txt")), Units(TimeAt(500, 1234)));
    }

    std::string twinLine = std::string("      3:") + c.twinTag + "twin.txt";
    EXPECT_EQ(CloseLog(),
              Lines({trees::kRule, "■ファイルの同期", "      1:[ Copy ]new\\n.txt",
                     "      2:[ Same ]same.txt", twinLine.c_str(), "      4:[Update]upd.txt",
                     trees::kRule, "■同期先の余計なファイルの削除", "      1:[Delete]extra.txt",
                     "      2:[Delete]gone\\x.txt"}));
    EXPECT_EQ(Report(),
              "      1：new\\n.txt\r\n"
              "      2：same.txt\r\n"
              "      3：twin.txt\r\n"
              "      4：upd.txt\r\n"
              "■同期先の余分なファイルを削除します。\r\n"
              "      1：extra.txt\r\n"
              "      2：gone\\x.txt\r\n");
    EXPECT_EQ(TextOf(StatusLine), "");
  }
}

// Each run saves the version it replaces; a read-only saved copy is replaced
// as well, by an update and by the deletion pass.
TEST_F(FilePhaseTest, ALaterRunReplacesTheSavedCopy) {
  Put(source_ + "a.txt", "a2", TimeAt(20));
  Put(dest_ + "a.txt", "a1", TimeAt(10), FILE_ATTRIBUTE_READONLY);
  Put(source_ + "x\\b.txt", "b2", TimeAt(20));
  Put(dest_ + "x\\b.txt", "b1", TimeAt(10));
  Scan();
  ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  EXPECT_EQ(List(diff_), (Listing{{"a.txt", "a1"}, {"x\\", ""}, {"x\\b.txt", "b1"}}));
  EXPECT_TRUE(trees::Attributes(diff_ + "a.txt") & FILE_ATTRIBUTE_READONLY);

  Put(source_ + "a.txt", "a3", TimeAt(30));
  ASSERT_TRUE(DeleteFileA((source_ + "x\\b.txt").c_str()));
  Scan();
  ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  EXPECT_EQ(List(diff_), (Listing{{"a.txt", "a2"}, {"x\\", ""}, {"x\\b.txt", "b2"}}));
  EXPECT_EQ(Units(trees::WriteTime(diff_ + "a.txt")), Units(TimeAt(20)));
  EXPECT_EQ(Units(trees::WriteTime(diff_ + "x\\b.txt")), Units(TimeAt(20)));
  EXPECT_FALSE(trees::Attributes(diff_ + "a.txt") & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a3"}, {"x\\", ""}}));
}

// Paths match by equal length and ASCII letters without regard to case; the
// destination keeps its own spelling unless its file is replaced.
TEST_F(FilePhaseTest, MatchesPathsWithoutRegardToAsciiCase) {
  struct Case {
    const char *sourceName;
    const char *destName;
    const char *destBytes;
    const char *log;
    Listing dest;
    Listing diff;
  };
  const Case cases[] = {
      {"a.txt", "A.TXT", "same", "      1:[ Same ]a.txt", {{"A.TXT", "same"}}, {}},
      {"a.txt",
       "A.TXT",
       "longer",
       "      1:[Update]a.txt",
       {{"a.txt", "same"}},
       {{"a.txt", "longer"}}},
      {"ab.txt",
       "AB.TXT.bak",
       "same",
       "      1:[ Copy ]ab.txt",
       {{"ab.txt", "same"}},
       {{"AB.TXT.bak", "same"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.destName) + " " + c.destBytes);
    NextCase();
    Put(source_ + c.sourceName, "same", TimeAt(1));
    Put(dest_ + c.destName, c.destBytes, TimeAt(1));
    Scan();
    OpenLog();
    EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    std::string log = CloseLog();
    EXPECT_EQ(log.substr(0, log.find(trees::kRule, 1)),
              Lines({trees::kRule, "■ファイルの同期", c.log}));
    Listing diff = List(diff_);
    diff.erase("Twinmirror.log");
    EXPECT_EQ(List(dest_), c.dest);
    EXPECT_EQ(diff, c.diff);
  }
}

// The run's log is Twinmirror.log at the top of the difference folder. While
// it is open, a destination entry of that name at the top is kept beside it
// as Twinmirror.log.saved; the log keeps its place and its lines.
TEST_F(FilePhaseTest, ADestinationTwinmirrorLogIsKeptBesideTheRunsLog) {
  struct Case {
    const char *name;
    bool log;
    const char *sourceFile;  // or null
    const char *destFile;
    Listing kept;  // the difference folder, the run's log aside
  };
  const Case cases[] = {
      {"an extra file", true, nullptr, "Twinmirror.log", {{"Twinmirror.log.saved", "old"}}},
      {"an updated file",
       true,
       "twinmirror.log",
       "TWINMIRROR.LOG",
       {{"twinmirror.log.saved", "old"}}},
      {"an extra folder",
       true,
       nullptr,
       "Twinmirror.log\\x.txt",
       {{"Twinmirror.log.saved\\", ""}, {"Twinmirror.log.saved\\x.txt", "old"}}},
      {"below the top",
       true,
       nullptr,
       "sub\\Twinmirror.log",
       {{"sub\\", ""}, {"sub\\Twinmirror.log", "old"}}},
      {"a longer name", true, nullptr, "Twinmirror.logs", {{"Twinmirror.logs", "old"}}},
      {"with the log off", false, nullptr, "Twinmirror.log", {{"Twinmirror.log", "old"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    if (c.sourceFile) Put(source_ + c.sourceFile, "the source's", TimeAt(2));
    Put(dest_ + c.destFile, "old", TimeAt(1));
    Scan();
    if (c.log) OpenLog();

    EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    EXPECT_EQ(SyncFolders(run_, State()), Outcome::kDone);

    if (c.log) {
      std::string log = CloseLog();
      EXPECT_EQ(log.compare(0, strlen(trees::kRule), trees::kRule), 0) << log;
      EXPECT_NE(log.find("■フォルダの同期開始"), std::string::npos) << log;
    }
    Listing kept = List(diff_);
    if (c.log) kept.erase("Twinmirror.log");
    EXPECT_EQ(kept, c.kept);
    Listing dest;
    if (c.sourceFile) dest[c.sourceFile] = "the source's";
    EXPECT_EQ(List(dest_), dest);
  }
}

TEST_F(FilePhaseTest, AnEmptySourceEmptiesTheDestination) {
  Put(dest_ + "a.txt", "a", TimeAt(1));
  Put(dest_ + "sub\\b.txt", "b", TimeAt(2));
  Scan();
  ASSERT_EQ(SourceFileCount, 0);
  OpenLog();
  EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  EXPECT_EQ(CloseLog(),
            Lines({trees::kRule, "■ファイルの同期", trees::kRule, "■同期先の余計なファイルの削除",
                   "      1:[Delete]a.txt", "      2:[Delete]sub\\b.txt"}));
  EXPECT_EQ(Report(),
            "■同期先の余分なファイルを削除します。\r\n      1：a.txt\r\n      2：sub\\b.txt\r\n");
  EXPECT_EQ(List(dest_), (Listing{{"sub\\", ""}}));
  Listing diff = List(diff_);
  diff.erase("Twinmirror.log");
  EXPECT_EQ(diff, (Listing{{"a.txt", "a"}, {"sub\\", ""}, {"sub\\b.txt", "b"}}));
}

TEST_F(FilePhaseTest, WithoutADifferenceFolderNothingIsSaved) {
  NoDifferenceFolder();
  Put(source_ + "upd.txt", "new", TimeAt(2));
  Put(dest_ + "upd.txt", "old", TimeAt(1), FILE_ATTRIBUTE_READONLY);
  Put(dest_ + "extra.txt", "extra", TimeAt(1));
  Scan();
  EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  EXPECT_EQ(List(dest_), (Listing{{"upd.txt", "new"}}));
  EXPECT_EQ(List(diff_), Listing{});
}

// A new file's target is taken from the destination's list, not looked up:
// one made in the destination after the scan is still kept, and replaced,
// as a file the list had.
TEST_F(FilePhaseTest, AFileMadeInTheDestinationSinceTheScanIsKeptAsAListedOne) {
  for (bool difference : {true, false}) {
    SCOPED_TRACE(difference ? "with a difference folder" : "without one");
    NextCase();
    if (!difference) NoDifferenceFolder();
    Put(source_ + "sub\\a.txt", "new", TimeAt(2));
    Put(source_ + "sub\\b.txt", "b", TimeAt(2));
    Scan();
    Put(dest_ + "sub\\a.txt", "made since", TimeAt(1));
    EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    EXPECT_EQ(List(dest_), (Listing{{"sub\\", ""}, {"sub\\a.txt", "new"}, {"sub\\b.txt", "b"}}));
    Listing saved = List(diff_);
    saved.erase("Twinmirror.log");
    EXPECT_EQ(saved,
              difference ? (Listing{{"sub\\", ""}, {"sub\\a.txt", "made since"}}) : Listing{});
  }
}

// An entry made immutable by the host (chattr +i, as root) for as long as
// the object lives.
class Immutable {
 public:
  explicit Immutable(const std::string &windowsPath)
      : host_(mounts::HostPath(windowsPath)),
        made_(mounts::HostShell("chattr +i '" + host_ + "'")) {}
  ~Immutable() {
    if (made_) mounts::HostShell("chattr -i '" + host_ + "'");
  }
  bool made() const { return made_; }

 private:
  std::string host_;
  bool made_;
};

// A destination file or folder that cannot be deleted: Wine says that the
// delete or the removal worked, and the entry stays. Either way the phase
// fails, the log names the entry, and it is still there. The difference
// folder is on a volume of its own, where a save is a copy and the file is
// then deleted (on one volume the save is a move, which fails).
TEST_F(FilePhaseTest, AnImmutableDestinationEntryIsAFailureThatTheLogNames) {
  const std::string ownVolume = DifferenceOnItsOwnVolume();
  if (!ownVolume.empty()) GTEST_SKIP() << "no volume for the difference folder: " << ownVolume;
  Put(dest_ + "x.txt", "x", TimeAt(1));
  trees::MakeFolders(dest_ + "old\\");
  Scan();
  Immutable file(dest_ + "x.txt");
  Immutable folder(dest_ + "old");
  if (!file.made() || !folder.made()) GTEST_SKIP() << "chattr +i needs root and ext4 or tmpfs";
  OpenLog();

  EXPECT_EQ(SyncFiles(run_, State()), Outcome::kFailed);
  EXPECT_EQ(SyncFolders(run_, State()), Outcome::kFailed);

  EXPECT_EQ(CloseLog(),
            Lines({trees::kRule, "■ファイルの同期", trees::kRule, "■同期先の余計なファイルの削除",
                   "      1:[Delete]x.txt", "       :■ファイルを削除できませんでした：x.txt",
                   trees::kRule, "■フォルダの同期開始",
                   "       :■フォルダを削除できませんでした：old\\"}));
  EXPECT_EQ(List(dest_), (Listing{{"old\\", ""}, {"x.txt", "x"}}));
  EXPECT_EQ(List(diff_), (Listing{{"Twinmirror.log", Bytes(diff_ + "Twinmirror.log")},
                                  {"old\\", ""},
                                  {"x.txt", "x"}}));
}

}  // namespace
