/*
 * Holds the command line parser to its help text and to its error messages. The printed help is
 * compared row by row with optionTable(), and lists of words go through parseWords, which gives
 * back an empty string on success and the error text otherwise. Refusals are matched on a fragment
 * of that text, and accepted values are read back from the RunOptions that the call filled.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "app/runner.h"
#include "test_support.h"
#include "app/parse_words.h"

namespace ht {
namespace {

// --help is the table that parses: every option on one line of its own, each
// accepted by the parser, and nothing listed that the parser refuses.
TEST(Options, HelpListsEveryOptionTheParserTakesOnce) {
  std::istringstream help(usageText());
  std::vector<std::string> lines;
  for (std::string l; std::getline(help, l);) lines.push_back(l);
  std::set<std::string> names;
  for (const OptionRow& s : optionTable()) {
    EXPECT_TRUE(names.insert(s.name).second) << s.name << " twice in the table";
    // A line counts only if the name starts right after two spaces and a space follows it, so a
    // row for --log would not be credited with a line for a longer name such as --logs.
    int listed = 0;
    for (const std::string& l : lines)
      listed += l.rfind(std::string("  ") + s.name + " ", 0) == 0;
    EXPECT_EQ(listed, 1) << s.name;
  }
  // A description that wraps onto a second line, or a blank line in the help, breaks this sum.
  EXPECT_EQ(lines.size(), optionTable().size() + 2) << "a title, a usage line, then one line per option";
  EXPECT_EQ(lines.front(), std::string("Hero Trials ") + versionText());
  for (const char* must : {"--headless", "--log", "--verbose", "--safe-area", "--version", "--help", "--content"})
    EXPECT_TRUE(names.count(must)) << must;
  RunOptions o;
  EXPECT_NE(test::parseWords({"--no-such-thing"}, o).find("unknown argument \"--no-such-thing\""), std::string::npos);
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  const char* error;  // a part of the error; empty when accepted
};

class OptionValues : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionValues, AreReadOrRefusedWithWhatIsWrong) {
  RunOptions o;
  const std::string err = test::parseWords(GetParam().args, o);
  // An empty fragment needs its own branch: find("") succeeds at position 0 of any string, so
  // every error would pass.
  if (std::string(GetParam().error).empty())
    EXPECT_EQ(err, "");
  else
    EXPECT_NE(err.find(GetParam().error), std::string::npos) << err;
}

// LogEmpty passes a value that is there but empty, while ValueMissing ends before any value; the
// two get different messages.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionValues,
    testing::Values(OptionCase{"SafeArea", {"--safe-area", "0,40,0,24"}, ""},
                    OptionCase{"SafeAreaHeadless", {"--headless", "--safe-area", "10,0,10,0"}, ""},
                    OptionCase{"SafeAreaThree", {"--safe-area", "1,2,3"}, "--safe-area needs LEFT,TOP,RIGHT,BOTTOM"},
                    OptionCase{"SafeAreaFive", {"--safe-area", "1,2,3,4,5"}, "not \"1,2,3,4,5\""},
                    OptionCase{"SafeAreaNegative", {"--safe-area", "0,-4,0,0"}, "each from 0 to 16384"},
                    OptionCase{"SafeAreaLetters", {"--safe-area", "a,b,c,d"}, "--safe-area needs"},
                    OptionCase{"Dpi", {"--dpi", "440"}, ""},
                    OptionCase{"DpiZero", {"--dpi", "0"}, "--dpi needs the screen's dots per inch"},
                    OptionCase{"LogTerminal", {"--log", "-"}, ""},
                    OptionCase{"LogEmpty", {"--log", ""}, "--log needs a file"},
                    OptionCase{"ValueMissing", {"--safe-area"}, "--safe-area needs a value"},
                    OptionCase{"Verbose", {"--verbose", "--version", "-h"}, ""}),
    test::CaseName());

TEST(Options, SafeAreaAndDpiReadIntoTheOptions) {
  // Four different numbers, so that two swapped edges show up.
  RunOptions o;
  ASSERT_EQ(test::parseWords({"--safe-area", "12,34,56,78", "--dpi", "320", "--verbose"}, o), "");
  // Must stop the test here, because the lines below dereference both optionals.
  ASSERT_TRUE(o.safeArea && o.dpi);
  EXPECT_EQ(o.safeArea->left, 12);
  EXPECT_EQ(o.safeArea->top, 34);
  EXPECT_EQ(o.safeArea->right, 56);
  EXPECT_EQ(o.safeArea->bottom, 78);
  EXPECT_EQ(*o.dpi, 320);
  EXPECT_TRUE(o.verbose);
}

}  // namespace
}  // namespace ht
