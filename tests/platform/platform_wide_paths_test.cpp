// Paths through the wide file calls, pinned on both builds: \\?\ paths reach
// files far deeper than MAX_PATH and are taken as they are; plain paths are
// normalised as GetFullPathNameW shows; volumes are found for any path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::Names;
using platformtest::ReadBytes;
using platformtest::Search;
using platformtest::Wide;
using platformtest::WriteBytes;
using platformtest::WString;

namespace {

// Each case builds a folder chain that brings the file's path to an exact length, then writes,
// reads, lists, moves and deletes at that depth. A 50-unit name of 漢 takes 150 bytes in UTF-8, so
// the second case also separates unit counts from byte counts.
TEST(LongPaths, ReachFilesDeeperThanMaxPathAndDoEverythingThere) {
  struct Case {
    size_t units;  // of the file's \\?\ path
    WCHAR letter;  // the folders' names repeat it
  } cases[] = {{300, WTEXT('d')}, {1000, WTEXT('漢')}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.units);
    TempDir dir;
    WString folder = platformtest::Long(dir);
    std::vector<WString> folders;
    // Each turn adds 51 units, 50 letters and a backslash, and runs only if more than 12 units
    // stay free for the file's name. With a root of 40 units and a target of 300, the folder grows
    // to 244 and leaves 56 for the name.
    while (folder.size() + 51 + 12 < c.units) {
      folder += WString(50, c.letter) + WTEXT("\\");
      folders.push_back(folder);
      // CreateDirectoryW makes one level at a time, so each parent must exist before the next
      // turn.
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    }
    // The 4 is the length of ".txt"; the run of f takes up whatever the folders left, 52 units in
    // the example above.
    WString file = folder + WString(c.units - folder.size() - 4, WTEXT('f')) + WTEXT(".txt");
    ASSERT_EQ(file.size(), c.units);
    ASSERT_TRUE(WriteBytes(file, "deep"));
    EXPECT_EQ(ReadBytes(file), "deep");
    EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    WString name = file.substr(folder.size());
    EXPECT_EQ(Search(folder + WTEXT("*")), (Names{WTEXT("."), WTEXT(".."), name}));
    WString moved = folder + WTEXT("moved.txt");
    EXPECT_TRUE(MoveFileExW(file.c_str(), moved.c_str(), 0));
    EXPECT_EQ(ReadBytes(moved), "deep");
    EXPECT_TRUE(DeleteFileW(moved.c_str()));
    // RemoveDirectoryW takes only empty folders, so the deepest goes first, after the moved file
    // is deleted.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      EXPECT_TRUE(RemoveDirectoryW(it->c_str()));
    EXPECT_EQ(Search(platformtest::Long(dir) + WTEXT("*")), (Names{WTEXT("."), WTEXT("..")}));
  }
}

