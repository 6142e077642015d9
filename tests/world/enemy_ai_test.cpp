// The enemy bridge: what the agent's memory turns into on the animation
// controller, the player's health and the blood effect, frame by frame.
#include "world/EnemyAI.h"

#include "platform/anim/animator.h"
#include "progress/GameManager.h"
#include "world/blasts.h"
#include "world/world_fixture.h"

namespace ht {
namespace {

using nlohmann::json;

// Tests write the agent's memory, run a frame and read what the bridge made of it. The tree just
// waits, so nothing overwrites the values between frames.
class EnemyAITest : public test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    std::filesystem::create_directories(dir_ / "bt");
    std::filesystem::create_directories(dir_ / "anim");
    // A tree that decides nothing: the tests write the memory themselves.
    std::ofstream(dir_ / "bt" / "Idle.json")
        << R"({"memory": {"iswalk": false, "isrun": false, "iskick": false}, "root": {"type": "Wait", "ports": {"seconds": 1e6}}})";
    // A single state and no transitions: the tests look at the parameters alone. Their names
    // differ from the memory keys, `iswalk` against `iswalking` and `iskick` against `ickick`.
    std::ofstream(dir_ / "anim" / "E.json") << R"({"parameters": [{"name": "iswalking", "type": "bool"},
        {"name": "isrunning", "type": "bool"}, {"name": "ickick", "type": "bool"}], "layers": [{"states": [{"name": "Idle"}]}]})";
    // Both values are static and keep what an earlier test left in them, so each test starts from
    // 10 health and no pending kill.
    GameManager::PlayerHealth = 10;
    rgObjectsS::enemy = false;
  }
  // Without blood the reference is null, though the Blood child is still there. The reference is a
  // path that starts with the enemy's name, so two enemies in a scene need different names.
  static json enemy(const std::string& name, bool withBlood = true) {
    json e = {{"name", name},
              {"components",
               {{{"type", "Animator"}, {"controller", "E"}},
                {{"type", "EnemyAI"}, {"BloodFactor", withBlood ? json(name + "/Blood") : json(nullptr)}}}},
              {"children",
               {{{"name", "Brain"}, {"components", {{{"type", "BehaviourAgent"}, {"tree", "Idle"}}}}},
                {{"name", "Blood"}, {"active", false}}}}};
    return e;
  }
  void level(const json& objects) {
    json scene = json::object();
    scene["objects"] = objects;
    load(scene);
    run(1);
  }
  bt::WorkingMemory& memory(const std::string& name) {
    return obj(name + "/Brain")->GetComponent<BehaviourAgent>()->agent()->memory();
  }
  // Sets all three keys, so no decision from an earlier frame lingers.
  void decide(const std::string& name, bool walk, bool run, bool kick) {
    memory(name).SetBool("iswalk", walk);
    memory(name).SetBool("isrun", run);
    memory(name).SetBool("iskick", kick);
  }
  Animator& anim(const std::string& name) { return *obj(name)->GetComponent<Animator>(); }
  // Gives the three parameters in a fixed order, with a dash for false: walking while kicking
  // reads `W-K`.
  std::string pose(const std::string& name) {
    Animator& a = anim(name);
    return std::string(a.GetBool("iswalking") ? "W" : "-") + (a.GetBool("isrunning") ? "R" : "-") +
           (a.GetBool("ickick") ? "K" : "-");
  }
  bool blood(const std::string& name) { return obj(name + "/Blood")->activeSelf(); }
};

struct Frame {
  bool walk, run, kick;
  const char* pose;  // iswalking, isrunning, ickick after the frame: W R K or -
};

// The frames run in order on one enemy, so a later frame can depend on what an earlier one left
// behind.
struct BridgeCase {
  std::string name;
  std::vector<Frame> frames;
};

std::ostream& operator<<(std::ostream& o, const BridgeCase& c) { return o << c.name; }

// The base fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class EnemyBridgeTest : public EnemyAITest, public ::testing::WithParamInterface<BridgeCase> {};

TEST_P(EnemyBridgeTest, AnimationParametersFollowTheAgent) {
  level(json::array({enemy("E")}));
  int i = 0;
  for (const Frame& f : GetParam().frames) {
    // The memory is written before the frame runs, so the bridge acts on it in that same frame.
    decide("E", f.walk, f.run, f.kick);
    run(1);
    EXPECT_EQ(pose("E"), f.pose) << "frame " << ++i;
  }
}

// With neither walk nor run set the parameters stay as they were: `W--` remains, and after running
// there is nothing left to keep on. When a kick ends, one frame is forced to `W--` even though the
// agent says run, and the next follows the agent again with `-R-`. A kick that goes on does not
// trigger this, so two kicking frames both read `W-K`.
INSTANTIATE_TEST_SUITE_P(
    Frames, EnemyBridgeTest,
    ::testing::ValuesIn(std::vector<BridgeCase>{
        {"WalkingWalks", {{true, false, false, "W--"}}},
        {"RunningRuns", {{false, true, false, "-R-"}}},
        {"RunningWinsOverWalking", {{true, true, false, "-R-"}}},
        {"NeitherKeepsWalkingAsItWas", {{true, false, false, "W--"}, {false, false, false, "W--"}}},
        {"NeitherAfterRunningLeavesWalkingOff", {{false, true, false, "-R-"}, {false, false, false, "---"}}},
        {"TheFrameAfterAKickWalksWhateverTheAgentSays",
         {{false, true, true, "-RK"}, {false, true, false, "W--"}, {false, true, false, "-R-"}}},
        {"KickingKeepsTheMovementParameters", {{true, false, true, "W-K"}, {true, false, true, "W-K"}}},
    }),
    test::CaseName());

