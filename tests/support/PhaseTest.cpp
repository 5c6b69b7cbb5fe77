// The fixture that stands where a run does, with the program's progress
// window: the tests that use it link the windows.
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Trees.h"
#include "app/MainWindow.h"
#include "app/ProgressWindow.h"
#include "report/RunLog.h"
#include "report/RunReport.h"
#include "res/resource.h"
#include "scan/EntryList.h"
#include "scan/Scanner.h"
#include "sync/FilePhase.h"
#include "sync/Roots.h"

#ifndef _WIN32
#include "posix/testing/testing.h"
#endif

namespace {

int NoStop(int) { return 0; }

// Unlinks the freed records from the anchor as well, since Scan and TearDown free the same four
// global lists: a second call then finds an empty list instead of freed records.
void FreeList(EntryLink &list) {
  FreeEntryList(list.next, 0, 1, nullptr);
  list.next = nullptr;
}

// The report that was active before a case made the windows' report active.
RunReport *PreviousReport;

}  // namespace

// Builds a fresh case: empty folders, options, a new state and a progress window. The case counter
// rises on each call, so a second SetUp in one test works in other folders than the first and
// meets none of its files.
void PhaseTest::SetUp() {
#ifdef _WIN32
  InitCommonControls();  // dialog 103 holds progress bars
#endif
  run_ = RunOptions{};
  state_ = RunState();
  std::string base = dir_ / ("case" + std::to_string(++cases_) + "\\");
  source_ = base + "src\\";
  dest_ = base + "dst\\";
  diff_ = base + "dif\\";
  for (const std::string *folder : {&source_, &dest_, &diff_}) trees::MakeFolders(*folder);
  snprintf(run_.source, kRootBytes, "%s", source_.c_str());
  snprintf(run_.destination, kRootBytes, "%s", dest_.c_str());
  snprintf(run_.difference, kRootBytes, "%s", diff_.c_str());
  // Comes after the three root texts are in place, because the scans read sourceRoot and
  // destinationRoot, not these texts. Whatever changes a text later has to call it again.
  PrepareRoots(run_);
  run_.searchSubfolders = 1;
  CancelFlag = 0;
  DateErrorAsked = 0;
  FixSourceDates = 0;
  WindowsReport.pace = 0;
  // One variable holds the earlier report, so each SetUp needs its TearDown before the next one;
  // otherwise WindowsReport would be saved as its own predecessor.
  PreviousReport = ActiveReport;
  ActiveReport = &WindowsReport;
  // A Unicode dialog, as a run makes it, so that its report box holds every name.
  ProgressWindow =
      CreateDialogParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS), MainWindow,
                         ProgressDialogProc, reinterpret_cast<LPARAM>(&WindowsReport));
  ASSERT_NE(ProgressWindow, nullptr);
  ShowWindow(ProgressWindow, SW_SHOW);
}

void PhaseTest::TearDown() {
  // A log still open is closed before the volumes go: it may lie on the tmpfs over the difference
  // folder, and an open file keeps a volume from being unmounted.
  if (RunLog) CloseLog();
  volumes_.clear();  // unmounted before the folders go
  for (EntryLink *list : {&SourceFiles, &DestFiles, &SourceFolders, &DestFolders}) FreeList(*list);
  // The test may already have ended the window itself.
  if (IsWindow(ProgressWindow)) DestroyWindow(ProgressWindow);
  PumpMessages();
  ProgressWindow = nullptr;
  WindowsReport.pace = kProgressPaceMs;
  ActiveReport = PreviousReport;
}

// Returns an empty string on success, otherwise the reason, which a test can show when it skips.
// The mount hides what the difference folder held before, so call this before putting files there.
std::string PhaseTest::DifferenceOnItsOwnVolume() {
  std::string unavailable = mounts::Unavailable({"mountpoint"});
  if (!unavailable.empty()) return unavailable;
  // Held locally until the mount succeeds: on failure its destructor still runs any unmount
  // command that was already noted.
  auto volume = std::make_unique<mounts::Mounts>();
  if (!volume->Tmpfs("64m", mounts::HostPath(diff_))) return "mounting a tmpfs failed";
  volumes_.push_back(std::move(volume));
  // As a run is from its first save there on.
  state_.saveBy = SaveBy::kCopy;
  return std::string();
}

// Both calls are virtual, so in a NativePhaseTest the windows and faults are reset between cases
// too.
void PhaseTest::NextCase() {
  TearDown();
  SetUp();
}

