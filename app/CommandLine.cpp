// Parsing and carrying out a command line: the slot's run or preview with
// the unattended report, and its exit code.
#include "app/CommandLine.h"

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "app/ReportOutput.h"
#include "app/RunController.h"
#include "app/Settings.h"
#include "app/UnattendedReport.h"
#include "base/Text.h"
#include "report/RunLog.h"
#include "sync/RunSync.h"
#include "sync/Workers.h"

namespace {

const char kUsage[] =
    "使い方：Twinmirror.exe /run N [/config フォルダ] [/report ファイル] [/allow-deletes] "
    "[/keep-going] [/threads N]\r\n"
    "　　　　Twinmirror.exe /preview N [/config フォルダ] [/report ファイル] [/allow-deletes] "
    "[/threads N]\r\n"
    "/run N　　　　　　記憶 N（0 から 9）を画面なしで同期します。\r\n"
    "/preview N　　　　記憶 N の同期で行われることを書き出します。何も変更しません。\r\n"
    "/config フォルダ　Config.dat のあるフォルダ（省略時は現在のフォルダ）。\r\n"
    "/report ファイル　報告を書き出すファイル（省略時は標準出力かコンソール）。\r\n"
    "/allow-deletes　　同期先の全削除などの確認に OK と答えます（省略時はキャンセル）。\r\n"
    "/keep-going　　　コピーできないファイルがあっても、記録して続けます。\r\n"
    "/threads N　　　 ファイルをコピー・比較するスレッドの数（1 から 64、省略時は CPU の数で最大 "
    "8）。\r\n"
    "終了コード：0 完了　1 開始せず　2 失敗またはバックアップされないファイルあり　3 中断　"
    "64 コマンドラインの誤り\r\n";

// Compares a switch without regard to the case of ASCII letters.
bool IsSwitch(const WCHAR *argument, const char *name) {
  // The name must be in lower case, since only the argument is folded. "/RUN" matches "/run";
  // "/runs" fails where its "s" meets the name's terminator.
  for (;; ++argument, ++name) {
    WCHAR a = *argument;
    if (a >= 'A' && a <= 'Z') a = static_cast<WCHAR>(a - 'A' + 'a');
    if (a != static_cast<WCHAR>(*name)) return false;
    if (*name == '\0') return true;
  }
}

// A count of threads: 1 to kMostWorkers in ASCII digits, no sign or zeros
// in front; else 0.
int ThreadsOf(const WCHAR *argument) {
  int threads = 0;
  if (argument[0] < '1' || argument[0] > '9') return 0;
  for (const WCHAR *c = argument; *c != 0; ++c) {
    if (*c < '0' || *c > '9') return 0;
    threads = threads * 10 + (*c - '0');
    if (threads > kMostWorkers) return 0;
  }
  return threads;
}

// A slot is one digit.
int SlotOf(const WCHAR *argument) {
  // The first test also rejects an empty argument, so the second character is read only when there
  // is one; "10" gives -1.
  if (argument[0] < '0' || argument[0] > '9' || argument[1] != 0) return -1;
  return argument[0] - '0';
}

void ShowUsage() {
  ReportOutput output;
  // Must precede OpenInherited, which relies on the output handle and console noted here.
  WatchConsoleStop();
  if (output.OpenInherited()) {
    output.Write(kUsage);
  } else {
    MessageBoxA(nullptr, kUsage, "Twinmirror", MB_OK | MB_ICONINFORMATION);
  }
}

int ExitCodeOf(int ran, RunEnd end, const UnattendedReport &report) {
  if (!ran) return kExitRefused;
  if (end == RunEnd::kCancelled) return kExitStopped;
  if (end == RunEnd::kDeclined || report.Declined()) return kExitRefused;
  if (end == RunEnd::kFailed || LoggedCounts.NotBackedUp() != 0) return kExitFailed;
  return kExitDone;
}

// "所要時間：H:MM:SS.mmm" and CR LF.
std::string ElapsedLine(ULONGLONG ms) {
  char line[80];
  snprintf(line, sizeof line, "所要時間：%llu:%02u:%02u.%03u\r\n",
           static_cast<unsigned long long>(ms / 3600000), static_cast<unsigned>(ms / 60000 % 60),
           static_cast<unsigned>(ms / 1000 % 60), static_cast<unsigned>(ms % 1000));
  return line;
}

// The path as a person reads it: absolute.
WideString FullPathOf(const WideString &path);

// A report file that could not be created or written, told on the inherited
// output or the console (there is nowhere else to tell it): the path and
// the reason.
void TellReportFailure(const char *what, const WCHAR *path, DWORD error) {
  ReportOutput fallback;
  if (!fallback.OpenInherited()) return;
  fallback.Write(
      (what + ShiftJisForm(FullPathOf(WideString(path))) + "\r\n" + FileErrorReason(error))
          .c_str());
}

// The path as a person reads it: absolute.
WideString FullPathOf(const WideString &path) {
  WCHAR full[MAX_PATH * 4];
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
  if (length == 0 || length >= MAX_PATH * 4) return path;
  return WideString(full, length);
}

// A slot runs only from a whole Config.dat: a missing file, one that cannot
// be looked at, or one of another size (cut short, its later tables gone)
// is refused, its report naming the file. Returns whether it may be read.
bool SettingsFileWhole(const WCHAR *folder, ReportOutput &output) {
  const WideString path = SettingsPathIn(folder);
  const WideString shown = FullPathOf(path);
  WIN32_FILE_ATTRIBUTE_DATA facts;
  WideString text;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts)) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      text = FormatText("■設定ファイルエラー\r\n設定ファイル Config.dat がありません。\r\n%s\r\n",
                        {shown});
    } else {
      text = FormatText(
          "■設定ファイルエラー\r\n設定ファイル Config.dat を読み込めません（エラー "
          "%d）。\r\n%s\r\n",
          {static_cast<int>(error), shown});
    }
  } else if (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    text = FormatText("■設定ファイルエラー\r\n設定ファイル Config.dat がありません。\r\n%s\r\n",
                      {shown});
  } else {
    uint64_t size = (static_cast<uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    if (size == kSettingsFileBytes) return true;
    std::string bytes = std::to_string(size);
    text = FormatText(
        "■設定ファイルエラー\r\n設定ファイル Config.dat が壊れています。\r\n"
        "大きさが %d バイトではなく %s バイトです。この記憶は実行しません。\r\n%s\r\n",
        {static_cast<int>(kSettingsFileBytes), bytes.c_str(), shown});
  }
  output.Write(ShiftJisForm(text).c_str());
  return false;
}

}  // namespace

