#include "Trees.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/MainWindow.h"
#include "report/Progress.h"
#include "report/RunLog.h"
#include "res/resource.h"
#include "scan/EntryList.h"
#include "scan/Scanner.h"
#include "sync/FilePhase.h"
#include "sync/Roots.h"

#ifndef _WIN32
#include "posix/testing.h"
#endif

namespace trees {

namespace {

// 2020-01-01 00:00 UTC in 100-nanosecond units since 1601.
constexpr int64_t kBase = 132223104000000000LL;

HANDLE Open(const std::string &path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void ListInto(const std::string &root, const std::string &relative, Listing &out) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((root + relative + "*.*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> folders;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[relative + name + "\\"] = "";
      folders.push_back(relative + name + "\\");
    } else {
      out[relative + name] = Bytes(root + relative + name);
    }
  } while (FindNextFileA(search, &data));
  FindClose(search);
  for (const std::string &folder : folders) ListInto(root, folder, out);
}

int NoStop(int) { return 0; }

void FreeList(EntryLink &list) {
  FreeEntryList(list.next, 0, 1, nullptr);
  list.next = nullptr;
}

}  // namespace

FILETIME TimeAt(int64_t seconds, int64_t units) {
  uint64_t value = static_cast<uint64_t>(kBase + seconds * 10000000LL + units);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

int64_t Units(const FILETIME &time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

void MakeFolders(const std::string &folder) {
  for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
    CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
}

void Put(const std::string &path, const std::string &bytes, const FILETIME &time,
         DWORD attributes) {
  MakeFolders(path.substr(0, path.rfind('\\') + 1));
  HANDLE file = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  if (!bytes.empty())
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  EXPECT_EQ(written, bytes.size()) << path;
  EXPECT_TRUE(SetFileTime(file, &time, &time, &time)) << path;
  CloseHandle(file);
  if (attributes != 0) {
    EXPECT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
  }
}

std::string Bytes(const std::string &path) {
  HANDLE file = Open(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

FILETIME WriteTime(const std::string &path) {
  FILETIME times[3] = {};
  HANDLE file = Open(path, GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  if (file == INVALID_HANDLE_VALUE) return times[2];
  EXPECT_TRUE(GetFileTime(file, &times[0], &times[1], &times[2]));
  CloseHandle(file);
  return times[2];
}

DWORD Attributes(const std::string &path) { return GetFileAttributesA(path.c_str()); }

bool Exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Listing List(const std::string &root) {
  Listing out;
  ListInto(root, "", out);
  return out;
}

void PutWide(const WideString &path, const std::string &bytes, const FILETIME &time) {
  for (size_t at = path.find('\\', 7); at != WideString::npos; at = path.find('\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
  DWORD written = 0;
  if (!bytes.empty())
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  EXPECT_EQ(written, bytes.size()) << Utf8(path);
  EXPECT_TRUE(SetFileTime(file, &time, &time, &time)) << Utf8(path);
  CloseHandle(file);
}

namespace {

std::string WideBytes(const WideString &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

void ListWideInto(const WideString &root, const WideString &relative, Listing &out) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((root + relative + WTEXT("*")).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<WideString> folders;
  do {
    WideString name = data.cFileName;
    if (name == WTEXT(".") || name == WTEXT("..")) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[Utf8(relative + name + WTEXT("\\"))] = "";
      folders.push_back(relative + name + WTEXT("\\"));
    } else {
      out[Utf8(relative + name)] = WideBytes(root + relative + name);
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
  for (const WideString &folder : folders) ListWideInto(root, folder, out);
}

}  // namespace

Listing ListWide(const WideString &root) {
  Listing out;
  ListWideInto(root, WideString(), out);
  return out;
}

std::string MaskStamps(std::string log) {
  for (const char *label : {"実行日時：", "終了日時："}) {
    size_t date = log.find(label);
    if (date == std::string::npos) continue;
    date += strlen(label);
    size_t open = log.find("（", date);
    size_t close = log.find("）\r\n", open);
    if (open == std::string::npos || close == std::string::npos || open == date ||
        close == open + 2)
      return log;
    log.replace(open + 2, close - open - 2, "TIME");
    log.replace(date, open - date, "DATE");
  }
  return log;
}

std::string Lines(std::initializer_list<const char *> lines) {
  std::string out;
  for (const char *line : lines) out += std::string(line) + "\r\n";
  return out;
}

}  // namespace trees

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
  PrepareRoots(run_);
  run_.searchSubfolders = 1;
  CancelFlag = 0;
  DateErrorAsked = 0;
  FixSourceDates = 0;
  WindowsReport.pace = 0;
  // A Unicode dialog, as a run makes it, so that its report box holds every name.
  ProgressWindow = CreateDialogParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(IDD_PROGRESS),
                                      MainWindow, ProgressDialogProc, 0);
  ASSERT_NE(ProgressWindow, nullptr);
  ShowWindow(ProgressWindow, SW_SHOW);
}

void PhaseTest::TearDown() {
  if (RunLog) CloseLog();
  for (EntryLink *list : {&SourceFiles, &DestFiles, &SourceFolders, &DestFolders})
    trees::FreeList(*list);
  if (IsWindow(ProgressWindow)) DestroyWindow(ProgressWindow);
  PumpMessages();
  ProgressWindow = nullptr;
  WindowsReport.pace = kProgressPaceMs;
}

void PhaseTest::NextCase() {
  TearDown();
  SetUp();
}

void PhaseTest::Scan(int recurse) {
  for (EntryLink *list : {&SourceFiles, &DestFiles, &SourceFolders, &DestFolders})
    trees::FreeList(*list);
  // As the run scans: links entered in the source, recorded in the destination.
  ScanRequest request;
  request.recurse = recurse != 0;
  request.progress = trees::NoStop;
  ScanResult counts;
  request.root = run_.sourceRoot;
  request.files = &SourceFiles;
  request.folders = &SourceFolders;
  ASSERT_EQ(ScanFolder(request, counts), Outcome::kDone);
  SourceFileCount = counts.fileCount;
  SourceFolderCount = counts.folderCount;
  request.root = run_.destinationRoot;
  request.enterLinks = false;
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

std::string PhaseTest::CloseLog() {
  fclose(RunLog);
  RunLog = nullptr;
  return trees::Bytes(diff_ + "Twinmirror.log");
}

std::string PhaseTest::Report() const {
  int length = GetWindowTextLengthA(ReportBox);
  std::string text(length + 1, '\0');
  GetWindowTextA(ReportBox, text.data(), length + 1);
  text.resize(length);
  return text;
}

WideString PhaseTest::WideReport() const {
  int length = GetWindowTextLengthW(ReportBox);
  WideString text(static_cast<size_t>(length) + 1, 0);
  GetWindowTextW(ReportBox, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

RunState &PhaseTest::State() {
  state_.logOpen = RunLog != nullptr;
  return state_;
}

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
    std::string paths = box.text.substr(std::min(lead.size(), box.text.size()));
    size_t cut = paths.find('\n');
    boxes.emplace_back(paths.substr(0, cut), cut == std::string::npos ? "" : paths.substr(cut + 1));
  }
  return boxes;
}
#endif

void PhaseTest::MoveDestination(const std::string &folder) {
  trees::MakeFolders(folder);
  dest_ = folder;
  snprintf(run_.destination, kRootBytes, "%s", dest_.c_str());
  PrepareRoots(run_);
}
