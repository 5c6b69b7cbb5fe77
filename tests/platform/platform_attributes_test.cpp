// What only the native layer can be held to: the read-only refusals that
// Wine, run as root, does not make (Windows makes them), the read-only bit
// in the owner's write permission, and symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

namespace {

// Works on the same files under two names: hostPath() leads to them through POSIX calls such as
// chmod, symlink and truncate, and dir / name through the Windows-style calls. Some tests shape a
// file on the host side and check what the Windows side reports; others set attributes there and
// check which operations are refused. Each test has its own temporary folder, so none depends on
// another's files.
TEST(ReadOnly, IsTheOwnersWriteBit) {
  struct Case {
    mode_t mode;
    DWORD attributes;
  } cases[] = {
      {0644, FILE_ATTRIBUTE_ARCHIVE},
      {0200, FILE_ATTRIBUTE_ARCHIVE},
      {0444, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
      {0464, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},  // Wine: writable by the group
      {0000, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
  };
  TempDir dir;
  std::string host = dir.hostPath() + "/f";
  std::ofstream(host) << "f";
  // Only the owner's write bit (0200) decides: mode 0200 is writable though nobody may read it,
  // and 0464 is read-only though its group may write.
  for (const Case &c : cases) {
    ASSERT_EQ(chmod(host.c_str(), c.mode), 0);
    EXPECT_EQ(GetFileAttributesA((dir / "f").c_str()), c.attributes) << std::oct << c.mode;
  }
  // Setting the bit clears every write bit; clearing it gives the owner's back.
  ASSERT_EQ(chmod(host.c_str(), 0664), 0);
  ASSERT_TRUE(SetFileAttributesA((dir / "f").c_str(), FILE_ATTRIBUTE_READONLY));
  struct stat st;
  stat(host.c_str(), &st);
  // The mask leaves out the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  ASSERT_TRUE(SetFileAttributesA((dir / "f").c_str(), FILE_ATTRIBUTE_ARCHIVE));
  stat(host.c_str(), &st);
  // The group's write bit from 0664 does not come back: the way is 0664, 0444, 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ReadOnly, AReadOnlyFileIsNotOpenedForWritingNorReplaced) {
  TempDir dir;
  std::string path = dir / "ro.txt";
  ASSERT_TRUE(platformtest::WriteBytes(path, "keep"));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // Reading with CREATE_ALWAYS is refused too, because that disposition would empty the file
  // whatever access is asked for. OPEN_ALWAYS finds the file present and so acts as a plain open
  // for writing.
  struct Case {
    DWORD access, disposition;
  } cases[] = {{GENERIC_WRITE, OPEN_EXISTING},
               {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
               {GENERIC_WRITE, CREATE_ALWAYS},
               {GENERIC_READ, CREATE_ALWAYS},
               {GENERIC_WRITE, TRUNCATE_EXISTING}};
  for (const Case &c : cases) {
    HANDLE file = CreateFileA(path.c_str(), c.access, 0, nullptr, c.disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.access << " " << c.disposition;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  }
  ASSERT_TRUE(platformtest::WriteBytes(dir / "new.tmp", "new"));
  // A POSIX rename looks at the permissions of the folders and not at the mode of the file it
  // replaces, so the layer has to make this refusal itself.
  EXPECT_FALSE(MoveFileExA((dir / "new.tmp").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // Unchanged content shows that no refused open had already truncated the file.
  EXPECT_EQ(platformtest::ReadBytes(path), "keep");
  EXPECT_EQ(OpenTextStream(path.c_str(), "w"), nullptr);
  EXPECT_EQ(OpenTextStream(path.c_str(), "a"), nullptr);
}

TEST(ReadOnly, AReadOnlyFolderIsNotRemovedUntilTheBitIsCleared) {
  TempDir dir;
  std::string path = dir / "folder";
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  // The folder is empty, so the read-only bit is the only reason for the refusal; rmdir itself
  // does not look at the folder's own mode.
  EXPECT_FALSE(RemoveDirectoryA(path.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), 0));
  EXPECT_TRUE(RemoveDirectoryA(path.c_str()));
}

TEST(Links, ReportTheirKindAsReparsePointsAndGoThemselves) {
  TempDir dir;
  const std::string host = dir.hostPath();
  std::filesystem::create_directory(host + "/target");
  std::ofstream(host + "/target/inside.txt") << "in";
  // The targets are relative, so the host resolves them from the folder that holds the link.
  ASSERT_EQ(symlink("target", (host + "/folderLink").c_str()), 0);
  ASSERT_EQ(symlink("target/inside.txt", (host + "/fileLink").c_str()), 0);
  // Its target does not exist, yet the attribute query must succeed, which shows that the link
  // itself is examined. With nothing to follow, it counts as a file.
  ASSERT_EQ(symlink("nowhere", (host + "/brokenLink").c_str()), 0);
  struct Case {
    const char *name;
    DWORD attributes;
  } cases[] = {
      {"folderLink", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
      {"fileLink", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
      {"brokenLink", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GetFileAttributesA((dir / c.name).c_str()), c.attributes) << c.name;
  // Unlike the attribute query, reading and searching go through the link to its target.
  EXPECT_EQ(platformtest::ReadBytes(dir / "fileLink"), "in");
  EXPECT_EQ(platformtest::Search(dir / "folderLink\\*"),
            (std::vector<std::string>{".", "..", "inside.txt"}));
  // A link to a folder is removed as a folder, and only the link goes.
  EXPECT_FALSE(DeleteFileA((dir / "folderLink").c_str()));
  // The target still holds a file, so removing the target itself would fail; success means that
  // only the link was taken away.
  EXPECT_TRUE(RemoveDirectoryA((dir / "folderLink").c_str()));
  EXPECT_TRUE(DeleteFileA((dir / "fileLink").c_str()));
  EXPECT_EQ(platformtest::ReadBytes(dir / "target\\inside.txt"), "in");
}

TEST(FileSize, GivesTheHighWordOfALargeFile) {
  TempDir dir;
  std::string host = dir.hostPath() + "/big";
  // truncate does not create a file, so an empty one has to exist first.
  std::ofstream(host) << "";
  ASSERT_EQ(truncate(host.c_str(), 0x1'2345'6789LL), 0);  // sparse: no space is used
  HANDLE file = CreateFileA((dir / "big").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD high = 0;
  // The size 0x123456789 needs 33 bits: the low 32 are returned as 0x23456789 and the remaining 1
  // goes into the high word.
  EXPECT_EQ(GetFileSize(file, &high), 0x2345'6789u);
  EXPECT_EQ(high, 1u);
  CloseHandle(file);
}

}  // namespace
