// What only the native layer can be held to in the wide calls: the limits
// of paths that Wine does not enforce (plain paths of MAX_PATH units or
// more) or enforces otherwise (a name or path beyond what Linux holds, which
// Wine cuts or fails with other errors); names UTF-8 cannot hold; the
// refusals that Wine, run as root, does not make; the file system of a
// volume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "posix/testing/testing_files.h"
#include "support/Mounts.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::Names;
using platformtest::ReadBytes;
using platformtest::Search;
using platformtest::WriteBytes;
using platformtest::WString;

namespace {

// Every call that takes a path fails alike for it.
void ExpectEveryCallFails(const WString &path, DWORD error) {
  SCOPED_TRACE(testing::Message() << path.size() << " units");
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), error);
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), error);
  EXPECT_FALSE(CreateDirectoryW(path.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), error);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), error);
  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(path.c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), error);
}

TEST(WideLimits, APathBeyondWhatWindowsOrLinuxHoldsFailsWholeNeverCut) {
  TempDir dir;
  const WString plain = platformtest::Plain(dir), root = platformtest::Long(dir);
  // A plain path of MAX_PATH - 1 units works, one more does not; in the
  // \\?\ form it does.
  WString fits = plain + WString(MAX_PATH - 1 - plain.size(), WTEXT('x'));
  WString tooLong = fits + WTEXT("y");
  EXPECT_TRUE(WriteBytes(fits, "fits"));
  ExpectEveryCallFails(tooLong, ERROR_FILENAME_EXCED_RANGE);
  EXPECT_TRUE(WriteBytes(WTEXT("\\\\?\\") + tooLong, "long"));
  EXPECT_EQ(ReadBytes(WTEXT("\\\\?\\") + tooLong), "long");
  // A name of 255 bytes of UTF-8 works; one more byte, in ASCII or kanji
  // (86 of them are 258 bytes), does not, and never opens a shorter name.
  EXPECT_TRUE(WriteBytes(root + WString(255, WTEXT('n')), "255"));
  EXPECT_TRUE(WriteBytes(root + WString(85, WTEXT('漢')), "85"));
  ExpectEveryCallFails(root + WString(256, WTEXT('n')), ERROR_FILENAME_EXCED_RANGE);
  ExpectEveryCallFails(root + WString(86, WTEXT('漢')), ERROR_FILENAME_EXCED_RANGE);
  // A path of more than 4,095 bytes, and one of more than 32,767 units.
  WString folder = root;
  while (true) {
    WString next = folder + WString(200, WTEXT('d')) + WTEXT("\\");
    if (!CreateDirectoryW(next.c_str(), nullptr)) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
      break;
    }
    folder = next;
  }
  EXPECT_GT(folder.size(), 3800u);
  ExpectEveryCallFails(folder + WString(200, WTEXT('e')), ERROR_FILENAME_EXCED_RANGE);
  WString huge = root;
  while (huge.size() <= 32767) huge += WString(100, WTEXT('h')) + WTEXT("\\");
  ExpectEveryCallFails(huge + WTEXT("x"), ERROR_FILENAME_EXCED_RANGE);
  // ".", "..", the four files that fit and the first folder.
  EXPECT_EQ(Search(root + WTEXT("*")).size(), 7u);
}

TEST(WideLimits, ANameThatUtf8CannotHoldFailsClearly) {
  // An unpaired surrogate: NTFS holds it, a UTF-8 file system cannot.
  // (Wine answers ERROR_FILE_NOT_FOUND.)
  TempDir dir;
  for (WCHAR surrogate : {(WCHAR)0xD800, (WCHAR)0xDC00}) {
    WString name = WTEXT("x") + WString(1, surrogate) + WTEXT(".txt");
    ExpectEveryCallFails(platformtest::Plain(dir) + name, ERROR_INVALID_NAME);
    ExpectEveryCallFails(platformtest::Long(dir) + name, ERROR_INVALID_NAME);
  }
  EXPECT_EQ(Search(platformtest::Plain(dir) + WTEXT("*")), (Names{WTEXT("."), WTEXT("..")}));
}

