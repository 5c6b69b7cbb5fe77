// The file phase on real volumes that the destination may be: a FAT volume
// (fusefat), which keeps last-write times in 2-second steps, and a full disk
// (a size-limited tmpfs). Needs root and the tools; skips without them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "app/Settings.h"
#include "posix/testing.h"
#include "report/Progress.h"
#include "scan/EntryList.h"
#include "support/Trees.h"
#include "sync/FilePhase.h"

namespace {

using trees::Bytes;
using trees::Lines;
using trees::List;
using trees::Listing;
using trees::Put;
using trees::TimeAt;
using trees::Units;

bool HaveTool(const char *name) {
  return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool Shell(const std::string &command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Z:\a\b\ to /a/b
std::string HostPath(const std::string &windows) {
  std::string host = windows.substr(2);
  for (char &c : host)
    if (c == '\\') c = '/';
  if (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

// A file system mounted over an (empty) folder for the life of the object.
class Mount {
 public:
  Mount(const std::string &command, const std::string &folder, const char *unmount)
      : folder_(folder), unmount_(unmount) {
    mounted_ = Shell(command) && WaitUntilMounted();
  }
  ~Mount() {
    if (mounted_) Shell(std::string(unmount_) + " '" + folder_ + "'");
  }
  bool mounted() const { return mounted_; }

 private:
  // A FUSE daemon may still be starting when its command returns.
  bool WaitUntilMounted() const {
    time_t until = time(nullptr) + 20;
    while (!Shell("mountpoint -q '" + folder_ + "'")) {
      if (time(nullptr) > until) return false;
      std::this_thread::yield();
    }
    return true;
  }
  std::string folder_;
  const char *unmount_;
  bool mounted_ = false;
};

class VolumesTest : public NativePhaseTest {};

TEST_F(VolumesTest, OnFatTheDateQuestionIsAskedOnceAndItsAnswerHolds) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a FAT volume needs root";
  if (!HaveTool("mkfs.fat") || !HaveTool("fusefat") || !HaveTool("mountpoint"))
    GTEST_SKIP() << "needs mkfs.fat (dosfstools), fusefat and mountpoint";
  for (int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    NextCase();
    // The destination is a folder on the volume, as a run requires.
    std::string volume = diff_.substr(0, diff_.size() - 4) + "fat\\";
    trees::MakeFolders(volume);
    std::string image = HostPath(dir_.path()) + "/fat" + std::to_string(answer) + ".img";
    ASSERT_TRUE(Shell("truncate -s 16M '" + image + "' && mkfs.fat '" + image + "'"));
    Mount fat("fusefat -o rw+ '" + image + "' '" + HostPath(volume) + "'", HostPath(volume),
              "fusermount -u");
    ASSERT_TRUE(fat.mounted());
    MoveDestination(volume + "dst\\");
    tmtest::SetMessageBoxResponder([answer](const tmtest::MessageBoxCall &box) {
      return box.style & MB_YESNO ? answer : IDOK;
    });
    Put(source_ + "a.txt", "a", TimeAt(101, 5));

    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      Scan();
      OpenLog();
      ASSERT_EQ(SyncFiles(), 1);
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
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  if (!HaveTool("mountpoint")) GTEST_SKIP() << "needs mountpoint";
  Mount disk("mount -t tmpfs -o size=2m tmpfs '" + HostPath(dest_) + "'", HostPath(dest_),
             "umount");
  ASSERT_TRUE(disk.mounted());
  const std::string former(1024 * 1024, 'o');
  const std::string next(3 * 1024 * 1024, 'n');
  Put(dest_ + "big.bin", former, TimeAt(1));
  Put(source_ + "big.bin", next, TimeAt(2));
  Scan();
  OpenLog();

  EXPECT_EQ(SyncFiles(), 0);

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
