// The native layer's path mapping and errno mapping, each as a table, and
// the folder index that keeps case-insensitive lookup cheap.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform.h"
#include "posix/kernel/kernel_internal.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(MapPath, MapsWindowsPathsToHostPaths) {
  TempDir dir;
  CurrentDirectory here(dir);
  const std::string cwd = dir.hostPath();
  fs::create_directories(cwd + "/Sub");
  std::ofstream(cwd + "/Sub/File.txt") << "f";
  fs::create_directories(fs::path(cwd) / fs::path(u8"ソ"));
  fs::create_directory_symlink(cwd + "/Sub", cwd + "/link");
  std::string tooLong(MAX_PATH, 'x');
  std::string longCwd = cwd;  // with backslashes, for a \\?\ path
  for (char &c : longCwd)
    if (c == '/') c = '\\';
  struct Case {
    std::string windows;
    DWORD error;
    std::string host;
  } cases[] = {
      {"Z:\\tmp", ERROR_SUCCESS, "/tmp"},
      {"z:/tmp/", ERROR_SUCCESS, "/tmp"},
      {"Z:\\", ERROR_SUCCESS, "/"},
      {"Z:\\tmp\\..\\..\\tmp", ERROR_SUCCESS, "/tmp"},  // no higher than the root
      {"\\tmp", ERROR_SUCCESS, "/tmp"},                 // the root of the current drive
      {"Z:", ERROR_SUCCESS, cwd},                       // the drive's current folder
      {"Sub", ERROR_SUCCESS, cwd + "/Sub"},
      {"Z:sub", ERROR_SUCCESS, cwd + "/Sub"},
      {"sub\\FILE.TXT", ERROR_SUCCESS, cwd + "/Sub/File.txt"},
      {".\\x\\..\\SUB\\.\\file.txt", ERROR_SUCCESS, cwd + "/Sub/File.txt"},
      {"sub.\\file.txt. ", ERROR_SUCCESS, cwd + "/Sub/File.txt"},  // trailing dots and spaces go
      {"sub\\New.txt", ERROR_SUCCESS, cwd + "/Sub/New.txt"},       // a missing last name stays
      {"ソ\\表", ERROR_SUCCESS, cwd + (const char *)u8"/ソ/表"},
      {"LINK\\file.txt", ERROR_SUCCESS, cwd + "/link/File.txt"},  // through a link, by case
      {"Z:\\" + cwd.substr(1) + "\\SUB\\.\\file.txt", ERROR_SUCCESS, cwd + "/Sub/File.txt"},
      {"missing\\x", ERROR_PATH_NOT_FOUND, ""},
      {"sub\\missing\\x\\y", ERROR_PATH_NOT_FOUND, ""},
      {"sub\\File.txt\\x", ERROR_PATH_NOT_FOUND, ""},
      {"C:\\Windows", ERROR_PATH_NOT_FOUND, ""},
      {"\\\\server\\share\\x", ERROR_PATH_NOT_FOUND, ""},
      {"a?b", ERROR_INVALID_NAME, ""},
      {"sub\\a:b", ERROR_INVALID_NAME, ""},
      {"", ERROR_PATH_NOT_FOUND, ""},
      {tooLong, ERROR_FILENAME_EXCED_RANGE, ""},
      // A \\?\ path is taken as it is, and only its last name may be missing.
      {"\\\\?\\Z:\\", ERROR_SUCCESS, "/"},
      {"\\\\?\\z:" + longCwd + "\\SUB\\file.txt", ERROR_SUCCESS, cwd + "/Sub/File.txt"},
      {"\\\\?\\Z:" + longCwd + "\\sub.\\x. ", ERROR_PATH_NOT_FOUND, ""},
      {"\\\\?\\Z:" + longCwd + "\\sub\\x. ", ERROR_SUCCESS, cwd + "/Sub/x. "},
      {"\\\\?\\Z:\\tmp\\..\\tmp", ERROR_INVALID_NAME, ""},
      {"\\\\?\\Z:\\tmp/x", ERROR_INVALID_NAME, ""},
      {"\\\\?\\Z:", ERROR_INVALID_PARAMETER, ""},
      {"\\\\?\\C:\\Windows", ERROR_PATH_NOT_FOUND, ""},
      {"\\\\?\\UNC\\server\\share", ERROR_PATH_NOT_FOUND, ""},
      // A name before a separator loses one trailing dot, the last all of them.
      {"sub..\\file.txt", ERROR_PATH_NOT_FOUND, ""},
      {"sub\\file.txt...", ERROR_SUCCESS, cwd + "/Sub/File.txt"},
  };
  for (const Case &c : cases) {
    std::string host;
    EXPECT_EQ(tmkernel::MapPath(c.windows.c_str(), host), c.error) << c.windows;
    if (c.error == ERROR_SUCCESS) {
      EXPECT_EQ(host, c.host) << c.windows;
    }
  }
}

TEST(ErrorFromErrno, MapsToTheWin32Codes) {
  struct Case {
    int error;
    DWORD win32;
  } cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EROFS, ERROR_ACCESS_DENIED},
      {EISDIR, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_FULL},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EBADF, ERROR_INVALID_HANDLE},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {EBUSY, ERROR_SHARING_VIOLATION},
      {EIO, ERROR_IO_DEVICE},
      {EPROTO, ERROR_GEN_FAILURE},
  };
  for (const Case &c : cases) EXPECT_EQ(tmkernel::ErrorFromErrno(c.error), c.win32) << c.error;
}

