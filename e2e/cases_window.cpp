// The window's place: moves by a person and by a program, which of them reach
// Config.dat, a maximise attempt, and a move whose save fails.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver.h"

namespace {

const char kSaveCaption[] = "■FileSave";
const char kSaveText[] = "ファイルの書き込みに失敗しました。\nConfig.dat";

void ExpectSaveFailedBox(CaseContext &ctx, const App &app, int line) {
  HWND box = WaitMessageBox(app, kSaveCaption);
  if (!Check(ctx, box != nullptr, __FILE__, line, "no %s box", kSaveCaption)) return;
  char text[600];
  ReadText(GetDlgItem(box, 0xFFFF), text, sizeof text);
  Check(ctx, strcmp(text, kSaveText) == 0, __FILE__, line, "box says \"%s\"", text);
  PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  Check(ctx, WaitUntil([&] { return !IsWindow(box); }), __FILE__, line, "box did not close");
}

DWORD WINAPI MoveTo200(LPVOID window) {
  // On a thread of its own: the program may show a box before it answers.
  SetWindowPos(static_cast<HWND>(window), nullptr, 200, 150, 0, 0, SWP_NOSIZE);
  return 0;
}

}  // namespace

E2E_CASE(PersonsMovesAreSaved) {
  ConfigImage want = PreparedConfig();
  REQUIRE(WriteConfig(ctx, want), "cannot write Config.dat");
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  // Once each move is over, the file holds exactly where the window stopped.
  REQUIRE(DragCaption(ctx, app, 150, 90), "drag");
  RECT rect = WindowRect(app);
  SetInt(want, kWindowX, rect.left);
  SetInt(want, kWindowY, rect.top);
  EXPECT_CONFIG(want);
  REQUIRE(KeyboardMove(ctx, app, 2, 1), "keyboard move");
  rect = WindowRect(app);
  SetInt(want, kWindowX, rect.left);
  SetInt(want, kWindowY, rect.top);
  EXPECT_CONFIG(want);
  Click(app, 1009);  // 終了
  long code = WaitExitCode(app);
  EXPECT(code == 0, "exit code %ld after 終了, want 0", code);
  EXPECT_CONFIG(want);
}

E2E_CASE(ProgramMovesSaveOnlyWithNoSizeAlone) {
  ConfigImage want = PreparedConfig();
  REQUIRE(WriteConfig(ctx, want), "cannot write Config.dat");
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  // The program's own start move carries SWP_NOZORDER too and saves nothing.
  const struct {
    UINT flags;
    int x, y;
    bool saved;
  } moves[] = {
      {SWP_NOSIZE, 200, 150, true},
      {SWP_NOSIZE | SWP_NOZORDER, 240, 170, false},
      {SWP_NOSIZE | SWP_NOACTIVATE, 260, 190, false},
  };
  for (const auto &move : moves) {
    SetWindowPos(app.window, nullptr, move.x, move.y, 0, 0, move.flags);
    // WM_WINDOWPOSCHANGING, and with it the save, comes before the move.
    bool moved = WaitUntil([&] {
      RECT rect = WindowRect(app);
      return rect.left == move.x && rect.top == move.y;
    });
    EXPECT(moved, "flags 0x%x: window not at (%d, %d)", move.flags, move.x, move.y);
    if (move.saved) {
      SetInt(want, kWindowX, move.x);
      SetInt(want, kWindowY, move.y);
    }
    EXPECT_CONFIG(want);
  }
  PostMessageA(app.window, WM_CLOSE, 0, 0);
  long code = WaitExitCode(app);
  EXPECT(code == 0, "exit code %ld after WM_CLOSE, want 0", code);
}

E2E_CASE(MaximiseKeepsSizeAndPlace) {
  ConfigImage want = PreparedConfig();
  REQUIRE(WriteConfig(ctx, want), "cannot write Config.dat");
  App app;
  REQUIRE(StartApp(ctx, app), "start");
  const RECT before = WindowRect(app);
  PostMessageA(app.window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  PostedBarrier(ctx, app, 4);
  SetInt(want, kCurrentSlot, 4);
  const RECT after = WindowRect(app);
  const bool zoomed = IsZoomed(app.window);
  EXPECT(memcmp(&before, &after, sizeof before) == 0 && !zoomed,
         "maximise took the window from (%ld, %ld)-(%ld, %ld) to (%ld, %ld)-(%ld, %ld), zoomed %d",
         before.left, before.top, before.right, before.bottom, after.left, after.top, after.right,
         after.bottom, zoomed);
  EXPECT_CONFIG(want);
  Click(app, 1009);  // 終了
  long code = WaitExitCode(app);
  EXPECT(code == 0, "exit code %ld after 終了, want 0", code);
}

E2E_CASE(FailedSaveAfterMoveEndsWithMinus2) {
  const ConfigImage prepared = PreparedConfig();
  REQUIRE(WriteConfig(ctx, prepared), "cannot write Config.dat");
  // Held open for reading only: Twinmirror can read the file but not write it.
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%sConfig.dat", ctx.folder);
  HANDLE lock = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  REQUIRE(lock != INVALID_HANDLE_VALUE, "cannot open Config.dat");
  App app;
  if (LaunchApp(ctx, app)) {
    // The start's save fails and says so; its move saves nothing, so the program goes on.
    ExpectSaveFailedBox(ctx, app, __LINE__);
    // Saving the start's move would fail too and show a second box before the window.
    HWND second = nullptr;
    WaitUntil([&] {
      app.window = FindAppWindow(app, "Twinmirror");
      second = FindAppWindow(app, kSaveCaption);
      return app.window || second || !Running(app);
    });
    RECT rect = WindowRect(app);
    EXPECT(app.window && !second && rect.left == kPreparedX && rect.top == kPreparedY,
           "after the start: main window %d at (%ld, %ld), a second box %d", app.window != nullptr,
           rect.left, rect.top, second != nullptr);
    if (app.window && !second) {
      HANDLE mover = CreateThread(nullptr, 0, MoveTo200, app.window, 0, nullptr);
      ExpectSaveFailedBox(ctx, app, __LINE__);
      long code = WaitExitCode(app);
      EXPECT(code == -2, "exit code %ld after a failed save on a move, want -2", code);
      if (mover) {
        WaitForSingleObject(mover, kStateTimeoutMs);
        CloseHandle(mover);
      }
    }
  }
  CloseHandle(lock);
  EXPECT_CONFIG(prepared);
}
