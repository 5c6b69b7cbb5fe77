// Twinmirror.ini on disk: its bytes (UTF-16LE, BOM, CR LF), what a save keeps
// of what it does not know, damaged files, and saves that cannot be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SlotSettingsFile.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"
#include "support/WidePaths.h"

namespace {

// The bytes of a UTF-16LE text with its BOM.
std::string Utf16File(const WideString &text) {
  // Each 16-bit unit is written low byte first, whatever the byte order of the host. A character
  // beyond 16 bits is already two units in the text: 😀 is D83D DE00 and becomes the bytes 3D D8 00
  // DE.
  std::string bytes = "\xFF\xFE";
  for (WCHAR unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

class SlotSettingsFileTest : public ::testing::Test {
 protected:
  // Ini gives the narrow path for the test's own file access and Path the wide one for the code
  // under test; both lead to the same file.
  std::string Ini() const { return dir_ / "Twinmirror.ini"; }
  WideString Path() const { return SlotSettingsPath(Widen(dir_.path().c_str()).c_str()); }
  // Lists the whole folder, with the . and .. entries, so a working file left behind by a save
  // would show up.
  std::vector<std::string> Names() const { return platformtest::Search(dir_ / "*"); }

  TempDir dir_;
};

TEST_F(SlotSettingsFileTest, AMissingFileIsTheDefaultsAndReadingWritesNothing) {
  SlotSettingsFile file;
  // A stale line is put in first to show that a read empties the object even when there is no
  // file.
  file.lines.push_back(WTEXT("left over"));
  EXPECT_EQ(ReadSlotSettingsFile(Path(), file), IniStatus::kMissing);
  EXPECT_TRUE(file.lines.empty());
  SlotSettings s = SlotSettingsOf(file, 4);
  // The numbers are compared only after the check has accepted the texts, which are empty for a
  // slot without a section.
  ASSERT_EQ(CheckSlotSettings(s).key, SlotKey::kNone);
  EXPECT_EQ(s.versions, 1);
  EXPECT_EQ(s.keepDays, 0);
  EXPECT_TRUE(s.exclude.empty());
  EXPECT_FALSE(s.ignoreHourShift);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", ".."}));
  // Without a folder the name stands alone. A folder gets a backslash only if it does not end in
  // one, so both spellings of Z:\cfg give the same path.
  EXPECT_EQ(Utf8(SlotSettingsPath(nullptr)), "Twinmirror.ini");
  EXPECT_EQ(Utf8(SlotSettingsPath(WTEXT("Z:\\cfg"))), "Z:\\cfg\\Twinmirror.ini");
  EXPECT_EQ(Utf8(SlotSettingsPath(WTEXT("Z:\\cfg\\"))), "Z:\\cfg\\Twinmirror.ini");
}

TEST_F(SlotSettingsFileTest, ASaveWritesUtf16WithABomAndReadsBack) {
  SlotSettingsFile file;
  SlotSettings three;
  three.versions = 5;
  three.keepDays = 90;
  three.exclude = WTEXT("~$*|Thumbs.db|node_modules\\|\\out\\|😀*|報告書?.docx");
  three.ignoreHourShift = true;
  PutSlotSettings(file, 3, three);
  SlotSettings zero;
  PutSlotSettings(file, 0, zero);
  ASSERT_TRUE(WriteSlotSettingsFile(Path(), file));

  // Sections stand in the order they were put, slot 3 before slot 0, not in number order. A blank
  // line parts them but none follows the last, and default values are written out too, even the
  // empty Exclude.
  const WideString expected = WTEXT(
      "[Slot3]\r\nVersions=5\r\nKeepDays=90\r\n"
      "Exclude=~$*|Thumbs.db|node_modules\\|\\out\\|😀*|報告書?.docx\r\n"
      "IgnoreHourShift=1\r\n\r\n"
      "[Slot0]\r\nVersions=1\r\nKeepDays=0\r\nExclude=\r\nIgnoreHourShift=0\r\n");
  EXPECT_EQ(platformtest::ReadBytes(Ini()), Utf16File(expected));
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "Twinmirror.ini"}));

  SlotSettingsFile again;
  ASSERT_EQ(ReadSlotSettingsFile(Path(), again), IniStatus::kRead);
  SlotSettings read = SlotSettingsOf(again, 3);
  ASSERT_EQ(CheckSlotSettings(read).key, SlotKey::kNone);
  EXPECT_EQ(read.versions, 5);
  EXPECT_EQ(read.keepDays, 90);
  EXPECT_EQ(Utf8(read.exclude), Utf8(three.exclude));
  EXPECT_TRUE(read.ignoreHourShift);
  // A slot without a section has the defaults.
  SlotSettings seven = SlotSettingsOf(again, 7);
  // Here the defaults are still empty texts, not 1 or 0.
  EXPECT_TRUE(seven.versionsText.empty());
  EXPECT_TRUE(seven.excludeText.empty());
}

