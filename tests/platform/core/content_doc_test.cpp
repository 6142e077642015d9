// The complete example of docs/content-format.md must load and run, so the
// document stays true for the people who write scenes from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/game_types.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"
#include "test_support.h"

namespace ht {
namespace {

TEST(ContentDoc, TheCompleteExampleLoadsAndRuns) {
  std::ifstream in(std::string(HT_CONTENT_DIR) + "/../docs/content-format.md");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string doc = ss.str();
  std::string example = doc.substr(doc.find("## A complete example"));

  std::string dir = std::string(HT_TEST_TMP) + "/content-doc";
  std::filesystem::remove_all(dir);
  // Each "`content/FILE`" line is followed by the JSON block of that file.
  std::regex file("`content/([A-Za-z/]+\\.json)`[^\\n]*\\n+```json\\n([\\s\\S]*?)```");
  int files = 0;
  for (std::sregex_iterator it(example.begin(), example.end(), file), end; it != end; ++it) {
    std::string path = dir + "/" + (*it)[1].str();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << (*it)[2].str();
    ++files;
  }
  ASSERT_EQ(files, 4);

  registerGameTypes();
  PrefStore prefs(dir + "/data");
  PrefStore::setCurrent(&prefs);
  test::ServiceScope services(/*trace=*/true);
  {
    Engine e;
    e.setContentDir(dir);
    e.loadBuildList();
    e.loadSceneNow(0);
    for (int i = 0; i < 301; ++i) e.frame(1.0 / 60);
    EXPECT_EQ(e.sceneName(), "MainMenu");
    EXPECT_NE(e.findPath("Crate1/Lid"), nullptr);
    EXPECT_EQ(e.findPath("Crate1")->tag, "Prop");
  }
}

}  // namespace
}  // namespace ht
