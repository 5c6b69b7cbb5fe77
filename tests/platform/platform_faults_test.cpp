// The file fault seam of the native layer, and the captured debugger output.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"
#include "posix/testing/testing_files.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::WString;
using tmtest::FaultMode;
using tmtest::FileCall;

namespace {

// Arms faults through the tmtest functions, then makes ordinary Win32 file calls and checks which
// of them fail, with what error, and what is left on disk. The armed state lives outside the
// fixture, so TearDown disarms it and tests that run several rows reset it or arm it anew between
// them. Order matters: setup calls pass through the same layer and are counted too, so files and
// handles that a counted fault must not touch are made before it is armed.
class Faults : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has left the test early, so a fault still armed then does not reach
  // the next test.
  void TearDown() override { tmtest::ResetFaults(); }

  // Opens path_ with share mode 0. A handle from here that is still open makes the next Open of
  // the same file fail with a sharing violation, so it has to be closed first.
  HANDLE Open(DWORD access, DWORD disposition) {
    return CreateFileA(path_.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  }

  // Must stay declared before path_, whose initializer uses it; members are initialized in the
  // order of their declaration.
  TempDir dir_;
  std::string path_ = dir_ / "f.bin";
  // This and search_ are members so that the lambdas of the test of every kind reach the current
  // row's handles, although the table of lambdas is built once before the handles exist.
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE search_ = INVALID_HANDLE_VALUE;
};

// Counts start when the fault is armed. With the second call armed, kOnce lets calls three to five
// through, while kFromThenOn fails them as well.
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
    // Five bytes, one for each of the five one-byte reads. They are written anew for each row
    // because the write rows put 'x' over them.
    ASSERT_TRUE(platformtest::WriteBytes(path_, "abcde"));
    HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const FaultMode mode = c.persistent ? FaultMode::kFromThenOn : FaultMode::kOnce;
    // Armed after WriteBytes, whose own write would otherwise be the first of the two: the loop's
    // first call would then fail and the outcome would read "-++++".
    if (c.reads)
      tmtest::FailNthCall(FileCall::kRead, 2, ERROR_READ_FAULT, mode);
    else
      tmtest::FailNthCall(FileCall::kWrite, 2, ERROR_WRITE_FAULT, mode);
    std::string outcome;
    for (int call = 0; call < 5; call++) {
      char byte = 'x';
      // Neither 0 nor 1, so finding 0 after a failure shows that the failing call itself cleared
      // the count.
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
    // Without this the persistent write fault of the second row would still be armed when the
    // third row calls WriteBytes, and its ASSERT would end the test.
    tmtest::ResetFaults();
    EXPECT_EQ(outcome, c.outcome) << "reads " << c.reads << ", persistent " << c.persistent;
  }
}

