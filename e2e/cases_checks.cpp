// The checks before a run: each refusal shows its box, owned by the main
// window, opens no progress window and changes nothing on disk. Containment
// ignores letter case, as Windows folder names do. A difference folder may be
// no root and may hold neither the source nor the destination.
#include <string.h>

#include "run_support.h"

namespace {

const char kCheckCaption[] = "■同期処理エラー";
const char kNotSet[] = "検索対象が未設定です！";
const char kSame[] = "検索対象が同一フォルダです！";
const char kRoot[] =
    "同期先がルートになっています。\n\n必ずフォルダを指定してください。\n"
    "ルートには、ゴミ箱などのシステムフォルダがあります。\n"
    "それらは、削除すると不具合が発生します。\n"
    "この制限は、その不具合を起きないようにするためです。";
const char kDestInSource[] =
    "同期先フォルダが同期元フォルダの中にあります。\n\n処理上問題が発生しますので\n"
    "同期元フォルダの外に設定してください。";
const char kSourceInDest[] =
    "同期元フォルダが同期先フォルダの中にあります。\n\n処理上問題が発生しますので\n"
    "同期先フォルダの外に設定してください。";
const char kDiffInSource[] =
    "変更分フォルダが同期元フォルダの中にあります。\n\n処理上問題が発生しますので\n"
    "同期元フォルダの外に設定してください。";
const char kDiffInDest[] =
    "変更分フォルダが同期先フォルダの中にあります。\n\n処理上問題が発生しますので\n"
    "同期先フォルダの外に設定してください。";
const char kDiffRoot[] =
    "変更分フォルダがルートになっています。\n\n必ず専用のフォルダを指定してください。\n"
    "変更分フォルダの中のファイルは、上書きされることがあります。";
const char kSourceInDiff[] =
    "同期元フォルダが変更分フォルダの中にあります。\n\n処理上問題が発生しますので\n"
    "変更分フォルダの外に設定してください。";
const char kDestInDiff[] =
    "同期先フォルダが変更分フォルダの中にあります。\n\n処理上問題が発生しますので\n"
    "変更分フォルダの外に設定してください。";
const char kNoDiff[] = "変更分フォルダにアクセスできません。\n\nフォルダが削除されたようです。\nご確認ください。\n";
const char kNoSource[] = "同期元フォルダにアクセスできません。\n\nフォルダが削除されたようです。\nご確認ください。\n";
const char kNoDest[] = "同期先フォルダにアクセスできません。\n\nフォルダが削除されたようです。\nご確認ください。\n";

enum Named { kNone, kSourcePath, kDestPath, kDiffPath };

// Paths are below the case's tree unless they begin with a drive. Folders
// that exist: src\ (with inside\), dst\, diff\; the others do not.
struct Refusal {
  const char *source;
  const char *dest;
  const char *diff;
  const char *text;
  Named pathInText;  // the path that the text ends with
};

const Refusal kRefusals[] = {
    {"src\\", "", "", kNotSet, kNone},
    {"", "dst\\", "", kNotSet, kNone},
    {"src\\", "SRC\\", "", kSame, kNone},
    {"src\\", "Z:\\", "", kRoot, kNone},
    {"src\\", "src\\inside\\", "", kDestInSource, kNone},
    {"src\\", "SRC\\Inside\\", "", kDestInSource, kNone},
    {"Src\\Inside\\", "src\\", "", kSourceInDest, kNone},
    {"src\\", "nodst\\", "SRC\\inside\\", kDiffInSource, kNone},  // before the missing dest
    {"src\\", "dst\\", "DST\\old\\", kDiffInDest, kNone},
    {"nosrc\\", "dst\\", "nodiff\\", kNoDiff, kDiffPath},  // before the missing source
    {"nosrc\\", "dst\\", "diff\\", kNoSource, kSourcePath},
    {"src\\", "nodst\\", "diff\\", kNoDest, kDestPath},
    {"src\\", "dst\\", "Z:\\", kDiffRoot, kNone},  // first of the difference folder's checks
    {"diff\\in\\", "dst\\", "DIFF\\", kSourceInDiff, kNone},  // before the missing source
    {"src\\", "Diff\\in\\", "diff\\", kDestInDiff, kNone},
};

const TreeEntry kTree[] = {
    {"src\\", nullptr, 0, false},
    {"src\\a.txt", "元のファイル", 1000, false},
    {"src\\inside\\", nullptr, 0, false},
    {"src\\inside\\b.txt", "中のファイル", 2000, false},
    {"dst\\", nullptr, 0, false},
    {"dst\\old.txt", "先のファイル", 3000, false},
    {"diff\\", nullptr, 0, false},
};

std::string Resolve(const std::string &base, const char *path) {
  if (path[0] == '\0' || strncmp(path, "Z:", 2) == 0) return path;
  return base + path;
}

}  // namespace

E2E_CASE(EachRefusedCheckChangesNothing) {
  const std::string base = Join(ctx.folder, "木\\");
  REQUIRE(BuildTree(ctx, base, kTree, Count(kTree)), "tree");
  const std::string before = Snapshot(base);
  const int total = static_cast<int>(sizeof kRefusals / sizeof kRefusals[0]);
  // Ten slots per start of the program.
  for (int first = 0; first < total; first += 10) {
    ConfigImage config{};
    for (int slot = 0; slot < 10 && first + slot < total; ++slot) {
      const Refusal &row = kRefusals[first + slot];
      SetPath(config, kSourceTable, slot, Resolve(base, row.source).c_str());
      SetPath(config, kDestTable, slot, Resolve(base, row.dest).c_str());
      SetPath(config, kDiffTable, slot, Resolve(base, row.diff).c_str());
    }
    SetInt(config, kSearchSubfolders, 1);
    SetInt(config, kWriteLog, 1);
    REQUIRE(WriteConfig(ctx, config), "cannot write Config.dat");
    App app;
    REQUIRE(StartApp(ctx, app), "start");
    for (int slot = 0; slot < 10 && first + slot < total; ++slot) {
      const Refusal &row = kRefusals[first + slot];
      if (slot > 0 && !ClickAndWaitCheck(ctx, app, IDC_SLOT0 + slot, BST_CHECKED)) return;
      const char *named[] = {"", row.source, row.dest, row.diff};
      std::string text = std::string(row.text) + Resolve(base, named[row.pathInText]);
      const int failures = ctx.failures;
      Click(app, IDC_EXECUTE);
      ANSWER_BOX(kCheckCaption, text.c_str(), IDOK);
      EXPECT(FindProgressWindow(app) == nullptr, "the progress window opened");
      EXPECT_CONTROLS(true);
      if (ctx.failures > failures) {
        Log("    (in row %d: \"%s\" \"%s\" \"%s\")", first + slot, row.source, row.dest, row.diff);
      }
    }
    Click(app, IDC_EXIT);
    long code = WaitExitCode(app);
    EXPECT(code == 0, "exit code %ld after 終了, want 0", code);
  }
  EXPECT_TEXT("the tree after the refusals", Snapshot(base), before);
}
