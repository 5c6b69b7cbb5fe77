// Config.dat: the 7824-byte field table, read and written in one piece, and
// saved by way of a file beside it, so a failed save leaves the old one whole.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "platform.h"
#include "report/RunReport.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

namespace {

// These tests hold the Settings record and Config.dat against each other: where each field lies,
// what a short, long or damaged file loads as, and what a save leaves in the folder. The fixture
// zeroes the global Settings and makes a fresh folder the current directory, so the bare name
// Config.dat and ConfigHost() mean the same file. The tests build and read the bytes with plain
// streams, so a mistake made alike in loading and saving still shows.
constexpr size_t kFileBytes = 7824;

// A file that is missing reads as an empty string, the same as an empty one, so a test that
// expects "" must check by other means that the write succeeded.
std::string ReadAll(const std::string &hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next line runs.
void WriteAll(const std::string &hostPath, const std::string &bytes) {
  std::ofstream(hostPath, std::ios::binary | std::ios::trunc) << bytes;
}

// Copies the bytes because an offset in a string need not be aligned for an int. The caller keeps
// offset + 4 within the string.
int32_t IntAt(const std::string &bytes, size_t offset) {
  int32_t value;
  memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// Overwrites four bytes in place and never grows the string, so it must be given its full size
// first.
void PutInt(std::string &bytes, size_t offset, int32_t value) {
  memcpy(bytes.data() + offset, &value, 4);
}

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override { memset(&Settings, 0, sizeof Settings); }
  std::string ConfigHost() const { return dir_.hostPath() + "/Config.dat"; }

  TempDir dir_;
  // Declared after dir_, so it is built from a finished folder and destroyed before that folder's
  // object.
  CurrentDirectory cwd_{dir_};
};

// Three blocks of ten paths of 260 bytes take 3 * 2600 = 7800 bytes, and six ints of 4 bytes
// follow, which gives 7824. Destination path 9, for one, starts at 2600 + 260 * 9 = 4940.
TEST_F(SettingsStore, LayoutOfTheFileFollowsTheFieldTable) {
  strcpy(Settings.sourcePaths[0], "Z:\\src\\");
  strcpy(Settings.destinationPaths[9], "Z:\\dst\\");
  // In code page 932 the second byte of ソ is 0x5C, the same as a backslash, so this path would
  // show any handling that takes bytes for characters.
  strcpy(Settings.differencePaths[3], "Z:\\ソ\\");
  Settings.currentSlot = 3;
  Settings.searchSubfolders = 1;
  Settings.compareContents = 0;
  Settings.writeLog = 1;
  Settings.windowX = -20;
  Settings.windowY = 700;
  ASSERT_EQ(SaveSettings(), 1);

  std::string bytes = ReadAll(ConfigHost());
  ASSERT_EQ(bytes.size(), kFileBytes);
  EXPECT_STREQ(bytes.data() + 0, "Z:\\src\\");
  EXPECT_STREQ(bytes.data() + 2600 + 260 * 9, "Z:\\dst\\");
  EXPECT_STREQ(bytes.data() + 5200 + 260 * 3, "Z:\\ソ\\");
  EXPECT_EQ(IntAt(bytes, 7800), 3);
  EXPECT_EQ(IntAt(bytes, 7804), 1);
  EXPECT_EQ(IntAt(bytes, 7808), 0);
  EXPECT_EQ(IntAt(bytes, 7812), 1);
  EXPECT_EQ(IntAt(bytes, 7816), -20);
  EXPECT_EQ(IntAt(bytes, 7820), 700);
}

TEST_F(SettingsStore, BytesAfterATerminatorAreKeptAsTheyAre) {
  std::string bytes(kFileBytes, '\0');
  // Eleven bytes are "AB", its NUL and the eight letters of "leftover". A save that wrote only the
  // string and padded with zeros would lose those letters and fail the comparison below.
  memcpy(bytes.data() + 2600, "AB\0leftover", 11);
  WriteAll(ConfigHost(), bytes);
  ASSERT_EQ(LoadSettings(), 1);
  EXPECT_STREQ(Settings.destinationPaths[0], "AB");
  ASSERT_EQ(SaveSettings(), 1);
  EXPECT_EQ(ReadAll(ConfigHost()), bytes);
}

TEST_F(SettingsStore, MissingOrEmptyFileLeavesEveryValueZero) {
  EXPECT_EQ(LoadSettings(), 0);
  WriteAll(ConfigHost(), "");
  EXPECT_EQ(LoadSettings(), 0);
  SettingsRecord zero;
  // Set with memset, not an initialiser, because memcmp also compares any padding bytes.
  memset(&zero, 0, sizeof zero);
  EXPECT_EQ(memcmp(&Settings, &zero, sizeof zero), 0);
}

TEST_F(SettingsStore, ShortFileLoadsTheFieldsItHolds) {
  std::string bytes(kFileBytes, '\0');
  strcpy(bytes.data() + 0, "Z:\\a\\");
  PutInt(bytes, 7800, 4);
  PutInt(bytes, 7804, 1);
  PutInt(bytes, 7808, 0x7FFF0101);
  PutInt(bytes, 7812, 1);
  PutInt(bytes, 7816, 55);
  // The cut falls two bytes into compareContents, which starts at 7808. The value 0x7FFF0101 is
  // stored low byte first as 01 01 FF 7F, so 01 01 is read and the zeros already in Settings
  // complete it to 0x0101.
  bytes.resize(7810);
  WriteAll(ConfigHost(), bytes);

  // A result of 0 does not mean that Settings was left alone: the fields before the cut are filled
  // in.
  EXPECT_EQ(LoadSettings(), 0);
  EXPECT_STREQ(Settings.sourcePaths[0], "Z:\\a\\");
  EXPECT_EQ(Settings.currentSlot, 4);
  EXPECT_EQ(Settings.searchSubfolders, 1);
  EXPECT_EQ(Settings.compareContents, 0x0101);  // two low bytes from the file
  EXPECT_EQ(Settings.writeLog, 0);
  EXPECT_EQ(Settings.windowX, 0);
  EXPECT_EQ(Settings.windowY, 0);

  ASSERT_EQ(SaveSettings(), 1);
  EXPECT_EQ(ReadAll(ConfigHost()).size(), kFileBytes);
}

TEST_F(SettingsStore, LongerFileIsReadToItsFieldsAndCutBySaving) {
  std::string bytes(kFileBytes, '\0');
  PutInt(bytes, 7820, 99);
  WriteAll(ConfigHost(), bytes + "trailing bytes");
  // Success means that every field was filled, not that the size was right. The 14 bytes past 7824
  // are ignored here and gone after the save.
  EXPECT_EQ(LoadSettings(), 1);
  EXPECT_EQ(Settings.windowY, 99);
  ASSERT_EQ(SaveSettings(), 1);
  EXPECT_EQ(ReadAll(ConfigHost()), bytes);
}

// A slot outside 0 to 9 becomes 0, and a path with no NUL in its 260 bytes becomes empty instead
// of being cut to fit. Neither repair makes the load fail or touches the sound fields beside it,
// and the next save writes the repaired values.
TEST_F(SettingsStore, DamagedSlotAndUnterminatedPathsAreBroughtBackWithinLimits) {
  struct Case {
    int32_t slot;
    int32_t expected;
  };
  for (Case c : {Case{10, 0}, Case{-1, 0}, Case{0x41414141, 0}, Case{9, 9}, Case{0, 0}}) {
    std::string bytes(kFileBytes, '\0');
    memset(bytes.data() + 260, 'x', 260);             // source slot 1: no NUL at all
    memset(bytes.data() + 5200 + 260 * 9, 'y', 260);  // difference slot 9
    strcpy(bytes.data() + 2600, "Z:\\keep\\");
    PutInt(bytes, 7800, c.slot);
    PutInt(bytes, 7812, 1);
    WriteAll(ConfigHost(), bytes);

    memset(&Settings, 0, sizeof Settings);
    EXPECT_EQ(LoadSettings(), 1);
    EXPECT_EQ(Settings.currentSlot, c.expected) << c.slot;
    EXPECT_STREQ(Settings.sourcePaths[1], "");
    EXPECT_STREQ(Settings.differencePaths[9], "");
    EXPECT_STREQ(Settings.destinationPaths[0], "Z:\\keep\\");
    EXPECT_EQ(Settings.writeLog, 1);

    ASSERT_EQ(SaveSettings(), 1);
    std::string saved = ReadAll(ConfigHost());
    ASSERT_EQ(saved.size(), kFileBytes);
    EXPECT_EQ(IntAt(saved, 7800), c.expected);
    EXPECT_EQ(saved[260], '\0');
  }
}

TEST_F(SettingsStore, TransferInAnyOtherDirectionDoesNothing) {
  Settings.windowX = 5;
  EXPECT_EQ(TransferSettings(2), 0);
  EXPECT_EQ(TransferSettings(-1), 0);
  EXPECT_FALSE(std::ifstream(ConfigHost()).good());
  EXPECT_EQ(Settings.windowX, 5);
}

// Records the boxes that a failing save shows, on both builds.
class BoxRecorder : public RunReport {
 public:
  // Takes the place of the active report for as long as it lives and puts the former one back at
  // the end, so recorders must be destroyed in the reverse order of their making. It does not own
  // the former report.
  BoxRecorder() : previous_(ActiveReport) { ActiveReport = this; }
  ~BoxRecorder() override { ActiveReport = previous_; }
  // The texts in code page 932, as the test's literals are.
  void ShowBox(const WCHAR *caption, const WCHAR *text) override {
    boxes.push_back(ShiftJisForm(WideString(caption)) + "|" + ShiftJisForm(WideString(text)));
  }
  // Questions are answered with cancel and not recorded, so boxes holds only what ShowBox was
  // given.
  int Ask(Question, const WCHAR *, const WCHAR *, UINT) override { return IDCANCEL; }
  void Open() override {}
  void SetTitle(const WCHAR *) override {}
  void SetStatus(const WCHAR *) override {}
  void SetBar(Bar, int) override {}
  void Append(const WCHAR *) override {}
  void Pump() override {}
  void ShowEnd() override {}
  void WaitUntilClosed() override {}

  std::vector<std::string> boxes;

 private:
  RunReport *previous_;
};

// Caption and text joined by "|", the form in which BoxRecorder stores a box.
const char kSaveFailed[] = "■FileSave|ファイルの書き込みに失敗しました。\nConfig.dat";

// The names in the folder, in the order a search gives them.
std::vector<std::string> Names() { return platformtest::Search("*"); }

TEST_F(SettingsStore, ASaveReplacesTheFileWholeAndLeavesNothingBesideIt) {
  WriteAll(ConfigHost(), std::string(kFileBytes, 'o'));
  // A file already standing under this name must neither stop the save nor be there after it.
  WriteAll(dir_.hostPath() + "/Config.dat.saving", "left by a save cut short");
  Settings.windowX = 42;
  BoxRecorder recorder;
  ASSERT_EQ(SaveSettings(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "Config.dat"}));
  std::string bytes = ReadAll(ConfigHost());
  ASSERT_EQ(bytes.size(), kFileBytes);
  EXPECT_EQ(IntAt(bytes, 7816), 42);
  EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(SettingsStore, AReadOnlyFileIsNotReplacedAndTheSaveSaysSo) {
  const std::string before(kFileBytes, 'o');
  WriteAll(ConfigHost(), before);
  ASSERT_TRUE(SetFileAttributesA("Config.dat", FILE_ATTRIBUTE_READONLY));
  Settings.windowX = 42;
  BoxRecorder recorder;
  EXPECT_EQ(SaveSettings(), 0);
  EXPECT_EQ(recorder.boxes, std::vector<std::string>{kSaveFailed});
  EXPECT_EQ(ReadAll(ConfigHost()), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "Config.dat"}));
  // Windows refuses to delete a read-only file, so the attribute is taken off before the fixture
  // goes.
  SetFileAttributesA("Config.dat", FILE_ATTRIBUTE_NORMAL);
}

