// The file operations' failure paths: faults injected into reads, writes and
// opens, a source that vanishes, a disk that fills up, and what each leaves.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/posix/testing/testing.h"
#include "support/Reports.h"
#include "support/TempDir.h"
#include "support/WidePaths.h"
#include "sync/FileOps.h"

namespace fs = std::filesystem;

namespace {

const std::string kCopyCaption = "■ファイルコピーエラー";

// Goes through the same file calls that the faults hook into, so the tests write their files
// before arming one. A failed ASSERT here leaves just this helper, not the calling test.
void WriteBytes(const std::string &path, const std::string &bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// True for folders as well as files, which the folder removal test relies on.
bool Exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int NoStop(int) { return 0; }
// The copy reports position 0 before it has moved any data, and that call is let through. For a 10
// MiB file the next report is 4000, after the first 4 MiB, and the nonzero answer stops the copy
// there.
int StopAfterFirstChunk(int position) { return position > 0 ? 1 : 0; }

// Faults and recorded message boxes are shared by the whole process, so they are reset on both
// sides of each test to keep one test's leftovers from reaching the next.
class FileOpsFault : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    tmtest::ResetFaults();
  }
  void TearDown() override {
    tmtest::ResetFaults();
    tmtest::ResetWindows();
  }

  // Must be declared before report_, which is bound to it: members are built in this order and
  // destroyed in reverse, so the report outlives its user.
  BoxReport boxes_;
  ReportInUse report_{boxes_};

  // The one copy error box, naming both paths.
  static void ExpectCopyErrorBox(const std::string &source, const std::string &destination) {
    // An ASSERT, because the lines below index the first box.
    ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(tmtest::MessageBoxes()[0].caption, kCopyCaption);
    EXPECT_EQ(tmtest::MessageBoxes()[0].text,
              "ファイルをコピーするのに失敗しました。\n\n" + source + "\n" + destination);
  }
};

// Breaks the copy at each stage in turn and expects the same result: no destination, an untouched
// source and one error box.
TEST_F(FileOpsFault, AFailedCopyLeavesNoPartialDestination) {
  struct Case {
    const char *what;
    // Stored as a function so that the fault is armed inside the loop, after the previous one was
    // reset. The open cases count on the copy opening the source first and the destination second.
    std::function<void()> arm;
  } cases[] = {
      {"first read fails",
       [] { tmtest::FailNthCall(tmtest::FileCall::kRead, 1, ERROR_READ_FAULT); }},
      {"third read fails",
       [] { tmtest::FailNthCall(tmtest::FileCall::kRead, 3, ERROR_READ_FAULT); }},
      {"first write fails",
       [] { tmtest::FailNthCall(tmtest::FileCall::kWrite, 1, ERROR_WRITE_FAULT); }},
      {"second write fails",
       [] { tmtest::FailNthCall(tmtest::FileCall::kWrite, 2, ERROR_WRITE_FAULT); }},
      {"every write from the second fails",
       [] {
         // Unlike the case before, the failure persists, so a later write cannot succeed either.
         tmtest::FailNthCall(tmtest::FileCall::kWrite, 2, ERROR_WRITE_FAULT,
                             tmtest::FaultMode::kFromThenOn);
       }},
      {"disk full after 5 MiB", [] { tmtest::DiskFullAfter(5 * 1024 * 1024); }},
      {"source cannot be opened",
       [] { tmtest::FailNthCall(tmtest::FileCall::kOpen, 1, ERROR_SHARING_VIOLATION); }},
      {"destination cannot be created",
       [] { tmtest::FailNthCall(tmtest::FileCall::kOpen, 2, ERROR_ACCESS_DENIED); }},
  };
  TempDir dir;
  std::string source = dir / "big.bin", destination = dir / "copy.bin";
  // 10 MiB is copied in chunks of 4, 4 and 2 MiB, so a third read and a second write do take
  // place, and a disk that is full after 5 MiB gives out during the second chunk. A smaller file
  // could finish before the fault was reached.
  std::string bytes(10485760, 'b');
  WriteBytes(source, bytes);
  for (const Case &c : cases) {
    tmtest::ResetFaults();
    // ExpectCopyErrorBox wants exactly one box, so those of the previous case have to go.
    tmtest::MessageBoxes().clear();
    c.arm();
    EXPECT_EQ(CopyFileWithProgress(LongPath(source), LongPath(destination), NoStop),
              Outcome::kFailed)
        << c.what;
    // Disarmed before the checks, so that they see the real state of the files.
    tmtest::ResetFaults();
    EXPECT_FALSE(Exists(destination)) << c.what;
    // Read through the host's own file system, independently of the Windows-style calls under
    // test.
    EXPECT_EQ(fs::file_size(dir.hostPath() + "/big.bin"), bytes.size()) << c.what;
    ExpectCopyErrorBox(source, destination);
  }
}

