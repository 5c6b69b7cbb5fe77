// The file phase onto a real FAT volume, which keeps last-write times in
// 2-second steps, once the date question has been answered: the answer holds
// for every copy whose time the volume cannot keep. Needs root, dosfstools
// and fusefat (and bindfs for the Windows build); skips without them.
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

TEST_F(FatVolumeTest, TheAnswerToTheDateQuestionHoldsForEveryCopy) {
#ifdef _WIN32
  std::string unavailable = mounts::Unavailable({"mkfs.fat", "fusefat", "bindfs", "mountpoint"});
#else
  std::string unavailable = mounts::Unavailable({"mkfs.fat", "fusefat", "mountpoint"});
#endif
  if (!unavailable.empty()) GTEST_SKIP() << "no FAT volume: " << unavailable;
  const std::string error = "       :■同一の日付けにする事ができませんでした。";
  const std::string fixed = error + "※ソースの日付けをバックアップと同じにしました。";
  for (int fix : {1, 0}) {
    SCOPED_TRACE(fix);
    NextCase();
    DateErrorAsked = 1;  // asked and answered earlier in the process
    FixSourceDates = fix;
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
    trees::Put(source_ + "a.txt", "a", TimeAt(101, 5));

    Scan();
    OpenLog();
    ASSERT_EQ(SyncFiles(run_), 1);
    std::string line = fix ? fixed : error;
    EXPECT_EQ(CloseLog(),
              Lines({trees::kRule, "■ファイルの同期", line.c_str(), "      1:[ Copy ]a.txt",
                     trees::kRule, "■同期先の余計なファイルの削除"}));
    EXPECT_EQ(trees::Bytes(dest_ + "a.txt"), "a");
    FILETIME copy = trees::WriteTime(dest_ + "a.txt");
    EXPECT_NE(Units(copy), Units(TimeAt(101, 5)));
    EXPECT_EQ(Units(trees::WriteTime(source_ + "a.txt")),
              fix ? Units(copy) : Units(TimeAt(101, 5)));

    // The next run finds the pair the same, or copies the file again.
    Scan();
    OpenLog();
    ASSERT_EQ(SyncFiles(run_), 1);
    std::string log = CloseLog();
    std::string entry = fix ? "      1:[ Same ]a.txt\r\n" : error + "\r\n      1:[Update]a.txt\r\n";
    EXPECT_NE(log.find("■ファイルの同期\r\n" + entry), std::string::npos) << log;
  }
}

}  // namespace
