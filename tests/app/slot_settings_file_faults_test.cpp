// Twinmirror.ini through the fault seam: a save or a read that fails at any
// call leaves the old file whole and nothing beside it, and a read that
// fails is told apart from a file that is not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SlotSettingsFile.h"
#include "posix/testing/testing.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"
#include "support/WidePaths.h"

namespace {

TEST(SlotSettingsFileFaults, ASaveFailingAtAnyCallLeavesTheOldFileWhole) {
  TempDir dir;
  const WideString path = SlotSettingsPath(Widen(dir.path().c_str()).c_str());
  SlotSettingsFile file;
  SlotSettings old;
  old.versions = 3;
  PutSlotSettings(file, 6, old);
  ASSERT_TRUE(WriteSlotSettingsFile(path, file));
  const std::string before = platformtest::ReadBytes(dir / "Twinmirror.ini");
  SlotSettings changed;
  changed.versions = 9;
  changed.exclude = WTEXT("😀|*.tmp");
  PutSlotSettings(file, 6, changed);

  int failed = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    tmtest::ResetFaults();
    tmtest::FailNthCall(tmtest::FileCall::kAny, n, ERROR_WRITE_FAULT);
    bool saved = WriteSlotSettingsFile(path, file);
    bool fired = tmtest::FaultFired();
    tmtest::ResetFaults();
    EXPECT_EQ(platformtest::Search(dir / "*"),
              (std::vector<std::string>{".", "..", "Twinmirror.ini"}));
    if (!saved) {
      ++failed;
      EXPECT_EQ(platformtest::ReadBytes(dir / "Twinmirror.ini"), before);
      continue;
    }
    SlotSettingsFile read;
    ASSERT_EQ(ReadSlotSettingsFile(path, read), IniStatus::kRead);
    EXPECT_EQ(Utf8(SlotSettingsOf(read, 6).excludeText), Utf8(changed.exclude));
    ASSERT_TRUE(WriteSlotSettingsFile(path, [&] {
      SlotSettingsFile back;
      PutSlotSettings(back, 6, old);
      return back;
    }()));
    if (!fired) break;
  }
  EXPECT_GE(failed, 4);  // the open, the write, the flush and the move at least

  // A disk that fills up half way.
  tmtest::DiskFullAfter(20);
  EXPECT_FALSE(WriteSlotSettingsFile(path, file));
  tmtest::ResetFaults();
  EXPECT_EQ(platformtest::ReadBytes(dir / "Twinmirror.ini"), before);
}

TEST(SlotSettingsFileFaults, AReadThatFailsIsNoMissingFile) {
  TempDir dir;
  const WideString path = SlotSettingsPath(Widen(dir.path().c_str()).c_str());
  SlotSettingsFile file;
  PutSlotSettings(file, 0, SlotSettings());
  ASSERT_TRUE(WriteSlotSettingsFile(path, file));
  const std::string before = platformtest::ReadBytes(dir / "Twinmirror.ini");
  for (tmtest::FileCall kind : {tmtest::FileCall::kOpen, tmtest::FileCall::kRead}) {
    tmtest::ResetFaults();
    tmtest::FailNthCall(kind, 1, ERROR_ACCESS_DENIED);
    SlotSettingsFile read;
    EXPECT_EQ(ReadSlotSettingsFile(path, read), IniStatus::kUnreadable);
    EXPECT_TRUE(tmtest::FaultFired());
    EXPECT_TRUE(read.lines.empty());
  }
  tmtest::ResetFaults();
  EXPECT_EQ(platformtest::ReadBytes(dir / "Twinmirror.ini"), before);
}

}  // namespace
