// The commands of the main window as a person clicks them: slots, options,
// 差分削除 and 記憶削除, each saved to Config.dat at once; Esc and Enter do
// not close the window. Config.dat is read only once the window shows what
// follows each save.
#include <string.h>

#include "driver.h"

E2E_CASE(SlotAndOptionsSavedAtOnce) {
  ConfigImage want = PreparedConfig();
  REQUIRE(WriteConfig(ctx, want), "cannot write Config.dat");
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  ClickAndWaitCheck(ctx, app, 1013, BST_CHECKED);  // slot 3
  SetInt(want, kCurrentSlot, 3);
  EXPECT_CONFIG(want);
  EXPECT_SHOWN(kSlot3Source, kDestPlaceholder, kDiffPlaceholder, 3, {1, 1, 1});

  // Each click stores what the box shows now: 1 or 0.
  const struct {
    int id;
    int offset;
    int value;
  } clicks[] = {
      {1004, kSearchSubfolders, 0},
      {1005, kCompareContents, 0},
      {1006, kWriteLog, 0},
      {1005, kCompareContents, 1},
  };
  for (const auto &click : clicks) {
    if (!ClickAndWaitCheck(ctx, app, click.id, click.value)) break;
    SetInt(want, click.offset, click.value);
    EXPECT_CONFIG(want);
  }
  ClickAndWaitCheck(ctx, app, 1010, BST_CHECKED);  // slot 0: nothing set there
  SetInt(want, kCurrentSlot, 0);
  EXPECT_CONFIG(want);
  EXPECT_SHOWN(kSourcePlaceholder, kDestPlaceholder, kDiffPlaceholder, 0, {0, 1, 0});

  Click(app, 1009);  // 終了
  long code = WaitExitCode(app);
  EXPECT(code == 0, "exit code %ld after 終了, want 0", code);
  EXPECT_CONFIG(want);
}

E2E_CASE(ClearDifferenceThenSlot) {
  ConfigImage want = PreparedConfig();
  REQUIRE(WriteConfig(ctx, want), "cannot write Config.dat");
  App app;
  REQUIRE(StartApp(ctx, app), "start");

  // 差分削除 zeroes the first byte only: the rest of the old path stays in the file.
  Click(app, 1007);
  WaitText(ctx, app, 1003, kDiffPlaceholder);
  want.bytes[kDiffTable + kPathBytes * 2] = 0;
  EXPECT_CONFIG(want);
  EXPECT_SHOWN(kPreparedSource, kPreparedDest, kDiffPlaceholder, 2, {1, 1, 1});

  // 記憶削除 zeroes all 260 bytes of the slot's three paths; slot 7 keeps its own.
  Click(app, 1024);
  WaitText(ctx, app, 1001, kSourcePlaceholder);
  const int tables[] = {kSourceTable, kDestTable, kDiffTable};
  for (int table : tables) {
    memset(want.bytes + table + kPathBytes * 2, 0, kPathBytes);
  }
  EXPECT_CONFIG(want);
  EXPECT_SHOWN(kSourcePlaceholder, kDestPlaceholder, kDiffPlaceholder, 2, {1, 1, 1});

  PostMessageA(app.window, WM_CLOSE, 0, 0);
  long code = WaitExitCode(app);
  EXPECT(code == 0, "exit code %ld after WM_CLOSE, want 0", code);
  EXPECT_CONFIG(want);
}

E2E_CASE(EscAndEnterDoNotClose) {
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  HWND box = Control(app, 1004);
  // The dialog manager turns Esc and Enter on a control into IDCANCEL and IDOK.
  const struct {
    const char *what;
    HWND target;
    UINT message;
    WPARAM wParam;
  } posted[] = {
      {"posted IDCANCEL", app.window, WM_COMMAND, IDCANCEL},
      {"posted IDOK", app.window, WM_COMMAND, IDOK},
      {"posted Esc on a check box", box, WM_KEYDOWN, VK_ESCAPE},
      {"posted Enter on a check box", box, WM_KEYDOWN, VK_RETURN},
  };
  ConfigImage want{};
  int slot = 0;
  for (const auto &input : posted) {
    PostMessageA(input.target, input.message, input.wParam, 0);
    PostedBarrier(ctx, app, ++slot);
    EXPECT(Running(app) && IsWindowVisible(app.window), "%s closed the window", input.what);
  }
  SetInt(want, kCurrentSlot, slot);
  // Typed keys: Space on the focused box comes after the key and clicks the box,
  // so once the box shows the click the key has been handled.
  const WORD keys[] = {VK_ESCAPE, VK_RETURN};
  for (WORD key : keys) {
    if (!FocusControl(ctx, app, 1004)) break;
    PressKey(key);
    PressKey(VK_SPACE);
    SetInt(want, kSearchSubfolders, !GetInt(want, kSearchSubfolders));
    const int state = GetInt(want, kSearchSubfolders);
    EXPECT(WaitUntil([&] { return ButtonState(box) == state; }), "Space did not click the box");
    EXPECT_CONFIG(want);
    EXPECT(Running(app) && IsWindowVisible(app.window), "typed key 0x%x closed the window", key);
  }
  PostMessageA(app.window, WM_CLOSE, 0, 0);
  long code = WaitExitCode(app);
  EXPECT(code == 0, "exit code %ld after WM_CLOSE, want 0", code);
  EXPECT_CONFIG(want);
}