TEST_F(FileOpsFault, AVanishedSourceLeavesNothingAtEitherPath) {
  TempDir dir;
  std::string source = dir / "gone.txt", destination = dir / "copy.txt";
  WriteBytes(source, "soon gone");
  tmtest::VanishBeforeOpen(source.c_str());
  EXPECT_EQ(CopyFileWithProgress(LongPath(source), LongPath(destination), NoStop),
            Outcome::kFailed);
  // Shows that the file really vanished and that the failed copy did not create it again.
  EXPECT_FALSE(Exists(source));
  EXPECT_FALSE(Exists(destination));
  ExpectCopyErrorBox(source, destination);
}

// A copy over a read-only file that fails, because the source is missing or
// because the final move is refused, leaves the target as it was, bit and
// bytes, and no leftover beside it; one that succeeds replaces it whole.
TEST_F(FileOpsFault, AFailedCopyLeavesTheTargetAsItWas) {
  TempDir dir;
  std::string destination = dir / "kept.txt";
  WriteBytes(destination, "older");
  // Set after the contents are written, since CREATE_ALWAYS is refused on a read-only file.
  ASSERT_TRUE(SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_READONLY));
  WriteBytes(dir / "source.txt", "newer");
  auto expectKept = [&](const char *what) {
    EXPECT_EQ(fs::file_size(dir.hostPath() + "/kept.txt"), 5u) << what;
    EXPECT_TRUE(GetFileAttributesA(destination.c_str()) & FILE_ATTRIBUTE_READONLY) << what;
    EXPECT_FALSE(fs::exists(dir.hostPath() + "/kept.txt.Twinmirror-partial")) << what;
  };

  EXPECT_EQ(CopyFileWithProgress(LongPath(dir / "missing.txt"), LongPath(destination), NoStop),
            Outcome::kFailed);
  expectKept("missing source");
  // Lets the copy get as far as its last step: the data is already in the partial file when moving
  // it over the target is refused, so that file has to be cleaned up.
  tmtest::FailNthCall(tmtest::FileCall::kMove, 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(CopyFileWithProgress(LongPath(dir / "source.txt"), LongPath(destination), NoStop),
            Outcome::kFailed);
  expectKept("refused move");
  // One box for each of the two failures, as nothing cleared the list in between.
  EXPECT_EQ(tmtest::MessageBoxes().size(), 2u);

  tmtest::ResetFaults();
  EXPECT_EQ(CopyFileWithProgress(LongPath(dir / "source.txt"), LongPath(destination), NoStop),
            Outcome::kDone);
  EXPECT_EQ(fs::file_size(dir.hostPath() + "/kept.txt"), 5u);
  // The copy takes its attributes from the source, which is not read-only, so the target's old bit
  // must not carry over.
  EXPECT_FALSE(GetFileAttributesA(destination.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(fs::exists(dir.hostPath() + "/kept.txt.Twinmirror-partial"));
}

TEST_F(FileOpsFault, AStopShowsNoBox) {
  TempDir dir;
  std::string source = dir / "big.bin", destination = dir / "copy.bin";
  WriteBytes(source, std::string(10485760, 's'));
  // A stop is reported as kCancelled, distinct from kFailed, and the user who asked for it gets no
  // error box.
  EXPECT_EQ(CopyFileWithProgress(LongPath(source), LongPath(destination), StopAfterFirstChunk),
            Outcome::kCancelled);
  EXPECT_FALSE(Exists(destination));
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(FileOpsFault, AComparisonThatCannotReadFailsWithoutABox) {
  TempDir dir;
  // Each 6 MiB file is read in two chunks, 4 and 2 MiB, which makes four reads for the pair, and
  // the loop fails each in turn. The contents must be equal: a difference in the first chunk would
  // end the comparison before reads 3 and 4.
  WriteBytes(dir / "first", std::string(6291456, 'f'));
  WriteBytes(dir / "second", std::string(6291456, 'f'));
  for (int nth : {1, 2, 3, 4}) {
    tmtest::ResetFaults();
    tmtest::FailNthCall(tmtest::FileCall::kRead, nth, ERROR_READ_FAULT);
    int equal = -1;
    EXPECT_EQ(
        CompareFileContents(LongPath(dir / "first"), LongPath(dir / "second"), NoStop, &equal),
        Outcome::kFailed)
        << nth;
  }
  // Checked once after the loop, so it covers all four failures.
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(FileOpsFault, AFailedDeletionPutsReadOnlyBack) {
  // DeleteFileA refuses a folder, so the deletion fails after the bit was
  // cleared.
  TempDir dir;
  std::string path = dir / "folder";
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  DWORD attributes = GetFileAttributesA(path.c_str());
  // Without the bit there would be nothing to clear and put back, and the test would prove
  // nothing.
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(DeleteFileForced(LongPath(path), attributes), 0);
  // Compares the whole attribute value, so a restore that lost or added another bit would fail
  // too.
  EXPECT_EQ(GetFileAttributesA(path.c_str()), attributes);
}

TEST_F(FileOpsFault, ForcedRemovalRestoresReadOnlyWhenItFails) {
  TempDir dir;
  std::string folder = dir / "ro\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  WriteBytes(folder + "inside.txt", "i");
  ASSERT_TRUE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_READONLY));
  // The folder still holds a file, so its removal fails after the read-only bit was lifted, and
  // the next line checks that the bit came back.
  EXPECT_EQ(RemoveFolderForced(LongPath(folder)), 0);
  EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(DeleteFileA((folder + "inside.txt").c_str()));
  // The same call on the same read-only folder succeeds once it is empty, so the bit alone does
  // not prevent removal.
  EXPECT_EQ(RemoveFolderForced(LongPath(folder)), 1);
  EXPECT_FALSE(Exists(folder));
}

// A size-limited tmpfs stands for a disk that fills up during the copy.
struct SmallDisk {
  // Declared before mounted, whose initializer needs this folder's path as the mount point.
  TempDir dir;
  // 6 MiB holds the first 4 MiB chunk but not the second. Mounting needs privileges, so a refusal
  // is recorded here and the test skips itself.
  bool mounted = mount("tmpfs", dir.hostPath().c_str(), "tmpfs", 0, "size=6m") == 0;
  // Runs before dir is destroyed, so the file system is detached before its mount point is
  // removed.
  ~SmallDisk() {
    if (mounted) umount(dir.hostPath().c_str());
  }
};

TEST_F(FileOpsFault, ARealFullDiskLeavesNoPartialCopy) {
  // The 10 MiB source needs a folder of its own, as it would not fit on the small disk.
  TempDir dir;
  SmallDisk small;
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string source = dir / "big.bin", destination = small.dir / "copy.bin";
  WriteBytes(source, std::string(10485760, 'd'));
  EXPECT_EQ(CopyFileWithProgress(LongPath(source), LongPath(destination), NoStop),
            Outcome::kFailed);
  // Checked while the disk is still mounted, so it looks at the small disk itself and not at the
  // bare folder beneath.
  EXPECT_FALSE(Exists(destination));
  ExpectCopyErrorBox(source, destination);
}

}  // namespace
