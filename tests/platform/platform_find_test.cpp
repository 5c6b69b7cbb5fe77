// Directory search, pinned on both builds: the order of the entries (through
// both forms of the calls), the meaning of the patterns and what each entry
// reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::Search;
using platformtest::WriteBytes;
using Names = std::vector<std::string>;

namespace {

template <class Calls>
class FindOrder : public ::testing::Test {};
using Forms = ::testing::Types<platformtest::AnsiCalls, platformtest::WideCalls>;
TYPED_TEST_SUITE(FindOrder, Forms, platformtest::FormNames);

// Through either form of the calls.
TYPED_TEST(FindOrder, DotsFirstThenNamesByUnicodeWithCaseFoldedUp) {
  using Calls = TypeParam;
  using String = typename Calls::String;
  // Folding to upper case puts '_' (0x5F) and '[' after the letters; a
  // name sorts by its UTF-16 units, so full-width letters come after the
  // kanji and half-width kana last, unlike the Shift-JIS bytes; Greek,
  // Cyrillic and full-width letters fold too.
  const Names ansi = {"!",  "#x",    "-x", "0",  "9",  "a",  "a-b", "a.b", "ab", "a_b", "B", "c",
                      "M",  "x.TXT", "Zz", "[",  "_x", "~",  "α",   "Β",   "Ω",  "Д",   "ж", "あ",
                      "ア", "ソ",    "一", "漢", "表", "Ａ", "ｂ",  "ｚ",  "＿", "ｱ"};
  std::vector<String> sorted;
  for (const std::string &name : ansi) sorted.push_back(Calls::Text(name.c_str()));
  TempDir dir;
  const String root = Calls::Folder(dir);
  // Made in an order of their own, so no file system order can pass for it.
  for (size_t i = 0; i < sorted.size(); i++) {
    const String &name = sorted[(i * 7) % sorted.size()];
    if (name == Calls::Text("M"))
      ASSERT_TRUE(Calls::MakeFolder(root + name));
    else
      ASSERT_TRUE(WriteBytes(root + name, ansi[(i * 7) % sorted.size()])) << Calls::Shown(name);
  }
  std::vector<String> expected = {Calls::Text("."), Calls::Text("..")};
  expected.insert(expected.end(), sorted.begin(), sorted.end());
  EXPECT_EQ(Search(root + Calls::Text("*")), expected);
  EXPECT_EQ(Search(root + Calls::Text("*.*")), expected);
}

// Patterns match the long names only. Windows and Wine also match the
// generated 8.3 name, so there "*.txt" finds data.txtx (DATA~XYZ.TXT) too;
// the system searches only for "*.*" and plain names.
TEST(FindPattern, MatchesAsWindowsDoes) {
  TempDir dir;
  for (const char *name : {"x", "x.y", "xa", "x.y.z", "xy.z", ".x", "Data.TXT", "data.txtx"})
    ASSERT_TRUE(WriteBytes(dir / name, ""));
  struct Case {
    const char *pattern;
    Names names;
  } cases[] = {
      {"*", {".", "..", ".x", "Data.TXT", "data.txtx", "x", "x.y", "x.y.z", "xa", "xy.z"}},
      {"*.*", {".", "..", ".x", "Data.TXT", "data.txtx", "x", "x.y", "x.y.z", "xa", "xy.z"}},
      {"*.", {".", "..", ".x", "Data.TXT", "data.txtx", "x", "x.y", "x.y.z", "xa", "xy.z"}},
      {"x.*", {"x", "x.y", "x.y.z"}},  // ".*" also matches where the name ends
      {"x*.*", {"x", "x.y", "x.y.z", "xa", "xy.z"}},
      {"*.TXT?", {"data.txtx"}},
      {"X?", {"xa"}},
      {"?", {".", "x"}},
      {"??", {"..", ".x", "xa"}},
      {"*.z", {"x.y.z", "xy.z"}},
      {"x.", {"x"}},
      {"DATA.txt", {"Data.TXT"}},  // a plain name: the entry, spelled as it is kept
  };
  for (const Case &c : cases) EXPECT_EQ(Search(dir / c.pattern), c.names) << c.pattern;
}

TEST(FindPattern, FailsWithTheErrorsOfWindows) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "sub").c_str(), nullptr));
  struct Case {
    const char *pattern;
    DWORD error;
  } cases[] = {
      {"nothing*", ERROR_FILE_NOT_FOUND},
      {"missing", ERROR_FILE_NOT_FOUND},
      {"sub\\", ERROR_FILE_NOT_FOUND},
      {"nofolder\\*", ERROR_PATH_NOT_FOUND},
  };
  for (const Case &c : cases) {
    DWORD error = 0;
    EXPECT_EQ(Search(dir / c.pattern, &error), Names{}) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
  // A folder named plainly is found as the entry itself.
  EXPECT_EQ(Search(dir / "SUB"), Names{"sub"});
}

TEST(FindData, EachEntryReportsItsSizeAttributesAndTimes) {
  TempDir dir;
  std::string file = dir / "five.bin";
  ASSERT_TRUE(WriteBytes(file, "12345"));
  FILETIME written = {0x89ABCDEFu, 0x01D5C1C0u};  // 2020 and some 100 ns units
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(handle, nullptr, &written, &written));
  CloseHandle(handle);
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryA((dir / "folder").c_str(), nullptr));

  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "*.*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<WIN32_FIND_DATAA> entries;
  do entries.push_back(data);
  while (FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_STREQ(entries[0].cFileName, ".");
  EXPECT_EQ(entries[0].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_STREQ(entries[2].cFileName, "five.bin");
  EXPECT_EQ(entries[2].dwFileAttributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(entries[2].nFileSizeLow, 5u);
  EXPECT_EQ(entries[2].nFileSizeHigh, 0u);
  EXPECT_EQ(CompareFileTime(&entries[2].ftLastWriteTime, &written), 0);
  EXPECT_EQ(CompareFileTime(&entries[2].ftLastAccessTime, &written), 0);
  EXPECT_STREQ(entries[3].cFileName, "folder");
  EXPECT_EQ(entries[3].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(entries[3].nFileSizeLow, 0u);
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
