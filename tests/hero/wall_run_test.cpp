// Wall detectors: the low/high obstacle test on the ground, the wall run in
// the air and the cool-down that ends each run and blocks the next.
#include <optional>
#include <set>

#include "hero/hero_fixture.h"

namespace ht {
namespace {

using test::HeroTest;
using json = nlohmann::json;

// The fixture's hero has a 0.15 capsule radius: the ground rays reach 0.24
// ahead, the air rays 0.35 along their directions.
json box(const std::string& name, glm::vec3 centre, glm::vec3 size, bool collider = true) {
  // The mesh and the collider take the same size, so a box built without a collider has the same
  // extent and differs only in what a ray can hit.
  json comps = json::array({{{"type", "MeshRenderer"}, {"mesh", "box"}, {"size", {size.x, size.y, size.z}}}});
  if (collider) comps.push_back({{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}});
  return {{"name", name}, {"position", {centre.x, centre.y, centre.z}}, {"components", comps}};
}

// Tall and long, so a hero pushed up and along by a wall run stays beside them.
json leftWall(float face = 0.25f) { return box("WallL", {-face - 0.1f, 10, 5}, {0.2f, 20, 30}); }
// The centre sits half the 0.2 thickness behind the near side, so `face` is the exact distance
// from x = 0 to the wall. The default 0.25 is within the 0.35 ray, while 0.36 is just beyond it.
json rightWall(float face = 0.25f) { return box("WallR", {face + 0.1f, 10, 5}, {0.2f, 20, 30}); }
// The near side is at z = 0.35 - 0.1 = 0.25. The width of 0.3 ends at x = 0.15 on either side,
// short of the side walls at 0.25, so front and side walls can stand in one scene without
// overlapping.
json frontWall() { return box("WallF", {0, 10, 0.35f}, {0.3f, 20, 0.2f}); }

// Tests load a scene first and pick the animator states afterwards. A test that needs more than
// the lone Idle state of loadInAir() calls useStates() again after it.
class WallRunTest : public HeroTest {
 protected:
  void useStates(const json& states, const json& transitions = json::array()) {
    useController(controller(states, 3, transitions));
  }
  // An airborne hero (no gravity in the fixture) among the given objects.
  void loadInAir(const json& objects, const json& heroFields = json::object()) {
    Setup s;
    // Height 3 puts the hero clear of the floor yet beside the walls, which span y from 0 to 20.
    s.heroY = 3;
    s.objects = objects;
    s.hero = heroFields;
    load(s);
    useStates(json::array({state("Idle")}));
  }
  // Raising all three before a frame separates "written false" from "not written": the first reads
  // 0 afterwards, the second still reads 1.
  void setRunBools(bool on) {
    for (const char* b : {"WallRunL", "WallRunR", "WallRunUp"}) anim().SetBool(b, on);
  }
  std::string runBools() {
    std::string s;
    // The digits stand for left, right and up in that order, so "011" means a right wall together
    // with a front wall. The expected strings in the tables rely on this order.
    for (const char* b : {"WallRunL", "WallRunR", "WallRunUp"}) s += param(b) ? '1' : '0';
    return s;
  }
  void push(float v) { touch_.setAxis("Vertical", v); }

