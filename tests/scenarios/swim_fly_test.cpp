// End-to-end: the hero swims in free mode's water park and flies in the open
// sky, driven only through the script language.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

// Scripted headless runs take the hero through water and air, and the tests judge the result from
// the log. Each script prints positions at chosen moments; the tests read them back by index, so
// adding or removing a "where" command shifts the samples that follow. Controller lines in the
// trace show when the hero changes between walking, swimming and flying. The expected water and
// deck heights come from the scene file, so they follow the scene when it is edited.
const char* kHero = "Characters/Character1";
constexpr float kFloatLine = 1.6f;  // the heroes' offsetToSurf
constexpr float kFlySpeed = 7.5f;

// The extra arguments are glued straight onto the scene name, so they must begin with a space.
GameRun freeMode(const std::string& name, const std::string& script, const std::string& more = "") {
  std::string d = freshDir(name);
  writeFile(d + "/data/prefs.json", R"({"itemselected": 1})");
  return runGame(d, "--trace --scene FreeMode" + more, script);
}

void expectNoErrors(const GameRun& run) {
  EXPECT_EQ(run.errorLines(), std::vector<std::string>{});
}

// Where the water park's surface is and where its deck stands, from the scene.
struct Park {
  float surface = 0;
  std::array<float, 3> deck{};  // on top of the deck, in its middle
  std::array<float, 2> water{};  // the middle of the pool, x and z
};
Park waterPark() {
  const nlohmann::json scene = nlohmann::json::parse(readFile(std::string(HT_CONTENT_DIR) + "/scenes/FreeMode.json"));
  Park p;
  for (auto& o : scene["objects"]) {
    if (o["name"] != "WaterPark") continue;
    auto at = o["position"];
    for (auto& c : o["children"]) {
      const float top = c["position"][1].get<float>() + c["components"][0]["size"][1].get<float>() / 2;
      if (c["name"] == "WaterTrigger") {
        p.surface = at[1].get<float>() + top;
        p.water = {at[0].get<float>() + c["position"][0].get<float>(), at[2].get<float>() + c["position"][2].get<float>()};
      }
      if (c["name"] == "Deck")
        p.deck = {at[0].get<float>() + c["position"][0].get<float>(), at[1].get<float>() + top,
                  at[2].get<float>() + c["position"][2].get<float>()};
    }
  }
  return p;
}

std::string anim(const std::string& what) { return std::string("trace: anim ") + kHero + " " + what; }

// Height is left out, so bobbing in the water or climbing the beach does not count as distance
// travelled.
float horizontal(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return std::hypot(b[0] - a[0], b[2] - a[2]);
}

}  // namespace

TEST(SwimFly, WalksIntoWaterFloatsAtTheFloatLineSwimsClimbsOutAndWalksAgain) {
  const Park park = waterPark();
  ASSERT_GT(park.surface, kFloatLine + 0.5f) << "deep enough to float clear of the floor";
  std::string script = "frames 5\nmove Character1 " + std::to_string(park.deck[0]) + " " +
                       std::to_string(park.deck[1] + 0.05f) + " " + std::to_string(park.deck[2]) +
                       "\nframes 30\nwhere Character1\n"
                       // Down the beach into the water, then let it settle.
                       "axis Vertical 1\nwait 3\naxis Vertical 0\nwait 4\n";
  for (int i = 0; i < 6; ++i) script += "where Character1\nframes 15\n";
  script +=
      // Swim out, turn about while swimming, and head back up the beach.
      "axis Vertical 1\nwait 2\nwhere Character1\naxis Mouse X 1\nwait 2.727\naxis Mouse X 0\n"
      "wait 7.5\nwhere Character1\naxis Vertical 0\nwait 1\nwhere Character1\n"
      "axis Vertical 1\nwait 1.5\nwhere Character1\n";
  GameRun run = freeMode("swim", script);
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoErrors(run);
  auto p = positions(run, kHero);
  ASSERT_EQ(p.size(), 11u);

  EXPECT_NEAR(p[0][1], park.deck[1], 0.05f) << "it starts dry on the deck";
  const int swim = run.index(anim("controller HeroSwim"));
  ASSERT_GE(swim, 0) << "walking down the beach took it into the water";

  float sum = 0;
  for (int i = 1; i <= 6; ++i) {
    EXPECT_NEAR(p[i][1], park.surface - kFloatLine, 0.3f) << "sample " << i;
    sum += p[i][1];
  }
  EXPECT_NEAR(sum / 6, park.surface - kFloatLine, 0.1f) << "its feet float at the float line";

  EXPECT_GT(horizontal(p[6], p[7]), 3.0f) << "it swims out";
  const int out = run.indexFrom(anim("controller HeroBase"), swim);
  ASSERT_GT(out, swim) << "it climbed out up the beach";
  EXPECT_GT(horizontal(p[9], p[10]), 2.0f) << "and walks again";
}