TEST(FolderIndex, LooksUpAmongAHundredThousandNamesAndSeesOutsideChanges) {
  constexpr int kFiles = 100000;
  TempDir dir;
  char name[32];
  for (int i = 0; i < kFiles; i++) {
    snprintf(name, sizeof name, "File%06d.Dat", i);
    HANDLE file = CreateFileA((dir / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    CloseHandle(file);
  }
  for (const char *spelling : {"FILE000000.DAT", "file054321.dat", "fIlE099999.dAt"})
    EXPECT_EQ(GetFileAttributesA((dir / spelling).c_str()), FILE_ATTRIBUTE_ARCHIVE) << spelling;
  EXPECT_EQ(GetFileAttributesA((dir / "file100000.dat").c_str()), INVALID_FILE_ATTRIBUTES);

  // Changes made outside the layer are seen on the next lookup.
  std::ofstream(dir.hostPath() + "/Outside.Txt") << "o";
  EXPECT_EQ(platformtest::ReadBytes(dir / "OUTSIDE.TXT"), "o");
  ASSERT_EQ(unlink((dir.hostPath() + "/File000007.Dat").c_str()), 0);
  EXPECT_EQ(GetFileAttributesA((dir / "file000007.dat").c_str()), INVALID_FILE_ATTRIBUTES);
  // Also a name that was just looked up and found missing.
  for (const char *made : {"Late.TXT", "late.txt"}) {
    EXPECT_EQ(GetFileAttributesA((dir / "late.txt").c_str()), INVALID_FILE_ATTRIBUTES) << made;
    std::ofstream(dir.hostPath() + "/" + made) << made;
    EXPECT_EQ(platformtest::ReadBytes(dir / "late.txt"), made);
    ASSERT_EQ(unlink((dir.hostPath() + "/" + made).c_str()), 0);
  }
  // And the layer's own deletions and creations keep the index right.
  EXPECT_TRUE(DeleteFileA((dir / "FILE000008.DAT").c_str()));
  EXPECT_EQ(GetFileAttributesA((dir / "file000008.dat").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(platformtest::WriteBytes(dir / "file000008.DAT", "again"));
  EXPECT_EQ(platformtest::ReadBytes(dir / "FILE000008.dat"), "again");

  std::vector<std::string> names = platformtest::Search(dir / "*.*");
  // ".", "..", the files less File000007 and with Outside.Txt.
  ASSERT_EQ(names.size(), (size_t)kFiles + 2);
  EXPECT_EQ(names[2], "File000000.Dat");
  EXPECT_EQ(names[9], "file000008.DAT");
  EXPECT_EQ(names.back(), "Outside.Txt");
}

// Once the layer knows a folder well enough to settle a missing name from
// its index, changes made outside the layer are still seen at once: a name
// made as spelled or in another case, and a whole folder put in the place
// of the one indexed.
TEST(FolderIndex, AKnownFolderChangedOutsideTheLayerIsLookedAtAgain) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "Box").c_str(), nullptr));
  for (int i = 0; i < 20; i++) {
    std::string name = "Box\\made" + std::to_string(i) + ".txt";
    EXPECT_EQ(GetFileAttributesA((dir / name).c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(platformtest::WriteBytes(dir / name, "m"));
  }
  const std::string box = dir.hostPath() + "/Box";
  struct Made {
    const char *name;   // made outside the layer
    const char *asked;  // looked up right before and after
  } mades[] = {{"Outside.txt", "Box\\Outside.txt"}, {"OTHER.TXT", "Box\\other.txt"}};
  for (const Made &made : mades) {
    EXPECT_EQ(GetFileAttributesA((dir / made.asked).c_str()), INVALID_FILE_ATTRIBUTES);
    std::ofstream(box + "/" + made.name) << made.name;
    EXPECT_EQ(GetFileAttributesA((dir / made.asked).c_str()), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(platformtest::ReadBytes(dir / made.asked), made.name);
  }
  // The folder moved away and another made in its place, with other names.
  ASSERT_EQ(rename(box.c_str(), (dir.hostPath() + "/Away").c_str()), 0);
  ASSERT_EQ(mkdir(box.c_str(), 0777), 0);
  std::ofstream(box + "/Made3.TXT") << "new folder";
  EXPECT_EQ(GetFileAttributesA((dir / "Box\\made1.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platformtest::ReadBytes(dir / "Box\\made3.txt"), "new folder");
  EXPECT_EQ(platformtest::ReadBytes(dir / "away\\MADE1.TXT"), "m");
}

TEST(FolderIndex, NamesThatDifferOnlyInCaseAreBothListedAndOneIsFound) {
  // Linux can hold both; Windows cannot, so which one a folded spelling
  // finds is only required to be one of them, the same every time.
  TempDir dir;
  std::ofstream(dir.hostPath() + "/x.TXT") << "upper";
  std::ofstream(dir.hostPath() + "/x.txt") << "lower";
  EXPECT_EQ(platformtest::Search(dir / "*"),
            (std::vector<std::string>{".", "..", "x.TXT", "x.txt"}));
  EXPECT_EQ(platformtest::ReadBytes(dir / "x.txt"), "lower");  // an exact match first
  std::string found = platformtest::ReadBytes(dir / "X.Txt");
  EXPECT_TRUE(found == "upper" || found == "lower");
  EXPECT_EQ(platformtest::ReadBytes(dir / "X.Txt"), found);
  EXPECT_TRUE(DeleteFileA((dir / "x.TXT").c_str()));
  EXPECT_EQ(platformtest::ReadBytes(dir / "X.Txt"), "lower");
}

}  // namespace