TEST_F(EnemyAITest, EveryKickingFrameCostsThePlayerExactlyAKick) {
  level(json::array({enemy("E")}));
  // Drops the lines logged while loading, so the counts below cover these frames alone.
  Log::get().clearCaptured();
  float expected = GameManager::PlayerHealth;
  for (int i = 0; i < 50; ++i) {
    decide("E", false, true, true);
    run(1);
    // Repeats the game's own float addition step by step. Subtracting 50 * 0.03 at once could
    // round differently and break the exact comparison below.
    expected += -0.03f;
  }
  EXPECT_EQ(GameManager::PlayerHealth, expected) << "50 single-precision additions, no clamping";
  EXPECT_NEAR(GameManager::PlayerHealth, 10 - 1.5, 1e-4);
  EXPECT_EQ(count("kick enemy"), 50);
  EXPECT_EQ(count("run enemy"), 50);
  EXPECT_TRUE(blood("E"));
  EXPECT_TRUE(obj("E")->GetComponent<EnemyAI>()->playerhealthdec);

  // The first frame without a kick costs no health, hides the blood and clears the flag.
  decide("E", false, false, false);
  run(1);
  EXPECT_EQ(GameManager::PlayerHealth, expected);
  EXPECT_FALSE(blood("E"));
  EXPECT_FALSE(obj("E")->GetComponent<EnemyAI>()->playerhealthdec);
  EXPECT_EQ(count("move enemy"), 0) << "the log says what the agent says, not what the bridge restored";
}

// The kill flag is shared by all enemies. In the last frame both kick, which shows blood; the
// bridge that runs first then finds the flag, hides its blood and clears the flag, so the second
// keeps its blood.
TEST_F(EnemyAITest, OneBlastKillIsSeenByExactlyOneEnemy) {
  level(json::array({enemy("A"), enemy("B")}));
  decide("A", false, false, true);
  decide("B", false, false, true);
  run(1);
  ASSERT_TRUE(blood("A") && blood("B"));
  decide("A", false, false, false);
  decide("B", false, false, false);
  memory("A").SetBool("iskick", true);
  memory("B").SetBool("iskick", true);
  rgObjectsS::enemy = true;
  run(1);
  EXPECT_FALSE(rgObjectsS::enemy);
  EXPECT_FALSE(blood("A")) << "the first bridge to run takes the flag";
  EXPECT_TRUE(blood("B"));
}

TEST_F(EnemyAITest, APlayerCarHitOnlyZeroesTheEnemysHealth) {
  level(json::array({enemy("E"), {{"name", "Car"}, {"tag", "PlayerCar"}}}));
  EnemyAI* ai = obj("E")->GetComponent<EnemyAI>();
  EXPECT_EQ(ai->EnemyHealth, 1);
  Collision hit;
  hit.gameObject = obj("Car");
  ai->OnCollisionEnter(hit);
  EXPECT_EQ(ai->EnemyHealth, 0);
  Collision other;
  other.gameObject = obj("E/Blood");
  // Put back to 1 so that a hit from an object without the PlayerCar tag would show if it zeroed
  // the health.
  ai->EnemyHealth = 1;
  ai->OnCollisionEnter(other);
  EXPECT_EQ(ai->EnemyHealth, 1);
  decide("E", false, false, true);
  run(1);
  EXPECT_EQ(count("kick enemy"), 1) << "the enemy kicks on";
}

TEST_F(EnemyAITest, AMissingPieceStopsTheFrameAtTheStepThatNeedsIt) {
  // Two broken enemies: one fails at the blood effect, after the kick has done its part, and the
  // other has no agent child and fails at the first step.
  level(json::array({enemy("NoBlood", false),
                     {{"name", "NoAgent"}, {"components", {{{"type", "Animator"}, {"controller", "E"}}, {{"type", "EnemyAI"}}}}}}));
  // Loading already ran a frame in which NoAgent could fail, so the errors are counted from here.
  int before = errors();
  decide("NoBlood", false, false, true);
  rgObjectsS::enemy = true;
  run(1);
  // The tolerance is far below 0.03, so no kick or a second one would be noticed.
  EXPECT_NEAR(GameManager::PlayerHealth, 10 - 0.03, 1e-5) << "the kick before the missing blood effect stands";
  EXPECT_TRUE(rgObjectsS::enemy) << "the blast step is never reached";
  EXPECT_EQ(pose("NoBlood"), "--K");
  EXPECT_EQ(errors() - before, 2) << "one line for each stopped bridge";
  // A stopped bridge is not switched off: both fail once more, adding two lines to the earlier
  // two.
  run(1);
  EXPECT_EQ(errors() - before, 4) << "and again the next frame, from the first step";
}

}  // namespace
}  // namespace ht
