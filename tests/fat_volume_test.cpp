// The file phase onto a real FAT volume, which keeps last-write times in
// 2-second steps: a copy's time is taken for its source's, so no date error
// arises, and the next run finds the files the same and neither copies nor
// saves them again. Needs root, dosfstools and fusefat (and bindfs for the
// Windows build); skips without them.
#include <gtest/gtest.h>

#include <string>

#include "support/Mounts.h"
#include "support/Trees.h"
#include "sync/FilePhase.h"

namespace {

using mounts::HostPath;
using trees::Lines;
using trees::TimeAt;
using trees::Units;

class FatVolumeTest : public PhaseTest {};

TEST_F(FatVolumeTest, AnUnchangedFileIsTheSameOnTheNextRun) {
#ifdef _WIN32
  std::string unavailable = mounts::Unavailable({"mkfs.fat", "fusefat", "bindfs", "mountpoint"});
#else
  std::string unavailable = mounts::Unavailable({"mkfs.fat", "fusefat", "mountpoint"});
#endif
  if (!unavailable.empty()) GTEST_SKIP() << "no FAT volume: " << unavailable;
  // A date error would show as its log line; no box may be waited for.
  DateErrorAsked = 1;
  FixSourceDates = 0;
  std::string base = diff_.substr(0, diff_.size() - 4);
  trees::MakeFolders(base + "fat\\");
  mounts::Mounts volume;
  ASSERT_TRUE(volume.Fat(HostPath(base) + "/fat.img", HostPath(base + "fat\\")));
#ifdef _WIN32
  // Under Wine every SetFileAttributesA on fusefat fails: a view that
  // ignores chmod keeps the volume's 2-second times.
  trees::MakeFolders(base + "view\\");
  ASSERT_TRUE(volume.IgnoringChmod(HostPath(base + "fat\\"), HostPath(base + "view\\")));
  MoveDestination(base + "view\\dst\\");
#else
  MoveDestination(base + "fat\\dst\\");
#endif
  // Odd seconds and parts of a second: the volume keeps neither.
  trees::Put(source_ + "a.txt", "a", TimeAt(101, 5));
  trees::Put(source_ + "b.txt", "b", TimeAt(200, 5000000));

  Scan();
  OpenLog();
  ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  EXPECT_EQ(CloseLog(),
            Lines({trees::kRule, "■ファイルの同期", "      1:[ Copy ]a.txt",
                   "      2:[ Copy ]b.txt", trees::kRule, "■同期先の余計なファイルの削除"}));
  EXPECT_NE(Units(trees::WriteTime(dest_ + "a.txt")), Units(TimeAt(101, 5)));
  EXPECT_EQ(Units(trees::WriteTime(source_ + "a.txt")), Units(TimeAt(101, 5)));

  Scan();
  OpenLog();
  ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  EXPECT_EQ(CloseLog(),
            Lines({trees::kRule, "■ファイルの同期", "      1:[ Same ]a.txt",
                   "      2:[ Same ]b.txt", trees::kRule, "■同期先の余計なファイルの削除"}));
  EXPECT_EQ(trees::List(diff_),
            (trees::Listing{{"Twinmirror.log", trees::Bytes(diff_ + "Twinmirror.log")}}));
  EXPECT_EQ(Units(trees::WriteTime(source_ + "b.txt")), Units(TimeAt(200, 5000000)));
}

}  // namespace
