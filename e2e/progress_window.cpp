// A run as a person sees it: Execute, the progress window with its report,
// bars and button, the run's message boxes, and the main window locked
// meanwhile.
#include "run_support.h"

#include <commctrl.h>
#include <string.h>

namespace {

// Applies to a whole run; single changes of state keep the shorter kStateTimeoutMs.
constexpr DWORD kRunTimeoutMs = 60000;

// A window with a file bar: the progress window.
bool HasFileBar(HWND window, const void *) {
  // The buffer starts empty because a window without the bar gives GetClassNameA a null handle;
  // the call fails and the comparison below must then be false.
  char className[64] = {0};
  GetClassNameA(GetDlgItem(window, IDC_FILE_BAR), className, sizeof className);
  return strcmp(className, "msctls_progress32") == 0;
}

// The controls that a run locks: 1001 to 1019 and 1024.
bool Locked(int id) { return id <= IDC_SLOT9 || id == IDC_CLEAR_SLOT; }

// Walks ids 1001 to 1024 and skips those a run leaves alone. One control in the other state is
// enough for false, so a half-finished unlocking does not pass for a finished one.
bool AllControls(const App &app, bool enabled) {
  for (int id = IDC_SOURCE_PATH; id <= IDC_CLEAR_SLOT; ++id) {
    if (Locked(id) && (IsWindowEnabled(Control(app, id)) != FALSE) != enabled) return false;
  }
  return true;
}

void SetSlot0(ConfigImage &image, int table, const std::string &path) {
  SetPath(image, table, 0, path.c_str());
}

}  // namespace

ConfigImage RunConfig(const std::string &source, const std::string &dest, const std::string &diff,
                      int subfolders, int compare, int writeLog) {
  // Zeroed first: the current slot is therefore 0, the window place (0, 0), and the paths of slots
  // 1 to 9 are empty.
  ConfigImage image{};
  SetSlot0(image, kSourceTable, source);
  SetSlot0(image, kDestTable, dest);
  SetSlot0(image, kDiffTable, diff);
  SetInt(image, kSearchSubfolders, subfolders);
  SetInt(image, kCompareContents, compare);
  SetInt(image, kWriteLog, writeLog);
  return image;
}

ConfigImage SlotThree(const std::string &source, const std::string &dest, const std::string &diff) {
  // Borrowed for its options only: the empty strings leave slot 0 blank, and the current slot
  // stays 0, so a case has to switch to slot 3 before it runs these folders.
  ConfigImage image = RunConfig("", "", "", 1, 0, 1);
  SetPath(image, kSourceTable, 3, source.c_str());
  SetPath(image, kDestTable, 3, dest.c_str());
  SetPath(image, kDiffTable, 3, diff.c_str());
  return image;
}

HWND FindProgressWindow(const App &app) { return FindProcessWindow(app, HasFileBar, nullptr); }

HWND WaitProgressWindow(CaseContext &ctx, const App &app) {
  HWND progress = nullptr;
  // A program that has ended also stops the wait, so the check below fails at once instead of
  // after the full deadline. The result of WaitUntil is ignored because progress alone tells the
  // two endings apart.
  WaitUntil([&] {
    progress = FindProgressWindow(app);
    return progress != nullptr || !Running(app);
  });
  EXPECT(progress != nullptr, "no progress window");
  return progress;
}

std::string TextOf(HWND window) {
  static char text[65536];
  if (!ReadText(window, text, sizeof text)) return "(no answer)";
  return text;
}

int BarPosition(HWND progress, int barId) {
  DWORD_PTR position = 0;
  // The call's own result is tested, not the position: a bar standing at 0 is a valid answer and
  // must not be taken for a timeout.
  if (!SendMessageTimeoutA(GetDlgItem(progress, barId), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG,
                           kStateTimeoutMs, &position)) {
    return -1;
  }
  return static_cast<int>(position);
}