void PhaseTest::Scan(int recurse) {
  for (EntryLink *list : {&SourceFiles, &DestFiles, &SourceFolders, &DestFolders}) FreeList(*list);
  // As the run scans: links entered in the source, recorded in the destination.
  ScanRequest request;
  // One request serves both scans: recurse and progress carry over to the second, and only what
  // differs is set again.
  request.recurse = recurse != 0;
  request.progress = NoStop;
  ScanResult counts;
  request.root = run_.sourceRoot;
  request.files = &SourceFiles;
  request.folders = &SourceFolders;
  request.skipUnsafe = true;
  ASSERT_EQ(ScanFolder(request, counts), Outcome::kDone);
  // The source's numbers are taken out here because the second scan writes into the same counts.
  SourceFileCount = counts.fileCount;
  SourceFolderCount = counts.folderCount;
  state_.sourceSkips = counts.skipped;
  request.root = run_.destinationRoot;
  request.enterLinks = false;
  request.skipUnsafe = false;
  request.files = &DestFiles;
  request.folders = &DestFolders;
  ASSERT_EQ(ScanFolder(request, counts), Outcome::kDone);
  DestFileCount = counts.fileCount;
  DestFolderCount = counts.folderCount;
}

void PhaseTest::OpenLog() {
  RunLog = OpenTextStream((diff_ + "Twinmirror.log").c_str(), "w");
  ASSERT_NE(RunLog, nullptr);
}

// Closing comes first so that buffered lines reach the file before it is read back. The null
// pointer tells TearDown and State that no log is open.
std::string PhaseTest::CloseLog() {
  fclose(RunLog);
  RunLog = nullptr;
  return trees::Bytes(diff_ + "Twinmirror.log");
}

std::string PhaseTest::Report() const {
  int length = GetWindowTextLengthA(ReportBox);
  // One unit more than the text, for the terminator that the call writes; the resize below drops
  // it again.
  std::string text(length + 1, '\0');
  GetWindowTextA(ReportBox, text.data(), length + 1);
  text.resize(length);
  return text;
}

// Unlike Report, keeps the characters that the ANSI code page cannot express.
WideString PhaseTest::WideReport() const {
  int length = GetWindowTextLengthW(ReportBox);
  WideString text(static_cast<size_t>(length) + 1, 0);
  GetWindowTextW(ReportBox, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

// logOpen is brought up to date only here, so ask again after OpenLog or CloseLog rather than keep
// the reference.
RunState &PhaseTest::State() {
  state_.logOpen = RunLog != nullptr;
  return state_;
}

// Only the run's option is emptied; diff_ still names the folder, so OpenLog keeps working.
void PhaseTest::NoDifferenceFolder() {
  run_.difference[0] = '\0';
  PrepareRoots(run_);
}

#ifndef _WIN32
void NativePhaseTest::SetUp() {
  tmtest::ResetWindows();
  tmtest::ResetFaults();
  PhaseTest::SetUp();
}

void NativePhaseTest::TearDown() {
  tmtest::SetPumpHook(nullptr);  // it may refer to the ended test's locals
  PhaseTest::TearDown();
  tmtest::ResetWindows();
  tmtest::ResetFaults();
}

// Presses the progress window's button once, at the first pump where the condition holds. The
// click is posted, so it arrives through the message queue like a user's.
void NativePhaseTest::CancelWhen(std::function<bool()> when) {
  // The layer calls a copy of the hook, so the state lives outside it.
  auto pressed = std::make_shared<bool>(false);
  tmtest::SetPumpHook([when, pressed] {
    if (*pressed || !when()) return;
    *pressed = true;
    HWND button = GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON);
    PostMessageA(ProgressWindow, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  });
}

std::vector<std::pair<std::string, std::string>> NativePhaseTest::CopyErrorBoxes() const {
  const std::string lead = "ファイルをコピーするのに失敗しました。\n\n";
  std::vector<std::pair<std::string, std::string>> boxes;
  for (const tmtest::MessageBoxCall &box : tmtest::MessageBoxes()) {
    EXPECT_EQ(box.caption, "■ファイルコピーエラー");
    EXPECT_EQ(box.text.compare(0, lead.size(), lead), 0) << box.text;
    // The min keeps substr from throwing when a box's text is shorter than the expected lead.
    std::string paths = box.text.substr(std::min(lead.size(), box.text.size()));
    size_t cut = paths.find('\n');
    // "A\nB" gives the pair A and B; without a line break the whole text comes first and the
    // second is empty.
    boxes.emplace_back(paths.substr(0, cut), cut == std::string::npos ? "" : paths.substr(cut + 1));
  }
  return boxes;
}
#endif

// The old destination and the lists scanned from it stay as they are, so scan again after the
// move.
void PhaseTest::MoveDestination(const std::string &folder) {
  trees::MakeFolders(folder);
  dest_ = folder;
  snprintf(run_.destination, kRootBytes, "%s", dest_.c_str());
  PrepareRoots(run_);
}