TEST(WideMoves, RefuseWhatWindowsRefusesAndChangeTheCaseOfANameAsWindowsDoes) {
  TempDir dir;
  const WString root = platformtest::Plain(dir);
  ASSERT_TRUE(WriteBytes(root + WTEXT("from.txt"), "from"));
  // A read-only target is not replaced (Wine as root replaces it).
  ASSERT_TRUE(WriteBytes(root + WTEXT("ro.txt"), "ro"));
  ASSERT_TRUE(SetFileAttributesW((root + WTEXT("ro.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(MoveFileExW((root + WTEXT("from.txt")).c_str(), (root + WTEXT("ro.txt")).c_str(),
                           MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadBytes(root + WTEXT("ro.txt")), "ro");
  // A folder does not replace a file (Wine lets it).
  ASSERT_TRUE(CreateDirectoryW((root + WTEXT("folder")).c_str(), nullptr));
  EXPECT_FALSE(MoveFileExW((root + WTEXT("folder")).c_str(), (root + WTEXT("from.txt")).c_str(),
                           MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // A read-only file itself moves.
  EXPECT_TRUE(MoveFileExW((root + WTEXT("ro.txt")).c_str(), (root + WTEXT("ro2.txt")).c_str(), 0));
  // Another case of the same name renames it (Wine keeps the old spelling).
  for (const WCHAR *spelling : {WTEXT("FROM.TXT"), WTEXT("From.txt")}) {
    EXPECT_TRUE(MoveFileExW((root + WTEXT("from.txt")).c_str(), (root + spelling).c_str(), 0));
    EXPECT_EQ(Search(root + WTEXT("*")),
              (Names{WTEXT("."), WTEXT(".."), WTEXT("folder"), spelling, WTEXT("ro2.txt")}));
  }
  EXPECT_EQ(ReadBytes(root + WTEXT("from.txt")), "from");
}

TEST(WideConversions, RefuseWhatUtf8CannotTakeAsTheDocumentationSays) {
  // Wine accepts these; Windows refuses them.
  char out[8];
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, WTEXT("a"), 1, out, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(
      WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, WTEXT("a"), 1, out, 8, nullptr, nullptr),
      0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
  WCHAR wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, wide, 4), 0);  // no other code page here
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

class WideVolumes : public ::testing::Test {
 protected:
  void TearDown() override { tmtest::ResetFaults(); }

  // The volume root that GetVolumePathNameW gives for a path, and the file
  // system that GetVolumeInformationW gives for that root.
  static WString VolumeOf(const WString &path) {
    WCHAR root[1024] = {};
    EXPECT_TRUE(GetVolumePathNameW(path.c_str(), root, 1024)) << Utf8(path);
    return root;
  }
  static WString FileSystemOf(const WString &root) {
    WCHAR name[32] = {};
    EXPECT_TRUE(
        GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, 32))
        << Utf8(root);
    return name;
  }
};

TEST_F(WideVolumes, ATestCanMakeAFolderTheRootOfAVolumeWithAFileSystemOfItsChoice) {
  TempDir dir;
  const WString root = platformtest::Plain(dir);
  ASSERT_TRUE(CreateDirectoryW((root + WTEXT("fat")).c_str(), nullptr));
  tmtest::SetVolumeFileSystem((dir / "fat\\").c_str(), "FAT32");
  EXPECT_EQ(VolumeOf(root + WTEXT("FAT\\sub\\x.txt")), root + WTEXT("fat\\"));
  EXPECT_EQ(VolumeOf(WTEXT("\\\\?\\") + root + WTEXT("fat")),
            WTEXT("\\\\?\\") + root + WTEXT("fat\\"));
  EXPECT_EQ(FileSystemOf(root + WTEXT("fat\\")), WTEXT("FAT32"));
  EXPECT_NE(VolumeOf(root + WTEXT("other.txt")), root + WTEXT("fat\\"));
  tmtest::ResetFaults();
  EXPECT_NE(VolumeOf(root + WTEXT("fat\\x.txt")), root + WTEXT("fat\\"));
}

TEST_F(WideVolumes, AMountedVolumeIsFoundAndItsFileSystemTold) {
  TempDir dir;
  const WString root = platformtest::Plain(dir);
  ASSERT_TRUE(CreateDirectoryW((root + WTEXT("tmpfs")).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + WTEXT("fat")).c_str(), nullptr));
  mounts::Mounts volumes;
  if (mounts::Unavailable({"mountpoint"}).empty()) {
    ASSERT_TRUE(volumes.Tmpfs("1m", dir.hostPath() + "/tmpfs"));
    EXPECT_EQ(VolumeOf(root + WTEXT("tmpfs\\new\\x.txt")), root + WTEXT("tmpfs\\"));
    EXPECT_EQ(FileSystemOf(root + WTEXT("tmpfs\\")), WTEXT("NTFS"));
  }
  std::string unavailable = mounts::Unavailable({"mkfs.fat", "fusefat", "mountpoint"});
  if (!unavailable.empty()) GTEST_SKIP() << "no FAT volume: " << unavailable;
  ASSERT_TRUE(volumes.Fat(dir.hostPath() + "/fat.img", dir.hostPath() + "/fat"));
  EXPECT_EQ(VolumeOf(root + WTEXT("Fat\\x.txt")), root + WTEXT("fat\\"));
  EXPECT_EQ(FileSystemOf(root + WTEXT("fat\\")), WTEXT("FAT"));  // 16 MiB: FAT16
}

}  // namespace
