// A run whose source listing breaks off part way (the file system fails to
// read the folder's next entry): the run deletes and saves nothing, shows the
// search error box naming the source, and does not end as finished.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "posix/testing/testing.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/native/Snapshot.h"
#include "support/native/SweepRun.h"

namespace {

const char kSearchError[] =
    "■検索エラー\n以下のフォルダを検索できませんでした。\n検索可能なファイルが無いか、\n"
    "パスが非常に長いためにアクセスできないなど\n何らかの不具合があるものと思われます。\n"
    "外部からアクセスできるか確認してみて下さい。\n\n";

// The difference folder without the run's log, which a failed run may leave.
snapshot::Tree SavedCopies(const std::string &hostRoot) {
  snapshot::Tree tree = snapshot::Take(hostRoot);
  tree.erase("Twinmirror.log");
  return tree;
}

TEST(SourceListingFailureTest, AListingThatBreaksOffDeletesNothingAndIsNoFinishedRun) {
  TempDir dir;
  // The source is listed first: its root's reads are ".", "..", the eight
  // files and sub in the file system's order, then the end (12 in all). The
  // destination holds the same, so every copy that a short listing leaves out
  // would be deleted. One thread, so that the destination is listed after
  // the source (with workers it is listed at the same time, and the n-th
  // read could be either's).
  const int failingReads[] = {1, 3, 7, 11, 12};
  for (int failing : failingReads) {
    SCOPED_TRACE("read " + std::to_string(failing) + " of the source's folder fails");
    const Roots roots = FreshRoots(dir.path(), dir.hostPath());
    for (const std::string &root : {roots.source, roots.dest}) {
      for (char name = 'a'; name <= 'h'; ++name)
        trees::Put(root + name + ".txt", std::string(1, name), trees::TimeAt(name));
      trees::Put(root + "sub\\s.txt", "s", trees::TimeAt(1));
    }
    const snapshot::World before = snapshot::Take(dir.hostPath(), "src", "dst", "dif");

    tmtest::ResetFaults();
    tmtest::FailNthCall(tmtest::FileCall::kReadFolder, failing, ERROR_IO_DEVICE);
    RunOptions options = AllOn(roots.source, roots.dest, roots.diff);
    options.threads = 1;
    const RunOutcome run = RunToTheEnd(options);
    EXPECT_TRUE(tmtest::FaultFired());
    tmtest::ResetFaults();

    const snapshot::World after = snapshot::Take(dir.hostPath(), "src", "dst", "dif");
    EXPECT_EQ(after.dest, before.dest) << "the destination changed";
    EXPECT_EQ(SavedCopies(dir.hostPath() + "/dif"), before.diff) << "something was saved";
    for (const std::string &failure : snapshot::CheckNothingLost(before, after, false))
      ADD_FAILURE() << failure;
    ASSERT_EQ(run.boxes.size(), 1u) << run.report;
    EXPECT_EQ(run.boxes[0], kSearchError + roots.source + "*.*");
    EXPECT_FALSE(run.Finished()) << run.report;
  }
}

}  // namespace