bool ParseCommandLine(int count, const WCHAR *const *arguments, CommandLine &line) {
  line = CommandLine{};
  bool seenConfig = false, seenReport = false;
  for (int i = 0; i < count; ++i) {
    const WCHAR *a = arguments[i];
    bool hasValue = i + 1 < count;
    if (IsSwitch(a, "/run") || IsSwitch(a, "/preview")) {
      if (line.slot >= 0 || !hasValue || (line.slot = SlotOf(arguments[++i])) < 0) return false;
      line.preview = IsSwitch(a, "/preview");
    } else if (IsSwitch(a, "/config")) {
      if (seenConfig || !hasValue) return false;
      seenConfig = true;
      line.configFolder = arguments[++i];
    } else if (IsSwitch(a, "/report")) {
      if (seenReport || !hasValue) return false;
      seenReport = true;
      line.reportFile = arguments[++i];
    } else if (IsSwitch(a, "/allow-deletes") && !line.allowDeletes) {
      line.allowDeletes = true;
    } else if (IsSwitch(a, "/keep-going") && !line.keepGoing) {
      line.keepGoing = true;
    } else if (IsSwitch(a, "/threads")) {
      if (line.threads != 0 || !hasValue || (line.threads = ThreadsOf(arguments[++i])) == 0)
        return false;
    } else {
      return false;
    }
  }
  return line.slot >= 0;
}

int RunCommandLine(int count, const WCHAR *const *arguments) {
  CommandLine line;
  if (!ParseCommandLine(count, arguments, line)) {
    ShowUsage();
    return kExitUsage;
  }
  WatchConsoleStop();
  ReportOutput output;
  if (line.reportFile != nullptr) {
    if (!output.OpenFile(line.reportFile)) {
      TellReportFailure("報告ファイルの作成に失敗しました。\r\n", line.reportFile, output.Error());
      return kExitFailed;
    }
  } else {
    output.OpenInherited();  // nowhere to write: the run goes on, its log tells
  }

  if (!SettingsFileWhole(line.configFolder, output)) return kExitRefused;
  if (!LoadSettingsFrom(line.configFolder)) {
    output.Write(
        ShiftJisForm(
            FormatText(
                "■設定ファイルエラー\r\n設定ファイル Config.dat を読み込めません。\r\n%s\r\n",
                {FullPathOf(SettingsPathIn(line.configFolder))}))
            .c_str());
    return kExitRefused;
  }
  RunOptions run = SlotRunOptions(line.slot);
  run.preview = line.preview ? 1 : 0;
  run.keepGoing = line.keepGoing ? 1 : 0;
  run.threads = line.threads;
  UnattendedReport report(output, line.allowDeletes);
  RunEnd end = RunEnd::kFinished;
  ULONGLONG started = GetTickCount64();
  // Twinmirror.ini is read from beside Config.dat.
  int ran = ReadSlotSettings(line.configFolder, report, run) && RunSync(run, report, &end);
  if (ran) {
    // What the run did in numbers (a preview has written them already) and
    // how long it took.
    if (!run.preview) output.Write(ShiftJisForm(CountLineText()).c_str());
    output.Write(ElapsedLine(GetTickCount64() - started).c_str());
  }
  EndStopWatch();
  int code = ExitCodeOf(ran, end, report);
  if (line.reportFile != nullptr && output.Error() != 0) {
    // The report is not whole: said where it can be, and the run is not done.
    TellReportFailure("報告ファイルの書き込みに失敗しました。\r\n", line.reportFile,
                      output.Error());
    if (code == kExitDone) code = kExitFailed;
  }
  return code;
}
