// Starting Twinmirror: without Config.dat, and with a prepared one whose
// paths, slot, options and position the window shows.
#include <string.h>

#include "driver.h"

const char kPreparedSource[] = "C:\\ソフト\\作業\\";
const char kPreparedDest[] = "Z:\\tmp\\バックアップ\\ソース\\";
const char kPreparedDiff[] = "D:\\差分\\";
const char kSlot3Source[] = "C:\\三番\\";

ConfigImage PreparedConfig() {
  ConfigImage image{};
  SetPath(image, kSourceTable, 2, kPreparedSource);
  SetPath(image, kDestTable, 2, kPreparedDest);
  // The longer path is set first and the shorter one over it, so that bytes of the long one remain
  // after the new terminator. They must survive the program's saving.
  SetPath(image, kDiffTable, 2, "D:\\差分\\前に設定した長いフォルダ名\\");
  SetPath(image, kDiffTable, 2, kPreparedDiff);
  // Slots 3 and 7 are not the current one. They show that saving keeps the paths of slots that
  // aren't on display, a partly filled one included.
  SetPath(image, kSourceTable, 3, kSlot3Source);
  SetPath(image, kSourceTable, 7, "E:\\七\\元\\");
  SetPath(image, kDestTable, 7, "E:\\七\\先\\");
  SetPath(image, kDiffTable, 7, "E:\\七\\差分\\");
  SetInt(image, kCurrentSlot, 2);
  SetInt(image, kSearchSubfolders, 1);
  // Any nonzero value counts as on: 7 is shown as 1 in PreparedConfigShown, but must be saved as
  // 7.
  SetInt(image, kCompareContents, 7);
  SetInt(image, kWriteLog, 1);
  SetInt(image, kWindowX, kPreparedX);
  SetInt(image, kWindowY, kPreparedY);
  return image;
}

E2E_CASE(FirstStartWithoutConfig) {
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  EXPECT_SHOWN(kSourcePlaceholder, kDestPlaceholder, kDiffPlaceholder, 0, {0, 0, 0});
  RECT rect = WindowRect(app);
  EXPECT(rect.left == 0 && rect.top == 0, "window at (%ld, %ld), want (0, 0)", rect.left, rect.top);
  const ConfigImage zeros{};
  // Config.dat exists as soon as the window is up. The placeholders are display text and must not
  // be saved as paths.
  EXPECT_CONFIG(zeros);
  if (Screenshot(ctx, app, "main-window-first-start.png")) {
    Click(app, 1009);  // 終了
  }
  long code = WaitExitCode(app);
  EXPECT(code == 0, "exit code %ld after 終了, want 0", code);
  EXPECT_CONFIG(zeros);
}

E2E_CASE(PreparedConfigShown) {
  const ConfigImage prepared = PreparedConfig();
  REQUIRE(WriteConfig(ctx, prepared), "cannot write Config.dat");
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  EXPECT_SHOWN(kPreparedSource, kPreparedDest, kPreparedDiff, 2, {1, 1, 1});
  RECT rect = WindowRect(app);
  EXPECT(rect.left == kPreparedX && rect.top == kPreparedY, "window at (%ld, %ld), want (%d, %d)",
         rect.left, rect.top, kPreparedX, kPreparedY);
  // The start saves the same bytes back, the remains after a terminator included.
  EXPECT_CONFIG(prepared);
  Screenshot(ctx, app, "main-window.png");
  // This case ends through WM_CLOSE and the first start through the 終了 button, so both ways out
  // are checked for exit code 0 and an unchanged Config.dat.
  PostMessageA(app.window, WM_CLOSE, 0, 0);
  long code = WaitExitCode(app);
  EXPECT(code == 0, "exit code %ld after WM_CLOSE, want 0", code);
  EXPECT_CONFIG(prepared);
}
