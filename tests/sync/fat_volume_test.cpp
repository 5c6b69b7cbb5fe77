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

class FatVolumeTest : public PhaseTest {
 protected:
  // Makes a FAT volume the destination; false (with the reason) when none
  // can be mounted here.
  bool MountDestination(mounts::Mounts &volume, std::string *unavailable) {
#ifdef _WIN32
    *unavailable = mounts::Unavailable({"mkfs.fat", "fusefat", "bindfs", "mountpoint"});
#else
    *unavailable = mounts::Unavailable({"mkfs.fat", "fusefat", "mountpoint"});
#endif
    if (!unavailable->empty()) return false;
    std::string base = diff_.substr(0, diff_.size() - 4);
    trees::MakeFolders(base + "fat\\");
    EXPECT_TRUE(volume.Fat(HostPath(base) + "/fat.img", HostPath(base + "fat\\")));
#ifdef _WIN32
    // Under Wine every SetFileAttributesA on fusefat fails: a view that
    // ignores chmod keeps the volume's 2-second times.
    trees::MakeFolders(base + "view\\");
    EXPECT_TRUE(volume.IgnoringChmod(HostPath(base + "fat\\"), HostPath(base + "view\\")));
    MoveDestination(base + "view\\dst\\");
#else
    MoveDestination(base + "fat\\dst\\");
#endif
    return true;
  }
};

TEST_F(FatVolumeTest, AnUnchangedFileIsTheSameOnTheNextRun) {
  mounts::Mounts volume;
  std::string unavailable;
  if (!MountDestination(volume, &unavailable)) GTEST_SKIP() << "no FAT volume: " << unavailable;
  ASSERT_FALSE(HasFailure());
  // A date error would show as its log line; no box may be waited for.
  DateErrorAsked = 1;
  FixSourceDates = 0;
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

// After daylight saving time starts or ends, a volume that keeps local time
// shows every file an hour off. With the slot's IgnoreHourShift, a copy on
// FAT an hour off its source, within the volume's 2-second step, is the same;
// one more step off is not; with the contents compared, they decide.
TEST_F(FatVolumeTest, ACopyAnHourOffIsTheSameWhenTheSlotIgnoresTheShift) {
  mounts::Mounts volume;
  std::string unavailable;
  if (!MountDestination(volume, &unavailable)) GTEST_SKIP() << "no FAT volume: " << unavailable;
  ASSERT_FALSE(HasFailure());
  DateErrorAsked = 1;
  FixSourceDates = 0;
  // Odd seconds and parts of one: FAT keeps the copy on the step next to it.
  trees::Put(source_ + "early.txt", "same", TimeAt(101, 5));
  trees::Put(dest_ + "early.txt", "same", TimeAt(101 - 3600, 5));
  trees::Put(source_ + "late.txt", "same", TimeAt(200, 5000000));
  trees::Put(dest_ + "late.txt", "diff", TimeAt(200 + 3600, 5000000));
  trees::Put(source_ + "off.txt", "same", TimeAt(300));
  trees::Put(dest_ + "off.txt", "same", TimeAt(300 + 3602));
  struct Case {
    bool shift;
    int compare;
    const char *early, *late, *off;
  } cases[] = {
      {false, 0, "[Update]", "[Update]", "[Update]"},
      {true, 0, "[ Same ]", "[ Same ]", "[Update]"},
      {true, 1, "[ Same ]", "[Update]", "[Update]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.shift) + " " + std::to_string(c.compare));
    run_.settings.ignoreHourShift = c.shift;
    run_.compareContents = c.compare;
    run_.preview = 1;  // the decisions alone: the trees stay for the next row
    Scan();
    OpenLog();
    ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■ファイルの同期",
                                 (std::string("      1:") + c.early + "early.txt").c_str(),
                                 (std::string("      2:") + c.late + "late.txt").c_str(),
                                 (std::string("      3:") + c.off + "off.txt").c_str(),
                                 trees::kRule, "■同期先の余計なファイルの削除"}));
  }
}

}  // namespace
