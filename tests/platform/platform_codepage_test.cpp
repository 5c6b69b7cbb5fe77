// The ANSI code page, 932, pinned on both builds: Shift-JIS names reach the
// file system as UTF-8 and come back byte for byte; a name that Shift-JIS
// cannot hold comes back with '?'.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::ReadBytes;
using platformtest::Search;
using platformtest::WriteBytes;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

TEST(CodePage, Is932WithItsLeadBytes) {
  EXPECT_EQ(GetACP(), 932u);
  struct Case {
    BYTE byte;
    bool lead;
  } cases[] = {{0x41, false}, {0x5C, false}, {0x80, false}, {0x81, true},
               {0x9F, true},  {0xA0, false}, {0xB1, false}, {0xDF, false},
               {0xE0, true},  {0xFC, true},  {0xFD, false}, {0xFF, false}};
  for (const Case &c : cases) EXPECT_EQ(IsDBCSLeadByte(c.byte) != 0, c.lead) << (int)c.byte;
}

TEST(CodePage, ShiftJisNamesRoundTripThroughCreateFindAndOpen) {
  // Each name's Shift-JIS bytes and the UTF-8 that the file system holds.
  // ソ and 表 end in the byte 0x5C; ～, －, ∥ and ① are the characters that
  // CP932 maps unlike other Shift-JIS tables; ｱ is a single byte.
  struct Case {
    const char *name;
    const char8_t *onDisk;
  } cases[] = {
      {"ソ", u8"ソ"},       {"予定表", u8"予定表"}, {"ソフト.txt", u8"ソフト.txt"},
      {"～－∥", u8"～－∥"}, {"①髙", u8"①髙"},       {"ｱｲｳ", u8"ｱｲｳ"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    std::string path = dir / c.name;
    ASSERT_TRUE(WriteBytes(path, c.name)) << c.name;
    EXPECT_EQ(ReadBytes(path), c.name);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_ARCHIVE) << c.name;
    EXPECT_EQ(Search(path), Names{c.name});
    EXPECT_EQ(Search(dir / "*"), (Names{".", "..", c.name}));
    std::vector<std::u8string> onDisk;
    for (const auto &entry : fs::directory_iterator(dir.hostPath()))
      onDisk.push_back(entry.path().filename().u8string());
    EXPECT_EQ(onDisk, std::vector<std::u8string>{c.onDisk}) << c.name;
  }
}

TEST(CodePage, ABackslashTrailByteDoesNotSplitAPath) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "ソ").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "ソ\\表").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(dir / "ソ\\表\\ソ表.txt", "deep"));
  EXPECT_EQ(GetFileAttributesA((dir / "ソ\\").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((dir / "ソ\\表\\").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(ReadBytes(dir / "ソ\\表\\ソ表.txt"), "deep");
  EXPECT_EQ(Search(dir / "ソ\\表\\*.*"), (Names{".", "..", "ソ表.txt"}));
  EXPECT_TRUE(fs::exists(fs::path(dir.hostPath()) / fs::path(u8"ソ/表/ソ表.txt")));
  EXPECT_TRUE(DeleteFileA((dir / "ソ\\表\\ソ表.txt").c_str()));
  EXPECT_TRUE(RemoveDirectoryA((dir / "ソ\\表").c_str()));
  EXPECT_TRUE(RemoveDirectoryA((dir / "ソ").c_str()));
}

TEST(CodePage, ANameThatShiftJisCannotHoldComesBackWithQuestionMarks) {
  // One '?' per UTF-16 unit: a character beyond U+FFFF gives two.
  struct Case {
    const char8_t *onDisk;
    const char *listed;
  } cases[] = {{u8"한", "?"}, {u8"a\U0001F600b", "a??b"}, {u8"表\u0E01", "表?"}};
  for (const Case &c : cases) {
    TempDir dir;
    std::ofstream(fs::path(dir.hostPath()) / fs::path(c.onDisk)) << "x";
    EXPECT_EQ(Search(dir / "*"), (Names{".", "..", c.listed}));
    // '?' is a wildcard, so the listed name opens nothing.
    EXPECT_EQ(ReadBytes(dir / c.listed), "<missing>");
  }
}

}  // namespace
