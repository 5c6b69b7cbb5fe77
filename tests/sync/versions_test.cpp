// Version names in the difference folder: how a name takes the run's time,
// how a name is read back, and the limits by count and by age over several
// runs on real trees.
#include "sync/Versions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/WidePaths.h"

namespace {

using trees::Listing;

VersionTime At(int year, int month, int day, int hour, int minute, int second) {
  VersionTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

const VersionTime kStart = At(2024, 3, 5, 10, 15, 0);

struct NameCase {
  const WCHAR *name;
  int counter;
  const WCHAR *version;
};

const NameCase kNameCases[] = {
    {WTEXT("報告書.docx"), 1, WTEXT("報告書 2024-03-05 101500.docx")},
    {WTEXT("archive.tar.gz"), 1, WTEXT("archive.tar 2024-03-05 101500.gz")},
    {WTEXT("Makefile"), 1, WTEXT("Makefile 2024-03-05 101500")},
    {WTEXT(".bashrc"), 1, WTEXT(".bashrc 2024-03-05 101500")},
    {WTEXT(".config.json"), 1, WTEXT(".config 2024-03-05 101500.json")},
    {WTEXT("a.txt"), 2, WTEXT("a 2024-03-05 101500 (2).txt")},
    {WTEXT("notes"), 13, WTEXT("notes 2024-03-05 101500 (13)")},
    {WTEXT("😀.png"), 1, WTEXT("😀 2024-03-05 101500.png")},
    {WTEXT("한글 문서.hwp"), 1, WTEXT("한글 문서 2024-03-05 101500.hwp")},
};

TEST(VersionsTest, ANameTakesTheRunsTimeBeforeItsExtension) {
  for (const NameCase &c : kNameCases) {
    EXPECT_EQ(Utf8(VersionName(c.name, kStart, c.counter)), Utf8(c.version)) << Utf8(c.name);
    VersionTime time;
    int counter = 0;
    ASSERT_TRUE(ParseVersionName(WideString(c.version), &time, &counter)) << Utf8(c.version);
    EXPECT_EQ(SecondsOf(time), SecondsOf(kStart));
    EXPECT_EQ(counter, c.counter);
    EXPECT_TRUE(IsVersionOf(c.version, c.name));
  }
}

TEST(VersionsTest, ANameNearTheLimitIsShortenedInItsStem) {
  // 250 units and ".txt": the stem keeps 255 - 18 - 4 units.
  WideString name(250, WCHAR('a'));
  name += WTEXT(".txt");
  WideString version = VersionName(name, kStart);
  ASSERT_EQ(version.size(), kLongestNameUnits);
  EXPECT_EQ(version, WideString(233, WCHAR('a')) + WTEXT(" 2024-03-05 101500.txt"));
  EXPECT_TRUE(IsVersionOf(version, name));
  WideString second = VersionName(name, kStart, 2);
  EXPECT_EQ(second, WideString(229, WCHAR('a')) + WTEXT(" 2024-03-05 101500 (2).txt"));
  EXPECT_TRUE(IsVersionOf(second, name));

  // A cut that would fall inside a surrogate pair leaves the whole pair out.
  const WideString emoji = WTEXT("😀");
  WideString pairs;
  while (pairs.size() < 240) pairs += emoji;  // the cut at 233 would split the 117th
  pairs += WTEXT(".txt");
  WideString cut = VersionName(pairs, kStart);
  EXPECT_EQ(cut.size(), kLongestNameUnits - 1);
  EXPECT_EQ(cut.substr(0, 232), pairs.substr(0, 232));
  EXPECT_EQ(cut.substr(232), WideString(WTEXT(" 2024-03-05 101500.txt")));

  // A name that fits is left whole: 233 units of stem.
  WideString fits = WideString(233, WCHAR('b')) + WTEXT(".txt");
  EXPECT_EQ(VersionName(fits, kStart).size(), kLongestNameUnits);
  EXPECT_EQ(VersionName(fits, kStart).substr(0, 233), fits.substr(0, 233));

  // An extension that leaves no room for a stem gives no name.
  WideString longExtension = WTEXT("a.") + WideString(236, WCHAR('e'));
  EXPECT_TRUE(VersionName(longExtension, kStart).empty());
}

TEST(VersionsTest, OnlyNamesOfVersionsAreReadAsVersions) {
  const WCHAR *notVersions[] = {
      WTEXT("a.txt"),
      WTEXT("Twinmirror.log"),
      WTEXT("Twinmirror.log.saved"),
      WTEXT(" 2024-03-05 101500.txt"),  // no stem
      WTEXT("a 2024-13-05 101500.txt"),
      WTEXT("a 2023-02-29 101500.txt"),
      WTEXT("a 2024-03-05 241500.txt"),
      WTEXT("a 2024-03-05 106000.txt"),
      WTEXT("a 2024-3-05 101500.txt"),
      WTEXT("a 2024-03-05 10150.txt"),
      WTEXT("a_2024-03-05 101500.txt"),
      WTEXT("a 2024-03-05 101500 (1).txt"),  // a counter starts at 2
      WTEXT("a 2024-03-05 101500 (02).txt"),
      WTEXT("a 2024-03-05 101500(2).txt"),
      WTEXT("a 2024-03-05 101500.txt.Twinmirror-partial"),
      WTEXT("a 2024-03-05 101500.txt.bak"),
      WTEXT("a 2024-０3-05 101500.txt"),
  };
  for (const WCHAR *name : notVersions)
    EXPECT_FALSE(ParseVersionName(WideString(name), nullptr, nullptr)) << Utf8(name);
  VersionTime leap;
  EXPECT_TRUE(ParseVersionName(WideString(WTEXT("a 2024-02-29 235959.txt")), &leap, nullptr));
  EXPECT_EQ(leap.day, 29);
  // A version of one name is not one of another whose stem begins alike.
  EXPECT_FALSE(IsVersionOf(WTEXT("ab 2024-03-05 101500.txt"), WTEXT("a.txt")));
  EXPECT_FALSE(IsVersionOf(WTEXT("a 2024-03-05 101500.md"), WTEXT("a.txt")));
  EXPECT_TRUE(IsVersionOf(WTEXT("A 2024-03-05 101500.TXT"), WTEXT("a.txt")));
}

TEST(VersionsTest, TimesCountInCalendarSeconds) {
  EXPECT_EQ(SecondsOf(At(2024, 3, 1, 0, 0, 0)) - SecondsOf(At(2024, 2, 28, 0, 0, 0)), 2 * 86400);
  EXPECT_EQ(SecondsOf(At(2023, 3, 1, 0, 0, 0)) - SecondsOf(At(2023, 2, 28, 0, 0, 0)), 86400);
  EXPECT_EQ(SecondsOf(At(2025, 1, 1, 0, 0, 0)) - SecondsOf(At(2024, 1, 1, 0, 0, 0)), 366 * 86400);
  EXPECT_EQ(SecondsOf(At(2000, 1, 1, 0, 0, 1)) - SecondsOf(At(1999, 12, 31, 23, 59, 59)), 2);
  SYSTEMTIME local{};
  local.wYear = 2024;
  local.wMonth = 3;
  local.wDay = 5;
  local.wHour = 10;
  local.wMinute = 15;
  local.wMilliseconds = 999;
  EXPECT_EQ(SecondsOf(VersionTimeOf(local)), SecondsOf(kStart));
}

class VersionTreeTest : public ::testing::Test {
 protected:
  // Saves a version of `relative` as a run started at `start` does, then
  // keeps at most `keep` versions of it.
  std::string SaveVersion(const std::string &relative, const VersionTime &start, int keep,
                          const std::string &bytes) {
    WideString path;
    EXPECT_TRUE(NewVersionPath(root_, Widen(relative.c_str()), start, path)) << relative;
    std::string narrow = ShiftJisForm(path);
    trees::Put(dir_ / narrow, bytes, trees::TimeAt(0));
    EXPECT_TRUE(PruneVersions(root_, Widen(relative.c_str()), keep)) << relative;
    return narrow;
  }

  TempDir dir_;
  WideString root_ = LongPath(dir_.path());
};

TEST_F(VersionTreeTest, ATakenNameGetsACounterBeforeItsExtension) {
  trees::Put(dir_ / "docs\\a 2024-03-05 101500.txt", "user's own", trees::TimeAt(0));
  trees::MakeFolders(dir_ / "docs\\a 2024-03-05 101500 (2).txt\\");
  WideString path;
  ASSERT_TRUE(NewVersionPath(root_, WTEXT("docs\\a.txt"), kStart, path));
  EXPECT_EQ(Utf8(path), "docs\\a 2024-03-05 101500 (3).txt");
  // Names are taken without regard to case.
  trees::Put(dir_ / "B 2024-03-05 101500.TXT", "x", trees::TimeAt(0));
  ASSERT_TRUE(NewVersionPath(root_, WTEXT("b.txt"), kStart, path));
  EXPECT_EQ(Utf8(path), "b 2024-03-05 101500 (2).txt");
  // A folder not made yet holds no name.
  ASSERT_TRUE(NewVersionPath(root_, WTEXT("new\\deep\\c"), kStart, path));
  EXPECT_EQ(Utf8(path), "new\\deep\\c 2024-03-05 101500");
}

TEST_F(VersionTreeTest, RunsKeepAtMostTheirCountOfVersionsOfAPath) {
  // Files that are no versions of docs\a.txt stay whatever the runs do.
  trees::Put(dir_ / "Twinmirror.log", "log", trees::TimeAt(0));
  trees::Put(dir_ / "docs\\a.txt", "plain", trees::TimeAt(0));
  trees::Put(dir_ / "docs\\a draft.txt", "user", trees::TimeAt(0));
  trees::Put(dir_ / "docs\\ab 2020-01-01 000000.txt", "other path", trees::TimeAt(0));
  trees::Put(dir_ / "docs\\a 2020-01-01 000000.md", "other extension", trees::TimeAt(0));
  // Five runs; the clock went back before the fourth, so the names' times
  // decide what is oldest, not the order of the runs.
  const VersionTime runs[] = {At(2024, 3, 1, 9, 0, 0), At(2024, 3, 2, 9, 0, 0),
                              At(2024, 3, 3, 9, 0, 0), At(2024, 2, 20, 9, 0, 0),
                              At(2024, 3, 4, 9, 0, 0)};
  int run = 0;
  for (const VersionTime &start : runs) {
    ++run;
    SaveVersion("docs\\a.txt", start, 3, "run " + std::to_string(run));
    if (run == 2) {
      // A read-only saved copy is removed as well when its turn comes.
      trees::Put(dir_ / "docs\\a 2024-03-02 090000.txt", "run 2", trees::TimeAt(0),
                 FILE_ATTRIBUTE_READONLY);
    }
  }
  Listing expected = {
      {"Twinmirror.log", "log"},
      {"docs\\", ""},
      {"docs\\a.txt", "plain"},
      {"docs\\a draft.txt", "user"},
      {"docs\\ab 2020-01-01 000000.txt", "other path"},
      {"docs\\a 2020-01-01 000000.md", "other extension"},
      {"docs\\a 2024-03-02 090000.txt", "run 2"},
      {"docs\\a 2024-03-03 090000.txt", "run 3"},
      {"docs\\a 2024-03-04 090000.txt", "run 5"},
  };
  EXPECT_EQ(trees::List(dir_.path()), expected);

  // Two runs within one second: the counter keeps them apart, and the
  // earlier counter goes first.
  SaveVersion("docs\\a.txt", At(2024, 3, 4, 9, 0, 0), 3, "run 6");
  SaveVersion("docs\\a.txt", At(2024, 3, 4, 9, 0, 0), 3, "run 7");
  Listing now = trees::List(dir_.path());
  EXPECT_FALSE(now.count("docs\\a 2024-03-02 090000.txt"));
  EXPECT_FALSE(now.count("docs\\a 2024-03-03 090000.txt"));
  EXPECT_EQ(now["docs\\a 2024-03-04 090000.txt"], "run 5");
  EXPECT_EQ(now["docs\\a 2024-03-04 090000 (2).txt"], "run 6");
  EXPECT_EQ(now["docs\\a 2024-03-04 090000 (3).txt"], "run 7");
  EXPECT_EQ(now.size(), expected.size());

  // Keeping one leaves the newest.
  SaveVersion("docs\\a.txt", At(2024, 3, 9, 0, 0, 0), 1, "run 8");
  now = trees::List(dir_.path());
  EXPECT_EQ(now["docs\\a 2024-03-09 000000.txt"], "run 8");
  EXPECT_FALSE(now.count("docs\\a 2024-03-04 090000 (3).txt"));
  EXPECT_EQ(now.size(), expected.size() - 2);
  // A folder that is not there holds no version to remove.
  EXPECT_TRUE(PruneVersions(root_, WTEXT("none\\x.txt"), 1));
}

TEST_F(VersionTreeTest, VersionsOlderThanTheDaysAreRemovedEverywhere) {
  const VersionTime start = At(2024, 3, 31, 12, 0, 0);
  trees::Put(dir_ / "Twinmirror.log", "log", trees::TimeAt(0));
  trees::Put(dir_ / "old.txt", "plain name", trees::TimeAt(0));
  trees::Put(dir_ / "old 2001-01-01 000000.txt", "expired", trees::TimeAt(0));
  trees::Put(dir_ / "a\\b\\deep 2024-03-01 115959.txt", "expired by a second", trees::TimeAt(0));
  trees::Put(dir_ / "a\\b\\deep 2024-03-01 120000.txt", "30 days exactly", trees::TimeAt(0));
  trees::Put(dir_ / "a\\b\\deep 2024-03-30 000000 (2).txt", "recent", trees::TimeAt(0));
  trees::Put(dir_ / "a\\表 2020-05-05 050505", "expired", trees::TimeAt(0),
             FILE_ATTRIBUTE_READONLY);
  trees::MakeFolders(dir_ / "folder 2001-01-01 000000\\");
  trees::Put(dir_ / "folder 2001-01-01 000000\\keep.txt", "user", trees::TimeAt(0));

  // Days 0: no limit.
  Listing before = trees::List(dir_.path());
  ASSERT_TRUE(RemoveExpiredVersions(root_, start, 0));
  EXPECT_EQ(trees::List(dir_.path()), before);

  ASSERT_TRUE(RemoveExpiredVersions(root_, start, 30));
  Listing expected = {
      {"Twinmirror.log", "log"},
      {"old.txt", "plain name"},
      {"a\\", ""},
      {"a\\b\\", ""},
      {"a\\b\\deep 2024-03-01 120000.txt", "30 days exactly"},
      {"a\\b\\deep 2024-03-30 000000 (2).txt", "recent"},
      {"folder 2001-01-01 000000\\", ""},
      {"folder 2001-01-01 000000\\keep.txt", "user"},
  };
  EXPECT_EQ(trees::List(dir_.path()), expected);

  // A later run, a day on, takes the next one.
  ASSERT_TRUE(RemoveExpiredVersions(root_, At(2024, 4, 1, 12, 0, 0), 30));
  expected.erase("a\\b\\deep 2024-03-01 120000.txt");
  EXPECT_EQ(trees::List(dir_.path()), expected);
}

}  // namespace