// No mode is passed, and the third open works again: a fault armed this way hits once. The second
// open gives no handle, so there is nothing to close for it.
TEST_F(Faults, TheNthOpenFails) {
  ASSERT_TRUE(platformtest::WriteBytes(path_, "x"));
  tmtest::FailNthCall(FileCall::kOpen, 2, ERROR_SHARING_VIOLATION);
  HANDLE first = Open(GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(first, INVALID_HANDLE_VALUE);
  CloseHandle(first);  // opened without sharing, it would refuse the next opens itself
  EXPECT_EQ(Open(GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  HANDLE third = Open(GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(third, INVALID_HANDLE_VALUE);
  CloseHandle(third);
}

// Each kind of call, made three times: the first and the third by the ANSI
// form where there is one, the second (the one that fails) by the wide form.
TEST_F(Faults, EveryKindOfCallFailsTheNthTimeOnceOrFromThenOn) {
  // The path ends in a backslash, so the rows below append names to it directly.
  const std::string folder = dir_.path();
  const WString wideFolder = platformtest::Wide(folder);
  ASSERT_TRUE(platformtest::WriteBytes(path_, "abcdef"));
  const std::string file = path_;
  const WString wideFile = platformtest::Wide(file);
  // The row that gets the times comes before the one that sets them and fills this in, so what is
  // set is the file's own last-write time.
  FILETIME time = {0x89ABCDEFu, 0x01D5C1C0u};
  // The loop at the end counts with this variable, and the lambdas see it through their reference
  // capture. That is how one lambda can act differently on the second call.
  int turn = 0;  // 1, 2, 3 within a row
  // Runs on through both modes, so no folder name comes twice; a repeated one would fail with
  // ERROR_ALREADY_EXISTS instead of the armed error. The first mode uses made1 to made3, the
  // second made4 to made6.
  int made = 0;
  auto ansi = [&] { return turn != 2; };
  struct Case {
    FileCall kind;
    // Returns whether the call worked. When it did not, the lambda must return without another
    // platform call, because the loop reads GetLastError right afterwards.
    std::function<bool()> call;
  } cases[] = {
      {FileCall::kOpen,
       [&] {
         // Share mode 7 is read, write and delete together (1 + 2 + 4). handle_ is open on the
         // same file for reading and writing, and an open that did not share both would be refused
         // by the system, not by the fault.
         HANDLE h =
             ansi() ? CreateFileA(file.c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr)
                    : CreateFileW(wideFile.c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
         if (h == INVALID_HANDLE_VALUE) return false;
         CloseHandle(h);
         return true;
       }},
      {FileCall::kRead,
       [&] {
         char byte;
         DWORD moved;
         return ReadFile(handle_, &byte, 1, &moved, nullptr) != FALSE;
       }},
      {FileCall::kWrite,
       [&] {
         DWORD moved;
         return WriteFile(handle_, "x", 1, &moved, nullptr) != FALSE;
       }},
      {FileCall::kFlush, [&] { return FlushFileBuffers(handle_) != FALSE; }},
      {FileCall::kGetSize, [&] { return GetFileSize(handle_, nullptr) != INVALID_FILE_SIZE; }},
      {FileCall::kGetTimes, [&] { return GetFileTime(handle_, nullptr, nullptr, &time) != FALSE; }},
      {FileCall::kSetTimes, [&] { return SetFileTime(handle_, nullptr, nullptr, &time) != FALSE; }},
      {FileCall::kGetAttributes,
       [&] {
         DWORD a = ansi() ? GetFileAttributesA(file.c_str()) : GetFileAttributesW(wideFile.c_str());
         return a != INVALID_FILE_ATTRIBUTES;
       }},
      {FileCall::kSetAttributes,
       [&] {
         return (ansi() ? SetFileAttributesA(file.c_str(), 0)
                        : SetFileAttributesW(wideFile.c_str(), 0)) != FALSE;
       }},
      {FileCall::kDelete,
       [&] {
         // Makes the file again before each delete, so the first and third turns have one to
         // delete. After the failed second turn the old file is still there and is written over.
         // These writes count under other kinds and do not move the count of deletes.
         platformtest::WriteBytes(folder + "gone.txt", "g");
         return (ansi() ? DeleteFileA((folder + "gone.txt").c_str())
                        : DeleteFileW((wideFolder + WTEXT("gone.txt")).c_str())) != FALSE;
       }},
      {FileCall::kCreateFolder,
       [&] {
         std::string name = "made" + std::to_string(++made);
         return (ansi() ? CreateDirectoryA((folder + name).c_str(), nullptr)
                        : CreateDirectoryW((wideFolder + platformtest::Wide(name)).c_str(),
                                           nullptr)) != FALSE;
       }},
      {FileCall::kRemoveFolder,
       [&] {
         // The result is ignored on purpose: after a removal that failed the folder still exists
         // and this call fails, which leaves just what the next removal needs.
         CreateDirectoryA((folder + "empty").c_str(), nullptr);
         return (ansi() ? RemoveDirectoryA((folder + "empty").c_str())
                        : RemoveDirectoryW((wideFolder + WTEXT("empty")).c_str())) != FALSE;
       }},
      {FileCall::kFindFirst,
       [&] {
         WIN32_FIND_DATAA a;
         WIN32_FIND_DATAW w;
         HANDLE h = ansi() ? FindFirstFileA((folder + "*").c_str(), &a)
                           : FindFirstFileW((wideFolder + WTEXT("*")).c_str(), &w);
         if (h == INVALID_HANDLE_VALUE) return false;
         FindClose(h);
         return true;
       }},
      {FileCall::kFindNext,
       [&] {
         WIN32_FIND_DATAA a;
         WIN32_FIND_DATAW w;
         // The search was begun by FindFirstFileA, yet the wide form continues it on the second
         // turn: the handle is not bound to one form.
         return (ansi() ? FindNextFileA(search_, &a) : FindNextFileW(search_, &w)) != FALSE;
       }},
      {FileCall::kMove,
       [&] {
         // The first turn moves f.bin to moved.bin. The second tries the way back and fails, so
         // the file stays moved.bin, and the swap makes the third turn try that same way back. A
         // third move from f.bin would find no file and fail for the wrong reason.
         std::string from = turn == 2 ? "moved.bin" : "f.bin",
                     to = turn == 2 ? "f.bin" : "moved.bin";
         if (turn == 3) std::swap(from, to);
         return (ansi() ? MoveFileExA((folder + from).c_str(), (folder + to).c_str(), 0)
                        : MoveFileExW((wideFolder + platformtest::Wide(from)).c_str(),
                                      (wideFolder + platformtest::Wide(to)).c_str(), 0)) != FALSE;
       }},
      {FileCall::kVolume,
       [&] {
         WCHAR root[300];
         // Here ansi() merely picks between two wide functions. Both count under kVolume, so the
         // failing second call is GetVolumePathNameW although the first was GetVolumeInformationW.
         return (ansi() ? GetVolumeInformationW(WTEXT("Z:\\"), nullptr, 0, nullptr, nullptr,
                                                nullptr, nullptr, 0)
                        : GetVolumePathNameW(wideFile.c_str(), root, 300)) != FALSE;
       }},
  };
  for (FaultMode mode : {FaultMode::kOnce, FaultMode::kFromThenOn}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << (int)c.kind << ", persistent "
                                      << (mode == FaultMode::kFromThenOn));
      // Gives each row the same six bytes and, with the open below, a handle at the start of the
      // file, whatever the row before wrote or read.
      platformtest::WriteBytes(path_, "abcdef");
      handle_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 7, nullptr, OPEN_EXISTING,
                            0, nullptr);
      WIN32_FIND_DATAA first;
      search_ = FindFirstFileA((folder + "*").c_str(), &first);  // ".", "..", f.bin and more
      // Armed last, since the setup above makes calls of the kinds under test. For kOpen,
      // WriteBytes would be the first call and the CreateFileA after it the second, and handle_
      // would be invalid.
      tmtest::FailNthCall(c.kind, 2, ERROR_IO_DEVICE, mode);
      EXPECT_FALSE(tmtest::FaultFired());
      std::string outcome;
      for (turn = 1; turn <= 3; turn++) {
        bool ok = c.call();
        outcome += ok ? '+' : '-';
        if (!ok) {
          EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_DEVICE) << turn;
        }
      }
      EXPECT_EQ(outcome, mode == FaultMode::kOnce ? "+-+" : "+--");
      // Failed calls count like the others, and the opens, writes and searches of the setup do
      // not: arming started the count from zero.
      EXPECT_EQ(tmtest::FileCallsMade(c.kind), 3);
      EXPECT_TRUE(tmtest::FaultFired());
      // Comes before the cleanup, as a persistent move fault would also fail the move back below.
      tmtest::ResetFaults();
      CloseHandle(handle_);
      FindClose(search_);
      // Needed after the persistent move row, where the third turn fails and leaves the file as
      // moved.bin. In the other rows there is no moved.bin, and the failure of this call is
      // ignored.
      MoveFileExA((folder + "moved.bin").c_str(), path_.c_str(), 0);
    }
  }
}

// A sweep: a run without faults tells how many calls it makes; failing each
// of them in turn, whatever its kind, fires the fault every time, and one
// more than there are fires none.
TEST_F(Faults, AFaultOfAnyKindHitsTheNthCallAndARunCountsItsCalls) {
  // The wide form of the folder's path, since the file names used below are Korean and are passed
  // to the wide calls.
  const WString folder = platformtest::Plain(dir_);
  // Each result is combined as `call && ok`, with the call first. Written the other way round, a
  // failure would skip the calls after it, and the run would no longer make its full series.
  auto run = [&] {
    bool ok = platformtest::WriteBytes(folder + WTEXT("한글.txt"), "data");  // an open, a write
    ok = GetFileAttributesW((folder + WTEXT("한글.TXT")).c_str()) != INVALID_FILE_ATTRIBUTES && ok;
    ok = MoveFileExW((folder + WTEXT("한글.txt")).c_str(), (folder + WTEXT("moved.txt")).c_str(),
                     MOVEFILE_REPLACE_EXISTING) &&
         ok;
    // A first, its four reads of the folder (three names and the end) and three nexts.
    ok = platformtest::Search(folder + WTEXT("*")).size() == 3 && ok;
    ok = DeleteFileW((folder + WTEXT("moved.txt")).c_str()) && ok;
    return ok;
  };
  tmtest::ResetFaults();
  EXPECT_TRUE(run());
  const int calls = tmtest::FileCallsMade();
  // An open and a write make 2, the attributes and the move 2 more, the search 8 (one first, four
  // reads, three nexts) and the delete 1. Folder reads made to look names up are not among them.
  EXPECT_EQ(calls, 13);
  EXPECT_EQ(tmtest::FileCallsMade(FileCall::kFindNext), 3);
  EXPECT_EQ(tmtest::FileCallsMade(FileCall::kReadFolder), 4);
  EXPECT_FALSE(tmtest::FaultFired());
  // Up to its nth call a run is the same as the clean one, so each n from 1 to 13 must be reached
  // and fire. With n at 14 the run ends one call short of the fault and succeeds.
  for (int n = 1; n <= calls + 1; n++) {
    SCOPED_TRACE(n);
    tmtest::ResetFaults();
    tmtest::FailNthCall(FileCall::kAny, n, ERROR_WRITE_FAULT);
    bool ok = run();
    EXPECT_EQ(tmtest::FaultFired(), n <= calls);
    if (n > calls) {
      EXPECT_TRUE(ok);
    }
    // A run hit at its write, move or delete can leave the file under either name, and the next
    // run must start without it. On the last turn the fault still waits for call 14, which is this
    // delete; by then the run has already removed its file.
    DeleteFileW((folder + WTEXT("한글.txt")).c_str());
    DeleteFileW((folder + WTEXT("moved.txt")).c_str());
  }
}

// A folder whose reading breaks off: the search hands out the names read
// before, then fails with the error, never with "no more files"; when the
// very first read fails, so does the search's start.
TEST_F(Faults, AFolderWhoseReadingFailsEndsItsSearchWithTheError) {
  const std::string folder = dir_ / "list\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::vector<std::string> all = {".", "..", "a.txt", "b.txt", "c.txt", "d.txt"};
  // Starts at 2 because "." and ".." are in the folder without being made.
  for (size_t i = 2; i < all.size(); i++)
    ASSERT_TRUE(platformtest::WriteBytes(folder + all[i], "x"));
  struct Case {
    // A failing read k leaves k - 1 names to hand out: 4 gives three names and then the error.
    // Read 7 is the one that would find the end, so all six names come first and the error stands
    // where ERROR_NO_MORE_FILES would. Read 8 is not reached, and the fault does not fire.
    int failingRead;  // of seven: six names, then the end
    bool wide;
    DWORD firstError;  // of FindFirstFileA/W, or 0 when it succeeds
    size_t names;      // handed out
    DWORD endError;    // of the last FindNextFileA/W
  } cases[] = {
      {1, false, ERROR_IO_DEVICE, 0, 0},     {2, true, 0, 1, ERROR_IO_DEVICE},
      {4, false, 0, 3, ERROR_IO_DEVICE},     {7, true, 0, 6, ERROR_IO_DEVICE},
      {8, false, 0, 6, ERROR_NO_MORE_FILES},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failingRead);
    tmtest::ResetFaults();
    tmtest::FailNthCall(FileCall::kReadFolder, c.failingRead, ERROR_IO_DEVICE);
    std::vector<std::string> names;
    WIN32_FIND_DATAA a;
    WIN32_FIND_DATAW w;
    // Takes the name from the structure that this row's form fills in, turned into ANSI so that
    // both forms are checked against one list.
    auto take = [&] { names.push_back(c.wide ? platformtest::Ansi(w.cFileName) : a.cFileName); };
    HANDLE search = c.wide ? FindFirstFileW(platformtest::Wide(folder + "*").c_str(), &w)
                           : FindFirstFileA((folder + "*").c_str(), &a);
    if (c.firstError != 0) {
      EXPECT_EQ(search, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), c.firstError);
      EXPECT_TRUE(tmtest::FaultFired());
      // The search did not start, so there is no handle to close and there are no names to check.
      continue;
    }
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // FindFirstFile has already delivered a name, so it is taken before the first call for the
    // next one.
    do take();
    while (c.wide ? FindNextFileW(search, &w) : FindNextFileA(search, &a));
    // Read before FindClose, which could replace the error that ended the loop.
    EXPECT_EQ(GetLastError(), c.endError);
    FindClose(search);
    EXPECT_EQ(tmtest::FaultFired(), c.endError != ERROR_NO_MORE_FILES);
    // Whichever names the file system gave first, in search order.
    ASSERT_EQ(names.size(), c.names);
    for (const std::string &name : names)
      EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  }
}

