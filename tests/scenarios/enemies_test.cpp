// End-to-end: the challenge levels' enemies hunt a hero who stands still,
// and a broken enemy tree stops the game with its place in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

// Level 1 has this one enemy, so a "kick enemy" or "run enemy" line, which carries no name, can
// only be its own.
const std::string kEnemy = "Levels/Level1/Target1";

TEST(Enemies, SpotRunToAndKickAHeroStandingStillUntilTheLevelIsLost) {
  std::string d = freshDir("enemy-hunt");
  writeFile(d + "/data/prefs.json", kLevelOnePrefs);
  GameRun run = runGame(d, "--trace --scene Challenge --seconds 120");
  ASSERT_EQ(run.status, 0) << run.err;
  auto lines = run.lines();
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});

  // A line that was not logged has a negative index. So only the patrol is checked against 0: each
  // later step must exceed an earlier one, which a missing line cannot do.
  const int patrol = run.index("trace: bt " + kEnemy + " WalkRoute running");
  const int spotted = run.index("trace: bt " + kEnemy + " Sees success");
  const int running = run.index("trace: bt " + kEnemy + " RunToPlayer running");
  const int reached = run.index("trace: bt " + kEnemy + " InReach success");
  const int kicking = run.index("trace: bt " + kEnemy + " KickHold running");
  const int kick = run.index("kick enemy");
  ASSERT_GE(patrol, 0);
  EXPECT_GT(spotted, patrol) << "it walks its route until it sees the hero";
  EXPECT_GT(running, spotted);
  EXPECT_GT(run.index("run enemy"), spotted);
  EXPECT_GT(reached, running);
  EXPECT_GT(kicking, reached);
  EXPECT_GT(kick, kicking);

  // Each frame's line "Targets 1player helth H..." comes before the enemy's
  // update, so a kick shows in the next frame's health.
  const std::string head = "Targets 1player helth ";
  // The two lists run in parallel: kicks[i] counts the "kick enemy" lines between health line i
  // and the next one. Kicks logged before the first health line have no entry to go to and are
  // dropped.
  std::vector<float> health;
  std::vector<int> kicks;
  for (auto& l : lines) {
    if (l.rfind(head, 0) == 0) {
      health.push_back(std::stof(l.substr(head.size())));
      kicks.push_back(0);
    } else if (l == "kick enemy" && !kicks.empty()) {
      ++kicks.back();
    }
  }
  int kickFrames = 0, checked = 0;
  // Stops before the pair whose second value is below 0, so the frame that ends the hero is not
  // measured. Writing i + 1 < size() rather than i < size() - 1 keeps an empty list from wrapping
  // round.
  for (std::size_t i = 0; i + 1 < health.size() && health[i + 1] >= 0; ++i) {
    ASSERT_LE(kicks[i], 1) << "one enemy kicks at most once a frame";
    kickFrames += kicks[i];
    ++checked;
    // A frame costs 0.0003 without a kick and 0.0303 with one. The tolerance is far below the
    // drain, so a frame that skipped the drain would fail too.
    EXPECT_NEAR(health[i] - health[i + 1], 0.0003f + 0.03f * static_cast<float>(kicks[i]), 2e-5f) << "frame " << i;
  }
  // These are frames, not separate kicks, as one kick costs health in each frame it is held. A
  // hundred of them take 3 of health, while 120 s of drain at 60 frames a second take about 2.16.
  EXPECT_GT(kickFrames, 100) << "several kicks, with rests between them";
  EXPECT_LT(kickFrames, checked / 2);

  const int dead = run.index("trace: spawned RagdollCharacter1");
  const int over = run.index("trace: shown CanvasGamePLay/GameOver");
  ASSERT_GT(dead, kick) << "the kicks end the hero long before the slow drain would";
  EXPECT_GT(over, dead);
  bool leaves = false;
  // Starts at the ragdoll's line, since an InReach failure from before the fall would prove
  // nothing. The assertion above has ended the test if that index is negative, so the cast is
  // sound.
  for (std::size_t i = static_cast<std::size_t>(dead); i < lines.size(); ++i)
    leaves = leaves || lines[i] == "trace: bt " + kEnemy + " InReach failure";
  EXPECT_TRUE(leaves) << "the fallen hero is no target";
}

