// The script language's documentation and its verb table name the same verbs.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/script.h"

namespace ht {
namespace {

// The first word of every command form in the "| command | meaning |" tables
// of docs/scripting.md (`hold KEY` / `release KEY` gives hold and release).
std::set<std::string> documentedVerbs() {
  // The docs folder is found as a sibling of the content folder, so moving either one breaks this
  // path.
  std::ifstream in(std::string(HT_CONTENT_DIR) + "/../docs/scripting.md");
  EXPECT_TRUE(in) << "cannot read docs/scripting.md";
  std::set<std::string> out;
  bool inTable = false;
  // The group stops at the first character that is not a lower-case letter, and the rest up to the
  // closing backtick is skipped.
  const std::regex form("`([a-z]+)[^`]*`");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| command | meaning |", 0) == 0) {
      inTable = true;
      continue;
    }
    // The first line without a leading bar ends the table, which keeps rows of other tables out.
    if (line.rfind("|", 0) != 0) {
      inTable = false;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    // Only the first cell counts, so words in backticks in the meaning column are not taken for
    // verbs. For "| `quit` | ends |" the separator is found at 8, which leaves seven characters: a
    // space and `quit`.
    const std::string cell = line.substr(1, line.find(" | ") - 1);
    // The iterators point into cell and form, so both must be named objects that outlive the loop.
    for (std::sregex_iterator it(cell.begin(), cell.end(), form), end; it != end; ++it) out.insert((*it)[1]);
  }
  return out;
}

// Compares in both directions, so a verb added on one side only fails by name.
TEST(ScriptVerbs, TheDocsTableAndTheVerbTableNameTheSameVerbs) {
  const std::set<std::string> docs = documentedVerbs();
  std::set<std::string> table;
  for (const std::string& v : scriptVerbs()) EXPECT_TRUE(table.insert(v).second) << v << " is in the verb table twice";
  for (const std::string& v : table) EXPECT_TRUE(docs.count(v)) << v << " is missing from docs/scripting.md";
  for (const std::string& v : docs) EXPECT_TRUE(table.count(v)) << v << " is documented but no script verb";
  EXPECT_GE(docs.size(), 20u) << "the docs' command table was not found";
}

TEST(ScriptVerbs, EveryVerbOfTheTableParsesAndAnUnknownOneIsRefused) {
  // One well-formed line per verb: each entry's parser takes its documented form.
  const char* lines[] = {"wait 1", "frames 2", "press W", "hold W", "release W", "mouse 0 press", "axis Mouse X 0.5",
                         "button Jump", "button Jump hold", "mouse 2 hold", "pointer down 1 2", "pointer leave",
                         "touch down 0 10 20", "click A/B", "tap 1 2", "uirect A/B",
                         "call A Comp.op 3", "focus lost", "network off", "resize 640 360", "ad fill never", "quit",
                         "spawn T 1 2 3", "move A to B 1 2 3", "where #Enemy", "screenshot shot.png",
                         "background", "foreground", "setting musicVolume 50", "bind Z F", "pad a press"};
  // Collects the verbs the parser recorded, not the words typed above. A new entry in
  // scriptVerbs() fails below until it gets a line here.
  std::set<std::string> parsed;
  for (const char* l : lines) {
    std::string err;
    auto s = Script::parse(l, err);
    ASSERT_TRUE(s) << l << ": " << err;
    parsed.insert(s->commands.at(0).verb);
  }
  for (const std::string& v : scriptVerbs()) EXPECT_TRUE(parsed.count(v)) << "no line above tries " << v;
  std::string err;
  // The good first line shows that errors count lines from 1 and name the line at fault.
  EXPECT_FALSE(Script::parse("frames 1\njump 3\n", err));
  EXPECT_EQ(err, "script:2: unknown command \"jump\"");
}

}  // namespace
}  // namespace ht