// A folder read to look a name up without regard to case, whose reading
// breaks off: the call fails with the error, never answers "not there" (a
// name may be among those not read), and makes nothing; the next lookup
// reads the folder again. Its reads are counted on their own.
TEST_F(Faults, AFolderWhoseReadingFailsInALookupFailsTheCall) {
  struct Case {
    int failingRead;  // of four: ".", "..", "Kept.txt", then the end
    // The row {4, false} is the strict one: the existing name has been read by then, yet the call
    // must still fail because the folder was not read to its end.
    bool create;      // CreateFileA of a new name, else GetFileAttributesA of another spelling
  } cases[] = {{1, false}, {3, true}, {4, false}, {4, true}};
  // Gives each row a folder of its own, so no file or lookup of an earlier row enters into its
  // count.
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failingRead);
    const std::string folder = dir_ / ("look" + std::to_string(n++) + "\\");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // Written through the host's path with a plain stream, past the platform calls. n has already
    // been raised above, hence n - 1: the first row uses look0 in both places. The temporary
    // stream closes at the end of the statement, so the text is on disk before the fault is armed.
    std::ofstream(dir_.hostPath() + "/look" + std::to_string(n - 1) + "/Kept.txt") << "kept";
    tmtest::ResetFaults();
    tmtest::FailNthCall(FileCall::kLookUpFolder, c.failingRead, ERROR_IO_DEVICE);
    if (c.create) {
      HANDLE file = CreateFileA((folder + "new.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    } else {
      EXPECT_EQ(GetFileAttributesA((folder + "KEPT.TXT").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_DEVICE);
    EXPECT_TRUE(tmtest::FaultFired());
    EXPECT_EQ(tmtest::FiredKind(), FileCall::kLookUpFolder);
    // The failing read is counted and the reading stops there: a fault on read 3 leaves the count
    // at 3, not 4.
    EXPECT_EQ(tmtest::FileCallsMade(FileCall::kLookUpFolder), c.failingRead);
    // Lookup reads stay out of kAny's count, so a sweep over kAny is not shifted by how often a
    // folder has to be read for a name.
    EXPECT_EQ(tmtest::FileCallsMade(FileCall::kAny), 1);  // the call itself
    tmtest::ResetFaults();
    // Shows that the failed create left no new.txt behind.
    EXPECT_EQ(platformtest::Search(folder + "*"),
              (std::vector<std::string>{".", "..", "Kept.txt"}));
    EXPECT_EQ(platformtest::ReadBytes(folder + "KEPT.TXT"), "kept");
    // Three names and the end. Nothing of the broken reading is reused, and the search and the
    // read by another spelling together cost one full reading.
    EXPECT_EQ(tmtest::FileCallsMade(FileCall::kLookUpFolder), 4);  // read again, whole
  }
}

// The limit counts bytes written after it is set, over several calls: 8 of the 10 go with the
// first write, 2 with the second and none with the third.
TEST_F(Faults, AFullDiskTakesWhatFitsThenFails) {
  tmtest::DiskFullAfter(10);
  HANDLE file = Open(GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "12345678", 8, &written, nullptr));
  // Fails although it wrote something: two bytes were left, so "ab" is on disk and the count says
  // 2. The return value alone does not tell how much was taken.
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
  // These six characters become eight bytes with CR LF line ends, and the first four, "ab" and its
  // line end, fill the disk.
  fputs("ab\ncd\n", stream);
  // The stream may hold the text in its buffer until now, so the failure is looked for at the
  // flush and not at fputs.
  EXPECT_NE(fflush(stream), 0);
  fclose(stream);
  EXPECT_EQ(platformtest::ReadBytes(dir_ / "log.txt"), "ab\r\n");
}

TEST_F(Faults, AnArmedFileOrFolderVanishesBeforeTheCallThatNamesIt) {
  ASSERT_TRUE(platformtest::WriteBytes(path_, "x"));
  tmtest::VanishBeforeOpen(path_.c_str());
  // A call that does not open the file springs the trap too: naming the path is enough.
  EXPECT_EQ(GetFileAttributesA(path_.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(platformtest::WriteBytes(path_, "back"));  // once only
  EXPECT_EQ(platformtest::ReadBytes(path_), "back");

  tmtest::VanishBeforeOpen(path_.c_str());
  EXPECT_EQ(Open(GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(CreateDirectoryA((dir_ / "Folder").c_str(), nullptr));
  ASSERT_TRUE(platformtest::WriteBytes(dir_ / "Folder\\inside.txt", "i"));
  // Armed in another spelling and with a trailing backslash, and searched for in a third spelling;
  // they still match. The folder goes although a file is in it.
  tmtest::VanishBeforeOpen((dir_ / "folder\\").c_str());
  DWORD error = 0;
  EXPECT_TRUE(platformtest::Search(dir_ / "FOLDER\\*.*", &error).empty());
  // The missing part is the folder in front of the pattern, not the last name, hence the path
  // error where the file cases above give ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(error, (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA((dir_ / "Folder").c_str()), INVALID_FILE_ATTRIBUTES);

  // A wide path arms it too, for the wide calls.
  const WString wide = platformtest::Plain(dir_) + WTEXT("한글.txt");
  ASSERT_TRUE(platformtest::WriteBytes(wide, "x"));
  tmtest::VanishBeforeOpen(wide.c_str());
  // ReadBytes answers "<missing>" for a file that is not there, which keeps it apart from an empty
  // one.
  EXPECT_EQ(platformtest::ReadBytes(wide), "<missing>");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(Faults, WriteTimesCanRoundUpToTwoSecondsAsOnFat) {
  constexpr uint64_t kBase = 132223104000000000ull;  // 2020-01-01, an even second
  // A FILETIME counts steps of 100 nanoseconds, ten million to the second.
  constexpr uint64_t kSecond = 10000000ull;
  struct Case {
    // The offsets from kBase show the rule: 0 stays, while a single step or one whole second goes
    // up to 2 seconds, and 2 seconds and a step goes up to 4. An exact even second is left alone.
    uint64_t set, kept;
  } cases[] = {
      {kBase, kBase},
      {kBase + 1, kBase + 2 * kSecond},
      {kBase + kSecond, kBase + 2 * kSecond},
      {kBase + 2 * kSecond + 1, kBase + 4 * kSecond},
  };
  ASSERT_TRUE(platformtest::WriteBytes(path_, "t"));
  tmtest::RoundWriteTimesTo2Seconds(true);
  for (const Case &c : cases) {
    HANDLE file = Open(GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Splits the 64-bit time into its low and high halves; the check below joins them again.
    FILETIME set = {(DWORD)c.set, (DWORD)(c.set >> 32)}, kept;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &set));
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &kept));
    CloseHandle(file);
    EXPECT_EQ((uint64_t)kept.dwHighDateTime << 32 | kept.dwLowDateTime, c.kept) << c.set - kBase;
  }
}

TEST_F(Faults, WriteTimesBelowAFolderCanBeKeptOffByAShift) {
  // The odd 5 steps show that the time is moved by exactly the shift and not rounded to a coarser
  // unit.
  constexpr uint64_t kSet = 132223104000000000ull + 5;
  constexpr int64_t kShift = 30000000;  // 3 seconds
  ASSERT_TRUE(CreateDirectoryA((dir_ / "volume").c_str(), nullptr));
  tmtest::ShiftWriteTimesBelow((dir_ / "volume").c_str(), kShift);
  struct Case {
    std::string path;
    // The file inside the folder reads back 3 seconds later than it was set, and path_, which lies
    // beside the folder, reads back unchanged.
    uint64_t kept;
  } cases[] = {{dir_ / "volume\\f.bin", kSet + kShift}, {path_, kSet}};
  for (const Case &c : cases) {
    ASSERT_TRUE(platformtest::WriteBytes(c.path, "t"));
    HANDLE file = CreateFileA(c.path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME set = {(DWORD)kSet, (DWORD)(kSet >> 32)}, kept;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &set));
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &kept));
    CloseHandle(file);
    EXPECT_EQ((uint64_t)kept.dwHighDateTime << 32 | kept.dwLowDateTime, c.kept) << c.path;
  }
}

