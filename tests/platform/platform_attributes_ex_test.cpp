// GetFileAttributesExW, pinned on both builds: one lookup by name answers
// what GetFileAttributesW, GetFileTime and GetFileSize answer for the same
// file (a directory search's entry for a folder), and fails as
// GetFileAttributesW fails.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::WriteBytes;
using platformtest::WString;

namespace {

// Looks up each name twice, through GetFileAttributesExW and through the separate calls, brings
// both answers into the same Facts form and compares them field by field. A table adds the
// expected error, size and, for some files, times, so that two answers that are wrong in the same
// way are still caught. Times and sizes are handled as 64-bit numbers, joined from and split into
// the 32-bit halves the calls use.
uint64_t Units(const FILETIME &t) { return (uint64_t)t.dwHighDateTime << 32 | t.dwLowDateTime; }
// The inverse of Units: the first cast keeps the low 32 bits, the shift brings down the high ones.
FILETIME Time(uint64_t units) { return FILETIME{(DWORD)units, (DWORD)(units >> 32)}; }

// 2021-03-04 05:06:07.1234567 UTC and a day earlier, in 100-ns units since 1601.
constexpr uint64_t kWritten = 132592887671234567ull;
// One day is 86400 s times 10,000,000 units. Access and write times differ so that swapping them
// would show.
constexpr uint64_t kAccessed = kWritten - 864000000000ull;

// What one of the calls being compared answers about a name.
struct Facts {
  // The defaults describe a failed lookup, so after an error only the error field has to be filled
  // in.
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  DWORD error = ERROR_SUCCESS;
  uint64_t creation = 0, access = 0, write = 0, size = 0;
};

Facts ByAttributesEx(const WString &path) {
  Facts facts;
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Clears what an earlier call left, so a lookup that fails without setting an error shows up as
  // ERROR_SUCCESS.
  SetLastError(ERROR_SUCCESS);
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    facts.error = GetLastError();
    return facts;
  }
  facts.attributes = data.dwFileAttributes;
  facts.creation = Units(data.ftCreationTime);
  facts.access = Units(data.ftLastAccessTime);
  facts.write = Units(data.ftLastWriteTime);
  // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
  facts.size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
  return facts;
}

// GetFileAttributesW, then the times and size of an open file, or of the
// search entry for a folder (which CreateFileW opens only with backup
// semantics).
Facts ByOtherCalls(const WString &path) {
  Facts facts;
  SetLastError(ERROR_SUCCESS);
  facts.attributes = GetFileAttributesW(path.c_str());
  if (facts.attributes == INVALID_FILE_ATTRIBUTES) {
    facts.error = GetLastError();
    return facts;
  }
  FILETIME creation{}, access{}, write{};
  if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // FindFirstFileW does not accept a trailing backslash, so "folder\" is searched for as
    // "folder". The path must not be empty, as back() needs a character.
    WString name = path.back() == WTEXT('\\') ? path.substr(0, path.size() - 1) : path;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(name.c_str(), &data);
    // An ASSERT would need a function returning void, so the failure is recorded here and the
    // unfinished facts are returned below.
    EXPECT_NE(search, INVALID_HANDLE_VALUE) << GetLastError();
    if (search == INVALID_HANDLE_VALUE) return facts;
    FindClose(search);
    // The size is left at 0 for a folder, which is also what the table expects of the single
    // lookup.
    creation = data.ftCreationTime, access = data.ftLastAccessTime, write = data.ftLastWriteTime;
  } else {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    if (file == INVALID_HANDLE_VALUE) return facts;
    EXPECT_TRUE(GetFileTime(file, &creation, &access, &write));
    DWORD high = 0;
    // The low half is the return value and the high half comes back through the pointer.
    DWORD low = GetFileSize(file, &high);
    facts.size = (uint64_t)high << 32 | low;
    CloseHandle(file);
  }
  facts.creation = Units(creation), facts.access = Units(access), facts.write = Units(write);
  return facts;
}

// Opens for writing without sharing, so it returns false for a read-only file or one that is still
// open elsewhere. The creation time is passed as null and stays as it is.
bool SetTimes(const WString &path, uint64_t access, uint64_t write) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME a = Time(access), w = Time(write);
  BOOL set = SetFileTime(file, nullptr, &a, &w);
  CloseHandle(file);
  return set;
}

