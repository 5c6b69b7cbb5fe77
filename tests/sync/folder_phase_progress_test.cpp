// The folder phase as the progress window sees it: the overall bar's
// positions through both passes, and CANCEL pressed at each of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProgressWindow.h"
#include "posix/testing/testing.h"
#include "support/Trees.h"
#include "sync/FolderPhase.h"

namespace {

using trees::Lines;
using trees::List;
using trees::Listing;

class FolderPhaseProgressTest : public NativePhaseTest {
 protected:
  // Four new source folders and two extra destination folders.
  void PutFolders() {
    for (const char *folder : {"a\\", "b\\", "c\\", "d\\"}) trees::MakeFolders(source_ + folder);
    for (const char *folder : {"x\\", "y\\"}) trees::MakeFolders(dest_ + folder);
    Scan();
  }
};

TEST_F(FolderPhaseProgressTest, TheBarStartsEachPassAtZeroAndEndsFull) {
  PutFolders();
  EXPECT_EQ(SyncFolders(run_, State()), Outcome::kDone);
  // Each record reports the share done before it.
  EXPECT_EQ(tmtest::ProgressPositions(OverallBar),
            (std::vector<int>{0, 0, 2500, 5000, 7500, 0, 0, 5000, 10000}));

  NextCase();
  Scan();
  EXPECT_EQ(SyncFolders(run_, State()), Outcome::kDone);
  EXPECT_EQ(tmtest::ProgressPositions(OverallBar), (std::vector<int>{10000}));
}

TEST_F(FolderPhaseProgressTest, CancelFailsThePhaseAtTheNextRecord) {
  struct Case {
    size_t presses;  // once the bar has this many positions
    Listing dest;
    std::vector<const char *> lines;
  };
  const Case cases[] = {
      // The first zero's result is not looked at: the first record still runs.
      {1, {{"a\\", ""}, {"x\\", ""}, {"y\\", ""}}, {"      0:[ Make ]a\\"}},
      {3,
       {{"a\\", ""}, {"b\\", ""}, {"x\\", ""}, {"y\\", ""}},
       {"      0:[ Make ]a\\", "      1:[ Make ]b\\"}},
      {6,
       {{"a\\", ""}, {"b\\", ""}, {"c\\", ""}, {"d\\", ""}, {"y\\", ""}},
       {"      0:[ Make ]a\\", "      1:[ Make ]b\\", "      2:[ Make ]c\\", "      3:[ Make ]d\\",
        "      4:[Delete]x\\"}},
      // A cancel during the last update fails the finished phase.
      {9,
       {{"a\\", ""}, {"b\\", ""}, {"c\\", ""}, {"d\\", ""}},
       {"      0:[ Make ]a\\", "      1:[ Make ]b\\", "      2:[ Make ]c\\", "      3:[ Make ]d\\",
        "      4:[Delete]x\\", "      5:[Delete]y\\"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.presses);
    NextCase();
    PutFolders();
    OpenLog();
    size_t presses = c.presses;
    CancelWhen([presses] { return tmtest::ProgressPositions(OverallBar).size() >= presses; });

    EXPECT_EQ(SyncFolders(run_, State()), Outcome::kCancelled);

    EXPECT_EQ(List(dest_), c.dest);
    std::string expected = Lines({trees::kRule, "■フォルダの同期開始"});
    for (const char *line : c.lines) expected += std::string(line) + "\r\n";
    EXPECT_EQ(CloseLog(), expected);
  }
}

}  // namespace