// A folder made the root of a FAT volume answers for every path in it, the
// deepest such root first; elsewhere the real volume answers.
TEST_F(Faults, AFolderCanStandForTheRootOfAVolumeOfAnotherKind) {
  // The order matters: CreateDirectoryA makes one level at a time, so each parent comes before the
  // folders in it.
  for (const char *folder : {"fat", "fat\\inner", "fat\\inner\\sub", "other"})
    ASSERT_TRUE(CreateDirectoryA((dir_ / folder).c_str(), nullptr));
  // One root is given without a trailing backslash and the next with one. Both are accepted, and
  // GetVolumePathNameW answers with the backslash for both.
  tmtest::SetVolumeFileSystem((dir_ / "fat").c_str(), "FAT32");
  tmtest::SetVolumeFileSystem((dir_ / "fat\\inner\\").c_str(), "FAT");
  struct Case {
    std::string path;
    // The root comes back as it was registered, not as the path was spelled: "FAT\new\x.txt" gives
    // "fat\", although neither new nor x.txt exists. A path in fat\inner\sub gives fat\inner, not
    // the outer fat.
    std::string root;  // empty: the real volume's, not below the temporary folder
    const char *fileSystem;
  } cases[] = {
      {dir_ / "fat\\", dir_ / "fat\\", "FAT32"},
      {dir_ / "FAT\\new\\x.txt", dir_ / "fat\\", "FAT32"},
      {dir_ / "fat\\inner\\sub\\", dir_ / "fat\\inner\\", "FAT"},
      {dir_ / "other\\", "", "NTFS"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    WCHAR root[MAX_PATH] = {};
    ASSERT_TRUE(GetVolumePathNameW(platformtest::Wide(c.path).c_str(), root, MAX_PATH));
    if (c.root.empty()) {
      EXPECT_EQ(platformtest::Ansi(root).find(dir_.path()), std::string::npos)
          << platformtest::Ansi(root);
    } else {
      EXPECT_EQ(platformtest::Ansi(root), c.root);
    }
    WCHAR name[16] = {};
    // Asks about the root that the call above returned, so the two calls are tested as a pair:
    // path to root, then root to file system.
    ASSERT_TRUE(GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, name, 16));
    EXPECT_EQ(platformtest::Ansi(name), c.fileSystem);
  }
}