TEST_F(SlotSettingsFileTest, ASaveKeepsWhatItDoesNotKnow) {
  // Comments, another section, an unknown key, keys in other letter case, a
  // repeated key, lines ended by LF alone, and no line end at the end.
  const WideString before = WTEXT(
      "; written by hand\r\n[General]\r\nTheme=dark\r\n\r\n"
      "[slot3]\nversions = 4\nColour=blue\r\nEXCLUDE=*.bak\r\nVersions=8\r\n\r\n"
      "[Slot5]\r\nKeepDays=7");
  ASSERT_TRUE(platformtest::WriteBytes(Ini(), Utf16File(before)));
  SlotSettingsFile file;
  ASSERT_EQ(ReadSlotSettingsFile(Path(), file), IniStatus::kRead);
  SlotSettings three = SlotSettingsOf(file, 3);
  // The key is found although it is written in small letters with blanks around the equals sign.
  // The later Versions=8 is ignored.
  EXPECT_EQ(Utf8(three.versionsText), "4");  // the first of a repeated key, trimmed
  EXPECT_EQ(Utf8(three.excludeText), "*.bak");
  EXPECT_TRUE(three.keepDaysText.empty());
  EXPECT_EQ(Utf8(SlotSettingsOf(file, 5).keepDaysText), "7");

  SlotSettings changed;
  changed.versions = 2;
  changed.keepDays = 30;
  changed.exclude = WTEXT("*.tmp");
  PutSlotSettings(file, 3, changed);
  ASSERT_TRUE(WriteSlotSettingsFile(Path(), file));
  // Known keys are rewritten where they stood, in the standard spelling, and the second Versions
  // line is dropped. The keys that were missing, KeepDays and IgnoreHourShift, go after the last
  // key and before the blank line. Slot 5 was not put, so it gains no defaults. Every line now
  // ends in CR LF, the last one included.
  const WideString after = WTEXT(
      "; written by hand\r\n[General]\r\nTheme=dark\r\n\r\n"
      "[slot3]\r\nVersions=2\r\nColour=blue\r\nExclude=*.tmp\r\nKeepDays=30\r\n"
      "IgnoreHourShift=0\r\n\r\n"
      "[Slot5]\r\nKeepDays=7\r\n");
  EXPECT_EQ(platformtest::ReadBytes(Ini()), Utf16File(after));
}

TEST_F(SlotSettingsFileTest, ADamagedFileIsRefusedAndStaysAsItIs) {
  struct Case {
    const char *what;
    std::string bytes;
  };
  // Byte strings that hold a zero are given a length, since a plain literal would end at the zero.
  // The odd file is 2 bytes of BOM, 14 of text and 1 extra, 17 in all. The unpaired surrogate is
  // D83D at the end of the text with no low half after it; the lone one is DC00 with no high half
  // before it.
  const Case cases[] = {
      {"no BOM (Shift-JIS text)", "[Slot0]\r\nVersions=3\r\n"},
      {"a UTF-8 BOM", "\xEF\xBB\xBF[Slot0]\r\n"},
      {"big-endian", std::string("\xFE\xFF\0[", 4)},
      {"odd length", Utf16File(WTEXT("[Slot0]")) + "x"},
      {"an unpaired surrogate",
       Utf16File(WTEXT("[Slot0]\r\nExclude=")) + std::string("\x3D\xD8", 2)},
      {"a lone low surrogate", Utf16File(WTEXT("a")) + std::string("\x00\xDC", 2)},
      {"a NUL", Utf16File(WTEXT("[Slot0]")) + std::string("\0\0", 2)},
      {"one byte", "\xFF"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platformtest::WriteBytes(Ini(), c.bytes));
    SlotSettingsFile file;
    EXPECT_EQ(ReadSlotSettingsFile(Path(), file), IniStatus::kDamaged);
    EXPECT_TRUE(file.lines.empty());
    // A refused file keeps its bytes, so its owner can still mend it by hand.
    EXPECT_EQ(platformtest::ReadBytes(Ini()), c.bytes);
  }
  // An empty file holds no settings.
  ASSERT_TRUE(platformtest::WriteBytes(Ini(), ""));
  // Zero bytes are accepted although the BOM is missing too, and the result is kRead, not
  // kMissing.
  SlotSettingsFile empty;
  EXPECT_EQ(ReadSlotSettingsFile(Path(), empty), IniStatus::kRead);
  EXPECT_TRUE(empty.lines.empty());
  // A BOM alone is an empty text.
  ASSERT_TRUE(platformtest::WriteBytes(Ini(), "\xFF\xFE"));
  EXPECT_EQ(ReadSlotSettingsFile(Path(), empty), IniStatus::kRead);
}

