// The end-to-end driver: a Windows program that starts Twinmirror.exe under
// Wine, uses its main window as a person would and checks what it leaves on
// disk. Shared pieces: cases and checks, the program and its window, Config.dat.
#ifndef TWINMIRROR_E2E_DRIVER_H
#define TWINMIRROR_E2E_DRIVER_H

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

// ---- Cases and checks ------------------------------------------------------

struct CaseContext {
  char folder[MAX_PATH];  // the case's own working folder, with a trailing backslash
  int failures;
  const char *skipped;  // set by a case that cannot run here: why
};

using CaseFunction = void (*)(CaseContext &);

struct CaseRegistrar {
  CaseRegistrar(const char *name, CaseFunction function, const char *file, int line);
};

#define E2E_CASE(name)                                                         \
  static void name(CaseContext &ctx);                                          \
  static const CaseRegistrar name##Registrar(#name, name, __FILE__, __LINE__); \
  static void name(CaseContext &ctx)

// "/tmp/x" becomes "Z:\tmp\x"; a Windows path stays as it is.
void ToWindowsPath(const char *in, char *out, size_t size);

// Prints a line; the text is Shift-JIS and goes out as UTF-8.
void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Records a failure with its place and message when ok is false; returns ok.
bool Check(CaseContext &ctx, bool ok, const char *file, int line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

#define EXPECT(ok, ...) Check(ctx, (ok), __FILE__, __LINE__, __VA_ARGS__)
#define REQUIRE(ok, ...)                  \
  do {                                    \
    if (!EXPECT(ok, __VA_ARGS__)) return; \
  } while (0)

// Deadlines: the program under Wine on a loaded machine can be slow to start.
constexpr DWORD kStartTimeoutMs = 60000;
constexpr DWORD kStateTimeoutMs = 15000;

// Polls condition until it holds or the deadline passes; returns its last value.
template <class Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs = kStateTimeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start >= timeoutMs) return condition();
    Sleep(20);
  }
}

// ---- Twinmirror and its main window ----------------------------------------

// Set from the command line: the program under test, the work folder, and
// whether run.sh answers screenshot requests in the work folder.
extern char ProgramPath[MAX_PATH];
extern char WorkFolder[MAX_PATH];
extern bool ScreenshotsOn;

struct App {
  PROCESS_INFORMATION process{};
  HWND window = nullptr;
  App() = default;
  App(const App &) = delete;
  App &operator=(const App &) = delete;
  ~App();  // ends a process that is still running
};

// Starts Twinmirror in ctx.folder and waits until its main window is visible:
// the start sequence is over then.
bool StartApp(CaseContext &ctx, App &app);
bool LaunchApp(CaseContext &ctx, App &app);
bool WaitMainWindow(CaseContext &ctx, App &app);
// The first visible top-level window of the app's process that `matches`, or null.
HWND FindProcessWindow(const App &app, bool (*matches)(HWND window, const void *context),
                       const void *context);
