// Links in the source and folders whose names differ only in letter case,
// on real trees with real symbolic links: each entry that a run cannot
// mirror safely gets one skip line with its reason, the run goes on, and its
// counterpart in the destination is left alone. The same lines on both
// builds wherever Wine lists the entry.
#include <gtest/gtest.h>

#include <string>

#include "app/ProgressWindow.h"
#include "scan/EntryList.h"
#include "support/Mounts.h"
#include "support/Trees.h"
#include "sync/FilePhase.h"
#include "sync/FolderPhase.h"

namespace {

using trees::Lines;
using trees::List;
using trees::Listing;
using trees::Put;
using trees::TimeAt;

class SourceLinksTest : public PhaseTest {
 protected:
  // A symbolic link at `link` (a Windows path) to `target`, as ln -s takes it.
  bool Link(const std::string &target, const std::string &link) {
    return mounts::HostShell("ln -s '" + target + "' '" + mounts::HostPath(link) + "'");
  }
};

// A folder link back to the source root, a case-only pair of folders, a
// link to a file that is gone and two links that lead to each other. Wine
// does not list a link that leads nowhere at all (natively and on Windows it
// is listed): its earlier copy is then deleted as that of a file gone from
// the source, after it is saved, and nothing can tell the run otherwise.
TEST_F(SourceLinksTest, EachUnsafeEntryIsSkippedWithItsReasonAndItsCounterpartStays) {
  Put(source_ + "a.txt", "a", TimeAt(1));
  Put(source_ + "sub\\s.txt", "s", TimeAt(1));
  ASSERT_TRUE(Link("..", source_ + "sub\\up"));
  Put(source_ + "Dir\\a.txt", "A", TimeAt(1));
  // Made by the host: through Windows names, dir\ would be Dir\.
  const std::string second = mounts::HostPath(source_ + "dir");
  ASSERT_TRUE(mounts::HostShell("mkdir '" + second + "' && printf b >'" + second + "/b.txt'"));
  ASSERT_TRUE(Link("missing", source_ + "gone"));
  ASSERT_TRUE(Link("loop2", source_ + "loop1"));
  ASSERT_TRUE(Link("loop1", source_ + "loop2"));
  Put(dest_ + "gone", "an earlier copy", TimeAt(1));
  Put(dest_ + "loop1", "an earlier copy", TimeAt(1));
  Put(dest_ + "sub\\up\\keep.txt", "kept", TimeAt(1));
  Put(dest_ + "Dir\\b.txt", "b", TimeAt(1));  // below dir\, as names match
  Scan();
  OpenLog();

  ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  ASSERT_EQ(SyncFolders(run_, State()), Outcome::kDone);

  const char *caseOnly = "[ Skip ]dir\\　（大文字と小文字だけが違う名前のフォルダが既にあります）";
  const char *loop = "[ Skip ]sub\\up\\　（検索中の上位のフォルダへ戻るリンクです）";
#ifndef _WIN32
  const std::string lines =
      Lines({trees::kRule, "■ファイルの同期", "      1:[ Copy ]a.txt", "      2:[ Copy ]Dir\\a.txt",
             (std::string("      3:") + caseOnly).c_str(),
             "      4:[ Skip ]gone　（リンク先に到達できません）",
             "      5:[ Skip ]loop1　（リンク先に到達できません）",
             "      6:[ Skip ]loop2　（リンク先に到達できません）", "      7:[ Copy ]sub\\s.txt",
             (std::string("      8:") + loop).c_str(), trees::kRule,
             "■同期先の余計なファイルの削除", trees::kRule, "■フォルダの同期開始"});
  const Listing dest{{"Dir\\", ""},
                     {"Dir\\a.txt", "A"},
                     {"Dir\\b.txt", "b"},
                     {"a.txt", "a"},
                     {"gone", "an earlier copy"},
                     {"loop1", "an earlier copy"},
                     {"sub\\", ""},
                     {"sub\\s.txt", "s"},
                     {"sub\\up\\", ""},
                     {"sub\\up\\keep.txt", "kept"}};
#else
  const std::string lines = Lines({
      trees::kRule,
      "■ファイルの同期",
      "      1:[ Copy ]a.txt",
      "      2:[ Copy ]Dir\\a.txt",
      (std::string("      3:") + caseOnly).c_str(),
      "      4:[ Copy ]sub\\s.txt",
      (std::string("      5:") + loop).c_str(),
      trees::kRule,
      "■同期先の余計なファイルの削除",
      "      1:[Delete]gone",
      "      2:[Delete]loop1",
      trees::kRule,
      "■フォルダの同期開始",
  });
  const Listing dest{
      {"Dir\\", ""}, {"Dir\\a.txt", "A"}, {"Dir\\b.txt", "b"}, {"a.txt", "a"},
      {"sub\\", ""}, {"sub\\s.txt", "s"}, {"sub\\up\\", ""},   {"sub\\up\\keep.txt", "kept"}};
#endif
  EXPECT_EQ(CloseLog(), lines);
  EXPECT_EQ(List(dest_), dest);
  EXPECT_NE(
      Report().find("      3：dir\\　（大文字と小文字だけが違う名前のフォルダが既にあります）\r\n"),
      std::string::npos)
      << Report();
}

}  // namespace
