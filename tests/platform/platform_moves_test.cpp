// Moves, flushes and volume queries as the system relies on them, pinned on
// both builds: the native layer and Wine must answer alike.
#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"
#include "support/WideFiles.h"

using platformtest::ReadBytes;
using platformtest::Search;
using platformtest::WriteBytes;

namespace {

bool SameIgnoringCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

TEST(Moves, ReplacesAFileInOneStepOnlyWhenAsked) {
  enum Target { kNone, kFile, kFolder };
  struct Case {
    const char *name;
    Target target;
    DWORD flags;
    bool moves;
    DWORD error;
  } cases[] = {
      {"to a free name", kNone, 0, true, ERROR_SUCCESS},
      {"over a file, not asked", kFile, MOVEFILE_WRITE_THROUGH, false, ERROR_ALREADY_EXISTS},
      {"over a file", kFile, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, true,
       ERROR_SUCCESS},
      {"over a folder", kFolder, MOVEFILE_REPLACE_EXISTING, false, ERROR_ACCESS_DENIED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "new.tmp", "whole new"));
    if (c.target == kFile) {
      ASSERT_TRUE(WriteBytes(dir / "f.dat", "old"));
    } else if (c.target == kFolder) {
      ASSERT_TRUE(CreateDirectoryA((dir / "f.dat").c_str(), nullptr));
    }
    SetLastError(0);
    BOOL moved = MoveFileExA((dir / "new.tmp").c_str(), (dir / "f.dat").c_str(), c.flags);
    DWORD error = GetLastError();
    EXPECT_EQ(moved != FALSE, c.moves);
    if (!c.moves) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(ReadBytes(dir / "new.tmp"), "whole new");
      continue;
    }
    EXPECT_EQ(ReadBytes(dir / "f.dat"), "whole new");
    EXPECT_EQ(Search(dir / "*"), (std::vector<std::string>{".", "..", "f.dat"}));
  }
}

TEST(Moves, AMissingFileIsNotMoved) {
  TempDir dir;
  EXPECT_FALSE(
      MoveFileExA((dir / "gone.tmp").c_str(), (dir / "f.dat").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(Flushes, FlushesOnlyThroughAHandleThatMayWrite) {
  TempDir dir;
  std::string path = dir / "f.dat";
  for (DWORD access : {DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ}}) {
    HANDLE file =
        CreateFileA(path.c_str(), access, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetLastError(0);
    BOOL flushed = FlushFileBuffers(file);
    EXPECT_EQ(flushed != FALSE, access == GENERIC_WRITE);
    if (!flushed) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    }
    CloseHandle(file);
  }
}

// The root of a path's volume holds the path and names a file system.
TEST(Volumes, APathsVolumeRootHoldsItAndNamesItsFileSystem) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "sub").c_str(), nullptr));
  for (const std::string &path : {dir / "sub\\", dir / "sub\\missing\\x.txt"}) {
    SCOPED_TRACE(path);
    WCHAR wideRoot[MAX_PATH] = {};
    ASSERT_TRUE(GetVolumePathNameW(widetest::Wide(path).c_str(), wideRoot, MAX_PATH));
    const std::string root = widetest::Ansi(wideRoot);
    size_t length = root.size();
    ASSERT_GT(length, 0u);
    EXPECT_EQ(root[length - 1], '\\');
    EXPECT_TRUE(SameIgnoringCase(path.substr(0, length), root.c_str())) << root;
    WCHAR name[MAX_PATH] = {};
    ASSERT_TRUE(GetVolumeInformationW(wideRoot, nullptr, 0, nullptr, nullptr, nullptr, name,
                                      MAX_PATH));
    EXPECT_GT(widetest::Ansi(name).size(), 0u);
  }
}

}  // namespace
