// The file phase on volumes that the destination may be: one that says it is
// FAT (an injected answer), and a full disk (a size-limited tmpfs, which
// needs root; skips without it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/ProgressWindow.h"
#include "posix/testing/testing.h"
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

// FAT and FAT32 hold no file of 4 GiB or more: where the destination's volume
// says it is one, such a file is skipped with its reason, its counterpart is
// neither replaced nor deleted, and the run goes on. The volume's answer is
// injected; the 4 GiB source is sparse.
TEST_F(VolumesTest, AFileOf4GiBIsSkippedWhereTheVolumeSaysFat) {
  const char reason[] = "同期先のファイルシステムには大きすぎるファイルです";
  for (const char *fileSystem : {"FAT32", "FAT"}) {
    SCOPED_TRACE(fileSystem);
    NextCase();
    tmtest::SetVolumeFileSystem(dest_.c_str(), fileSystem);
    for (const char *name : {"big.bin", "new.bin"}) {
      Put(source_ + name, "", TimeAt(5));
      std::filesystem::resize_file(HostPath(source_ + name), 4294967296ull);
    }
    Put(source_ + "small.txt", "small", TimeAt(5));
    Put(dest_ + "big.bin", "the version before", TimeAt(1));
    Scan();
    OpenLog();

    EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);

    EXPECT_TRUE(tmtest::MessageBoxes().empty());
    EXPECT_EQ(List(dest_), (Listing{{"big.bin", "the version before"}, {"small.txt", "small"}}));
    EXPECT_EQ(List(diff_).size(), 1u);  // the log alone
    std::string skipped = std::string("　（") + reason + "）";
    EXPECT_EQ(Report(), "      1：big.bin" + skipped + "\r\n      2：new.bin" + skipped +
                            "\r\n      3：small.txt\r\n■同期先の余分なファイルを削除します。\r\n");
    std::string big = "      1:[ Skip ]big.bin" + skipped;
    std::string added = "      2:[ Skip ]new.bin" + skipped;
    EXPECT_EQ(CloseLog(),
              Lines({trees::kRule, "■ファイルの同期", big.c_str(), added.c_str(),
                     "      3:[ Copy ]small.txt", trees::kRule, "■同期先の余計なファイルの削除"}));
  }
}

// The destination's disk fills up while an update copies the new version:
// the source is untouched, the former version stays in its place (it goes
// to the difference folder only once the new one is whole), and no partial
// copy is left.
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

  EXPECT_EQ(SyncFiles(run_, State()), Outcome::kFailed);

  std::string source = source_ + "big.bin";
  std::string dest = dest_ + "big.bin";
  EXPECT_EQ(CopyErrorBoxes(),
            (std::vector<std::pair<std::string, std::string>>{{source, dest}, {source, dest}}));
  EXPECT_TRUE(Bytes(source) == next);
  EXPECT_EQ(Units(trees::WriteTime(source)), Units(TimeAt(2)));
  EXPECT_FALSE(trees::Exists(diff_ + "big.bin"));
  // The copy never reached the real name: the former version is there too,
  // and no part of the new one is left beside it.
  EXPECT_TRUE(Bytes(dest) == former);
  EXPECT_EQ(Units(trees::WriteTime(dest)), Units(TimeAt(1)));
  EXPECT_FALSE(trees::Exists(dest + ".Twinmirror-partial"));
  EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■ファイルの同期"}));
}

}  // namespace
