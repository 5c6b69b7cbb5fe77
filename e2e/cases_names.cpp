// A whole mirror of names beyond Shift-JIS through the real program: Korean,
// an emoji, accented and full-width letters, the two wave dashes, Shift-JIS
// names with a 0x5C trail byte, a case-only pair and a name with ":" (both
// made by Linux), and a path over 300 characters. The destination must equal
// the source name for name, the report must show every name as it is, and
// the difference folder and the log must be exact.
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

using WideString = std::wstring;
using Listing = std::map<WideString, std::string>;

// Code page 932 to UTF-16. The first call only counts the units and the second fills the string.
// The length is passed explicitly, so no terminator is counted and an empty text gives an empty
// string.
WideString Wide(const std::string &cp932) {
  int units = MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
  WideString out(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), out.data(), units);
  return out;
}

// Code page 932 with "?" for what it cannot spell, for the driver's messages.
std::string Shown(const WideString &text) {
  int bytes = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text.data(),
                                  static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), bytes, "?", nullptr);
  return out;
}

WideString Long(const std::string &folder) { return L"\\\\?\\" + Wide(folder); }

bool PutWide(CaseContext &ctx, const WideString &path, const std::string &bytes, DWORD flags = 0) {
  // In "\\?\Z:\" the root's backslash is at index 6, so the search for parents to create starts at
  // 7. Results are ignored because most parents exist already; a parent that is really missing
  // makes CreateFileW fail below.
  for (size_t at = path.find(L'\\', 7); at != WideString::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  // CREATE_NEW makes a name that is already there an error instead of silently overwriting it, so
  // two names that collide cannot pass as one.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (!EXPECT(file != INVALID_HANDLE_VALUE, "cannot create %s", Shown(path).c_str())) return false;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Set after the write, which would move the time again. Every file gets this same time, so the
  // files to be updated differ from their old copies in size and content, not in time.
  FILETIME time = Stamp(1000);
  SetFileTime(file, &time, &time, &time);
  CloseHandle(file);
  return written == bytes.size();
}

// A name that Linux holds and the case-insensitive lookup would not make: a
// \\?\unix\ path with POSIX semantics reaches the Linux folder as it is.
bool PutHost(CaseContext &ctx, const std::string &folder, const WideString &name,
             const std::string &bytes) {
  // substr(2) drops the drive letter and colon, leaving a path that begins with a backslash. It
  // must therefore be a path from the Linux root, as on Wine's Z: drive.
  return PutWide(ctx, L"\\\\?\\unix" + Wide(folder.substr(2)) + name, bytes,
                 FILE_FLAG_POSIX_SEMANTICS);
}

// A file that cannot be opened gives a marker text instead of failing the case, so its name still
// appears in the listing.
std::string Content(const WideString &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(unreadable)";
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseHandle(file);
  return out;
}

// Adds everything below root + relative, keyed by the path from the root. Both parts must be empty
// or end in a backslash, since names are appended directly. A folder's key ends in a backslash and
// its content is empty, which keeps it apart from a file. A folder that cannot be searched adds
// nothing.
void ListInto(const WideString &root, const WideString &relative, Listing &out) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((root + relative + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    WideString name = data.cFileName;
    // In a do-while loop, continue goes on to the FindNextFileW condition, so the search still
    // advances.
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[relative + name + L"\\"] = "";
      ListInto(root, relative + name + L"\\", out);
    } else {
      out[relative + name] = Content(root + relative + name);
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

Listing List(const WideString &root) {
  Listing out;
  ListInto(root, L"", out);
  return out;
}

// The first pass finds missing names and wrong contents, the second finds extras. Keys compare by
// exact UTF-16 units, so a name that differs only in case counts as one missing and one extra.
void ExpectListing(CaseContext &ctx, const char *what, const Listing &got, const Listing &want) {
  for (const auto &[name, bytes] : want) {
    auto found = got.find(name);
    if (found == got.end()) {
      EXPECT(false, "%s: %s is missing", what, Shown(name).c_str());
    } else {
      EXPECT(found->second == bytes, "%s: %s holds \"%s\"", what, Shown(name).c_str(),
             found->second.c_str());
    }
  }
  for (const auto &entry : got)
    EXPECT(want.count(entry.first) == 1, "%s: %s is extra", what, Shown(entry.first).c_str());
}

// The report box's text as it is, through the W message.
WideString WideTextOf(HWND window) {
  // Static because 65536 wide characters are a lot for the stack. WM_GETTEXT takes its size in
  // characters, not bytes, and returns the count without the terminator.
  static wchar_t text[65536];
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0], (LPARAM)text,
                           SMTO_ABORTIFHUNG, kStateTimeoutMs, &copied))
    return L"(no answer)";
  return WideString(text, copied);
}

// 5 characters for "deep\", 16 folders of 21 and a 6-character file name make 347, before the
// source folder is even added.
WideString DeepPath() {
  WideString path = L"deep\\";
  for (int i = 0; i < 16; ++i) path += L"0123456789abcdefghij\\";
  return path + L"\u9577\u3044.txt";
}

}  // namespace

