// Names through the wide file calls, pinned on both builds: names that
// Shift-JIS cannot hold are created, listed, found by another letter case,
// opened, moved and deleted; letter case folds unit by unit as NTFS and
// Wine fold it; a listing comes in the order that Wine gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::Names;
using platformtest::ReadBytes;
using platformtest::Search;
using platformtest::WriteBytes;
using platformtest::WString;

namespace {

Names Dotted(const Names &names) {
  Names all = {WTEXT("."), WTEXT("..")};
  all.insert(all.end(), names.begin(), names.end());
  return all;
}

TEST(WideNames, AreCreatedListedFoundByAnotherCaseOpenedMovedAndDeleted) {
  // Each name and a spelling in other letters' case that must find it: é is
  // never e, 〜 (U+301C) never ～ (U+FF5E); ソ and 表 end in the byte 0x5C in
  // Shift-JIS.
  struct Case {
    const WCHAR *name;
    const WCHAR *otherCase;
  } cases[] = {
      {WTEXT("한글.txt"), WTEXT("한글.TXT")}, {WTEXT("emoji😀.txt"), WTEXT("EMOJI😀.Txt")},
      {WTEXT("café.txt"), WTEXT("CAFÉ.TXT")}, {WTEXT("cafe.txt"), WTEXT("CAFE.TXT")},
      {WTEXT("〜.txt"), WTEXT("〜.TXT")},     {WTEXT("～.txt"), WTEXT("～.TXT")},
      {WTEXT("ａ.txt"), WTEXT("Ａ.txt")},     {WTEXT("αβγ.txt"), WTEXT("ΑΒΓ.TXT")},
      {WTEXT("жук.txt"), WTEXT("ЖУК.txt")},   {WTEXT("ソ表.txt"), WTEXT("ソ表.TXT")},
  };
  // By their units with case folded up: É (U+00C9) after E, then Greek,
  // Cyrillic, 〜, kana, hangul, full-width.
  const Names sorted = {
      WTEXT("cafe.txt"), WTEXT("café.txt"), WTEXT("emoji😀.txt"), WTEXT("αβγ.txt"), WTEXT("жук.txt"),
      WTEXT("〜.txt"),   WTEXT("ソ表.txt"), WTEXT("한글.txt"),   WTEXT("ａ.txt"),  WTEXT("～.txt")};
  TempDir dir;
  const WString root = platformtest::Plain(dir);
  for (const Case &c : cases) ASSERT_TRUE(WriteBytes(root + c.name, Utf8(c.name))) << Utf8(c.name);
  EXPECT_EQ(Search(root + WTEXT("*")), Dotted(sorted));

  ASSERT_TRUE(CreateDirectoryW((root + WTEXT("moved")).c_str(), nullptr));
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    WString other = root + c.otherCase;
    EXPECT_EQ(GetFileAttributesW(other.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(ReadBytes(other), Utf8(c.name));
    EXPECT_EQ(Search(other), Names{c.name});  // spelled as the folder keeps it
    EXPECT_TRUE(MoveFileExW(other.c_str(), (root + WTEXT("MOVED\\") + c.name).c_str(), 0));
  }
  EXPECT_EQ(Search(root + WTEXT("*")), Dotted({WTEXT("moved")}));
  EXPECT_EQ(Search(root + WTEXT("moved\\*")), Dotted(sorted));
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    EXPECT_EQ(ReadBytes(root + WTEXT("moved\\") + c.name), Utf8(c.name));
    EXPECT_TRUE(DeleteFileW((root + WTEXT("Moved\\") + c.otherCase).c_str()));
  }
  EXPECT_EQ(Search(root + WTEXT("moved\\*")), Dotted({}));
  EXPECT_TRUE(RemoveDirectoryW((root + WTEXT("MOVED")).c_str()));
}

TEST(WideNames, LetterCaseFoldsUnitByUnitAsNtfsFoldsIt) {
  // A unit folds to its simple upper case only where that folds back to it:
  // the look-alikes keep their case. Characters beyond U+FFFF never fold.
  struct Case {
    const WCHAR *made;
    const WCHAR *asked;
    bool found;
  } cases[] = {
      {WTEXT("a"), WTEXT("A"), true},       {WTEXT("é"), WTEXT("É"), true},
      {WTEXT("é"), WTEXT("e"), false},      {WTEXT("ÿ"), WTEXT("Ÿ"), true},
      {WTEXT("ı"), WTEXT("I"), false},      {WTEXT("I"), WTEXT("ı"), false},
      {WTEXT("ſ"), WTEXT("S"), false},      {WTEXT("µ"), WTEXT("Μ"), false},
      {WTEXT("ς"), WTEXT("Σ"), false},      {WTEXT("σ"), WTEXT("Σ"), true},
      {WTEXT("ǆ"), WTEXT("Ǆ"), true},       {WTEXT("ǅ"), WTEXT("Ǆ"), false},
      {WTEXT("\u212A"), WTEXT("k"), false}, {WTEXT("ß"), WTEXT("ẞ"), false},
      {WTEXT("ͅ"), WTEXT("Ι"), false},       {WTEXT("α"), WTEXT("Α"), true},
      {WTEXT("ж"), WTEXT("Ж"), true},       {WTEXT("ա"), WTEXT("Ա"), true},
      {WTEXT("ა"), WTEXT("Ა"), true},     {WTEXT("ꭰ"), WTEXT("Ꭰ"), true},
      {WTEXT("ⅰ"), WTEXT("Ⅰ"), true},       {WTEXT("ⓐ"), WTEXT("Ⓐ"), true},
      {WTEXT("ａ"), WTEXT("Ａ"), true},     {WTEXT("𐐨"), WTEXT("𐐀"), false},
  };
  for (const Case &c : cases) {
    TempDir dir;
    const WString root = platformtest::Plain(dir);
    ASSERT_TRUE(WriteBytes(root + c.made, "x"));
    DWORD attributes = GetFileAttributesW((root + c.asked).c_str());
    EXPECT_EQ(attributes != INVALID_FILE_ATTRIBUTES, c.found)
        << Utf8(c.made) << " asked as " << Utf8(c.asked);
    EXPECT_EQ(CompareStringOrdinal(c.made, -1, c.asked, -1, TRUE) == CSTR_EQUAL, c.found)
        << Utf8(c.made) << " compared with " << Utf8(c.asked);
  }
}

TEST(WideNames, AListingComesInWinesOrderWhateverTheCharacters) {
  // By UTF-16 units with each unit folded as the lookup folds it: a folds
  // before H, ı (U+0131) and ſ (U+017F) keep their place, ÿ sorts as Ÿ
  // (U+0178), ა as Ა (U+1C90) after ᐁ (U+1401); surrogates sort before
  // U+E000 and never fold.
  const Names sorted = {
      WTEXT("a"),          WTEXT("H"),          WTEXT("J"),      WTEXT("_"),
      WTEXT("\u00B5"),     WTEXT("\u00E9"),     WTEXT("\u00D0"), WTEXT("\u0100"),
      WTEXT("\u0131"),     WTEXT("\u00FF"),     WTEXT("\u017F"), WTEXT("\u01C3"),
      WTEXT("\u01C6"),     WTEXT("\u01C7"),     WTEXT("\u0345"), WTEXT("\u0398"),
      WTEXT("\u03A1"),     WTEXT("\u03A4"),     WTEXT("\u03C2"), WTEXT("\u1100"),
      WTEXT("\uAB70"),     WTEXT("\u1401"),     WTEXT("\u10D0"), WTEXT("\u212A"),
      WTEXT("\u2170"),     WTEXT("\u2165"),     WTEXT("\u24D0"), WTEXT("\u24CF"),
      WTEXT("\u2C6E"),     WTEXT("\u0250"),     WTEXT("\u2C70"), WTEXT("\u3042"),
      WTEXT("\uA77C"),     WTEXT("\u1D79"),     WTEXT("\uA77E"), WTEXT("\U00010414"),
      WTEXT("\U00010428"), WTEXT("\U0001F600"), WTEXT("\uE000"), WTEXT("\uFF41")};
  TempDir dir;
  const WString root = platformtest::Plain(dir);
  // Made in an order of their own, so no file system order can pass for it.
  for (size_t i = 0; i < sorted.size(); i++) {
    const WString &name = sorted[(i * 7) % sorted.size()];
    ASSERT_TRUE(WriteBytes(root + name, "")) << Utf8(name);
  }
  EXPECT_EQ(Search(root + WTEXT("*")), Dotted(sorted));
}

}  // namespace