// Where the file system keeps the hidden attribute (Windows, Wine on a file
// system with extended attributes; not the native layer, where only a leading
// dot hides a name).
TEST_F(SettingsStore, AHiddenFileIsReplacedAndStaysHidden) {
  WriteAll(ConfigHost(), std::string(kFileBytes, 'o'));
  SetFileAttributesA("Config.dat", FILE_ATTRIBUTE_HIDDEN);
  if (!(GetFileAttributesA("Config.dat") & FILE_ATTRIBUTE_HIDDEN))
    GTEST_SKIP() << "this file system keeps no hidden attribute";
  Settings.windowX = 42;
  BoxRecorder recorder;
  ASSERT_EQ(SaveSettings(), 1);
  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(IntAt(ReadAll(ConfigHost()), 7816), 42);
  // The save goes by way of another file, so the attribute has to be carried over to the one that
  // ends up under this name.
  EXPECT_NE(GetFileAttributesA("Config.dat") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "Config.dat"}));
}

// A null pointer or a size of 0 ends the table, whatever follows. The sizes 2 and 1 leave out the
// NULs, so the file is "abc", and the {never, 1} entry after the stop is not written.
TEST_F(SettingsStore, FieldTableStopsAtTheFirstEmptyEntry) {
  char first[3] = "ab";
  char second[2] = "c";
  char never[2] = "z";
  const FieldEntry table[] = {{first, 2}, {second, 1}, {never, 0}, {never, 1}, {nullptr, 0}};
  ASSERT_EQ(WriteFieldTable("fields.bin", table), 1);
  EXPECT_EQ(ReadAll(dir_.hostPath() + "/fields.bin"), "abc");

  // With the stop in first place the write still succeeds and leaves an empty file.
  const FieldEntry none[] = {{nullptr, 5}, {first, 2}, {nullptr, 0}};
  ASSERT_EQ(WriteFieldTable("empty.bin", none), 1);
  EXPECT_EQ(ReadAll(dir_.hostPath() + "/empty.bin"), "");
  EXPECT_EQ(ReadFieldTable("", table), 0);
  EXPECT_EQ(ReadFieldTable(nullptr, table), 0);
  EXPECT_EQ(ReadFieldTable("fields.bin", nullptr), 0);
}

}  // namespace