E2E_CASE(NamesBeyondShiftJis) {
  RunScaffold run(ctx);
  App &app = run.app;
  const std::string &source = run.source, &dest = run.dest, &diff = run.diff;
  const WideString deep = DeepPath();
  // The dest has the full-width A in lower case, so that file must be matched without regard to
  // case and end up under the source's spelling.
  const Listing sourceTree = {
      {L"\ud55c\uae00.txt", "korean"},        {L"emoji\U0001F600.txt", "emoji"},
      {L"caf\u00e9.txt", "accented"},         {L"cafe.txt", "plain, newer"},
      {L"\u301c.txt", "wave dash"},           {L"\uff5e.txt", "full-width tilde"},
      {L"\uff21.txt", "renamed and changed"}, {L"\u30bd\\\u8868.txt", "trail bytes 0x5C"},
      {L"Index.html", "first of a pair"},     {deep, "deep"},
  };
  const Listing destBefore = {
      {L"\uff41.txt", "old a"},
      {L"cafe.txt", "plain"},
      {L"extra\U0001F600.txt", "extra"},
      {L"Index.html", "old index"},
  };
  // The three folders and Config.dat first, then the files, by their wide names.
  REQUIRE(run.Prepare({}, {}, run.Config(1, 0, 1)), "folders and config");
  for (const auto &[name, bytes] : sourceTree)
    REQUIRE(PutWide(ctx, Long(source) + name, bytes), "source");
  for (const auto &[name, bytes] : destBefore)
    REQUIRE(PutWide(ctx, Long(dest) + name, bytes), "dest");
  // Index.html exists by now. An ordinary create of index.html would find that file and fail under
  // CREATE_NEW.
  REQUIRE(PutHost(ctx, source, L"index.html", "second of a pair"), "the case-only pair");
  REQUIRE(PutHost(ctx, source, L"Algorithm::Diff.3pm.gz", "manual page"), "a name with :");
  REQUIRE(StartApp(ctx, app), "start");

  const std::string date = LongDateNow();
  HWND progress = run.RunToEnd();
  REQUIRE(progress, "the run");
  const WideString pair = Wide("　（大文字と小文字だけが違う名前のファイルが既にあります）");
  const WideString unholdable = Wide("　（Windows では使えない名前です）");
  // Names come in code unit order with case ignored: é (U+00E9) sorts after e, and the Korean name
  // before the full-width ones. The two skipped names take a number as well.
  const WideString wantReport =
      Wide("■同期処理を開始します。\r\n      1：") + L"Algorithm::Diff.3pm.gz" + unholdable +
      L"\r\n      2：cafe.txt\r\n      3：caf\u00e9.txt\r\n      4：" + deep +
      L"\r\n      5：emoji\U0001F600.txt\r\n      6：Index.html\r\n      7：index.html" + pair +
      L"\r\n      8：\u301c.txt\r\n      9：\u30bd\\\u8868.txt\r\n     10：\ud55c\uae00.txt"
      L"\r\n     11：\uff21.txt\r\n     12：\uff5e.txt\r\n" +
      Wide("■同期先の余分なファイルを削除します。\r\n      1：") + L"extra\U0001F600.txt\r\n" +
      Wide(
          "■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n"
          "■使用したメモリの解放を開始します。\r\n■処理が終了しました\r\n");
  // Compared as UTF-16: the names Shift-JIS cannot spell are in the box.
  const WideString report = WideTextOf(GetDlgItem(progress, IDC_REPORT));
  EXPECT(report == wantReport, "the report:\n%s\nwant:\n%s", Shown(report).c_str(),
         Shown(wantReport).c_str());
  ScreenshotWindow(ctx, "progress-names.png", "同一ファイル：検索");
  CloseProgress(ctx, app, progress);

  // Read from the disk rather than taken from sourceTree, which has no entries for the folders.
  // The two names reported as skipped must not reach the destination.
  Listing destAfter = List(Long(source));
  destAfter.erase(L"index.html");
  destAfter.erase(L"Algorithm::Diff.3pm.gz");
  ExpectListing(ctx, "the destination", List(Long(dest)), destAfter);
  Listing kept = List(Long(diff));
  kept.erase(L"Twinmirror.log");
  // The old content of the full-width a is kept under the source's upper-case spelling.
  ExpectListing(ctx, "the difference folder", kept,
                Listing{{L"\uff21.txt", "old a"},
                        {L"cafe.txt", "plain"},
                        {L"extra\U0001F600.txt", "extra"},
                        {L"Index.html", "old index"}});

  std::string deepLogged = Shown(deep);
  std::string folderLines;
  WideString folder = deep.substr(0, deep.rfind(L'\\') + 1);
  for (int line = 0; !folder.empty(); ++line) {
    char number[16];
    snprintf(number, sizeof number, "%7d", line);
    folderLines += std::string(number) + ":[ Make ]" + Shown(folder) + "\r\n";
    // Starting at size - 2 steps over the trailing backslash to find the parent's. For "deep\"
    // nothing is found, npos + 1 wraps to 0, and the empty string ends the loop.
    folder = folder.substr(0, folder.rfind(L'\\', folder.size() - 2) + 1);
  }
  EXPECT_TEXT(
      "the log", MaskedLog(ctx, run.LogPath(), date),
      LogHeaderText() + kRule + "■ファイルの同期\r\n" +
          "      1:[ Skip ]Algorithm::Diff.3pm.gz　（Windows では使えない名前です）\r\n"
          "      2:[Update]cafe.txt\r\n"
          "      3:[ Copy ]caf?.txt\r\n"
          "      4:[ Copy ]" +
          deepLogged +
          "\r\n"
          "      5:[ Copy ]emoji??.txt\r\n"
          "      6:[Update]Index.html\r\n"
          "      7:[ Skip ]index.html　（大文字と小文字だけが違う名前のファイルが既にあります）\r\n"
          "      8:[ Copy ]?.txt\r\n"
          "      9:[ Copy ]ソ\\表.txt\r\n"
          "     10:[ Copy ]??.txt\r\n"
          "     11:[Update]Ａ.txt\r\n"
          "     12:[ Copy ]～.txt\r\n" +
          kRule + "■同期先の余計なファイルの削除\r\n      1:[Delete]extra??.txt\r\n" + kRule +
          "■フォルダの同期開始\r\n" + folderLines + "     17:[ Make ]ソ\\\r\n" +
          LogFooterText(false));

  run.Exit();
}
