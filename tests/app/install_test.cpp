// An installed copy, as a packager makes it: `cmake --install` into a prefix
// of its own, then run from a folder that is neither the build nor the tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include "test_support.h"

namespace ht {
namespace {

namespace fs = std::filesystem;

struct Shell {
  int status;
  std::string out;
};
Shell sh(const std::string& cmd, const fs::path& dir) {
  const int rc = std::system(("(" + cmd + ") >" + (dir / "out.txt").string() + " 2>&1").c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, test::readAll(dir / "out.txt")};
}

class Installed : public testing::Test {
 protected:
  // A prefix per test: ctest runs the tests of one suite at once.
  void SetUp() override {
    dir_ = test::freshTestDir("install");
    fs::create_directories(dir_ / "elsewhere");
    installed_ = sh("cmake --install " + std::string(HT_BUILD_TREE) + " --prefix " + (dir_ / "prefix").string(), dir_);
  }
  Shell play(const std::string& env, const std::string& args) {
    return sh("cd " + (dir_ / "elsewhere").string() + " && env -u HT_CONTENT HOME=" + (dir_ / "home").string() +
                  " XDG_DATA_HOME= " + env + " " + (dir_ / "prefix/bin/herotrials").string() + " " + args,
              dir_);
  }
  fs::path dir_;
  Shell installed_;
};

TEST_F(Installed, PutsEveryFileInItsUsualPlace) {
  ASSERT_EQ(installed_.status, 0) << installed_.out;
  for (const char* f : {"bin/herotrials", "share/herotrials/content/build.json", "share/herotrials/content/CREDITS.md",
                        "share/herotrials/content/scenes/MainMenu.json", "share/applications/herotrials.desktop",
                        "share/icons/hicolor/256x256/apps/herotrials.png",
                        "share/metainfo/io.github.herotrials.HeroTrials.metainfo.xml", "share/doc/herotrials/LICENSE",
                        "share/doc/herotrials/copyright"})
    EXPECT_TRUE(fs::is_regular_file(dir_ / "prefix" / f)) << f;
  EXPECT_FALSE(fs::is_symlink(dir_ / "prefix/share/herotrials/content")) << "a copy, not the build folder's link";
  const std::string desktop = test::readAll(dir_ / "prefix/share/applications/herotrials.desktop");
  for (const char* key : {"Exec=herotrials\n", "Icon=herotrials\n", "Type=Application\n"})
    EXPECT_NE(desktop.find(key), std::string::npos) << key;
}

// Its own content beside it; HT_CONTENT and --content still say otherwise.
TEST_F(Installed, RunsFromAnyFolderOnItsOwnContent) {
  ASSERT_EQ(installed_.status, 0) << installed_.out;
  Shell run = play("", "--headless --trace --scene MainMenu --frames 2");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("trace: scene loaded 1 MainMenu"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(dir_ / "home/.local/share/herotrials")) << "the save folder is the user's";

  const fs::path other = dir_ / "other-content";
  fs::create_directories(other);
  std::ofstream(other / "build.json") << R"({"scenes": ["Nowhere"]})";
  for (const std::string& how : {"HT_CONTENT=" + other.string() + " |", "| --content " + other.string()}) {
    const std::size_t bar = how.find('|');
    Shell elsewhere = play(how.substr(0, bar), "--headless --frames 1" + how.substr(bar + 1));
    EXPECT_EQ(elsewhere.status, 3) << how << elsewhere.out;
    EXPECT_NE(elsewhere.out.find(other.string()), std::string::npos) << how << elsewhere.out;
  }
}

}  // namespace
}  // namespace ht

namespace ht {
namespace {

// A player's windowed run: the whole log goes to the save folder (the last
// runs kept), the terminal gets no line of it unless something went wrong.
TEST(WindowedLog, GoesToTheSaveFolderAndTheTerminalStaysQuiet) {
  const fs::path dir = test::freshTestDir("windowed-log");
  fs::create_directories(dir / "data");
  std::ofstream(dir / "data/prefs.json") << R"({"itemselected": 1, "level": 1})";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + std::string(HT_BIN) + " --data-dir " +
                          (dir / "data").string() + " --scene Challenge --frames 20 --dt 0.016";
  for (int run = 0; run < 2; ++run) {
    Shell s = sh(cmd, dir);
    ASSERT_EQ(s.status, 0) << s.out;
    EXPECT_EQ(s.out, "") << "nothing on the terminal";
  }
  const std::string log = test::readAll(dir / "data/logs/herotrials.log");
  EXPECT_EQ(log.rfind("window 1280x720, ", 0), 0u) << log.substr(0, 200);
  EXPECT_NE(log.find("Player helth dec work properlyFalse\n"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(dir / "data/logs/herotrials.1.log")) << "the run before";
  Shell told = sh(cmd + " --verbose", dir);
  EXPECT_NE(told.out.find("Player helth dec work properlyFalse\n"), std::string::npos) << "--verbose: all of it";
}

}  // namespace
}  // namespace ht
