// The folder phase on real trees: new branches, removed branches with their
// copies under the difference root, names that differ only in case, and the
// failures that stop it.
#include <gtest/gtest.h>

#include <string>

#include "app/ProgressWindow.h"
#include "scan/EntryList.h"
#include "support/Trees.h"
#include "sync/FilePhase.h"
#include "sync/FolderPhase.h"

namespace {

using trees::Lines;
using trees::List;
using trees::Listing;
using trees::MakeFolders;

class FolderPhaseTest : public PhaseTest {
 protected:
  Listing Saved() {
    Listing diff = List(diff_);
    diff.erase("Twinmirror.log");
    return diff;
  }
};

TEST_F(FolderPhaseTest, CreatesNewBranchesAndRemovesOldOnesBottomUp) {
  for (int withDifference : {1, 0}) {
    SCOPED_TRACE(withDifference);
    NextCase();
    if (!withDifference) NoDifferenceFolder();
    for (const char *folder : {"Data\\", "k\\", "n\\m\\"}) MakeFolders(source_ + folder);
    for (const char *folder : {"DATA\\", "old\\a\\"}) MakeFolders(dest_ + folder);
    Scan();
    OpenLog();

    EXPECT_EQ(SyncFolders(run_, State()), Outcome::kDone);

    // Each branch is listed after the folders below it, and one line counter
    // runs through both passes from 0.
    EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■フォルダの同期開始", "      0:[ Make ]k\\",
                                 "      1:[ Make ]n\\m\\", "      2:[ Make ]n\\",
                                 "      3:[Delete]old\\a\\", "      4:[Delete]old\\"}));
    EXPECT_EQ(Report(), "■削除フォルダの確認。\r\n");
    EXPECT_EQ(List(dest_), (Listing{{"DATA\\", ""}, {"k\\", ""}, {"n\\", ""}, {"n\\m\\", ""}}));
    Listing saved = withDifference ? Listing{{"old\\", ""}, {"old\\a\\", ""}} : Listing{};
    EXPECT_EQ(Saved(), saved);
  }
}

TEST_F(FolderPhaseTest, WithNoFoldersOnlyTheBannerAndTheReportLineAreWritten) {
  Scan();
  OpenLog();
  EXPECT_EQ(SyncFolders(run_, State()), Outcome::kDone);
  EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■フォルダの同期開始"}));
  EXPECT_EQ(Report(), "■削除フォルダの確認。\r\n");
}

// ア (0x83 0x41) and ヂ (0x83 0x61) differ only where an ASCII capital and
// its small letter would; as whole characters they are different names.
TEST_F(FolderPhaseTest, DoubleByteNamesAreNotFoldedLikeLetters) {
  const std::string a = "\x83\x41";
  const std::string dji = "\x83\x61";
  ASSERT_EQ(a, "ア");
  ASSERT_EQ(dji, "ヂ");
  trees::Put(source_ + a + "\\x.txt", "x", trees::TimeAt(1));
  trees::Put(dest_ + dji + "\\x.txt", "x", trees::TimeAt(1));
  Scan();
  OpenLog();
  ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  ASSERT_EQ(SyncFolders(run_, State()), Outcome::kDone);

  EXPECT_EQ(List(dest_), (Listing{{a + "\\", ""}, {a + "\\x.txt", "x"}}));
  EXPECT_EQ(Saved(), (Listing{{dji + "\\", ""}, {dji + "\\x.txt", "x"}}));
  std::string log = CloseLog();
  EXPECT_NE(log.find("      1:[ Copy ]" + a + "\\x.txt\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("      0:[ Make ]" + a + "\\\r\n      1:[Delete]" + dji + "\\\r\n"),
            std::string::npos)
      << log;
}

// A failure ends the phase at once: nothing after it is touched, and the
// log names the folder that could not be removed or made.
TEST_F(FolderPhaseTest, AFailureStopsThePhase) {
  struct Case {
    const char *name;
    const char *fileAfterScan;  // below the destination or the difference root
    bool inDifference;
    const char *notice;
  };
  for (const Case &c : {Case{"a folder to remove holds a file", "old\\a\\late.txt", false,
                             "       :■フォルダを削除できませんでした：old\\a\\"},
                        Case{"a file stands where a saved folder goes", "old", true,
                             "       :■フォルダを作成できませんでした：old\\a\\"}}) {
    SCOPED_TRACE(c.name);
    NextCase();
    MakeFolders(dest_ + "old\\a\\");
    MakeFolders(dest_ + "z\\");
    Scan();
    trees::Put((c.inDifference ? diff_ : dest_) + c.fileAfterScan, "late", trees::TimeAt(1));
    OpenLog();

    EXPECT_EQ(SyncFolders(run_, State()), Outcome::kFailed);

    EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■フォルダの同期開始", c.notice}));
    EXPECT_TRUE(trees::Exists(dest_ + "old\\a\\"));
    EXPECT_TRUE(trees::Exists(dest_ + "z\\"));
  }
}

}  // namespace