TEST(LongPaths, AreTakenAsTheyAreWithoutNormalising) {
  TempDir dir;
  const WString root = platformtest::Long(dir);
  // The folder must exist for the cases below: normalising would turn "sub\." into a real folder,
  // so an error there shows that the path was not normalised.
  ASSERT_TRUE(CreateDirectoryW((root + WTEXT("sub")).c_str(), nullptr));
  // Trailing dots and spaces stay part of the name.
  for (const WCHAR *name : {WTEXT("a."), WTEXT("b "), WTEXT("c. .")})
    EXPECT_TRUE(WriteBytes(root + name, Utf8(name))) << Utf8(name);
  EXPECT_EQ(Search(root + WTEXT("*")), (Names{WTEXT("."), WTEXT(".."), WTEXT("a."), WTEXT("b "),
                                              WTEXT("c. ."), WTEXT("sub")}));
  // Each file holds its own name as its content, so the bytes read tell which file was opened.
  EXPECT_EQ(ReadBytes(root + WTEXT("A.")), "a.");  // letter case still folds
  // A plain path loses them, and names another file.
  EXPECT_EQ(GetFileAttributesW((platformtest::Plain(dir) + WTEXT("a.")).c_str()),
            INVALID_FILE_ATTRIBUTES);
  // The plain path was shortened to "a", which was never made; hence not found rather than an
  // invalid name.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // A backslash at the end is accepted after an existing folder, while the write to "q\" below is
  // refused.
  EXPECT_EQ(GetFileAttributesW((root + WTEXT("SUB\\")).c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // substr(2) drops the drive letter and colon, so that a lower-case drive can be put in their
  // place.
  EXPECT_EQ(GetFileAttributesW((WTEXT("\\\\?\\z:") + platformtest::Plain(dir).substr(2)).c_str()),
            FILE_ATTRIBUTE_DIRECTORY);
  // "." and "..", empty names and '/' are no names here.
  for (const WCHAR *path : {WTEXT(".\\x"), WTEXT("sub\\..\\x"), WTEXT("sub\\\\x"), WTEXT("y/z"),
                            WTEXT("sub\\."), WTEXT("sub\\..")}) {
    EXPECT_EQ(GetFileAttributesW((root + path).c_str()), INVALID_FILE_ATTRIBUTES) << Utf8(path);
    // The error must be read before WriteBytes, whose own calls may replace it.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME) << Utf8(path);
    EXPECT_FALSE(WriteBytes(root + path, "x")) << Utf8(path);
  }
  EXPECT_FALSE(WriteBytes(root + WTEXT("q\\"), "x"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME);
  // Only a \\?\ path names them: the C runtime's could not remove them.
  for (const WCHAR *name : {WTEXT("a."), WTEXT("b "), WTEXT("c. .")})
    EXPECT_TRUE(DeleteFileW((root + name).c_str())) << Utf8(name);
}

TEST(FullPathName, NormalisesAsTheFileCallsDoWithoutLookingAnythingUp) {
  TempDir dir;
  // The cases "rel\x", "Z:x", "Z:" and ".." expect this folder as the current directory.
  CurrentDirectory here(dir);
  const WString cwd = platformtest::Plain(dir);  // ends in a backslash
  // The search starts at size() - 2 to step over the closing backslash: "Z:\tmp\x\" gives
  // "Z:\tmp", without a backslash, as ".." is expected to resolve.
  const WString parent = cwd.substr(0, cwd.rfind(WTEXT('\\'), cwd.size() - 2));
  const WString parentName = parent.substr(parent.rfind(WTEXT('\\')) + 1);
  // A last name made only of dots can vanish and leave its separator: "Z:\a\..." becomes "Z:\a\"
  // and has no file part. The single dot in "Z:\a\." takes the separator with it, so "a" becomes
  // the file part.
  struct Case {
    WString path;
    WString full;
    const WCHAR *filePart;  // null: none
  } cases[] = {
      {WTEXT("Z:\\a\\.\\b\\..\\c"), WTEXT("Z:\\a\\c"), WTEXT("c")},
      {WTEXT("Z:/a/b"), WTEXT("Z:\\a\\b"), WTEXT("b")},
      {WTEXT("Z:\\a\\b. "), WTEXT("Z:\\a\\b"), WTEXT("b")},  // the last name: dots and spaces
      {WTEXT("Z:\\a.\\b"), WTEXT("Z:\\a\\b"), WTEXT("b")},   // a name before a separator: one dot
      {WTEXT("Z:\\a..\\b"), WTEXT("Z:\\a.\\b"), WTEXT("b")},
      {WTEXT("Z:\\a \\b"), WTEXT("Z:\\a \\b"), WTEXT("b")},
      {WTEXT("Z:\\a. \\b"), WTEXT("Z:\\a. \\b"), WTEXT("b")},
      {WTEXT("Z:\\a\\\\b"), WTEXT("Z:\\a\\b"), WTEXT("b")},
      {WTEXT("Z:\\a\\"), WTEXT("Z:\\a\\"), nullptr},
      {WTEXT("Z:\\a\\..."), WTEXT("Z:\\a\\"), nullptr},
      {WTEXT("Z:\\a\\.."), WTEXT("Z:\\"), nullptr},
      {WTEXT("Z:\\a\\."), WTEXT("Z:\\a"), WTEXT("a")},
      {WTEXT("Z:\\..\\.."), WTEXT("Z:\\"), nullptr},
      {WTEXT("z:\\a"), WTEXT("z:\\a"), WTEXT("a")},
      {WTEXT("Z:\\a\\*.txt"), WTEXT("Z:\\a\\*.txt"), WTEXT("*.txt")},
      {WTEXT("\\\\?\\Z:\\a\\..\\b"), WTEXT("\\\\?\\Z:\\b"), WTEXT("b")},
      {WTEXT("\\\\?\\Z:/a"), WTEXT("\\\\?\\Z:\\a"), WTEXT("a")},
      {WTEXT("\\tmp"), WTEXT("Z:\\tmp"), WTEXT("tmp")},
      {WTEXT("rel\\x"), cwd + WTEXT("rel\\x"), WTEXT("x")},
      {WTEXT("Z:x"), cwd + WTEXT("x"), WTEXT("x")},
      {WTEXT("Z:"), cwd, nullptr},
      {WTEXT(".."), parent, parentName.c_str()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    WCHAR buffer[600];
    // Starts non-null, so that a null afterwards can only have been stored by the call.
    LPWSTR filePart = buffer;
    DWORD length = GetFullPathNameW(c.path.c_str(), 600, buffer, &filePart);
    // Building the string from the returned length checks that count too, which leaves out the
    // terminator on success.
    EXPECT_EQ(WString(buffer, length), c.full);
    if (c.filePart) {
      EXPECT_EQ(WString(filePart ? filePart : WTEXT("(null)")), c.filePart);
    } else {
      EXPECT_EQ(filePart, nullptr);
    }
  }
  // A buffer too small: the size needed, terminator included, and nothing written.
  WCHAR small[4] = {WTEXT('#'), WTEXT('#'), WTEXT('#'), WTEXT('#')};
  // "Z:\abc\def" has 10 units, and the terminator makes 11.
  EXPECT_EQ(GetFullPathNameW(WTEXT("Z:\\abc\\def"), 4, small, nullptr), 11u);
  EXPECT_EQ(small[0], WTEXT('#'));
}

// The volume must be found even where the path's last parts do not exist, and the root returned
// must be usable as it is in GetVolumeInformationW.
TEST(Volumes, EveryPathHasAVolumeWhoseRootTellsItsFileSystem) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryW((platformtest::Plain(dir) + WTEXT("sub")).c_str(), nullptr));
  for (const WString &path :
       {platformtest::Plain(dir) + WTEXT("sub\\"),
        platformtest::Plain(dir) + WTEXT("sub\\missing\\x.txt"),
        platformtest::Plain(dir) + WTEXT("missing\\x.txt"), platformtest::Long(dir) + WTEXT("x")}) {
    SCOPED_TRACE(Utf8(path));
    WCHAR root[600];
    ASSERT_TRUE(GetVolumePathNameW(path.c_str(), root, 600));
    WString volume(root);
    bool isLong = path.compare(0, 4, WTEXT("\\\\?\\")) == 0;
    EXPECT_EQ(volume.compare(0, 4, WTEXT("\\\\?\\")) == 0, isLong);
    EXPECT_EQ(volume.back(), WTEXT('\\'));
    WString plainVolume = isLong ? volume.substr(4) : volume;
    // The root must be a leading part of the folder's path, letter case ignored: for "Z:\" only
    // the first 3 units are compared.
    EXPECT_EQ(CompareStringOrdinal(plainVolume.c_str(), (int)plainVolume.size(),
                                   platformtest::Plain(dir).c_str(), (int)plainVolume.size(), TRUE),
              CSTR_EQUAL);
    // Zeroed, so that a name left unwritten reads as empty and fails the check below.
    WCHAR fileSystem[32] = {};
    DWORD maxComponent = 0;
    EXPECT_TRUE(
        GetVolumeInformationW(root, nullptr, 0, nullptr, &maxComponent, nullptr, fileSystem, 32));
    EXPECT_NE(WString(fileSystem), WString());
    EXPECT_EQ(maxComponent, 255u);
  }
  WCHAR small[2];
  // Two units cannot hold even "Z:\" and its terminator, which need four.
  EXPECT_FALSE(GetVolumePathNameW(platformtest::Plain(dir).c_str(), small, 2));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
  // A folder that is no volume's root, and a root without its backslash.
  EXPECT_FALSE(GetVolumeInformationW(platformtest::Plain(dir).c_str(), nullptr, 0, nullptr, nullptr,
                                     nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_ROOT);
  EXPECT_FALSE(
      GetVolumeInformationW(WTEXT("Z:"), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME);
}

}  // namespace