TEST(SwimFly, FliesAlongTheViewAtFlySpeedAndLandsOnTheFlyKey) {
  struct Case {
    const char* name;
    float lookUp;  // the "Mouse Y" axis held for half a second
    bool climbs;
  };
  for (const Case& c : {Case{"ViewTiltedUp", 1, true}, Case{"ViewLookingDown", 0, false}}) {
    SCOPED_TRACE(c.name);
    GameRun run = freeMode(std::string("fly-") + c.name,
                           "frames 10\nwhere Character1\npress Z\nwait 1\nwhere Character1\n"
                           "axis Mouse Y " + std::to_string(c.lookUp) + "\nwait 0.5\naxis Mouse Y 0\nframes 2\n"
                           "axis Vertical 1\nframes 6\nwhere Character1\nwhere MainCamera\n"
                           "frames 12\nwhere Character1\nwhere MainCamera\n"
                           "axis Vertical 0\npress Z\nwait 5\nwhere Character1\n",
                           // One physics step a frame: the body moves by its velocity times 0.02 each frame.
                           " --dt 0.02");
    ASSERT_EQ(run.status, 0) << run.err;
    expectNoErrors(run);
    auto p = positions(run, kHero);
    auto cam = positions(run, "MainCamera");
    ASSERT_EQ(p.size(), 5u);
    ASSERT_EQ(cam.size(), 2u);

    EXPECT_TRUE(run.has(anim("controller HeroFly")));
    EXPECT_TRUE(run.has("trace: sound " + std::string(kHero) + " punch")) << "the fly key's sound";
    EXPECT_GT(p[1][1], 1.0f) << "it took off";

    // The third-person camera looks at a point 2 / 1.2 above the hero's feet.
    const std::array<float, 3> d{p[2][0] - cam[0][0], p[2][1] + 2 / 1.2f - cam[0][1], p[2][2] - cam[0][2]};
    const float dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const std::array<float, 3> m{p[3][0] - p[2][0], p[3][1] - p[2][1], p[3][2] - p[2][2]};
    const float ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    EXPECT_NEAR(ml / (12 * 0.02f), kFlySpeed, 0.05f) << "at flySpeed";
    const float cosine = (d[0] * m[0] + d[1] * m[1] + d[2] * m[2]) / (dl * ml);
    EXPECT_GT(cosine, std::cos(3 * 3.14159265f / 180)) << "along the camera's view";
    EXPECT_EQ(m[1] > 0.25f, c.climbs);

    const int back = run.indexFrom(anim("controller HeroBase"), run.index(anim("controller HeroFly")));
    EXPECT_GT(back, 0) << "the fly key again lands it";
    EXPECT_NEAR(p[4][1], 0, 0.05f) << "back on the ground";
  }
}

TEST(SwimFly, TheFlyKeyOnEveryOtherFrameOnlyTogglesFlight) {
  std::string script = "frames 10\n";
  for (int i = 0; i < 40; ++i) script += "press Z\nframes 2\n";
  script += "wait 4\nwhere Character1\n";
  GameRun run = freeMode("fly-key-mash", script);
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoErrors(run);
  // Every second press takes off, so 40 presses give 20 flights, and the even total leaves the
  // hero landing; a press that was lost or counted twice would change this number.
  EXPECT_EQ(run.count(anim("controller HeroFly")), 20);
  auto p = positions(run, kHero);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(p[0][1], 0, 0.05f) << "the last press landed it and it came down";
}

// The dive's pitch shows on the drawn body: turned forward about the hips
// (a metre up), its origin swings up and back from the hero's feet by the
// lean, 1 - cos and sin of it. On the ground it stands upright again.
TEST(SwimFly, AFlyerDivingWithTheViewLeansForwardOnScreen) {
  const std::string body = std::string(kHero) + "/Body";
  GameRun run = freeMode("fly-lean",
                         "frames 10\npress Z\nwait 1\naxis Mouse Y 1\nwait 0.5\naxis Mouse Y 0\n"
                         "axis Vertical 1\nwait 1.2\naxis Mouse Y -1\nwait 0.7\naxis Mouse Y 0\nwait 0.3\n"
                         "where Character1\nwhere " + body + "\nframes 1\nwhere Character1\n"
                         "axis Vertical 0\npress Z\nwait 5\nwhere Character1\nwhere " + body + "\n");
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoErrors(run);
  const auto hero = positions(run, kHero), drawn = positions(run, body);
  ASSERT_EQ(hero.size(), 3u);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_GT(hero[0][1], 3.0f) << "high in the air";

  const float rise = drawn[0][1] - hero[0][1];
  const float lean = std::acos(std::clamp(1 - rise, -1.0f, 1.0f)) * 180 / 3.14159265f;
  EXPECT_GT(lean, 20) << "leaning into the dive";
  EXPECT_NEAR(horizontal(hero[0], drawn[0]), std::sin(lean * 3.14159265f / 180), 0.02f) << "turned about the hips";
  // Backwards against the flight: the head goes first.
  const float travel = (hero[1][0] - hero[0][0]) * (drawn[0][0] - hero[0][0]) +
                       (hero[1][2] - hero[0][2]) * (drawn[0][2] - hero[0][2]);
  EXPECT_LT(travel, 0);

  EXPECT_NEAR(hero[2][1], 0, 0.05f) << "landed";
  EXPECT_LT(horizontal(hero[2], drawn[1]) + std::abs(drawn[1][1] - hero[2][1]), 1e-3f) << "upright again";
}

// Dropped from high over the pool, the hero goes limp in the fall, sinks to
// the floor limp, and once it stands up there it swims up to its float line.
TEST(SwimFly, ALimpFallIntoThePoolEndsInSwimming) {
  const Park park = waterPark();
  GameRun run = freeMode("limp-into-pool", "frames 10\nmove Character1 " + std::to_string(park.water[0]) + " " +
                                               std::to_string(park.surface + 12) + " " +
                                               std::to_string(park.water[1]) + "\nwait 8\nwhere Character1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoErrors(run);
  const int standUp = run.index(anim("StandUp True"));
  ASSERT_GT(standUp, run.index(anim("state Fall"))) << "went limp in the fall and stood up";
  EXPECT_GT(run.index(anim("controller HeroSwim")), standUp) << "swimming only once on its feet";
  EXPECT_EQ(run.indexFrom(anim("controller HeroBase"), standUp), -1) << "and it stays in the water";
  const auto p = positions(run, kHero);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NEAR(p[0][1], park.surface - kFloatLine, 0.05f) << "afloat";
}
