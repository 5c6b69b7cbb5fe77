// The scaffold of a case that runs a mirror: three trees and Config.dat in
// the case's folder, the program started, Execute, the run's boxes answered
// and its end awaited, and 終了 at the close.
#include "run_support.h"

// The three folders are built from base, which is declared and so initialised before them. A
// non-empty `below` needs its own trailing backslash, because the names are simply appended.
RunScaffold::RunScaffold(CaseContext &context, const char *below)
    : ctx(context),
      base(Join(context.folder, below)),
      source(base + "元\\"),
      dest(base + "先\\"),
      diff(base + "差分\\") {}

std::string RunScaffold::LogPath() const { return diff + "Twinmirror.log"; }

// Reads the folder members at the time of the call, so a case that changes them must do so before
// it asks for the image.
ConfigImage RunScaffold::Config(int subfolders, int compare, int writeLog) const {
  return RunConfig(source, dest, diff, subfolders, compare, writeLog);
}

ConfigImage RunScaffold::SlotThreeConfig() const { return SlotThree(source, dest, diff); }

bool RunScaffold::Prepare(Tree sourceTree, Tree destTree, const ConfigImage &config, Tree diffTree,
                          const char *file, int line) {
  // The case's own folder already exists; a base below it must be made before the three trees that
  // go inside it.
  if (base != ctx.folder && !BuildTree(ctx, base, nullptr, 0)) return false;
  if (!BuildTree(ctx, source, sourceTree.entries, sourceTree.count) ||
      !BuildTree(ctx, dest, destTree.entries, destTree.count) ||
      !BuildTree(ctx, diff, diffTree.entries, diffTree.count)) {
    return Check(ctx, false, file, line, "the trees could not be built");
  }
  // Config.dat goes into ctx.folder even when base lies deeper, because the program is started
  // there.
  return Check(ctx, WriteConfig(ctx, config), file, line, "cannot write %sConfig.dat", ctx.folder);
}

bool RunScaffold::Start(Tree sourceTree, Tree destTree, const ConfigImage &config, Tree diffTree,
                        const char *file, int line) {
  // The order matters: the program starts only once the trees and Config.dat are in place.
  return Prepare(sourceTree, destTree, config, diffTree, file, line) &&
         Check(ctx, StartApp(ctx, app), file, line, "the program did not start");
}

HWND RunScaffold::RunToEnd(std::initializer_list<BoxAnswer> boxes, const char *file, int line) {
  HWND progress = StartRun(ctx, app);
  if (!Check(ctx, progress != nullptr, file, line, "Execute opened no progress window")) {
    return nullptr;
  }
  for (const BoxAnswer &box : boxes) {
    // AnswerBox returns after its box has closed, so two boxes in a row with the same caption are
    // not mixed up. The list must follow the order in which the run shows them.
    if (!AnswerBox(ctx, app, box.caption, box.text, box.button, file, line)) return nullptr;
  }
  // The window is left open, so the caller can still read its report before CloseProgress.
  return Check(ctx, WaitRunEnd(ctx, progress), file, line, "the run did not end") ? progress
                                                                                  : nullptr;
}

bool RunScaffold::Exit(const char *file, int line) {
  Click(app, IDC_EXIT);
  // A timeout comes back as -1000 and so fails the check for 0 as well.
  long code = WaitExitCode(app);
  return Check(ctx, code == 0, file, line, "exit code %ld after 終了, want 0", code);
}

std::string ReportOf(HWND progress) { return TextOf(GetDlgItem(progress, IDC_REPORT)); }