// Each run has its own directory with equal prefs, so nothing one run saves can reach the other.
// The logs are compared whole, so output that named the run's directory would break the match.
TEST(Enemies, DecideTheSameInEveryRunWithTheSameSeed) {
  std::string a = freshDir("enemy-seed-a"), b = freshDir("enemy-seed-b");
  const std::string prefs = R"({"level": 4, "levelUnlock": 4, "itemselected": 1, "rateUs": 1})";
  writeFile(a + "/data/prefs.json", prefs);
  writeFile(b + "/data/prefs.json", prefs);
  const std::string args = "--trace --scene Challenge --seconds 40 --seed 7";
  GameRun first = runGame(a, args), second = runGame(b, args);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  int rests = 0;
  for (auto& l : first.lines())
    rests += l.rfind("trace: bt Levels/Level4/", 0) == 0 && l.ends_with(" LookAround running");
  // Without a rest in the log, equal runs would say little about the seed.
  EXPECT_GT(rests, 0) << "the random rests are in play";
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both long logs on a mismatch.
  EXPECT_TRUE(first.out == second.out) << "the two logs differ";
}

struct BadTree {
  std::string name;
  // Must occur in the shipped tree word for word, or the case fails before the game starts. Only
  // the first occurrence is swapped.
  std::string replace, with;  // in the shipped Enemy tree
  std::string message;        // what the error says, after the file's place
};

// GoogleTest finds this by argument type, so it has to stay in BadTree's namespace.
void PrintTo(const BadTree& c, std::ostream* os) { *os << c.name; }

class BrokenEnemyTree : public testing::TestWithParam<BadTree> {};

// Damages a copy of the content and points the game at it, leaving the shipped tree as it was for
// other tests.
TEST_P(BrokenEnemyTree, StopsTheRunWithTheTreeFilesPlace) {
  const BadTree& c = GetParam();
  std::string d = freshDir("enemy-bad-" + c.name);
  std::filesystem::copy(HT_CONTENT_DIR, d + "/content", std::filesystem::copy_options::recursive);
  std::string tree = readFile(d + "/content/bt/Enemy.json");
  std::size_t at = tree.find(c.replace);
  ASSERT_NE(at, std::string::npos);
  tree.replace(at, c.replace.size(), c.with);
  writeFile(d + "/content/bt/Enemy.json", tree);
  writeFile(d + "/data/prefs.json", R"({"level": 1, "levelUnlock": 1, "itemselected": 1})");
  GameRun run = runGame(d, "--scene Challenge --frames 10 --content " + d + "/content");
  EXPECT_EQ(run.status, 3);
  const std::string file = "content error: " + d + "/content/bt/Enemy.json:";
  // Joined so that the error is found on whichever stream it was written to.
  const std::string all = run.out + run.err;
  const std::size_t where = all.find(file);
  ASSERT_NE(where, std::string::npos) << all.substr(0, 2000);
  // The search starts at the file's place, and what stands between the two is not checked. With
  // ":" as its message, the malformed case asks for the place alone.
  EXPECT_NE(all.find(c.message, where), std::string::npos) << all.substr(where, 300);
}

// The names become part of the test names and the directories, so each must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Trees, BrokenEnemyTree,
    testing::Values(BadTree{"UnknownNode", "\"type\": \"FacePlayer\"", "\"type\": \"FaceThePlayer\"",
                            ": unknown node \"FaceThePlayer\""},
                    BadTree{"UnknownPort", "{\"distance\": \"reach\"}", "{\"distanse\": \"reach\"}",
                            ": unknown port \"distanse\" of node \"PlayerWithin\""},
                    BadTree{"MalformedJson", "\"root\": {", "\"root\": {,", ":"}),
    [](const testing::TestParamInfo<BadTree>& i) { return i.param.name; });

}  // namespace
