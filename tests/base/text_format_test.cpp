// Formatted texts: numbers come out as printf's "%d", "%<width>d" and
// "%0<width>d" print them, beside literals and names.
#include <gtest/gtest.h>
#include <limits.h>

#include "base/Text.h"
#include "support/WidePaths.h"

namespace {

TEST(FormatTextTest, PrintsNumbersAsPrintfDoes) {
  struct Case {
    const char *format;
    int number;
    const char *expected;
  };
  // The sign counts towards the width: -42 in %07d is a minus, four zeros and two digits. The
  // width is a minimum, so longer numbers are not cut. INT_MIN is tried because its positive value
  // does not fit in an int.
  const Case cases[] = {
      {"%d", 0, "0"},
      {"%d", -7, "-7"},
      {"%7d", 42, "     42"},
      {"%7d", -42, "    -42"},
      {"%07d", 42, "0000042"},
      {"%07d", -42, "-000042"},
      {"%3d", 1234567, "1234567"},
      {"%03d", -1234567, "-1234567"},
      {"%d", INT_MAX, "2147483647"},
      {"%d", INT_MIN, "-2147483648"},
      {"%12d", INT_MIN, " -2147483648"},
      {"%012d", INT_MIN, "-02147483648"},
      {"%7d：番号", 1, "      1：番号"},
      {"%%%d%%", 5, "%5%"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Utf8(FormatText(c.format, {c.number})), Utf8(Widen(c.expected))) << c.format;
  }
}

// One list mixes a number, a narrow literal and a wide string; each placeholder takes the next
// value.
TEST(FormatTextTest, TakesTheValuesInOrder) {
  const WideString name = WTEXT("資料\\Ω.txt");
  EXPECT_EQ(Utf8(FormatText("%7d:%s%s\n", {12, "[ Copy ]", name})),
            Utf8(WTEXT("     12:[ Copy ]資料\\Ω.txt\n")));
  // A long text is not cut.
  const WideString longName(1000, WTEXT('x'));
  // The result must hold all 1000 letters and both brackets, 1002 units.
  EXPECT_EQ(FormatText("<%s>", {longName}), WTEXT("<") + longName + WTEXT(">"));
}

}  // namespace
