// A save of Config.dat that fails at any point, through the fault seam: the
// previous file stays whole, nothing is left beside it, and the box says so.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ProgressWindow.h"
#include "app/Settings.h"
#include "posix/testing/testing.h"
#include "support/PlatformFiles.h"
#include "support/Reports.h"
#include "support/TempDir.h"

namespace {

// Each round saves a good Config.dat, arms one fault, changes Settings and saves again. It then
// checks that the file's bytes are unchanged, that the folder holds no other name and that a
// single box was shown. A last save with the faults cleared must succeed and load back the new
// values. Settings, the windows, the faults and the folder are renewed at the top of each round,
// so no case leans on the one before.
TEST(SettingsSave, AFailureAtAnyPointLeavesThePreviousFileWhole) {
  ReportInUse windows(WindowsReport);  // as the main window's start sets it
  struct Case {
    const char *name;
    std::function<void()> arm;
  };
  const Case cases[] = {
      {"the new file cannot be created",
       [] { tmtest::FailNthCall(tmtest::FileCall::kOpen, 1, ERROR_ACCESS_DENIED); }},
      {"the first field cannot be written",
       [] { tmtest::FailNthCall(tmtest::FileCall::kWrite, 1, ERROR_WRITE_FAULT); }},
      {"the fourth field cannot be written",
       [] { tmtest::FailNthCall(tmtest::FileCall::kWrite, 4, ERROR_WRITE_FAULT); }},
      {"the last field cannot be written",
       [] { tmtest::FailNthCall(tmtest::FileCall::kWrite, 8, ERROR_WRITE_FAULT); }},
      {"the disk fills up half way", [] { tmtest::DiskFullAfter(4000); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tmtest::ResetWindows();
    tmtest::ResetFaults();
    TempDir dir;
    CurrentDirectory cwd(dir);
    memset(&Settings, 0, sizeof Settings);
    snprintf(Settings.sourcePaths[2], kPathBytes, "Z:\\old\\");
    Settings.windowX = 7;
    ASSERT_EQ(SaveSettings(), 1);
    const std::string before = platformtest::ReadBytes(dir / "Config.dat");
    ASSERT_EQ(before.size(), 7824u);

    snprintf(Settings.sourcePaths[2], kPathBytes, "Z:\\new\\");
    Settings.windowX = 8;
    c.arm();
    EXPECT_EQ(SaveSettings(), 0);
    // Cleared before the checks, so that a fault still in force, such as the full disk, cannot
    // reach the save further down.
    tmtest::ResetFaults();

    EXPECT_EQ(platformtest::ReadBytes(dir / "Config.dat"), before);
    EXPECT_EQ(platformtest::Search(dir / "*"), (std::vector<std::string>{".", "..", "Config.dat"}));
    // The count covers both saves of the round, so one box also shows that the save that worked
    // raised none.
    ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(tmtest::MessageBoxes()[0].caption, "■FileSave");
    EXPECT_EQ(tmtest::MessageBoxes()[0].text, "ファイルの書き込みに失敗しました。\nConfig.dat");
    // The next save that works writes the new values.
    ASSERT_EQ(SaveSettings(), 1);
    // Zeroed so that the values compared below can only have come from the file.
    memset(&Settings, 0, sizeof Settings);
    ASSERT_EQ(LoadSettings(), 1);
    EXPECT_STREQ(Settings.sourcePaths[2], "Z:\\new\\");
    EXPECT_EQ(Settings.windowX, 8);
  }
  tmtest::ResetWindows();
}

}  // namespace
