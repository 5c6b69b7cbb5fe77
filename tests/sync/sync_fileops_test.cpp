// The file operations on real files: chunked copy and comparison with their
// progress, forced deletion and removal, and folder creation along a path.
// Only paths that show no box are here, so that they also run under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/WidePaths.h"
#include "sync/FileOps.h"

namespace {

void MakeFolder(const std::string &path) {
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

// A file of `size` bytes whose content depends on `seed`.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) >> 3);
  return bytes;
}

void WriteBytes(const std::string &path, const std::string &bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
  CloseHandle(file);
}

std::string ReadBytes(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  if (!bytes.empty()) {
    EXPECT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
  }
  CloseHandle(file);
  return bytes;
}

FILETIME LastWrite(const std::string &path) {
  FILETIME creation = {}, access = {}, write = {};
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  GetFileTime(file, &creation, &access, &write);
  CloseHandle(file);
  return write;
}

// Gives a file a last-write time far from now, so a copy that kept its own
// time cannot pass.
void SetOldTimes(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME old = {0x12345678, 0x01c00000};  // 1999, with a sub-second part
  ASSERT_TRUE(SetFileTime(file, &old, &old, &old));
  CloseHandle(file);
}

bool Exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<int> Calls;
int StopAt = -1;
int Progress(int position) {
  Calls.push_back(position);
  return position == StopAt ? 1 : 0;
}
void ResetProgress(int stopAt = -1) {
  Calls.clear();
  StopAt = stopAt;
}

TEST(CopyFileWithProgress, CopiesInChunksWithTimesAndAttributes) {
  struct Case {
    size_t size;
    int stopAt;  // a stop at the last chunk still completes the copy
    std::vector<int> calls;
  } cases[] = {
      {0, -1, {0}},
      {1, -1, {0, 10000}},
      {4194304, -1, {0, 10000}},
      {4194304, 10000, {0, 10000}},
      {4194305, -1, {0, 9999, 10000}},
      {10485760, -1, {0, 4000, 8000, 10000}},
  };
  TempDir dir;
  for (const Case &c : cases) {
    std::string source = dir / "source.bin", copy = dir / "copy.bin";
    std::string bytes = Pattern(c.size, 7);
    WriteBytes(source, bytes);
    SetOldTimes(source);
    ASSERT_TRUE(SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ResetProgress(c.stopAt);
    EXPECT_EQ(CopyFileWithProgress(LongPath(source), LongPath(copy), Progress), Outcome::kDone)
        << c.size;
    EXPECT_EQ(Calls, c.calls) << c.size;
    EXPECT_EQ(GetFileAttributesA(copy.c_str()), GetFileAttributesA(source.c_str())) << c.size;
    FILETIME sourceTime = LastWrite(source), copyTime = LastWrite(copy);
    EXPECT_EQ(copyTime.dwLowDateTime, sourceTime.dwLowDateTime) << c.size;
    EXPECT_EQ(copyTime.dwHighDateTime, sourceTime.dwHighDateTime) << c.size;
    EXPECT_TRUE(ReadBytes(copy) == bytes) << c.size;
    ASSERT_TRUE(DeleteFileForced(LongPath(copy), GetFileAttributesA(copy.c_str())));
    ASSERT_TRUE(DeleteFileForced(LongPath(source), GetFileAttributesA(source.c_str())));
  }
}

TEST(CopyFileWithProgress, AStopAfterTheFirstChunkLeavesNoCopy) {
  TempDir dir;
  std::string source = dir / "big.bin", copy = dir / "copy.bin";
  WriteBytes(source, Pattern(10485760, 1));
  ResetProgress(4000);
  EXPECT_EQ(CopyFileWithProgress(LongPath(source), LongPath(copy), Progress), Outcome::kCancelled);
  EXPECT_EQ(Calls, (std::vector<int>{0, 4000}));
  EXPECT_FALSE(Exists(copy));
}

TEST(CopyFileWithProgress, AReadOnlySourceGivesAReadOnlyCopyThatCanBeDeleted) {
  TempDir dir;
  std::string source = dir / "ro.txt", copy = dir / "copy.txt";
  WriteBytes(source, "read only");
  ASSERT_TRUE(SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(CopyFileWithProgress(LongPath(source), LongPath(copy), Progress), Outcome::kDone);
  DWORD attributes = GetFileAttributesA(copy.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileA(copy.c_str()));
  EXPECT_EQ(DeleteFileForced(LongPath(copy), attributes), 1);
  EXPECT_FALSE(Exists(copy));
  EXPECT_EQ(DeleteFileForced(LongPath(source), GetFileAttributesA(source.c_str())), 1);
}

// A leftover of an earlier cut copy to the same path, read-only and hidden as
// its attributes were set just before its move, does not stand in the way:
// the copy replaces it and leaves none.
TEST(CopyFileWithProgress, ALeftoverOfTheSamePathIsReplaced) {
  TempDir dir;
  std::string source = dir / "a.txt", copy = dir / "copy.txt";
  std::string leftover = copy + ".Twinmirror-partial";
  WriteBytes(source, "whole");
  WriteBytes(leftover, "part");
  ASSERT_TRUE(
      SetFileAttributesA(leftover.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  ResetProgress();
  ASSERT_EQ(CopyFileWithProgress(LongPath(source), LongPath(copy), Progress), Outcome::kDone);
  EXPECT_EQ(ReadBytes(copy), "whole");
  EXPECT_FALSE(Exists(leftover));
}

TEST(CompareFileContents, ComparesSizesFirstThenChunks) {
  struct Case {
    const char *what;
    std::string first, second;
    int stopAt;
    int equal;
    std::vector<int> calls;
    Outcome outcome = Outcome::kDone;
  } cases[] = {
      {"different sizes", "abc", "abcd", -1, 0, {0}},
      {"both empty", "", "", -1, 1, {0}},
      {"same bytes", Pattern(6291456, 3), Pattern(6291456, 3), -1, 1, {0, 6666, 10000}},
      {"last byte differs",
       Pattern(6291456, 3),
       Pattern(6291455, 3) + "\x01",
       -1,
       0,
       {0, 6666, 10000}},
      {"first byte differs", "\x01" + Pattern(6291455, 3), Pattern(6291456, 3), -1, 0, {0, 6666}},
      // A stop leaves equal at 1, which then means nothing.
      {"stopped",
       "\x01" + Pattern(6291455, 3),
       Pattern(6291456, 3),
       6666,
       1,
       {0, 6666},
       Outcome::kCancelled},
  };
  TempDir dir;
  for (const Case &c : cases) {
    WriteBytes(dir / "first", c.first);
    WriteBytes(dir / "second", c.second);
    ResetProgress(c.stopAt);
    int equal = -1;
    EXPECT_EQ(
        CompareFileContents(LongPath(dir / "first"), LongPath(dir / "second"), Progress, &equal),
        c.outcome)
        << c.what;
    EXPECT_EQ(equal, c.equal) << c.what;
    EXPECT_EQ(Calls, c.calls) << c.what;
  }
}

TEST(CompareFileContents, FailsWhenAFileCannotBeOpened) {
  TempDir dir;
  WriteBytes(dir / "here", "x");
  int equal = -1;
  EXPECT_EQ(
      CompareFileContents(LongPath(dir / "missing"), LongPath(dir / "here"), Progress, &equal),
      Outcome::kFailed);
  EXPECT_EQ(
      CompareFileContents(LongPath(dir / "here"), LongPath(dir / "missing"), Progress, &equal),
      Outcome::kFailed);
}

TEST(DeleteFileForced, DeletesPlainAndReadOnlyFilesAndFailsOnAMissingOne) {
  TempDir dir;
  std::string plain = dir / "plain", readOnly = dir / "ro";
  WriteBytes(plain, "p");
  WriteBytes(readOnly, "r");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(DeleteFileForced(LongPath(plain), GetFileAttributesA(plain.c_str())), 1);
  EXPECT_EQ(DeleteFileForced(LongPath(readOnly), GetFileAttributesA(readOnly.c_str())), 1);
  EXPECT_FALSE(Exists(plain));
  EXPECT_FALSE(Exists(readOnly));
  EXPECT_EQ(DeleteFileForced(LongPath(plain), GetFileAttributesA(plain.c_str())), 0);
}

#ifdef _WIN32
// Windows refuses to delete a file that is open without FILE_SHARE_DELETE;
// the native layer keeps no sharing modes, so its own test fails the
// deletion another way.
TEST(DeleteFileForced, AFileInUseStaysReadOnly) {
  TempDir dir;
  std::string path = dir / "busy";
  WriteBytes(path, "b");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  DWORD attributes = GetFileAttributesA(path.c_str());
  HANDLE open = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_EQ(DeleteFileForced(LongPath(path), attributes), 0);
  CloseHandle(open);
  EXPECT_EQ(GetFileAttributesA(path.c_str()), attributes);
  EXPECT_EQ(DeleteFileForced(LongPath(path), attributes), 1);
}
#endif

TEST(RemoveFolderForced, RemovesOnlyEmptyFolders) {
  TempDir dir;
  MakeFolder(dir / "empty");
  MakeFolder(dir / "full");
  WriteBytes(dir / "full\\keep.txt", "k");
  EXPECT_EQ(RemoveFolderForced(LongPath(dir / "missing\\")), 1);
  EXPECT_EQ(RemoveFolderForced(LongPath(dir / "full\\")), 0);
  EXPECT_TRUE(Exists(dir / "full\\keep.txt"));
  EXPECT_EQ(RemoveFolderForced(LongPath(dir / "empty\\")), 1);
  EXPECT_FALSE(Exists(dir / "empty"));
}

TEST(EnsureFolderPath, CreatesTheFoldersThatABackslashFollows) {
  struct Case {
    const char *path;
    std::vector<const char *> made, absent;
  } cases[] = {
      {"a\\b\\c.txt", {"a", "a\\b"}, {"a\\b\\c.txt"}},
      {"a\\b\\", {"a", "a\\b"}, {}},
      {"a\\b", {"a"}, {"a\\b"}},
      // ソ is 0x83 0x5C: the trail byte is not a separator.
      {"\x83\x5C\\\x83\x5C\x83\x5C.txt", {"\x83\x5C"}, {"\x83\x5C\\\x83\x5C\x83\x5C.txt"}},
      {"\x83\x5C\x95\x5C\\", {"\x83\x5C\x95\x5C"}, {}},
  };
  for (const Case &c : cases) {
    TempDir dir;
    EXPECT_EQ(EnsureFolderPath(LongPath(dir / c.path)), 1) << c.path;
    for (const char *made : c.made) {
      EXPECT_TRUE(GetFileAttributesA((dir / made).c_str()) & FILE_ATTRIBUTE_DIRECTORY) << made;
      EXPECT_TRUE(Exists(dir / made)) << made;
    }
    for (const char *absent : c.absent) EXPECT_FALSE(Exists(dir / absent)) << absent;
    // Nothing else was created beside the first folder: a name split at a
    // trail byte would show here.
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((dir / "*.*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do {
      if (std::string(data.cFileName) != "." && std::string(data.cFileName) != "..") {
        names.push_back(data.cFileName);
      }
    } while (FindNextFileA(search, &data));
    FindClose(search);
    EXPECT_EQ(names, std::vector<std::string>{c.made[0]}) << c.path;
  }
}

TEST(EnsureFolderPath, StopsAtFilesAndAcceptsExistingFolders) {
  TempDir dir;
  WriteBytes(dir / "file", "f");
  MakeFolder(dir / "folder");
  EXPECT_EQ(EnsureFolderPath(WideString()), 0);
  EXPECT_EQ(EnsureFolderPath(LongPath(dir / "folder")), 1);
  EXPECT_EQ(EnsureFolderPath(LongPath(dir / "folder\\")), 1);
  EXPECT_EQ(EnsureFolderPath(LongPath(dir / "file")), 0);
  EXPECT_EQ(EnsureFolderPath(LongPath(dir / "file\\b\\c.txt")), 0);
  EXPECT_FALSE(Exists(dir / "file\\b"));
  EXPECT_FALSE(GetFileAttributesA((dir / "file").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  // Below an existing folder: the missing folders are made, and a file deep
  // down stops the walk there.
  EXPECT_EQ(EnsureFolderPath(LongPath(dir / "folder\\n1\\n2\\f.txt")), 1);
  EXPECT_TRUE(GetFileAttributesA((dir / "folder\\n1\\n2").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(Exists(dir / "folder\\n1\\n2\\f.txt"));
  WriteBytes(dir / "folder\\n1\\n2\\file2", "f");
  EXPECT_EQ(EnsureFolderPath(LongPath(dir / "folder\\n1\\n2\\file2\\x\\y.txt")), 0);
  EXPECT_FALSE(Exists(dir / "folder\\n1\\n2\\file2\\x"));
}

// The folder above the file exists only by way of "..": the walk still tests,
// and so creates, the missing folder that ".." climbs out of. (Only a plain
// path has a ".."; a run's paths are in the \\?\ form, where it is a name.)
TEST(EnsureFolderPath, CreatesAFolderThatDotDotClimbsOutOf) {
  TempDir dir;
  MakeFolder(dir / "folder");
  EXPECT_EQ(EnsureFolderPath(Widen((dir / "x\\..\\folder\\f.txt").c_str())), 1);
  EXPECT_TRUE(Exists(dir / "x"));
  EXPECT_FALSE(Exists(dir / "folder\\f.txt"));
}

}  // namespace
