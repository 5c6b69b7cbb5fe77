// The file services as the system relies on them, pinned on both builds:
// the native layer and Wine must answer alike.
#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::ReadBytes;
using platformtest::WriteBytes;

namespace {

// Drives the Win32 file calls on files in temporary folders and compares three things: the result,
// GetLastError and what is then on disk. This helper opens with reads shared but not writes, and
// tests that need other sharing or flags call CreateFileA themselves. Each test makes its own
// TempDir, so none depends on files of another. The last error is read right after the call under
// test, before a helper can replace it.
HANDLE Open(const std::string &path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(CreateFile, DispositionsCreateOpenAndTruncateAsWindowsDoes) {
  struct Case {
    DWORD disposition;
    bool existsBefore;
    bool opens;
    // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still leave
    // ERROR_ALREADY_EXISTS, so the last error alone does not mean failure. It is how a caller
    // learns whether the file was there before.
    DWORD lastError;  // after the call
    // What ReadBytes returns afterwards: "" is an empty file, "<missing>" is no file. This
    // separates truncating from not creating.
    const char *bytesAfter;
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const Case &c : cases) {
    // A new folder for each row, so a file made by one disposition is not there for the next.
    TempDir dir;
    std::string path = dir / "f.txt";
    if (c.existsBefore) {
      ASSERT_TRUE(WriteBytes(path, "old"));
    }
    // A value the calls do not give, so the rows that expect ERROR_SUCCESS prove that a successful
    // open resets the last error instead of leaving the old one.
    SetLastError(12345);
    HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, c.disposition);
    // Saved at once, as the trace message and the calls below could change it.
    DWORD error = GetLastError();
    SCOPED_TRACE(testing::Message()
                 << "disposition " << c.disposition << ", exists " << c.existsBefore);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(error, c.lastError);
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
    EXPECT_EQ(ReadBytes(path), c.bytesAfter);
  }
}

// What a run's lock relies on: a file opened without sharing and with
// FILE_FLAG_DELETE_ON_CLOSE refuses every other open and goes when its handle
// closes; one left behind by a process that did not close it is simply
// opened again.
TEST(CreateFile, AFileDeletedOnCloseIsHeldAloneAndGoesWithItsHandle) {
  TempDir dir;
  const std::string path = dir / "held.lock";
  const DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
  // The first pass finds no file and makes one; the second starts from an empty file written
  // beforehand, which stands for the one left behind. The lock is gained both times, and just the
  // last error tells them apart.
  for (bool leftBehind : {false, true}) {
    SCOPED_TRACE(leftBehind ? "a file left behind" : "no file before");
    if (leftBehind) {
      ASSERT_TRUE(WriteBytes(path, ""));
    }
    SetLastError(12345);
    HANDLE held = CreateFileA(path.c_str(), access, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), leftBehind ? DWORD(ERROR_ALREADY_EXISTS) : DWORD(ERROR_SUCCESS));
    // Tried with nothing shared and with everything shared: the holder's own share mode of 0
    // decides, whatever the newcomer offers.
    for (DWORD share : {DWORD(0), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
      HANDLE second = CreateFileA(path.c_str(), access, share, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      EXPECT_EQ(second, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
      if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    }
    // Deleting needs the holder to share deletion, so it is refused like the opens. Asking for the
    // attributes below still works and shows that the file is there.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(CloseHandle(held));
    // The close alone removed the file, and no DeleteFileA was needed.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  }
}

// A folder opens with FILE_FLAG_BACKUP_SEMANTICS, and its last-write time
// can be set through it; without the flag a folder does not open.
TEST(CreateFile, AFolderOpensForItsTimesWithBackupSemantics) {
  TempDir dir;
  const std::string folder = dir / "d";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ(CreateFileA(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  // FILE_WRITE_ATTRIBUTES is enough access to set the times; the handle is not asked for reading
  // or writing.
  HANDLE handle = CreateFileA(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const FILETIME time = {0x12345670u, 0x01d00000u};
  EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
  EXPECT_TRUE(CloseHandle(handle));
  // Read back by path after the handle is closed, so the time checked is the one the folder kept
  // and not something held with the handle.
  WIN32_FILE_ATTRIBUTE_DATA facts;
  ASSERT_TRUE(GetFileAttributesExA(folder.c_str(), GetFileExInfoStandard, &facts));
  EXPECT_EQ(facts.ftLastWriteTime.dwLowDateTime, time.dwLowDateTime);
  EXPECT_EQ(facts.ftLastWriteTime.dwHighDateTime, time.dwHighDateTime);
}

TEST(FileCalls, FailWithTheErrorsOfWindows) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "file.txt", "x"));
  ASSERT_TRUE(CreateDirectoryA((dir / "full").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(dir / "full\\inside.txt", "y"));
  struct Case {
    // Picks the branch in the loop below. The last branch takes whatever is left, so a row with a
    // new word would silently test SetFileAttributesA unless a branch is added for it.
    const char *call;
    const char *path;
    // A missing last name gives ERROR_FILE_NOT_FOUND; a missing parent, or a file used as one as
    // in "file.txt\x.txt", gives ERROR_PATH_NOT_FOUND. The same path can differ by call:
    // "file.txt\" is ERROR_INVALID_NAME to an open and ERROR_PATH_NOT_FOUND to an attribute query.
    DWORD error;
  } cases[] = {
      {"open", "missing.txt", ERROR_FILE_NOT_FOUND},
      {"open", "nofolder\\x.txt", ERROR_PATH_NOT_FOUND},
      {"open", "file.txt\\x.txt", ERROR_PATH_NOT_FOUND},
      {"open", "file.txt\\", ERROR_INVALID_NAME},
      {"open", "full", ERROR_ACCESS_DENIED},
      {"open", "a?b", ERROR_INVALID_NAME},
      {"open", "a*", ERROR_INVALID_NAME},
      {"open", "a<b", ERROR_INVALID_NAME},
      {"open", "a|b", ERROR_INVALID_NAME},
      {"attributes", "missing", ERROR_FILE_NOT_FOUND},
      {"attributes", "nofolder\\x", ERROR_PATH_NOT_FOUND},
      {"attributes", "file.txt\\", ERROR_PATH_NOT_FOUND},
      {"delete", "missing", ERROR_FILE_NOT_FOUND},
      {"delete", "nofolder\\x", ERROR_PATH_NOT_FOUND},
      {"delete", "full", ERROR_ACCESS_DENIED},
      {"mkdir", "full", ERROR_ALREADY_EXISTS},
      {"mkdir", "file.txt", ERROR_ALREADY_EXISTS},
      {"mkdir", "nofolder\\new", ERROR_PATH_NOT_FOUND},
      {"rmdir", "full", ERROR_DIR_NOT_EMPTY},
      {"rmdir", "file.txt", ERROR_DIRECTORY},
      {"rmdir", "missing", ERROR_FILE_NOT_FOUND},
      {"setattributes", "missing", ERROR_FILE_NOT_FOUND},
  };
  for (const Case &c : cases) {
    std::string path = dir / c.path;
    std::string call = c.call;
    // Cleared so that a call which fails without setting an error shows up as 0 and does not pass
    // on the error of the row before.
    SetLastError(0);
    bool failed;
    if (call == "open") {
      HANDLE file = Open(path, GENERIC_READ, OPEN_EXISTING);
      failed = file == INVALID_HANDLE_VALUE;
      if (!failed) CloseHandle(file);
    } else if (call == "attributes") {
      failed = GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    } else if (call == "delete") {
      failed = !DeleteFileA(path.c_str());
    } else if (call == "mkdir") {
      failed = !CreateDirectoryA(path.c_str(), nullptr);
    } else if (call == "rmdir") {
      failed = !RemoveDirectoryA(path.c_str());
    } else {
      failed = !SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    DWORD error = GetLastError();
    EXPECT_TRUE(failed) << call << " " << c.path;
    EXPECT_EQ(error, c.error) << call << " " << c.path;
  }
  // The refused delete and rmdir of the folder have left its content alone.
  EXPECT_EQ(ReadBytes(dir / "full\\inside.txt"), "y");
}

TEST(ReadOnly, AReadOnlyFileIsNotDeletedUntilTheBitIsCleared) {
  TempDir dir;
  std::string path = dir / "keep.txt";
  ASSERT_TRUE(WriteBytes(path, "data"));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // The archive bit is reported as well although just the read-only bit was set, so code that
  // looks for read-only must test the bit and not compare the whole value.
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadBytes(path), "data");
  // FILE_ATTRIBUTE_NORMAL stands for no special attributes and so clears the read-only bit. It is
  // not reported back itself: the query then gives the archive bit alone.
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ReadOnly, ANewFileTakesTheReadOnlyBitFromItsFlagsAndIsWritableThroughThatHandle) {
  TempDir dir;
  std::string path = dir / "new.txt";
  // The read-only flag governs later opens. The handle that creates the file keeps the write
  // access it asked for, so a file can be filled and left protected in one step.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  CloseHandle(file);
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(ReadBytes(path), "abc");
}

// A name that begins with a dot is reported as hidden, for files and folders alike. Files carry
// the archive bit and folders do not. A trailing backslash is accepted after a folder, while after
// a file the same query fails.
TEST(Attributes, FoldersFilesAndDotNames) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "plain.txt", ""));
  ASSERT_TRUE(WriteBytes(dir / ".hidden", ""));
  ASSERT_TRUE(CreateDirectoryA((dir / "folder").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / ".folder").c_str(), nullptr));
  struct Case {
    const char *path;
    DWORD attributes;
  } cases[] = {
      {"plain.txt", FILE_ATTRIBUTE_ARCHIVE},
      {".hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {"folder", FILE_ATTRIBUTE_DIRECTORY},
      {"folder\\", FILE_ATTRIBUTE_DIRECTORY},
      {".folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GetFileAttributesA((dir / c.path).c_str()), c.attributes) << c.path;
}

TEST(ReadWrite, MovesAtMostTheAskedBytesAndEndsWithZero) {
  TempDir dir;
  std::string path = dir / "data.bin";
  ASSERT_TRUE(WriteBytes(path, std::string("0123456789")));
  HANDLE file = Open(path, GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Set to 7 so that the 0 expected below proves the call wrote the high half of the size.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 10u);
  EXPECT_EQ(high, 0u);
  char buffer[16] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(file, buffer, 4, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "0123");
  // Asks for 16 bytes where 6 remain: the call succeeds with the shorter count, so the count and
  // not the buffer size tells how much is valid.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "456789");
  // At the end of the file a read succeeds with 0 bytes. A loop that reads to the end has to stop
  // on the count, since no error comes.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u);
  // The handle was opened for reading alone, and access is checked against what the open asked
  // for. The write-only handle below shows the reverse.
  EXPECT_FALSE(WriteFile(file, "x", 1, &read, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(file));
  // The handle is dead after the first close, and the second is answered with an error.
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

  file = Open(path, GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadFile(file, buffer, 1, &read, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(file);
}

TEST(Names, ResolveWithoutRegardToCaseAndKeepTheirSpelling) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "Sub").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(dir / "Sub\\MixedCase.Txt", "content"));
  // The last spelling also uses a forward slash, which separates folders just as the backslash
  // does.
  for (const char *spelling :
       {"Sub\\MixedCase.Txt", "sub\\mixedcase.txt", "SUB\\MIXEDCASE.TXT", "sUb/mIxEdCaSe.tXt"})
    EXPECT_EQ(ReadBytes(dir / spelling), "content") << spelling;
  // Replacing through another spelling keeps the name as the folder has it.
  ASSERT_TRUE(WriteBytes(dir / "SUB\\mixedcase.TXT", "new"));
  // A single name is listed, so the write replaced the existing file and did not add a second one
  // that differs in case.
  EXPECT_EQ(platformtest::Search(dir / "sub\\*"),
            (std::vector<std::string>{".", "..", "MixedCase.Txt"}));
  // Folder names clash without regard to case as well: "SUB" is refused because "Sub" exists.
  EXPECT_FALSE(CreateDirectoryA((dir / "SUB").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
}

// Names made, moved and deleted one after another in one folder, each
// looked up by other spellings right after: what a lookup answers follows
// every change.
TEST(Names, ANameMadeMovedOrDeletedIsFoundOrMissedByAnySpellingRightAfter) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "Box").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "Other").c_str(), nullptr));
  // Makes just the one query, so a caller that gets false can still read its error from
  // GetLastError.
  auto there = [&](const char *name) {
    return GetFileAttributesA((dir / name).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  // Each name is looked up in capitals before it exists and again right after it is made. An
  // answer of "not there" that was remembered from the first lookup would show in the second.
  for (int i = 0; i < 12; i++) {
    char name[32];
    snprintf(name, sizeof name, "Box\\Item%02d.Txt", i);
    std::string upper = name;
    // toupper is defined for values of unsigned char and EOF, so a plain char, which may be
    // negative, is converted first.
    for (char &c : upper) c = (char)toupper((unsigned char)c);
    EXPECT_FALSE(there(upper.c_str())) << name;
    // The file holds its own name, so the read below proves that the other spelling led to this
    // very file and not to a neighbour.
    ASSERT_TRUE(WriteBytes(dir / name, name));
    EXPECT_EQ(ReadBytes(dir / upper), name);
  }
  struct Step {
    const char *from;  // moved to `to`; deleted when `to` is null
    const char *to;
    const char *goneAs;   // a spelling of `from` that now finds nothing
    const char *foundAs;  // a spelling of `to` that finds the moved file
  } steps[] = {
      {"box\\item03.txt", "Box\\Moved.TXT", "BOX\\ITEM03.TXT", "box\\moved.txt"},
      {"box\\Item04.txt", "other\\ITEM04.txt", "Box\\item04.TXT", "OTHER\\item04.txt"},
      {"OTHER\\item04.TXT", nullptr, "Other\\Item04.Txt", nullptr},
      {"box\\item05.TXT", nullptr, "Box\\Item05.Txt", nullptr},
  };
  // The steps build on each other and must stay in order: the second moves item04 into Other, and
  // the third deletes it there.
  for (const Step &step : steps) {
    SCOPED_TRACE(step.from);
    // Read before the move, while the old name still leads to the file; the new name must then
    // give the same bytes.
    std::string content = step.to ? ReadBytes(dir / step.from) : "";
    if (step.to) {
      ASSERT_TRUE(MoveFileExA((dir / step.from).c_str(), (dir / step.to).c_str(), 0));
      EXPECT_EQ(ReadBytes(dir / step.foundAs), content);
    } else {
      ASSERT_TRUE(DeleteFileA((dir / step.from).c_str()));
    }
    EXPECT_FALSE(there(step.goneAs));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  }
  // A deleted name made again, by another spelling, is found by a third.
  ASSERT_TRUE(WriteBytes(dir / "BOX\\ITEM05.TXT", "again"));
  EXPECT_EQ(ReadBytes(dir / "box\\Item05.txt"), "again");
  std::vector<std::string> box = platformtest::Search(dir / "Box\\*");
  // Of the twelve, item03 was renamed, item04 moved away and deleted, and item05 deleted and made
  // again. That leaves ten, and with Moved.TXT and the two dot names 13.
  ASSERT_EQ(box.size(), 13u);  // ".", "..", ten of the twelve and the moved one
  // The list is in order of name: the two dot names take places 0 and 1, the items follow and
  // Moved.TXT ends it.
  EXPECT_EQ(box[2], "Item00.Txt");
  EXPECT_EQ(box.back(), "Moved.TXT");
  EXPECT_EQ(platformtest::Search(dir / "Other\\*"), (std::vector<std::string>{".", ".."}));
}

TEST(Paths, APathOfMaxPathBytesOrMoreIsRefused) {
  TempDir dir;
  std::string fits = dir.path(), tooLong = dir.path();
  // MAX_PATH includes the terminating zero, so the longest path that fits has MAX_PATH - 1 bytes.
  // The name is padded up to exactly that length.
  fits.resize(MAX_PATH - 1, 'x');
  tooLong.resize(300, 'y');
  EXPECT_TRUE(WriteBytes(fits, "f"));
  EXPECT_EQ(ReadBytes(fits), "f");
  // The length is refused with its own error by three different calls, not with "not found",
  // although no such file exists either.
  EXPECT_EQ(GetFileAttributesA(tooLong.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(Open(tooLong, GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
  EXPECT_FALSE(CreateDirectoryA(tooLong.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
}

TEST(CurrentDirectory, AnswersWithAZPathOrTheSizeItNeeds) {
  TempDir dir;
  // Declared after dir, so it is destroyed before the folder it refers to.
  CurrentDirectory here(dir);
  std::string expected = dir.path().substr(0, dir.path().size() - 1);  // no trailing backslash
  // The two kinds of answer count differently: the size needed includes the terminating zero, the
  // length after success does not. Hence needed here and needed - 1 below.
  DWORD needed = GetCurrentDirectoryA(0, nullptr);
  EXPECT_EQ(needed, expected.size() + 1);
  std::string buffer(needed, '#');
  // One byte too few gives the size again and not a shortened path, so a caller must compare the
  // result with its buffer size before using the text.
  EXPECT_EQ(GetCurrentDirectoryA(needed - 1, buffer.data()), needed);
  EXPECT_EQ(buffer, std::string(needed, '#'));  // nothing written
  EXPECT_EQ(GetCurrentDirectoryA(needed, buffer.data()), needed - 1);
  // Compared through c_str(), which stops at the terminating zero. The string itself is one
  // longer, because its last character is that zero.
  EXPECT_EQ(buffer.c_str(), expected);
  // Relative paths are relative to it.
  ASSERT_TRUE(WriteBytes("relative.txt", "r"));
  EXPECT_EQ(ReadBytes(dir / "relative.txt"), "r");
}

TEST(TextStream, WritesLineEndsAsCrLfAndReadsThemBack) {
  TempDir dir;
  std::string path = dir / "log.txt";
  FILE *stream = OpenTextStream(path.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  fprintf(stream, "one\ntwo\n");
  EXPECT_EQ(fclose(stream), 0);
  // Opened again to append, which shows that the added line gets CR LF as well and the two lines
  // already there are not converted a second time.
  stream = OpenTextStream(path.c_str(), "a");
  ASSERT_NE(stream, nullptr);
  fputs("three\n", stream);
  fclose(stream);
  // Read as raw bytes, past the conversion of the text stream, to see what is really on disk.
  EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\nthree\r\n");
  stream = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  char text[64] = {};
  // The 17 bytes on disk come back as 14 characters, since each of the three CR LF pairs is read
  // as one line feed. The buffer keeps one byte spare.
  size_t n = fread(text, 1, sizeof text - 1, stream);
  fclose(stream);
  EXPECT_EQ(std::string(text, n), "one\ntwo\nthree\n");
}

}  // namespace
