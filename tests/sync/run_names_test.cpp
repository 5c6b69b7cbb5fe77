// Whole runs on trees of names beyond Shift-JIS, on both builds: Korean, an
// emoji, accented and full-width letters, the two wave dashes, Shift-JIS
// names with a 0x5C trail byte, a case-only pair, a name that Windows cannot
// hold, and a path over 300 characters. The destination must end up equal to
// the source name for name, the difference folder must hold exactly what was
// replaced or removed, and the report and the log must be exact.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "app/ProgressWindow.h"
#include "res/resource.h"
#include "support/Trees.h"
#include "support/WidePaths.h"
#include "sync/RunSync.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using trees::Listing;
using trees::ListWide;
using trees::PutWide;

const FILETIME kTime = trees::TimeAt(1000);

// The windows' report, run unattended: boxes are recorded instead of shown
// (a modal box could not be answered here), and OK is pressed as soon as the
// run shows it, after the report box's text is taken.
class UnattendedWindows : public WindowReport {
 public:
  std::vector<std::string> boxes;
  WideString report;

  void ShowBox(const WCHAR *caption, const WCHAR *text) override {
    boxes.push_back(Utf8(caption) + ": " + Utf8(text));
  }
  int Ask(Question, const WCHAR *caption, const WCHAR *text, UINT) override {
    boxes.push_back(Utf8(caption) + ": " + Utf8(text));
    return IDCANCEL;
  }
  void ShowEnd() override {
    WindowReport::ShowEnd();
    int length = GetWindowTextLengthW(ReportBox);
    report.assign(static_cast<size_t>(length) + 1, 0);
    GetWindowTextW(ReportBox, report.data(), length + 1);
    report.resize(static_cast<size_t>(length));
    HWND button = GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON);
    PostMessageW(ProgressWindow, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  }
};

// A text's lines, each with its end, so that a difference names its line.
std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// A 336-character folder path below the root, and a file in it.
WideString DeepPath() {
  WideString path = WTEXT("deep\\");
  for (int i = 0; i < 16; ++i) path += WTEXT("0123456789abcdefghij\\");
  return path + WTEXT("\u9577\u3044.txt");
}

