// Moves and flushes as the system relies on them, pinned on both builds and
// checked through both forms of the calls (ANSI and wide): the native layer
// and Wine must answer alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::ReadBytes;
using platformtest::Search;
using platformtest::WriteBytes;

namespace {

template <class Calls>
class MovesTest : public ::testing::Test {};
using Forms = ::testing::Types<platformtest::AnsiCalls, platformtest::WideCalls>;
TYPED_TEST_SUITE(MovesTest, Forms, platformtest::FormNames);

template <class Calls>
class FlushesTest : public ::testing::Test {};
TYPED_TEST_SUITE(FlushesTest, Forms, platformtest::FormNames);

// The ANSI form moves between plain names, the wide form between names that
// Shift-JIS cannot spell.
template <class Calls>
typename Calls::String From();
template <class Calls>
typename Calls::String To();
template <>
std::string From<platformtest::AnsiCalls>() {
  return "new.tmp";
}
template <>
std::string To<platformtest::AnsiCalls>() {
  return "f.dat";
}
template <>
WideString From<platformtest::WideCalls>() {
  return WTEXT("한글.txt");
}
template <>
WideString To<platformtest::WideCalls>() {
  return WTEXT("emoji😀.txt");
}

TYPED_TEST(MovesTest, ReplacesAFileInOneStepOnlyWhenAsked) {
  using Calls = TypeParam;
  using String = typename Calls::String;
  enum Target { kNone, kFile, kFolder };
  struct Case {
    const char *name;
    Target target;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: the move happens
  } cases[] = {
      {"to a free name", kNone, 0, ERROR_SUCCESS},
      {"to a free name, written through", kNone, MOVEFILE_WRITE_THROUGH, ERROR_SUCCESS},
      {"over a file, not asked", kFile, 0, ERROR_ALREADY_EXISTS},
      {"over a file, not asked, written through", kFile, MOVEFILE_WRITE_THROUGH,
       ERROR_ALREADY_EXISTS},
      {"over a file", kFile, MOVEFILE_REPLACE_EXISTING, ERROR_SUCCESS},
      {"over a file, written through", kFile, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH,
       ERROR_SUCCESS},
      {"over a folder, not asked", kFolder, 0, ERROR_ALREADY_EXISTS},
      {"over a folder", kFolder, MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const String root = Calls::Folder(dir);
    const String from = root + From<Calls>(), to = root + To<Calls>();
    ASSERT_TRUE(WriteBytes(from, "whole new"));
    if (c.target == kFile) {
      ASSERT_TRUE(WriteBytes(to, "old"));
    } else if (c.target == kFolder) {
      ASSERT_TRUE(Calls::MakeFolder(to));
    }
    SetLastError(0);
    BOOL moved = Calls::Move(from, to, c.flags);
    DWORD error = GetLastError();
    EXPECT_EQ(moved != FALSE, c.error == ERROR_SUCCESS);
    if (!moved) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(ReadBytes(from), "whole new");
      continue;
    }
    EXPECT_EQ(ReadBytes(to), "whole new");
    EXPECT_EQ(Calls::Attributes(from), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Search(root + Calls::Text("*")),
              (std::vector<String>{Calls::Text("."), Calls::Text(".."), To<Calls>()}));
  }
}

TYPED_TEST(MovesTest, AMissingFileIsNotMoved) {
  using Calls = TypeParam;
  TempDir dir;
  EXPECT_FALSE(Calls::Move(Calls::Folder(dir) + Calls::Text("gone.tmp"),
                           Calls::Folder(dir) + To<Calls>(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

// A folder moves with what it holds, also under Shift-JIS names whose trail
// byte is a backslash (ソ, 表); the errors are those of Windows.
TYPED_TEST(MovesTest, MovesFoldersWithWhatTheyHoldAndFailsWithTheErrorsOfWindows) {
  using Calls = TypeParam;
  using String = typename Calls::String;
  TempDir dir;
  const String root = Calls::Folder(dir);
  auto at = [&](const char *name) { return root + Calls::Text(name); };
  ASSERT_TRUE(Calls::MakeFolder(at("ソ")));
  ASSERT_TRUE(WriteBytes(at("ソ\\表.txt"), "inside"));
  EXPECT_TRUE(Calls::Move(at("ソ"), at("表"), 0));
  EXPECT_EQ(ReadBytes(at("表\\表.txt")), "inside");
  EXPECT_EQ(Search(at("*")),
            (std::vector<String>{Calls::Text("."), Calls::Text(".."), Calls::Text("表")}));
  struct Case {
    const char *from, *to;
    DWORD error;
  } cases[] = {
      {"missing", "x", ERROR_FILE_NOT_FOUND},
      {"表\\表.txt", "nofolder\\x", ERROR_PATH_NOT_FOUND},
      {"nofolder\\x", "y", ERROR_PATH_NOT_FOUND},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(Calls::Move(at(c.from), at(c.to), 0)) << c.from;
    EXPECT_EQ(GetLastError(), c.error) << c.from;
  }
  // A file moved under such names is found by the other form.
  ASSERT_TRUE(WriteBytes(at("ソ表.txt"), "moved"));
  EXPECT_TRUE(Calls::Move(at("ソ表.txt"), at("表ソ.txt"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadBytes(platformtest::Plain(dir) + WTEXT("表ソ.txt")), "moved");
  EXPECT_EQ(ReadBytes(dir / "表ソ.txt"), "moved");
}

TYPED_TEST(FlushesTest, FlushesOnlyThroughAHandleThatMayWrite) {
  using Calls = TypeParam;
  TempDir dir;
  const typename Calls::String path = Calls::Folder(dir) + Calls::Text("f.dat");
  // Alone, a handle of each access, the file made by the first.
  for (DWORD access : {DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ}}) {
    HANDLE file = Calls::Open(path, access, 0, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetLastError(0);
    BOOL flushed = FlushFileBuffers(file);
    EXPECT_EQ(flushed != FALSE, access == GENERIC_WRITE);
    if (!flushed) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    }
    CloseHandle(file);
  }
  // Both at once, and a handle once closed.
  ASSERT_TRUE(WriteBytes(path, "data"));
  HANDLE writer = Calls::Open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  HANDLE reader =
      Calls::Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_TRUE(FlushFileBuffers(writer));
  EXPECT_FALSE(FlushFileBuffers(reader));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(writer);
  EXPECT_FALSE(FlushFileBuffers(writer));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  CloseHandle(reader);
}

}  // namespace
