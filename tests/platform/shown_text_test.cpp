// Text from outside as the programs print it: controls and broken UTF-8
// escaped, printable text (accented names included) as it is.
#include "base/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velno::base {
namespace {

struct ShownCase {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const ShownCase& row, std::ostream* out) {
    *out << row.name;
}

const ShownCase kShownCases[] = {
    {"PlainText", "Vega", "Vega"},
    {"TitleAndClearScreen", "Vega\x1b]0;owned\a\x1b[2J", "Vega\\x1B]0;owned\\x07\\x1B[2J"},
    {"CarriageReturnOverwritesTheLine", "ok\rFAKE", "ok\\x0DFAKE"},
    {"NewlineAndTab", "a\nb\tc", "a\\x0Ab\\x09c"},
    {"Delete", "a\x7f", "a\\x7F"},
    {"Nul", std::string("a\0b", 3), "a\\x00b"},
    {"AccentedNamesStay", "Barnard\xe2\x80\x99s \xc3\x89toile",
     "Barnard\xe2\x80\x99s \xc3\x89toile"},
    {"FourByteCharacterStays", "\xf0\x9f\x94\xad", "\xf0\x9f\x94\xad"},
    {"C1ControlCsiAsUtf8",
     "a\xc2\x9b"
     "2J",
     "a\\xC2\\x9B2J"},
    {"C1ControlCsiAsAByte",
     "a\x9b"
     "2J",
     "a\\x9B2J"},
    {"LeadByteWithoutItsContinuation", "a\xc3", "a\\xC3"},
    {"OverlongSlash", "\xc0\xaf", "\\xC0\\xAF"},
    {"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
    {"NoBreakSpaceIsText",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b"},
};

class ShownTextCases : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextCases, EscapesWhatWouldActOnTheTerminal) {
    EXPECT_EQ(ShownText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, ShownTextCases, ::testing::ValuesIn(kShownCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShownLines, KeepsTheNewlinesBetweenLinesAndEscapesTheRest) {
    EXPECT_EQ(ShownLines("Unable to load:\n/x/\x1b[2J.drv\n"),
              "Unable to load:\n/x/\\x1B[2J.drv\n");
    EXPECT_EQ(ShownLines(""), "");
    EXPECT_EQ(ShownLines("\r\n"), "\\x0D\n");
}

}  // namespace
}  // namespace velno::base