// The process's visible "#32770" window with that caption, or null.
HWND FindAppWindow(const App &app, const char *caption);
HWND WaitMessageBox(const App &app, const char *caption);
HWND Control(const App &app, int id);
bool ReadText(HWND control, char *out, size_t size);
int ButtonState(HWND control);  // BM_GETCHECK, or -1 when the control does not answer
void Click(const App &app, int id);
bool Running(const App &app);
// Holds the program's main thread still, and lets it go on. HoldStill
// returns once the thread is held: SuspendThread only asks for it, and
// GetThreadContext waits until it is done.
bool HoldStill(const App &app);
void LetGo(const App &app);
// Waits for the process to end; returns its exit code, or -1000 on timeout.
long WaitExitCode(App &app);
RECT WindowRect(const App &app);
// Clicks a slot or option button and waits until it shows `state`. The
// answer comes after the click's handler, and so after its save of Config.dat.
bool ClickAndWaitCheck(CaseContext &ctx, const App &app, int id, int state);
// Waits until the label (or button) `id` reads `text`: after the handler that set it.
bool WaitText(CaseContext &ctx, const App &app, int id, const char *text);
// Waits until the program's posted messages so far have been handled: clicks
// slot `slot` (not the current one), waits until its button shows it, then
// checks that Config.dat holds it.
bool PostedBarrier(CaseContext &ctx, const App &app, int slot);
// A person's moves: a mouse drag on the caption by about (dx, dy), and the
// system menu's Move with the keyboard (Alt+Space, M, arrows, Enter; about 8
// pixels per arrow). Both return once the window has stopped moving, each
// save of its place done; false when it did not move, or not about as far as
// asked (under load some of a person's mouse moves can be lost).
bool DragCaption(CaseContext &ctx, const App &app, int dx, int dy);
bool KeyboardMove(CaseContext &ctx, const App &app, int right, int down);
// Opens the system menu with Alt+Space and presses `key` there (an item's
// underlined letter).
bool SystemMenuKey(CaseContext &ctx, const App &app, WORD key);
// Gives control id the keyboard focus in the foreground main window.
bool FocusControl(CaseContext &ctx, const App &app, int id);
bool Foreground(CaseContext &ctx, const App &app);
void PressKey(WORD key);  // a key pressed and released
// Asks run.sh for a PNG of the main window; false when the shot failed.
bool Screenshot(CaseContext &ctx, App &app, const char *name);
// The same for the visible window whose title is `title`, or else contains it.
bool ScreenshotWindow(CaseContext &ctx, const char *name, const char *title);

// Checks the three labels, the ten slot buttons and the three option boxes.
struct ShownState {
  const char *source;
  const char *destination;
  const char *difference;
  int slot;
  int options[3];
};
void ExpectShown(CaseContext &ctx, const App &app, const ShownState &want, const char *file,
                 int line);
#define EXPECT_SHOWN(...) ExpectShown(ctx, app, ShownState{__VA_ARGS__}, __FILE__, __LINE__)

extern const char kSourcePlaceholder[];
extern const char kDestPlaceholder[];
extern const char kDiffPlaceholder[];

// ---- Config.dat ------------------------------------------------------------

constexpr int kConfigBytes = 7824;
constexpr int kPathBytes = 260;
constexpr int kSourceTable = 0;
constexpr int kDestTable = 2600;
constexpr int kDiffTable = 5200;
constexpr int kCurrentSlot = 7800;
constexpr int kSearchSubfolders = 7804;
constexpr int kCompareContents = 7808;
constexpr int kWriteLog = 7812;
constexpr int kWindowX = 7816;
constexpr int kWindowY = 7820;

struct ConfigImage {
  unsigned char bytes[kConfigBytes];
};

// Writes the string and its terminator only; the bytes after it stay.
void SetPath(ConfigImage &image, int table, int slot, const char *path);
void SetInt(ConfigImage &image, int offset, int32_t value);
int32_t GetInt(const ConfigImage &image, int offset);
bool WriteConfig(const CaseContext &ctx, const ConfigImage &image);
// Twinmirror's save of Config.dat shares no reading: it fails while the
// driver holds the file open. Read it only when no save can be under way:
// once the window shows the state that follows the save (a button's check,
// a label's text, the window's place), or after the process has ended.
//
// Reads the case's Config.dat at once (open, copy, close), trying again while
// the program holds it; returns its size (up to kConfigBytes + 1), -1 if
// it cannot be read.
int ReadConfig(const CaseContext &ctx, ConfigImage &image);
// Reads Config.dat once, as above, and checks it byte for byte against want.
void ExpectConfig(CaseContext &ctx, const ConfigImage &want, const char *file, int line);
#define EXPECT_CONFIG(want) ExpectConfig(ctx, want, __FILE__, __LINE__)

// The prepared Config.dat that several cases start from: slot 2 current with
// Japanese paths (ソ's second byte is a backslash), the remains of a longer
// path after slot 2's difference folder, slot 3 with a source only, slot 7 as
// a witness that no other slot is touched, the options on (compareContents
// holds 7: any non-zero value is on), the window at (100, 60).
ConfigImage PreparedConfig();
extern const char kPreparedSource[];
extern const char kPreparedDest[];
extern const char kPreparedDiff[];
extern const char kSlot3Source[];
constexpr int kPreparedX = 100;
constexpr int kPreparedY = 60;

#endif