TEST_F(SlotSettingsFileTest, ASaveThatCannotBeMadeLeavesTheOldFileWhole) {
  SlotSettingsFile file;
  SlotSettings one;
  one.versions = 3;
  PutSlotSettings(file, 1, one);
  ASSERT_TRUE(WriteSlotSettingsFile(Path(), file));
  const std::string before = platformtest::ReadBytes(Ini());
  one.versions = 4;
  // Memory now holds 4 and the disk 3, so any save that got through would change the bytes
  // compared below.
  PutSlotSettings(file, 1, one);

  // A read-only file is not replaced.
  ASSERT_TRUE(SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WriteSlotSettingsFile(Path(), file));
  EXPECT_EQ(platformtest::ReadBytes(Ini()), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "Twinmirror.ini"}));
  // The attribute is taken off again, so that the next failure comes from its own obstacle and the
  // last save can succeed.
  ASSERT_TRUE(SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_NORMAL));

  // A folder where the new file would be written.
  ASSERT_TRUE(CreateDirectoryA((Ini() + ".saving").c_str(), nullptr));
  // The folder takes the name with .saving added, which the save needs for its new file. The
  // failure must come before the old file is touched.
  EXPECT_FALSE(WriteSlotSettingsFile(Path(), file));
  EXPECT_EQ(platformtest::ReadBytes(Ini()), before);
  ASSERT_TRUE(RemoveDirectoryA((Ini() + ".saving").c_str()));

  // A folder that is not there.
  EXPECT_FALSE(
      WriteSlotSettingsFile(SlotSettingsPath(Widen((dir_ / "none").c_str()).c_str()), file));

  // Once the way is clear the save goes through.
  ASSERT_TRUE(WriteSlotSettingsFile(Path(), file));
  // The same object is saved after three failures, so a failed write must leave its lines usable:
  // the 4 arrives on disk.
  SlotSettingsFile again;
  ASSERT_EQ(ReadSlotSettingsFile(Path(), again), IniStatus::kRead);
  EXPECT_EQ(Utf8(SlotSettingsOf(again, 1).versionsText), "4");
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "Twinmirror.ini"}));
}

// Where the file system keeps the hidden attribute (Windows, Wine on a file
// system with extended attributes; not the native layer).
TEST_F(SlotSettingsFileTest, AHiddenFileIsReplacedAndStaysHidden) {
  ASSERT_TRUE(platformtest::WriteBytes(Ini(), "\xFF\xFE"));
  SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_HIDDEN);
  // The attribute is read back because only this shows whether the file system kept it.
  if (!(GetFileAttributesA(Ini().c_str()) & FILE_ATTRIBUTE_HIDDEN))
    GTEST_SKIP() << "this file system keeps no hidden attribute";
  SlotSettingsFile file;
  PutSlotSettings(file, 2, SlotSettings());
  ASSERT_TRUE(WriteSlotSettingsFile(Path(), file));
  // The old file is replaced by a new one, so the hidden attribute has to be carried over.
  EXPECT_NE(GetFileAttributesA(Ini().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "Twinmirror.ini"}));
}

// Bars become CR LF and back, with none added at the end, and backslashes pass unchanged. Blank
// lines are dropped, so a text of nothing but line ends gives an empty list and not a row of bars.
// A lone LF also parts two patterns.
TEST(SlotSettingsPatterns, OnePerLineAndBack) {
  EXPECT_EQ(Utf8(PatternsAsLines(WTEXT("a|b\\|\\c"))), "a\r\nb\\\r\n\\c");
  EXPECT_EQ(Utf8(PatternsAsLines(WTEXT(""))), "");
  EXPECT_EQ(Utf8(PatternsFromLines(WTEXT("a\r\n\r\nb\\\r\n\\c\r\n"))), "a|b\\|\\c");
  EXPECT_EQ(Utf8(PatternsFromLines(WTEXT("\r\n\r\n"))), "");
  EXPECT_EQ(Utf8(PatternsFromLines(WTEXT("x\ny"))), "x|y");
}

}  // namespace
