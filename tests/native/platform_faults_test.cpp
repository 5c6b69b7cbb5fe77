// The file fault seam of the native layer, and the captured debugger output.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "platform.h"
#include "posix/testing_files.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

namespace {

// Arms faults through tmtest calls, drives ordinary Win32 file calls into them, and checks the
// result, the last error and the bytes left on disk. The armed state lives outside the fixture, so
// TearDown resets it lest a fault reach the next test. Arming usually comes after the test file is
// written, because from then on calls count towards the fault. The last test needs no files and
// follows the captured debugger text instead.
class Faults : public ::testing::Test {
 protected:
  void TearDown() override { tmtest::ResetFaults(); }

  HANDLE Open(DWORD access, DWORD disposition) {
    return CreateFileA(path_.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  }

  TempDir dir_;
  // Members are initialised in the order they are declared, so dir_ has to stay above path_.
  std::string path_ = dir_ / "f.bin";
};

TEST_F(Faults, CountedFaultsHitTheNthCallOnceOrFromThenOn) {
  struct Case {
    bool reads;
    bool persistent;
    const char *outcome;  // of five calls: '+' works, '-' fails
  } cases[] = {
      {false, false, "+-+++"},
      {false, true, "+----"},
      {true, false, "+-+++"},
      {true, true, "+----"},
  };
  for (const Case &c : cases) {
    // Five bytes give each of the five one-byte reads something to deliver.
    ASSERT_TRUE(platformtest::WriteBytes(path_, "abcde"));
    HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Arming after the file is filled and opened makes the loop's second call the one that is hit.
    if (c.reads)
      (c.persistent ? tmtest::FailReadsFrom : tmtest::FailNthRead)(2, ERROR_READ_FAULT);
    else
      (c.persistent ? tmtest::FailWritesFrom : tmtest::FailNthWrite)(2, ERROR_WRITE_FAULT);
    std::string outcome;
    for (int call = 0; call < 5; call++) {
      char byte = 'x';
      // The odd start value shows that a failing call itself sets the count to 0 and does not
      // leave it untouched.
      DWORD moved = 99;
      BOOL ok = c.reads ? ReadFile(file, &byte, 1, &moved, nullptr)
                        : WriteFile(file, &byte, 1, &moved, nullptr);
      outcome += ok ? '+' : '-';
      if (!ok) {
        EXPECT_EQ(GetLastError(), c.reads ? (DWORD)ERROR_READ_FAULT : (DWORD)ERROR_WRITE_FAULT);
        EXPECT_EQ(moved, 0u);
      }
    }
    CloseHandle(file);
    // A persistent fault would otherwise still be armed when the next case fills the file.
    tmtest::ResetFaults();
    EXPECT_EQ(outcome, c.outcome) << "reads " << c.reads << ", persistent " << c.persistent;
  }
}

TEST_F(Faults, TheNthOpenFails) {
  ASSERT_TRUE(platformtest::WriteBytes(path_, "x"));
  tmtest::FailNthOpen(2, ERROR_SHARING_VIOLATION);
  HANDLE first = Open(GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(first, INVALID_HANDLE_VALUE);
  CloseHandle(first);  // opened without sharing, it would refuse the next opens itself
  EXPECT_EQ(Open(GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  HANDLE third = Open(GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(third, INVALID_HANDLE_VALUE);
  CloseHandle(third);
}

TEST_F(Faults, AFullDiskTakesWhatFitsThenFails) {
  tmtest::DiskFullAfter(10);
  HANDLE file = Open(GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // Of the 10 bytes allowed, 8 go here. The next write asks for 5, stores the remaining 2 ("ab")
  // and fails while still reporting 2, and the one after that stores nothing.
  EXPECT_TRUE(WriteFile(file, "12345678", 8, &written, nullptr));
  EXPECT_FALSE(WriteFile(file, "abcde", 5, &written, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(written, 2u);
  EXPECT_FALSE(WriteFile(file, "z", 1, &written, nullptr));
  EXPECT_EQ(written, 0u);
  CloseHandle(file);
  EXPECT_EQ(platformtest::ReadBytes(path_), "12345678ab");

  // A text stream meets the same disk: its line ends count too.
  tmtest::DiskFullAfter(4);
  FILE *stream = OpenTextStream((dir_ / "log.txt").c_str(), "w");
  ASSERT_NE(stream, nullptr);
  // With line ends written as CR LF this is 8 bytes, of which the first 4 fit. The text sits in
  // the stream's buffer, so the failure is looked for at the flush.
  fputs("ab\ncd\n", stream);
  EXPECT_NE(fflush(stream), 0);
  fclose(stream);
  EXPECT_EQ(platformtest::ReadBytes(dir_ / "log.txt"), "ab\r\n");
}

TEST_F(Faults, AnArmedFileOrFolderVanishesBeforeTheCallThatNamesIt) {
  ASSERT_TRUE(platformtest::WriteBytes(path_, "x"));
  tmtest::VanishBeforeOpen(path_.c_str());
  // An attribute query triggers the removal as well as an open does, and the file is really gone,
  // so it has to be written again below.
  EXPECT_EQ(GetFileAttributesA(path_.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(platformtest::WriteBytes(path_, "back"));  // once only
  EXPECT_EQ(platformtest::ReadBytes(path_), "back");

  tmtest::VanishBeforeOpen(path_.c_str());
  EXPECT_EQ(Open(GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(CreateDirectoryA((dir_ / "Folder").c_str(), nullptr));
  ASSERT_TRUE(platformtest::WriteBytes(dir_ / "Folder\\inside.txt", "i"));
  // Armed in lower case with a trailing backslash and then searched for in capitals: the match
  // ignores case. The folder goes although it holds a file, and the search reports a missing path,
  // not a missing file.
  tmtest::VanishBeforeOpen((dir_ / "folder\\").c_str());
  DWORD error = 0;
  EXPECT_TRUE(platformtest::Search(dir_ / "FOLDER\\*.*", &error).empty());
  EXPECT_EQ(error, (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA((dir_ / "Folder").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Faults, WriteTimesCanRoundUpToTwoSecondsAsOnFat) {
  constexpr uint64_t kBase = 132223104000000000ull;  // 2020-01-01, an even second
  constexpr uint64_t kSecond = 10000000ull;
  struct Case {
    uint64_t set, kept;
  } cases[] = {
      {kBase, kBase},
      {kBase + 1, kBase + 2 * kSecond},
      {kBase + kSecond, kBase + 2 * kSecond},
      {kBase + 2 * kSecond + 1, kBase + 4 * kSecond},
  };
  ASSERT_TRUE(platformtest::WriteBytes(path_, "t"));
  tmtest::RoundWriteTimesTo2Seconds(true);
  // Times already on a 2-second step stay, and others move up: one unit past the base becomes 2 s,
  // and 2 s plus one unit becomes 4 s.
  for (const Case &c : cases) {
    HANDLE file = Open(GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME set = {(DWORD)c.set, (DWORD)(c.set >> 32)}, kept;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &set));
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &kept));
    CloseHandle(file);
    // The message prints the offset from the base, which is easier to read than the full time.
    EXPECT_EQ((uint64_t)kept.dwHighDateTime << 32 | kept.dwLowDateTime, c.kept) << c.set - kBase;
  }
}

TEST_F(Faults, ResetDisarmsEverything) {
  ASSERT_TRUE(platformtest::WriteBytes(path_, "x"));
  tmtest::FailNthOpen(1, ERROR_ACCESS_DENIED);
  tmtest::FailReadsFrom(1, ERROR_READ_FAULT);
  tmtest::FailWritesFrom(1, ERROR_WRITE_FAULT);
  // Each fault here is set to strike at the first chance, so a single one left armed would upset
  // the write or the read below.
  tmtest::DiskFullAfter(0);
  tmtest::VanishBeforeOpen(path_.c_str());
  tmtest::ResetFaults();
  ASSERT_TRUE(platformtest::WriteBytes(path_, "fine"));
  EXPECT_EQ(platformtest::ReadBytes(path_), "fine");
}

TEST(DebugOutput, CapturesTheDebuggerTextUntilCleared) {
  // DebugOutput hands out the captured string itself, so clearing or assigning it empties the
  // capture. Text from earlier tests has to go first, as pieces are appended without separators.
  tmtest::DebugOutput().clear();
  OutputDebugStringA("caption");
  OutputDebugStringA(" : ");
  OutputDebugStringA("テキスト\n");
  EXPECT_EQ(tmtest::DebugOutput(), "caption : テキスト\n");
  tmtest::DebugOutput() = "";
  OutputDebugStringA("next");
  EXPECT_EQ(tmtest::DebugOutput(), "next");
}

}  // namespace