bool WaitRunEnd(CaseContext &ctx, HWND progress) {
  HWND button = GetDlgItem(progress, IDC_PROGRESS_BUTTON);
  bool ended = WaitUntil([&] { return TextOf(button) == "OK"; }, kRunTimeoutMs);
  return EXPECT(ended, "the run did not end: the button reads \"%s\"", TextOf(button).c_str());
}

bool CloseProgress(CaseContext &ctx, const App &app, HWND progress) {
  // Posted, not sent: the driver does not wait inside the click's handler, and the deadline below
  // covers all of it.
  PostMessageA(GetDlgItem(progress, IDC_PROGRESS_BUTTON), BM_CLICK, 0, 0);
  // The controls are unlocked one after the other: wait for all of them.
  bool closed = WaitUntil([&] { return !IsWindow(progress) && AllControls(app, true); });
  return EXPECT(closed, "OK did not close the progress window and unlock the main window");
}

HWND StartRun(CaseContext &ctx, const App &app) {
  Click(app, IDC_EXECUTE);
  return WaitProgressWindow(ctx, app);
}

void ExpectControlsEnabled(CaseContext &ctx, const App &app, bool enabled, const char *file,
                           int line) {
  for (int id = IDC_SOURCE_PATH; id <= IDC_CLEAR_SLOT; ++id) {
    if (!Locked(id)) continue;
    // A wrong control does not end the loop, so each one gets its own failure, placed at the
    // caller's line.
    bool now = IsWindowEnabled(Control(app, id)) != FALSE;
    Check(ctx, now == enabled, file, line, "control %d enabled %d, want %d", id, now, enabled);
  }
}

bool AnswerBox(CaseContext &ctx, const App &app, const char *caption, const char *text, int button,
               const char *file, int line) {
  HWND box = WaitMessageBox(app, caption);
  if (!Check(ctx, box != nullptr, file, line, "no box \"%s\"", caption)) return false;
  // A wrong owner or text is recorded but the box is still answered; left open, it would hold up
  // the run.
  Check(ctx, GetWindow(box, GW_OWNER) == app.window, file, line,
        "box \"%s\" is not owned by the main window", caption);
  if (text) {
    // 0xFFFF is the id of the text control in a system message box (-1 in 16 bits).
    std::string shown = TextOf(GetDlgItem(box, 0xFFFF));
    ExpectText(ctx, caption, shown, text, file, line);
  }
  PostMessageA(GetDlgItem(box, button), BM_CLICK, 0, 0);
  return Check(ctx, WaitUntil([&] { return !IsWindow(box); }), file, line,
               "box \"%s\" did not close on button %d", caption, button);
}

bool ExpectText(CaseContext &ctx, const char *what, const std::string &got, const std::string &want,
                const char *file, int line) {
  if (got == want) return true;
  // Works byte by byte without cutting Shift-JIS characters, since their second byte is never CR
  // or LF. "a\r\nb" prints as a\r\n with the b on a new line behind the margin bar.
  auto shown = [](const std::string &text) {
    std::string out;
    for (char c : text) {
      if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n\n      | ";
      } else {
        out += c;
      }
    }
    return out;
  };
  // Ends at the first differing byte, or at the shorter length when one text begins the other:
  // "abc" against "abcd" gives 3.
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  Check(ctx, false, file, line, "%s differs from byte %d on", what, static_cast<int>(at));
  Log("    got:\n      | %s", shown(got).c_str());
  Log("    want:\n      | %s", shown(want).c_str());
  return false;
}

std::string MaskElapsed(std::string report) {
  const std::string label = "所要時間：";
  size_t at = report.find(label);
  if (at == std::string::npos) return report;
  size_t from = at + label.size(), end = report.find("\r\n", from);
  // Without a line end, with nothing before it, or with any other character in the value, the
  // report comes back unmasked, so a malformed time still shows up in the comparison. A value of
  // 00:01.5 becomes TIME.
  if (end == std::string::npos || end == from ||
      report.substr(from, end - from).find_first_not_of("0123456789:.") != std::string::npos)
    return report;
  return report.replace(from, end - from, "TIME");
}