TEST(AttributesEx, AnswersWhatTheOtherCallsAnswerForTheSameName) {
  TempDir dir;
  const WString plain = platformtest::Plain(dir);
  const WString longRoot = platformtest::Long(dir);
  ASSERT_TRUE(WriteBytes(plain + WTEXT("dated.txt"), "twelve bytes"));
  // Dating has to follow writing, because a write would move the last-write time again.
  ASSERT_TRUE(SetTimes(plain + WTEXT("dated.txt"), kAccessed, kWritten));
  ASSERT_TRUE(WriteBytes(plain + WTEXT("ro.txt"), "r"));
  // The bit is set last, since a read-only file could not be filled afterwards.
  ASSERT_TRUE(SetFileAttributesW((plain + WTEXT("ro.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(WriteBytes(plain + WTEXT(".hidden"), "h"));
  ASSERT_TRUE(CreateDirectoryW((plain + WTEXT("folder")).c_str(), nullptr));
  // A file deeper than MAX_PATH, reached by its \\?\ path only.
  WString deep = longRoot;
  // Each pass adds 61 characters and creates one level, as CreateDirectoryW does not make missing
  // parents. The loop ends at 300 or more, past MAX_PATH, while each name stays short enough for a
  // file system.
  while (deep.size() < 300) {
    deep += WString(60, WTEXT('d')) + WTEXT("\\");
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
  }
  // Cut back to the part below the root, because the loop over the cases puts the root in front
  // again.
  const WString deepFile = deep.substr(longRoot.size()) + WTEXT("deep.bin");
  ASSERT_TRUE(WriteBytes(longRoot + deepFile, "deep"));
  ASSERT_TRUE(SetTimes(longRoot + deepFile, kAccessed, kWritten));

  // The failing names tell two errors apart: a missing last part gives file-not-found, while a
  // missing folder on the way, or a file name used as a folder ("dated.txt\"), gives
  // path-not-found.
  struct Case {
    bool isLong;      // under the \\?\ form of the folder
    WString name;     // below the folder
    DWORD error;      // ERROR_SUCCESS when the name exists
    uint64_t size;    // of an existing one
    bool dated;       // carries kAccessed and kWritten
    DWORD attribute;  // a bit the answer must hold
  } cases[] = {
      {false, WTEXT("dated.txt"), ERROR_SUCCESS, 12, true, FILE_ATTRIBUTE_ARCHIVE},
      {false, WTEXT("DATED.TXT"), ERROR_SUCCESS, 12, true, FILE_ATTRIBUTE_ARCHIVE},
      {true, WTEXT("dated.txt"), ERROR_SUCCESS, 12, true, FILE_ATTRIBUTE_ARCHIVE},
      {false, WTEXT("ro.txt"), ERROR_SUCCESS, 1, false, FILE_ATTRIBUTE_READONLY},
      {false, WTEXT(".hidden"), ERROR_SUCCESS, 1, false, FILE_ATTRIBUTE_ARCHIVE},
      {false, WTEXT("folder"), ERROR_SUCCESS, 0, false, FILE_ATTRIBUTE_DIRECTORY},
      {true, WTEXT("folder\\"), ERROR_SUCCESS, 0, false, FILE_ATTRIBUTE_DIRECTORY},
      {true, deepFile, ERROR_SUCCESS, 4, true, FILE_ATTRIBUTE_ARCHIVE},
      {false, WTEXT("missing.txt"), ERROR_FILE_NOT_FOUND, 0, false, 0},
      {true, WTEXT("missing.txt"), ERROR_FILE_NOT_FOUND, 0, false, 0},
      {false, WTEXT("nowhere\\a.txt"), ERROR_PATH_NOT_FOUND, 0, false, 0},
      {true, WTEXT("nowhere\\a.txt"), ERROR_PATH_NOT_FOUND, 0, false, 0},
      {false, WTEXT("dated.txt\\"), ERROR_PATH_NOT_FOUND, 0, false, 0},
  };
  for (const Case &c : cases) {
    const WString path = (c.isLong ? longRoot : plain) + c.name;
    SCOPED_TRACE(Utf8(path));
    Facts ex = ByAttributesEx(path);
    Facts other = ByOtherCalls(path);
    EXPECT_EQ(ex.error, c.error);
    EXPECT_EQ(other.error, c.error);
    // A name that fails has no attributes, times or size to compare.
    if (c.error != ERROR_SUCCESS) continue;
    EXPECT_EQ(ex.attributes, other.attributes);
    // One known bit is enough here, as the whole value has just been compared with the other
    // call's.
    EXPECT_TRUE(ex.attributes & c.attribute) << ex.attributes;
    EXPECT_EQ(ex.size, c.size);
    EXPECT_EQ(ex.size, other.size);
    EXPECT_EQ(ex.creation, other.creation);
    EXPECT_EQ(ex.access, other.access);
    EXPECT_EQ(ex.write, other.write);
    if (c.dated) {
      EXPECT_EQ(ex.write, kWritten);
      EXPECT_EQ(ex.access, kAccessed);
    }
  }
}

TEST(AttributesEx, OnlyTheStandardLevelIsAnswered) {
  TempDir dir;
  const WString path = platformtest::Plain(dir) + WTEXT("a.txt");
  ASSERT_TRUE(WriteBytes(path, "a"));
  WIN32_FILE_ATTRIBUTE_DATA data;
  SetLastError(ERROR_SUCCESS);
  // GetFileExMaxInfoLevel only marks the end of the enumeration. The file exists, so the refusal
  // can come only from the level.
  EXPECT_FALSE(GetFileAttributesExW(path.c_str(), GetFileExMaxInfoLevel, &data));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

}  // namespace