// The free space read fails on its own count, which kAny's neither moves
// nor fails; a limit shows fewer free bytes, never more than there are.
TEST_F(Faults, TheFreeSpaceReadFailsOnItsOwnAndCanShowANearlyFullVolume) {
  const WString folder = platformtest::Plain(dir_);
  ULARGE_INTEGER caller{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(folder.c_str(), &caller, &total, &free));
  // Taken before any limit is set, as the measure for the limited answers below.
  const uint64_t realFree = free.QuadPart;
  tmtest::FailNthCall(FileCall::kAny, 1, ERROR_IO_DEVICE);
  EXPECT_TRUE(GetDiskFreeSpaceExW(folder.c_str(), &caller, nullptr, nullptr));
  EXPECT_EQ(tmtest::FileCallsMade(FileCall::kAny), 0);
  EXPECT_FALSE(tmtest::FaultFired());
  // Arming starts this kind's count from zero, so the two reads already made do not count and the
  // second of the next two fails.
  tmtest::FailNthCall(FileCall::kFreeSpace, 2, ERROR_IO_DEVICE);
  EXPECT_TRUE(GetDiskFreeSpaceExW(folder.c_str(), &caller, nullptr, nullptr));
  EXPECT_FALSE(GetDiskFreeSpaceExW(folder.c_str(), &caller, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_DEVICE);
  EXPECT_EQ(tmtest::FiredKind(), FileCall::kFreeSpace);
  EXPECT_EQ(tmtest::FileCallsMade(FileCall::kFreeSpace), 2);
  EXPECT_EQ(tmtest::FileCallsMade(FileCall::kAny), 0);
  tmtest::ResetFaults();

  tmtest::LimitFreeSpace(4096);
  ASSERT_TRUE(GetDiskFreeSpaceExW(folder.c_str(), &caller, &total, &free));
  // The smaller of the two, because the real volume may itself have fewer than 4096 bytes left.
  EXPECT_EQ(caller.QuadPart, std::min<uint64_t>(4096, realFree));
  EXPECT_EQ(free.QuadPart, std::min<uint64_t>(4096, realFree));
  EXPECT_GT(total.QuadPart, 4096u);
  // A limit above the real free space changes nothing: the answer stays below the limit, as the
  // limit is a ceiling and not the value reported.
  tmtest::LimitFreeSpace(UINT64_MAX);
  ASSERT_TRUE(GetDiskFreeSpaceExW(folder.c_str(), nullptr, nullptr, &free));
  EXPECT_LT(free.QuadPart, UINT64_MAX);
}

// Each fault armed here would spoil the write or the read after the reset: the open, write and
// read faults, the full disk that takes no byte, and the vanishing of path_ itself.
TEST_F(Faults, ResetDisarmsEverything) {
  ASSERT_TRUE(platformtest::WriteBytes(path_, "x"));
  tmtest::FailNthCall(FileCall::kOpen, 1, ERROR_ACCESS_DENIED);
  tmtest::FailNthCall(FileCall::kRead, 1, ERROR_READ_FAULT, FaultMode::kFromThenOn);
  tmtest::FailNthCall(FileCall::kWrite, 1, ERROR_WRITE_FAULT, FaultMode::kFromThenOn);
  tmtest::DiskFullAfter(0);
  tmtest::VanishBeforeOpen(path_.c_str());
  tmtest::ResetFaults();
  ASSERT_TRUE(platformtest::WriteBytes(path_, "fine"));
  EXPECT_EQ(platformtest::ReadBytes(path_), "fine");
}

// Successive outputs are joined with nothing between them, and the non-ASCII text comes back with
// the same bytes it was sent with.
TEST(DebugOutput, CapturesTheDebuggerTextUntilCleared) {
  // The buffer outlives a single test, so text from an earlier one is dropped first.
  tmtest::DebugOutput().clear();
  OutputDebugStringA("caption");
  OutputDebugStringA(" : ");
  OutputDebugStringA("テキスト\n");
  EXPECT_EQ(tmtest::DebugOutput(), "caption : テキスト\n");
  // DebugOutput returns a reference to the buffer itself, so assigning an empty string clears it
  // just as clear() does.
  tmtest::DebugOutput() = "";
  OutputDebugStringA("next");
  EXPECT_EQ(tmtest::DebugOutput(), "next");
}

}  // namespace