namespace {

// A Config.dat of another size than 7,824 bytes is read as before, but first
// kept whole beside it, under the first free damaged name, so the save that
// follows never overwrites it without a copy. A whole file, or none, is not
// copied.
TEST_F(SettingsStore, ADamagedFileIsKeptBesideItBeforeTheWindowUsesIt) {
  std::string whole(kFileBytes, '\0');
  memcpy(whole.data(), "Z:\\src\\", 8);
  PutInt(whole, 7800, 2);
  // 5200 bytes hold the source and destination blocks whole and nothing of the difference paths or
  // the ints.
  const std::string cut = whole.substr(0, 5200);
  WriteAll(ConfigHost(), cut);
  ASSERT_EQ(LoadSettings(), 0);  // cut short, as before
  EXPECT_STREQ(Settings.sourcePaths[0], "Z:\\src\\");
  EXPECT_EQ(ReadAll(dir_.hostPath() + "/Config.dat.damaged"), cut);
  EXPECT_EQ(ReadAll(ConfigHost()), cut);
  ASSERT_EQ(SaveSettings(), 1);
  EXPECT_EQ(ReadAll(ConfigHost()).size(), kFileBytes);
  EXPECT_EQ(ReadAll(dir_.hostPath() + "/Config.dat.damaged"), cut);

  // Damaged again: the first copy stays, the second takes the next name.
  const std::string longer = whole + "tail";
  WriteAll(ConfigHost(), longer);
  // The load succeeds since all fields are there, yet the file is copied: the copy depends on the
  // size, 7828 here, and not on the load's result.
  ASSERT_EQ(LoadSettings(), 1);
  EXPECT_EQ(ReadAll(dir_.hostPath() + "/Config.dat.damaged"), cut);
  EXPECT_EQ(ReadAll(dir_.hostPath() + "/Config.dat.damaged.2"), longer);

  // A whole file is not copied again.
  ASSERT_EQ(SaveSettings(), 1);
  ASSERT_EQ(LoadSettings(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "Config.dat", "Config.dat.damaged",
                                               "Config.dat.damaged.2"}));
}

// A missing file gives 0 just as a short one does, but must not leave an empty damaged copy
// behind.
TEST_F(SettingsStore, NoFileMeansNoCopy) {
  EXPECT_EQ(LoadSettings(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", ".."}));
}

}  // namespace