class RunNamesTest : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    // The run opens its own progress window.
    DestroyWindow(ProgressWindow);
    ProgressWindow = nullptr;
    report_.instance = GetModuleHandleA(nullptr);
    run_.writeLog = 1;
  }

  WideString Source(const WideString &name) const { return run_.sourceRoot + name; }
  WideString Dest(const WideString &name) const { return run_.destinationRoot + name; }

  // A file made by Linux itself in the source, with the tree's time: one
  // whose name Windows cannot hold, or the second of two names that differ
  // only in letter case, which the case-insensitive lookup would not make.
  // Under Wine, a \\?\unix\ path with POSIX semantics reaches Linux so.
  void PutHost(const std::string &root, const WideString &name, const std::string &bytes) {
#ifdef _WIN32
    WideString host = WTEXT("\\\\?\\unix") + Widen(root.substr(2).c_str()) + name;
    HANDLE file = CreateFileW(host.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_FLAG_POSIX_SEMANTICS, nullptr);
    hostMade_.push_back(host);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(host);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    SetFileTime(file, &kTime, &kTime, &kTime);
    CloseHandle(file);
#else
    std::string host = root.substr(2) + Utf8(name);
    for (char &c : host)
      if (c == '\\') c = '/';
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << host;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    // The tree's time, as the platform gives it to a file it made.
    trees::Put(root + "stamp", "", kTime);
    std::string stamp = root.substr(2) + "stamp";
    for (char &c : stamp)
      if (c == '\\') c = '/';
    struct stat info;
    ASSERT_EQ(stat(stamp.c_str(), &info), 0);
    struct timespec times[2] = {info.st_mtim, info.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
    unlink(stamp.c_str());
#endif
  }

  std::string ReadHost(const std::string &root, const WideString &name) {
#ifdef _WIN32
    WideString host = WTEXT("\\\\?\\unix") + Widen(root.substr(2).c_str()) + name;
    HANDLE file = CreateFileW(host.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_POSIX_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[256];
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
#else
    std::string host = root.substr(2) + Utf8(name);
    for (char &c : host)
      if (c == '\\') c = '/';
    FILE *file = fopen(host.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    char buffer[256];
    size_t read = fread(buffer, 1, sizeof buffer, file);
    fclose(file);
    return std::string(buffer, read);
#endif
  }

#ifdef _WIN32
  // The C++ library of the Windows build cannot remove a name with ":".
  void TearDown() override {
    for (const WideString &host : hostMade_) DeleteFileW(host.c_str());
    PhaseTest::TearDown();
  }
  std::vector<WideString> hostMade_;
#endif
  UnattendedWindows report_;
};

// One source file of the run: its name, the report's line for it (its
// number and a colon before it) and the log's (its number and a colon
// before it), in listing order.
struct Row {
  WideString shown;
  std::string logged;
};

TEST_F(RunNamesTest, MirrorsEveryNameAsItIsAndKeepsWhatItReplaces) {
  // The source, and a destination from an earlier run: ａ.txt has since been
  // renamed Ａ.txt (one name to NTFS) and changed, cafe.txt changed,
  // extra😀.txt is gone from the source, and a:b.txt is in both.
  const std::vector<std::pair<WideString, std::string>> source = {
      {WTEXT("\ud55c\uae00.txt"), "korean"},
      {WTEXT("emoji\U0001F600.txt"), "emoji"},
      {WTEXT("caf\u00e9.txt"), "accented"},
      {WTEXT("cafe.txt"), "plain, newer"},
      {WTEXT("\u301c.txt"), "wave dash"},
      {WTEXT("\uff5e.txt"), "full-width tilde"},
      {WTEXT("\uff21.txt"), "renamed and changed"},
      {WTEXT("\u30bd\\\u8868.txt"), "trail bytes 0x5C"},
      {WTEXT("Index.html"), "first of a pair"},
      {DeepPath(), "deep"},
  };
  for (const auto &[name, bytes] : source) PutWide(Source(name), bytes, kTime);
  const WideString colon = WTEXT("a:b.txt");
  PutHost(source_, colon, "colon");
  PutHost(source_, WTEXT("index.html"), "second of a pair");
  // The skipped file's counterpart is neither replaced nor deleted.
  PutHost(dest_, colon, "old colon");
  PutWide(Dest(WTEXT("\uff41.txt")), "old a", kTime);
  PutWide(Dest(WTEXT("cafe.txt")), "plain", kTime);
  PutWide(Dest(WTEXT("extra\U0001F600.txt")), "extra", kTime);
  PutWide(Dest(WTEXT("Index.html")), "old index", kTime);

  ASSERT_EQ(RunSync(run_, report_), 1);
  EXPECT_EQ(report_.boxes, std::vector<std::string>{});

  // Name for name: the source less what it leaves out. The name with ":"
  // stays in the destination as it was; only Linux reads it.
  Listing expected = ListWide(run_.sourceRoot);
  expected.erase("index.html");
  Listing got = ListWide(run_.destinationRoot);
  EXPECT_EQ(got.count("a:b.txt"), 1u);
  got.erase("a:b.txt");
  expected.erase("a:b.txt");
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ReadHost(dest_, colon), "old colon");
  // The old versions, under the names the source now has.
  Listing kept = ListWide(run_.differenceRoot);
  std::string log = trees::MaskStamps(kept["Twinmirror.log"]);
  kept.erase("Twinmirror.log");
  EXPECT_EQ(kept, (Listing{{"\xef\xbc\xa1.txt", "old a"},
                           {"Index.html", "old index"},
                           {"cafe.txt", "plain"},
                           {"extra\xf0\x9f\x98\x80.txt", "extra"}}));

  const WideString deep = DeepPath();
  const std::string deepLogged = ShiftJisForm(deep);
  const Row colonRow = {colon + WTEXT("\u3000\uff08Windows \u3067\u306f\u4f7f\u3048\u306a\u3044"
                                      "\u540d\u524d\u3067\u3059\uff09"),
                        "[ Skip ]a:b.txt　（Windows では使えない名前です）"};
  std::vector<Row> rows = {
      colonRow,
      {WTEXT("cafe.txt"), "[Update]cafe.txt"},
      {WTEXT("caf\u00e9.txt"), "[ Copy ]caf?.txt"},
      {deep, "[ Copy ]" + deepLogged},
      {WTEXT("emoji\U0001F600.txt"), "[ Copy ]emoji??.txt"},
      {WTEXT("Index.html"), "[Update]Index.html"},
      {WTEXT("index.html\u3000\uff08\u5927\u6587\u5b57\u3068\u5c0f\u6587\u5b57\u3060\u3051\u304c"
             "\u9055\u3046\u540d\u524d\u306e\u30d5\u30a1\u30a4\u30eb\u304c\u65e2\u306b\u3042\u308a"
             "\u307e\u3059\uff09"),
       "[ Skip ]index.html　（大文字と小文字だけが違う名前のファイルが既にあります）"},
      {WTEXT("\u301c.txt"), "[ Copy ]?.txt"},
      {WTEXT("\u30bd\\\u8868.txt"), "[ Copy ]ソ\\表.txt"},
      {WTEXT("\ud55c\uae00.txt"), "[ Copy ]??.txt"},
      {WTEXT("\uff21.txt"), "[Update]Ａ.txt"},
      {WTEXT("\uff5e.txt"), "[ Copy ]～.txt"},
  };

  // The report shows every name as it is.
  WideString report = Widen("■同期処理を開始します。\r\n");
  std::string fileLines;
  for (size_t i = 0; i < rows.size(); ++i) {
    char number[16];
    snprintf(number, sizeof number, "%7d", static_cast<int>(i + 1));
    report += Widen(number) + Widen("：") + rows[i].shown + WTEXT("\r\n");
    fileLines += std::string(number) + ":" + rows[i].logged + "\r\n";
  }
  report += Widen("■同期先の余分なファイルを削除します。\r\n");
  report += Widen("      1：") + WTEXT("extra\U0001F600.txt\r\n");
  report += Widen("■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n");
  report += Widen("■使用したメモリの解放を開始します。\r\n■処理が終了しました\r\n");
  EXPECT_EQ(Utf8(report_.report), Utf8(report));

  // The log is Shift-JIS, "?" for what it cannot spell.
  std::string folderLines;
  WideString folder = deep.substr(0, deep.rfind('\\') + 1);
  for (int line = 0; !folder.empty(); ++line) {
    char number[16];
    snprintf(number, sizeof number, "%7d", line);
    folderLines += std::string(number) + ":[ Make ]" + ShiftJisForm(folder) + "\r\n";
    folder = folder.substr(0, folder.rfind('\\', folder.size() - 2) + 1);
  }
  folderLines += "     17:[ Make ]ソ\\\r\n";
  const std::string wantLog =
      trees::Lines({trees::kRule, "■《Twinmirror》同期結果■", "実行日時：DATE（TIME）",
                    trees::kRule, "■ファイルの同期"}) +
      fileLines +
      trees::Lines({trees::kRule, "■同期先の余計なファイルの削除", "      1:[Delete]extra??.txt",
                    trees::kRule, "■フォルダの同期開始"}) +
      folderLines +
      trees::Lines({trees::kRule, "■処理が終了しました。", trees::kRule, "終了日時：DATE（TIME）",
                    trees::kRule});
  // Byte for byte; a difference is shown line by line in UTF-8 (printing
  // Shift-JIS bytes can stall the test framework).
  EXPECT_TRUE(log == wantLog);
  if (log != wantLog) {
    EXPECT_EQ(SplitLines(Utf8(Widen(log.c_str()))), SplitLines(Utf8(Widen(wantLog.c_str()))));
  }
}

// The checks before a run compare the roots as names are matched, each
// character whole: ヂ (0x83 0x61) is not ア (0x83 0x41) with its trail byte
// folded, while full-width and Greek capitals are their small letters.
TEST_F(RunNamesTest, TheFolderChecksMatchWholeCharactersAsTheFileSystemDoes) {
  const std::string inside =
      "同期先フォルダが同期元フォルダの中にあります。\n\n処理上問題が発生しますので\n"
      "同期元フォルダの外に設定してください。";
  const std::string diffInside =
      "変更分フォルダが同期元フォルダの中にあります。\n\n処理上問題が発生しますので\n"
      "同期元フォルダの外に設定してください。";
  struct Case {
    const char *source;
    const char *dest;
    const char *diff;
    std::string box;  // empty: the run goes ahead
  } cases[] = {
      {"ア\\", "ヂ\\sub\\", "", ""},
      {"ａ\\", "Ａ\\sub\\", "", inside},
      {"Σ\\", "σ\\", "", "検索対象が同一フォルダです！"},
      {"ソ\\", "dst\\", "ソ\\x\\", diffInside},
  };
  for (const Case &c : cases) {
    NextCase();
    std::string base = source_.substr(0, source_.size() - 4);
    for (const char *folder : {c.source, c.dest, c.diff})
      if (folder[0] != '\0') trees::MakeFolders(base + folder);
    trees::Put(base + c.source + "x.txt", "x", kTime);  // no question about an empty source
    snprintf(run_.source, kRootBytes, "%s%s", base.c_str(), c.source);
    snprintf(run_.destination, kRootBytes, "%s%s", base.c_str(), c.dest);
    snprintf(run_.difference, kRootBytes, "%s%s", c.diff[0] ? base.c_str() : "", c.diff);
    run_.writeLog = 0;
    UnattendedWindows report;
    report.instance = GetModuleHandleA(nullptr);
    int ran = RunSync(run_, report);
    EXPECT_EQ(ran, c.box.empty() ? 1 : 0) << c.source << " " << c.dest;
    std::vector<std::string> boxes;
    if (!c.box.empty()) boxes.push_back(Utf8(Widen("■同期処理エラー: ") + Widen(c.box.c_str())));
    EXPECT_EQ(report.boxes, boxes) << c.source << " " << c.dest;
  }
}

}  // namespace