  // The wall-run states of a real controller: entered as soon as their bool is
  // raised, left when it drops.
  static json runStates() {
    return json::array({state("Idle"), state("WallRun.RunL", {"WallRun"}), state("WallRun.RunR", {"WallRun"}),
                        state("WallRun.RunUp", {"WallRun"})});
  }
  // Each run state gets a pair of transitions with Idle, driven by the same bool. Their duration
  // is zero because the detectors write nothing while a transition is under way, and a blend would
  // hold back the next change of the bool.
  static json runTransitions() {
    json t = json::array();
    for (auto [s, b] : {std::pair{"WallRun.RunL", "WallRunL"}, {"WallRun.RunR", "WallRunR"},
                        {"WallRun.RunUp", "WallRunUp"}}) {
      t.push_back({{"from", "Idle"}, {"to", s}, {"duration", 0}, {"when", {{{"param", b}, {"is", true}}}}});
      t.push_back({{"from", s}, {"to", "Idle"}, {"duration", 0}, {"when", {{{"param", b}, {"is", false}}}}});
    }
    return t;
  }
};

// ---- on the ground ----

TEST_F(WallRunTest, GroundRaysTellALowObstacleFromAHighOne) {
  // `low` and `high` are the expected WallLow and WallHigh. They exclude each other: a hit on the
  // upper ray gives high even when the lower ray hits as well.
  struct Case {
    const char* name;
    float v;
    std::optional<json> obstacle;
    bool low, high;
  };
  // A block 0.2 deep centred at z = 0.3 has its near side at 0.2, inside the 0.24 reach; centred
  // at 0.36 it starts at 0.26 and is missed. A push of exactly 0.5 still counts, while 0.49 clears
  // both bools even with a tall block in reach.
  const Case cases[] = {
      {"nothing ahead", 1, std::nullopt, false, false},
      {"knee-high block", 1, box("B", {0, 0.5f, 0.3f}, {1, 1, 0.2f}), true, false},
      {"block over both rays", 1, box("B", {0, 1.5f, 0.3f}, {1, 3, 0.2f}), false, true},
      {"overhang at chest height only", 1, box("B", {0, 1.5f, 0.3f}, {1, 1, 0.2f}), false, true},
      {"tall block just out of reach", 1, box("B", {0, 1.5f, 0.36f}, {1, 3, 0.2f}), false, false},
      {"push exactly at the threshold", 0.5f, box("B", {0, 0.5f, 0.3f}, {1, 1, 0.2f}), true, false},
      {"push just under the threshold", 0.49f, box("B", {0, 1.5f, 0.3f}, {1, 3, 0.2f}), false, false},
      {"slow push", 0.2f, box("B", {0, 0.5f, 0.3f}, {1, 1, 0.2f}), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup s;
    if (c.obstacle) s.objects.push_back(*c.obstacle);
    load(s);
    useStates(json::array({state("Idle")}));
    // The low and high test belongs to the ground, so an airborne hero here would make the whole
    // case meaningless.
    ASSERT_TRUE(hero().grounded);
    // Both start raised, so a value left unwritten shows.
    anim().SetBool("WallLow", true);
    anim().SetBool("WallHigh", true);
    push(c.v);
    frames(1);
    EXPECT_EQ(param("WallLow"), c.low);
    EXPECT_EQ(param("WallHigh"), c.high);
  }
}

TEST_F(WallRunTest, AJumpPushingForwardPicksEachOfTheThreeVariants) {
  Setup s;
  s.hero = {{"canJump", false}};  // keeps the hero on the floor between presses
  load(s);
  useStates(json::array({state("Idle")}));
  // The value 7 lies outside the possible picks 0, 1 and 2, so an unchanged 7 proves that nothing
  // was drawn.
  anim().SetInteger("RandomM", 7);
  push(0.3f);
  touch_.pressButton("Jump");
  frames(1);
  EXPECT_EQ(anim().GetInteger("RandomM"), 7) << "a slow push casts nothing and picks nothing";

  push(1);
  frames(1);
  EXPECT_EQ(anim().GetInteger("RandomM"), 7) << "no jump, no pick";
  std::set<int> seen;
  // Sixty draws make a missing variant practically impossible: with even odds the chance is about
  // 3 * (2/3)^60, below one in a billion.
  for (int i = 0; i < 60; ++i) {
    touch_.pressButton("Jump");
    frames(1);
    seen.insert(anim().GetInteger("RandomM"));
    frames(1);  // the button comes up again
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

// ---- in the air ----

enum class Block { None, Transition, Kinematic };

// The table fills this by designated initialisers, which must follow the order of declaration, so
// a new field has to be named in its place there too. `bools` needs a value in each row: left out,
// it is empty and can't equal the three digits of runBools().
struct AirCase {
  const char* name;
  json walls;
  float v = 1;
  bool jump = false;
  json heroFields = json::object();
  Block block = Block::None;
  std::string bools;                   // WallRunL, WallRunR, WallRunUp after the frame
  std::optional<glm::vec3> velocity;   // none: the body's velocity is left alone
  bool coolDownStarted = false;
  bool jumpParam = false;
  float yaw = 0;
};

// GoogleTest finds this overload through the namespace of AirCase and prints the name for a
// failing case instead of its raw bytes.
void PrintTo(const AirCase& c, std::ostream* os) { *os << c.name; }

class WallRunInAir : public WallRunTest, public ::testing::WithParamInterface<AirCase> {};

// Raises all bools, sets a known velocity, runs a single frame and compares bools, Jump and
// velocity. It then lets go of the push and waits to learn whether that one frame started a
// cool-down.
TEST_P(WallRunInAir, OneFrameBesideTheWalls) {
  const AirCase& c = GetParam();
  loadInAir(c.walls, c.heroFields);
  if (c.yaw != 0) hero().transform().setEulerAngles({0, c.yaw, 0});
  if (c.block == Block::Transition) {
    useStates(json::array({state("Idle"), state("Other")}), json::array({transition("Idle", "Other", "Go", 10)}));
    anim().SetBool("Go", true);
    // The transition gets its own frame before velocity and bools are set, so this frame can't
    // disturb the values compared later.
    frames(1);
    ASSERT_TRUE(anim().IsInTransition(0));
  }
  if (c.block == Block::Kinematic) rb_->setKinematic(true);
  ASSERT_FALSE(hero().grounded);

  // Read before the frame, so the last check can tell a hero who was never allowed to run from one
  // whose window was closed by a cool-down.
  const bool allowed = hero().canWallRun;
  // Three different non-zero parts, so a velocity that is cleared or overwritten on just one axis
  // is noticed.
  const glm::vec3 before{0.5f, -0.25f, 0.125f};
  if (c.block != Block::Kinematic) rb_->setVelocity(before);
  setRunBools(true);
  push(c.v);
  if (c.jump) touch_.pressButton("Jump");
  frames(1);

  EXPECT_EQ(runBools(), c.bools);
  EXPECT_EQ(param("Jump"), c.jumpParam);
  if (c.block != Block::Kinematic) {
    // A row without a velocity expects the starting one back unchanged.
    const glm::vec3 want = c.velocity.value_or(before);
    const glm::vec3 got = rb_->velocity();
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.y, want.y, 1e-4);
    EXPECT_NEAR(got.z, want.z, 1e-4);
  }

  // With the push let go nothing new starts; a cool-down begun in that frame
  // closes the window after a quarter of its time.
  push(0);
  // The default cool-down is 2 seconds and a quarter of it is 0.5, so 0.55 falls just after the
  // window closes and long before the pause ends.
  run(0.55);
  EXPECT_EQ(hero().canWallRun, allowed && !c.coolDownStarted);
  if (c.coolDownStarted) {
    EXPECT_EQ(runBools(), "000");
  }
}

// A side wall gives 3 upwards plus the push as forward speed, so a push of 0.6 yields (0, 3, 0.6);
// a front wall alone gives 0.5 forward and no climb. "111" marks rows where the detectors wrote
// nothing, "000" rows where they ran and found no wall. With a yaw of 90 the hero's forward is +x
// and its left is +z, which is why that row's left wall stands at z = 0.25 and the speed of 1
// appears on x.
const AirCase kAirCases[] = {
    {.name = "LeftWall", .walls = json::array({leftWall()}), .bools = "100", .velocity = glm::vec3{0, 3, 1},
     .coolDownStarted = true},
    {.name = "RightWall", .walls = json::array({rightWall()}), .bools = "010", .velocity = glm::vec3{0, 3, 1},
     .coolDownStarted = true},
    {.name = "SpeedFollowsThePush", .walls = json::array({leftWall()}), .v = 0.6f, .bools = "100",
     .velocity = glm::vec3{0, 3, 0.6f}, .coolDownStarted = true},
    {.name = "FrontWallOnly", .walls = json::array({frontWall()}), .bools = "001", .velocity = glm::vec3{0, 0, 0.5f},
     .coolDownStarted = true},
    {.name = "WallsOnBothSidesLeftDecides", .walls = json::array({leftWall(), rightWall()}), .bools = "110",
     .velocity = glm::vec3{0, 3, 1}, .coolDownStarted = true},
    {.name = "SideAndFrontWallsSideDecides", .walls = json::array({rightWall(), frontWall()}), .bools = "011",
     .velocity = glm::vec3{0, 3, 1}, .coolDownStarted = true},
    {.name = "NoWallDropsTheBools", .walls = json::array(), .bools = "000"},
    {.name = "SideWallOutOfReach", .walls = json::array({leftWall(0.36f)}), .bools = "000"},
    {.name = "WallWithoutCollider", .walls = json::array({box("Ghost", {-0.35f, 10, 5}, {0.2f, 20, 30}, false)}),
     .bools = "000"},
    {.name = "TooSlowAPush", .walls = json::array({leftWall()}), .v = 0.19f, .bools = "111"},
    {.name = "WallRunningNotAllowed", .walls = json::array({leftWall()}), .heroFields = {{"canWallRun", false}},
     .bools = "111"},
    {.name = "DuringATransitionNothingIsWritten", .walls = json::array({leftWall()}), .block = Block::Transition,
     .bools = "111"},
    {.name = "KinematicBodyNothingIsWritten", .walls = json::array({leftWall()}), .block = Block::Kinematic, .bools = "111"},
    {.name = "JumpOnAWallOnlyRaisesJump", .walls = json::array({leftWall()}), .jump = true, .bools = "100",
     .velocity = glm::vec3{0, 3, 1}, .coolDownStarted = true, .jumpParam = true},
    {.name = "JumpWithoutAWallRaisesNothing", .walls = json::array(), .jump = true, .bools = "000"},
    {.name = "RaysFollowTheHerosTurn", .walls = json::array({box("WallL", {0, 10, 0.35f}, {30, 20, 0.2f})}), .bools = "100",
     .velocity = glm::vec3{1, 3, 0}, .coolDownStarted = true, .yaw = 90},
    {.name = "CombatStateRunsToo", .walls = json::array({rightWall()}), .heroFields = {{"baseState", 4}}, .bools = "010",
     .velocity = glm::vec3{0, 3, 1}, .coolDownStarted = true},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Hero, WallRunInAir, ::testing::ValuesIn(kAirCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With push and wall held throughout, the bool should rise, fall after a quarter of the cool-down
// and rise again one full cool-down later.
TEST_F(WallRunTest, OneRunPerWindowThenAPauseOfTheCoolDown) {
  struct Case {
    const char* name;
    float sec;
  };
  for (const Case& c : {Case{"default two seconds", 2}, Case{"one second", 1}}) {
    SCOPED_TRACE(c.name);
    loadInAir(json::array({leftWall()}), {{"coolDownSec_WallRun", c.sec}});
    useStates(runStates(), runTransitions());
    push(1);
    // Times since the wall run began at which the bool fell and rose again.
    std::vector<double> falls, rises;
    bool was = false;
    // Watching for 1.375 cool-downs covers the window (0.25) and the pause (1), and stops before
    // the second window ends at 1.5. For 2 seconds the bool falls at 0.5 and rises at 2.5, and the
    // loop ends at 2.75, before a second fall at 3.
    const int total = static_cast<int>(std::lround(c.sec * 1.375 / kDt));
    for (int i = 0; i <= total; ++i) {
      frames(1);
      const bool on = param("WallRunL");
      if (on != was) (on ? rises : falls).push_back(i * kDt);
      was = on;
    }
    // Both counts are asserted first because the lines below index into the lists.
    ASSERT_EQ(rises.size(), 2u);
    ASSERT_EQ(falls.size(), 1u);
    EXPECT_NEAR(falls[0], c.sec * 0.25, 2.5 * kDt) << "the window";
    EXPECT_NEAR(rises[1] - falls[0], c.sec, 2.5 * kDt) << "the pause";
    EXPECT_EQ(errors(), 0);
  }
}

TEST_F(WallRunTest, InsideTheMatchingStateNoFurtherCoolDownStarts) {
  loadInAir(json::array({leftWall()}));
  useStates(json::array({state("WallRun.RunL", {"WallRun"})}));
  push(1);
  // One second is past the 0.5 at which a cool-down would have closed the window, so canWallRun
  // still being true shows that none began.
  run(1);
  EXPECT_TRUE(hero().canWallRun);
  EXPECT_EQ(runBools(), "100") << "the rays still raise the bool each frame";
}

TEST_F(WallRunTest, TheWallGoingAwayMidRunEndsItQuietly) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*takeAway)(GameObject& wall);
  };
  const Case cases[] = {
      {"removed", [](GameObject& w) { Destroy(&w); }},
      {"deactivated", [](GameObject& w) { w.SetActive(false); }},
      {"collider removed", [](GameObject& w) { Engine::current().destroy(w.GetComponent<BoxCollider>()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadInAir(json::array({leftWall()}));
    useStates(runStates(), runTransitions());
    push(1);
    // The frames let the bool rise and the animator follow it into the run state, so the wall is
    // taken away in the middle of a run.
    frames(3);
    ASSERT_EQ(anim().GetCurrentAnimatorStateInfo(0).fullName, "WallRun.RunL");
    c.takeAway(*e_.findPath("WallL"));
    frames(2);
    EXPECT_EQ(runBools(), "000");
    EXPECT_EQ(anim().GetCurrentAnimatorStateInfo(0).fullName, "Idle");
    EXPECT_EQ(errors(), 0);
  }
}

// The controller has just Idle here, so the end of the window must come from the hero's own timing
// and not from leaving a run state. The push stays at 1 and the wall in place until the bools have
// dropped.
TEST_F(WallRunTest, WithoutWallRunStatesTheHeroStillDropsBackAfterTheWindow) {
  loadInAir(json::array({leftWall()}));
  push(1);
  frames(1);
  EXPECT_EQ(runBools(), "100");
  run(0.55);
  EXPECT_EQ(runBools(), "000");
  EXPECT_FALSE(hero().canWallRun);
  // Letting go keeps a new run from starting once the pause is over; 2.5 seconds then outlast the
  // 2 second pause.
  push(0);
  run(2.5);
  EXPECT_TRUE(hero().canWallRun);
  EXPECT_EQ(errors(), 0);
}

}  // namespace
}  // namespace ht
