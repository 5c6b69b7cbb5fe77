// A slot's settings: their texts read into values, the first value that
// cannot be honoured named with its key, and the refusal's text.
#include <gtest/gtest.h>

#include "support/WidePaths.h"
#include "sync/SlotSettings.h"

namespace {

// One row feeds the checker four raw texts, in the order Versions, KeepDays, Exclude,
// IgnoreHourShift, and states which key it must blame. A row with kNone must be accepted, and its
// expected value is then empty.
struct Case {
  const WCHAR *versions, *keepDays, *exclude, *shift;
  SlotKey fault;
  const WCHAR *value;  // the value the fault names
};

// The accepted rows sit on the limits: 1 and 99 for versions, 0 and 36500 for days, with 0, 100
// and 36501 refused just outside. Leading zeros pass, while signs, trailing blanks and full-width
// digits do not. The twenty-digit number exceeds 64 bits, so a reader that wraps around could take
// it for something in range. A bad pattern is named alone ("C:\x"), but an empty one is reported
// with the whole text ("a||b"), as there is nothing else to show. The last three rows mend one key
// at a time, so the blame moves on to the next.
const Case kCases[] = {
    // Nothing given: the defaults.
    {WTEXT(""), WTEXT(""), WTEXT(""), WTEXT(""), SlotKey::kNone, WTEXT("")},
    {WTEXT("1"), WTEXT("0"), WTEXT(""), WTEXT("0"), SlotKey::kNone, WTEXT("")},
    {WTEXT("99"), WTEXT("36500"), WTEXT("*.tmp|\\out\\"), WTEXT("1"), SlotKey::kNone, WTEXT("")},
    {WTEXT("007"), WTEXT("030"), WTEXT(""), WTEXT(""), SlotKey::kNone, WTEXT("")},
    // Out of range or not a number.
    {WTEXT("0"), WTEXT(""), WTEXT(""), WTEXT(""), SlotKey::kVersions, WTEXT("0")},
    {WTEXT("100"), WTEXT(""), WTEXT(""), WTEXT(""), SlotKey::kVersions, WTEXT("100")},
    {WTEXT("abc"), WTEXT(""), WTEXT(""), WTEXT(""), SlotKey::kVersions, WTEXT("abc")},
    {WTEXT("-1"), WTEXT(""), WTEXT(""), WTEXT(""), SlotKey::kVersions, WTEXT("-1")},
    {WTEXT("+3"), WTEXT(""), WTEXT(""), WTEXT(""), SlotKey::kVersions, WTEXT("+3")},
    {WTEXT("3 "), WTEXT(""), WTEXT(""), WTEXT(""), SlotKey::kVersions, WTEXT("3 ")},
    {WTEXT("３"), WTEXT(""), WTEXT(""), WTEXT(""), SlotKey::kVersions, WTEXT("３")},
    {WTEXT("99999999999999999999"), WTEXT(""), WTEXT(""), WTEXT(""), SlotKey::kVersions,
     WTEXT("99999999999999999999")},
    {WTEXT("5"), WTEXT("36501"), WTEXT(""), WTEXT(""), SlotKey::kKeepDays, WTEXT("36501")},
    {WTEXT("5"), WTEXT("1.5"), WTEXT(""), WTEXT(""), SlotKey::kKeepDays, WTEXT("1.5")},
    {WTEXT(""), WTEXT(""), WTEXT(""), WTEXT("2"), SlotKey::kIgnoreHourShift, WTEXT("2")},
    {WTEXT(""), WTEXT(""), WTEXT(""), WTEXT("yes"), SlotKey::kIgnoreHourShift, WTEXT("yes")},
    // A pattern that holds what no name can, or an empty one.
    {WTEXT(""), WTEXT(""), WTEXT("*.tmp|C:\\x"), WTEXT(""), SlotKey::kExclude, WTEXT("C:\\x")},
    {WTEXT(""), WTEXT(""), WTEXT("a||b"), WTEXT(""), SlotKey::kExclude, WTEXT("a||b")},
    // The first key in the file's order is named.
    {WTEXT("0"), WTEXT("x"), WTEXT("<"), WTEXT("9"), SlotKey::kVersions, WTEXT("0")},
    {WTEXT("2"), WTEXT("x"), WTEXT("<"), WTEXT("9"), SlotKey::kKeepDays, WTEXT("x")},
    {WTEXT("2"), WTEXT("1"), WTEXT("<"), WTEXT("9"), SlotKey::kExclude, WTEXT("<")},
};

TEST(SlotSettingsTest, ValuesAreReadAndTheFirstBadOneIsNamed) {
  for (const Case &c : kCases) {
    SlotSettings s;
    s.versionsText = c.versions;
    s.keepDaysText = c.keepDays;
    s.excludeText = c.exclude;
    s.ignoreHourShiftText = c.shift;
    // The check also writes the parsed values into s, so each row starts from a fresh object.
    SettingFault fault = CheckSlotSettings(s);
    std::string label = Utf8(s.versionsText) + "/" + Utf8(s.keepDaysText) + "/" +
                        Utf8(s.excludeText) + "/" + Utf8(s.ignoreHourShiftText);
    EXPECT_EQ(fault.key, c.fault) << label;
    // Converting both sides compares contents rather than pointers and makes a failure readable.
    EXPECT_EQ(Utf8(fault.value), Utf8(c.value)) << label;
    if (c.fault == SlotKey::kNone) {
      // A null rule would fail here too: an accepted slot must carry an empty string.
      EXPECT_STREQ(fault.rule, "") << label;
    }
  }
}

TEST(SlotSettingsTest, GoodTextsBecomeTheirValues) {
  SlotSettings s;
  s.versionsText = WTEXT("12");
  s.keepDaysText = WTEXT("365");
  s.excludeText = WTEXT("*.tmp|node_modules\\");
  s.ignoreHourShiftText = WTEXT("1");
  // The expectations below read what this call stored, so they mean nothing if it refused the
  // texts.
  ASSERT_EQ(CheckSlotSettings(s).key, SlotKey::kNone);
  EXPECT_EQ(s.versions, 12);
  EXPECT_EQ(s.keepDays, 365);
  // The patterns stay joined in one text, with the trailing backslash kept.
  EXPECT_EQ(Utf8(s.exclude), "*.tmp|node_modules\\");
  EXPECT_TRUE(s.ignoreHourShift);

  // No text is assigned here, so this covers a slot as constructed: one version, and 0 days, which
  // the refusal text describes as no time limit.
  SlotSettings defaults;
  ASSERT_EQ(CheckSlotSettings(defaults).key, SlotKey::kNone);
  EXPECT_EQ(defaults.versions, 1);
  EXPECT_EQ(defaults.keepDays, 0);
  EXPECT_TRUE(defaults.exclude.empty());
  EXPECT_FALSE(defaults.ignoreHourShift);
}

// Goes from raw texts through CheckSlotSettings to the finished message, so the fault's key, rule
// and value must all survive the hand-over.
TEST(SlotSettingsTest, TheRefusalNamesTheSlotTheKeyAndTheValue) {
  struct TextCase {
    const WCHAR *versions, *exclude, *shift;
    const char *expected;
  } cases[] = {
      {WTEXT("abc"), WTEXT(""), WTEXT(""),
       "詳細設定の値が正しくありません。\nVersions には 1 から 99 までの数を指定してください。"
       "\n\n記憶：3\nVersions=abc"},
      {WTEXT(""), WTEXT("ok|a:b"), WTEXT(""),
       "詳細設定の値が正しくありません。\n除外パターンには < > : \" / を使えません。"
       "\n\n記憶：3\nExclude=a:b"},
      {WTEXT(""), WTEXT("a||b"), WTEXT(""),
       "詳細設定の値が正しくありません。\n除外パターンが空です（| が続いています）。"
       "\n\n記憶：3\nExclude=a||b"},
      {WTEXT(""), WTEXT("\\"), WTEXT(""),
       "詳細設定の値が正しくありません。\n除外パターンの \\ の間に名前がありません。"
       "\n\n記憶：3\nExclude=\\"},
      {WTEXT(""), WTEXT(""), WTEXT("on"),
       "詳細設定の値が正しくありません。\nIgnoreHourShift には 0 か 1 を指定してください。"
       "\n\n記憶：3\nIgnoreHourShift=on"},
  };
  for (const TextCase &c : cases) {
    SlotSettings s;
    s.versionsText = c.versions;
    s.excludeText = c.exclude;
    s.ignoreHourShiftText = c.shift;
    SettingFault fault = CheckSlotSettings(s);
    // The slot number is printed as passed, 3 here and 0 below, with no shift to a count from one.
    EXPECT_EQ(Utf8(SettingFaultText(3, fault)), Utf8(Widen(c.expected)));
  }
  // KeepDays has no column in the table above. Its value here lies outside the basic plane and
  // takes two UTF-16 units, which the message must keep together.
  SlotSettings days;
  days.keepDaysText = WTEXT("😀");
  EXPECT_EQ(Utf8(SettingFaultText(0, CheckSlotSettings(days))),
            Utf8(Widen("詳細設定の値が正しくありません。\n"
                       "KeepDays には 0 から 36500 までの数を指定してください（0 は無期限）。"
                       "\n\n記憶：0\nKeepDays=") +
                 days.keepDaysText));
  EXPECT_STREQ(kSlotSettingsCaption, "■詳細設定エラー");
}

}  // namespace
