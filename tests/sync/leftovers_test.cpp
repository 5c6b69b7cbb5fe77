// The leftovers that a cut-short run leaves beside the files it was writing:
// the next run removes those in the destination and never takes them for
// user files; a save clears its own in the difference folder; a preview
// leaves them; a source file that only has such a name is mirrored as any.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/native/SweepRun.h"

namespace {

using trees::Listing;
using trees::Put;
using trees::TimeAt;

// The log's lines between its header and its footer.
std::string FileLines(const std::string &log) {
  const std::string from = "■ファイルの同期\r\n";
  size_t start = log.find(from);
  size_t end = log.find("■処理が終了しました。");
  if (start == std::string::npos || end == std::string::npos) return log;
  return log.substr(start + from.size(), end - start - from.size());
}

TEST(LeftoversTest, TheNextRunRemovesThemAndMirrorsANameThatOnlyLooksLikeOne) {
  TempDir dir;
  const std::string s = dir / "src\\", d = dir / "dst\\", k = dir / "dif\\";
  Put(s + "a.txt", "new a", TimeAt(20));
  Put(s + "keep.Twinmirror-partial", "a user's file", TimeAt(10));
  Put(d + "a.txt", "old a", TimeAt(10));
  Put(d + "a.txt.Twinmirror-partial", "part of new a", TimeAt(30), FILE_ATTRIBUTE_READONLY);
  Put(d + "sub\\b.txt.Twinmirror-partial", "part of b", TimeAt(30));
  Put(k + "a.txt.Twinmirror-partial", "part of a save", TimeAt(30));
  RunOptions run = AllOn(s, d, k);

  run.preview = 1;
  const Listing before = trees::List(dir.path());
  RunOutcome preview = RunToTheEnd(run);
  EXPECT_TRUE(preview.boxes.empty());
  EXPECT_EQ(trees::List(dir.path()), before);
  for (const char *leftover : {"a.txt.Twinmirror-partial", "b.txt.Twinmirror-partial"})
    EXPECT_EQ(preview.report.find(leftover), std::string::npos) << preview.report;
  EXPECT_NE(preview.report.find("      0:[Delete]sub\\\r\n"), std::string::npos) << preview.report;

  run.preview = 0;
  RunOutcome first = RunToTheEnd(run);
  EXPECT_TRUE(first.Finished()) << first.report;
  EXPECT_EQ(trees::List(d),
            (Listing{{"a.txt", "new a"}, {"keep.Twinmirror-partial", "a user's file"}}));
  Listing kept = trees::List(k);
  const std::string log = kept["Twinmirror.log"];
  kept.erase("Twinmirror.log");
  EXPECT_EQ(kept, (Listing{{"a.txt", "old a"}, {"sub\\", ""}}));  // as the folder phase keeps it
  EXPECT_EQ(FileLines(log),
            trees::Lines({"      1:[Update]a.txt", "      2:[ Copy ]keep.Twinmirror-partial",
                          trees::kRule, "■同期先の余計なファイルの削除", trees::kRule,
                          "■フォルダの同期開始", "      0:[Delete]sub\\", trees::kRule}));

  RunOutcome second = RunToTheEnd(run);
  EXPECT_TRUE(second.Finished()) << second.report;
  EXPECT_EQ(FileLines(trees::Bytes(k + "Twinmirror.log")),
            trees::Lines({"      1:[ Same ]a.txt", "      2:[ Same ]keep.Twinmirror-partial",
                          trees::kRule, "■同期先の余計なファイルの削除", trees::kRule,
                          "■フォルダの同期開始", trees::kRule}));
}

}  // namespace
