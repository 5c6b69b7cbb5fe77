// Exclusion patterns as a table: each case is the patterns, a relative path
// (a folder's ending in a backslash) and whether the path is left out.
#include "scan/Exclusions.h"

#include <gtest/gtest.h>

#include "support/WidePaths.h"

namespace {

struct MatchCase {
  const WCHAR *patterns;
  const WCHAR *path;
  // Also true for a path that only lies below a matching folder: "cache" leaves out
  // app\cache\data.bin through its middle name.
  bool excluded;
};

const MatchCase kMatchCases[] = {
    // A name at any depth, file or folder.
    {WTEXT("Thumbs.db"), WTEXT("Thumbs.db"), true},
    {WTEXT("Thumbs.db"), WTEXT("photos\\2024\\Thumbs.db"), true},
    {WTEXT("Thumbs.db"), WTEXT("photos\\Thumbs.db.bak"), false},
    {WTEXT("Thumbs.db"), WTEXT("Thumbs.db\\"), true},
    {WTEXT("cache"), WTEXT("app\\cache\\data.bin"), true},
    {WTEXT("cache"), WTEXT("app\\mycache\\data.bin"), false},
    // Wildcards stay within one name.
    {WTEXT("~$*"), WTEXT("docs\\~$報告書.docx"), true},
    {WTEXT("~$*"), WTEXT("docs\\報告書.docx"), false},
    {WTEXT("*.tmp"), WTEXT("a\\b\\x.tmp"), true},
    {WTEXT("*.tmp"), WTEXT("a\\b\\x.tmp.txt"), false},
    {WTEXT("*.tmp"), WTEXT(".tmp"), true},
    {WTEXT("a*b"), WTEXT("a\\b"), false},
    {WTEXT("a*b*c"), WTEXT("aXbYbZc"), true},
    {WTEXT("a*b*c"), WTEXT("aXbYbZ"), false},
    {WTEXT("*"), WTEXT("anything\\at\\all.txt"), true},
    {WTEXT("?.txt"), WTEXT("a.txt"), true},
    {WTEXT("?.txt"), WTEXT("ab.txt"), false},
    {WTEXT("?.txt"), WTEXT(".txt"), false},
    {WTEXT("??"), WTEXT("表示"), true},
    // Folders only.
    {WTEXT("node_modules\\"), WTEXT("web\\node_modules\\"), true},
    {WTEXT("node_modules\\"), WTEXT("web\\node_modules\\left-pad\\index.js"), true},
    {WTEXT("node_modules\\"), WTEXT("web\\node_modules"), false},
    {WTEXT("build*\\"), WTEXT("build-x64\\app.exe"), true},
    {WTEXT("build*\\"), WTEXT("build.log"), false},
    // Anchored at the top.
    {WTEXT("\\out"), WTEXT("out"), true},
    {WTEXT("\\out"), WTEXT("out\\"), true},
    {WTEXT("\\out"), WTEXT("out\\x.o"), true},
    {WTEXT("\\out"), WTEXT("src\\out"), false},
    {WTEXT("\\out\\"), WTEXT("out"), false},
    {WTEXT("\\out\\"), WTEXT("out\\x.o"), true},
    {WTEXT("\\src\\gen\\"), WTEXT("src\\gen\\a.c"), true},
    {WTEXT("\\src\\gen\\"), WTEXT("lib\\src\\gen\\a.c"), false},
    {WTEXT("src\\gen"), WTEXT("src\\gen"), true},
    {WTEXT("src\\gen"), WTEXT("lib\\src\\gen"), false},
    {WTEXT("\\*\\*.log"), WTEXT("a\\b.log"), true},
    {WTEXT("\\*\\*.log"), WTEXT("b.log"), false},
    {WTEXT("\\*\\*.log"), WTEXT("a\\b\\c.log"), false},
    // Letters without regard to case, as NTFS folds them.
    {WTEXT("THUMBS.DB"), WTEXT("x\\thumbs.db"), true},
    {WTEXT("*.JPG"), WTEXT("Photo.jpg"), true},
    {WTEXT("ÄRGER*"), WTEXT("ärger.txt"), true},
    {WTEXT("ΣΟΦΙΑ"), WTEXT("σοφια"), true},
    {WTEXT("ＡＢＣ"), WTEXT("ａｂｃ"), true},
    {WTEXT("ｱ"), WTEXT("ア"), false},  // half-width and full-width kana differ
    // Japanese names.
    {WTEXT("報告書*"), WTEXT("仕事\\報告書（最終）.docx"), true},
    {WTEXT("\\仕事\\下書き\\"), WTEXT("仕事\\下書き\\メモ.txt"), true},
    {WTEXT("\\仕事\\下書き\\"), WTEXT("仕事\\下書\\メモ.txt"), false},
    {WTEXT("*.ソ"), WTEXT("表.ソ"), true},
    // Names beyond Shift-JIS: a surrogate pair is one character.
    {WTEXT("?.txt"), WTEXT("😀.txt"), true},
    {WTEXT("??.txt"), WTEXT("😀.txt"), false},
    {WTEXT("😀*"), WTEXT("x\\😀😁.png"), true},
    {WTEXT("*😁"), WTEXT("😀😁"), true},
    {WTEXT("?😁"), WTEXT("😀😁"), true},
    {WTEXT("한글\\"), WTEXT("문서\\한글\\파일.hwp"), true},
    {WTEXT("한?"), WTEXT("한글"), true},
    {WTEXT("*.hwp"), WTEXT("문서\\파일.HWP"), true},
    // Several patterns.
    {WTEXT("*.tmp|Thumbs.db|\\out\\"), WTEXT("out\\a"), true},
    {WTEXT("*.tmp|Thumbs.db|\\out\\"), WTEXT("src\\Thumbs.db"), true},
    {WTEXT("*.tmp|Thumbs.db|\\out\\"), WTEXT("src\\main.c"), false},
    // No pattern, nothing left out.
    {WTEXT(""), WTEXT("a.txt"), false},
};

TEST(ExclusionsTest, PatternsMatchAsTheTableSays) {
  for (const MatchCase &c : kMatchCases) {
    Exclusions exclusions;
    // A row whose patterns don't parse ends the whole test here, since its rules would say nothing
    // about the path. The empty text must parse too, giving no rules.
    ASSERT_EQ(ParseExclusions(c.patterns, exclusions), PatternFault::kNone) << Utf8(c.patterns);
    bool excluded = IsExcluded(exclusions, WideString(c.path));
    // A mismatch is reported with its row and the loop goes on, so one run shows every wrong row.
    EXPECT_EQ(excluded, c.excluded) << Utf8(c.patterns) << " / " << Utf8(c.path);
  }
}

struct FaultCase {
  const WCHAR *patterns;
  PatternFault fault;
  // For a bad character or an empty name this is the one piece between bars, as a>b from ok|a>b.
  // An empty pattern has no text to show, so the whole input is expected instead: a||b.
  const WCHAR *faulty;  // the pattern the fault names
};

// One backslash at either end is allowed, but two in a row enclose an empty name, and a lone one
// has no name at all. The colon refuses drive paths and the forward slash is no separator. A bar
// at either end counts as an empty pattern, though wholly empty input is valid in the table above.
const FaultCase kFaultCases[] = {
    {WTEXT("a<b"), PatternFault::kBadCharacter, WTEXT("a<b")},
    {WTEXT("ok|a>b"), PatternFault::kBadCharacter, WTEXT("a>b")},
    {WTEXT("C:\\tmp"), PatternFault::kBadCharacter, WTEXT("C:\\tmp")},
    {WTEXT("say\"hi\""), PatternFault::kBadCharacter, WTEXT("say\"hi\"")},
    {WTEXT("*.tmp|node_modules/"), PatternFault::kBadCharacter, WTEXT("node_modules/")},
    {WTEXT("a||b"), PatternFault::kEmptyPattern, WTEXT("a||b")},
    {WTEXT("|a"), PatternFault::kEmptyPattern, WTEXT("|a")},
    {WTEXT("a|"), PatternFault::kEmptyPattern, WTEXT("a|")},
    {WTEXT("|"), PatternFault::kEmptyPattern, WTEXT("|")},
    {WTEXT("\\"), PatternFault::kEmptyName, WTEXT("\\")},
    {WTEXT("\\\\"), PatternFault::kEmptyName, WTEXT("\\\\")},
    {WTEXT("a|b\\\\c"), PatternFault::kEmptyName, WTEXT("b\\\\c")},
    {WTEXT("😀|表\\\\"), PatternFault::kEmptyName, WTEXT("表\\\\")},
};

TEST(ExclusionsTest, UnusablePatternsAreRefusedAndNamed) {
  for (const FaultCase &c : kFaultCases) {
    Exclusions exclusions;
    // Without these rules the emptiness check below would pass even if the parser never touched
    // the object.
    exclusions.rules.resize(3);  // anything there before is dropped
    WideString faulty;
    EXPECT_EQ(ParseExclusions(c.patterns, exclusions, &faulty), c.fault) << Utf8(c.patterns);
    EXPECT_EQ(Utf8(faulty), Utf8(c.faulty)) << Utf8(c.patterns);
    // Parsing is all or nothing: in ok|a>b the first pattern is good, yet no rule of it may stay
    // behind.
    EXPECT_TRUE(exclusions.rules.empty()) << Utf8(c.patterns);
  }
}

}  // namespace
