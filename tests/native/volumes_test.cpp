// The file phase on real volumes that the destination may be: a FAT volume
// (fusefat), which keeps last-write times in 2-second steps, and a full disk
// (a size-limited tmpfs). Needs root and the tools; skips without them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "posix/testing.h"
#include "report/Progress.h"
#include "scan/EntryList.h"
#include "support/Mounts.h"
#include "support/Trees.h"
#include "sync/FilePhase.h"

namespace {

using mounts::HostPath;
using trees::Bytes;
using trees::Lines;
using trees::List;
using trees::Listing;
using trees::Put;
using trees::TimeAt;
using trees::Units;

class VolumesTest : public NativePhaseTest {};

TEST_F(VolumesTest, OnFatTheDateQuestionIsAskedOnceAndItsAnswerHolds) {
  std::string unavailable = mounts::Unavailable({"mkfs.fat", "fusefat", "mountpoint"});
  if (!unavailable.empty()) GTEST_SKIP() << "no FAT volume: " << unavailable;
  for (int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    NextCase();
    // The destination is a folder on the volume, as a run requires.
    std::string volume = diff_.substr(0, diff_.size() - 4) + "fat\\";
    trees::MakeFolders(volume);
    mounts::Mounts fat;
    ASSERT_TRUE(fat.Fat(HostPath(volume) + ".img", HostPath(volume)));
    MoveDestination(volume + "dst\\");
    tmtest::SetMessageBoxResponder([answer](const tmtest::MessageBoxCall &box) {
      return box.style & MB_YESNO ? answer : IDOK;
    });
    Put(source_ + "a.txt", "a", TimeAt(101, 5));

    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      Scan();
      OpenLog();
      ASSERT_EQ(SyncFiles(run_), 1);
      std::string log = CloseLog();
      EXPECT_EQ(tmtest::MessageBoxes().size(), 2u);  // both at the first mismatch
      EXPECT_EQ(Bytes(dest_ + "a.txt"), "a");
      const char *tag = run == 1 ? "[ Copy ]" : answer == IDYES ? "[ Same ]" : "[Update]";
      std::string entry = std::string("      1:") + tag + "a.txt\r\n";
      std::string error = "       :■同一の日付けにする事ができませんでした。";
      if (answer == IDYES) error += "※ソースの日付けをバックアップと同じにしました。";
      if (run == 1 || answer == IDNO) entry = error + "\r\n" + entry;
      EXPECT_NE(log.find(entry), std::string::npos) << log;
      if (answer == IDYES) {
        EXPECT_EQ(Units(trees::WriteTime(source_ + "a.txt")),
                  Units(trees::WriteTime(dest_ + "a.txt")));
      } else {
        EXPECT_EQ(Units(trees::WriteTime(source_ + "a.txt")), Units(TimeAt(101, 5)));
      }
    }
  }
}

// The destination's disk fills up while an update copies the new version:
// the source is untouched, the former version is in the difference folder,
// and no partial copy is left.
TEST_F(VolumesTest, AFullDiskDuringAnUpdateLosesNothing) {
  std::string unavailable = mounts::Unavailable({"mountpoint"});
  if (!unavailable.empty()) GTEST_SKIP() << "no tmpfs: " << unavailable;
  mounts::Mounts disk;
  ASSERT_TRUE(disk.Tmpfs("2m", HostPath(dest_)));
  const std::string former(1024 * 1024, 'o');
  const std::string next(3 * 1024 * 1024, 'n');
  Put(dest_ + "big.bin", former, TimeAt(1));
  Put(source_ + "big.bin", next, TimeAt(2));
  Scan();
  OpenLog();

  EXPECT_EQ(SyncFiles(run_), 0);

  std::string source = source_ + "big.bin";
  std::string dest = dest_ + "big.bin";
  EXPECT_EQ(CopyErrorBoxes(),
            (std::vector<std::pair<std::string, std::string>>{{source, dest}, {source, dest}}));
  EXPECT_TRUE(Bytes(source) == next);
  EXPECT_EQ(Units(trees::WriteTime(source)), Units(TimeAt(2)));
  EXPECT_TRUE(Bytes(diff_ + "big.bin") == former);
  EXPECT_EQ(Units(trees::WriteTime(diff_ + "big.bin")), Units(TimeAt(1)));
  EXPECT_FALSE(trees::Exists(dest));
  EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■ファイルの同期"}));
}

}  // namespace
