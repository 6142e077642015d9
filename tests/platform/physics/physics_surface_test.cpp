// How two colliders' friction and bounciness make their contact's: a box
// sliding on a floor slows by mu * g, whatever side asks for which rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <cmath>

#include "physics_fixture.h"
#include "platform/core/content.h"
#include "test_support.h"

namespace ht::physics_test {
namespace {

struct Slide {
  const char* name;
  float box, floor;
  Combine boxRule, floorRule;
  float mu;  // the contact's friction the slide must show
};

class SurfaceSlide : public PhysicsTest, public ::testing::WithParamInterface<Slide> {};

TEST_P(SurfaceSlide, ABoxSlowsByItsContactsFriction) {
  const Slide& s = GetParam();
  BoxCollider* floor = box("Floor", {0, -0.5f, 0}, {100, 1, 100});
  floor->friction = s.floor;
  floor->frictionCombine = s.floorRule;
  Rigidbody* b = cube("Box", {0, 0.5f, 0});
  auto* c = b->gameObject().GetComponent<BoxCollider>();
  c->friction = s.box;
  c->frictionCombine = s.boxRule;
  steps(10);  // settle onto the floor
  b->setVelocity({6, 0, 0});
  steps(25);  // half a second of sliding
  const float expected = std::max(0.0f, 6 - s.mu * 9.81f * 0.5f);
  EXPECT_NEAR(b->velocity().x, expected, 0.15f);
  EXPECT_EQ(errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SurfaceSlide,
    ::testing::Values(Slide{"BothDefaultAverage", 0.5f, 0.5f, Combine::Average, Combine::Average, 0.5f},
                      Slide{"AverageOfUnequal", 0.2f, 0.8f, Combine::Average, Combine::Average, 0.5f},
                      Slide{"MinimumBeatsAverage", 0.2f, 0.8f, Combine::Minimum, Combine::Average, 0.2f},
                      Slide{"ProductBeatsMinimum", 0.5f, 0.6f, Combine::Minimum, Combine::Product, 0.3f},
                      Slide{"MaximumBeatsAll", 0.2f, 0.6f, Combine::Product, Combine::Maximum, 0.6f},
                      Slide{"Frictionless", 0, 0.5f, Combine::Minimum, Combine::Average, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A ball dropped from 2 m: bounciness 1 on both sides brings it back near its
// height, the default stops it dead, half-bouncy comes back a quarter of the
// way (height goes with the square), and Maximum lets one side decide.
TEST_F(PhysicsTest, BouncinessCombinesByTheSameRules) {
  struct Case {
    float ball, floor;
    Combine rule;
    float lowest, highest;  // of the top of the first bounce
  };
  for (const Case& k : {Case{1, 1, Combine::Average, 1.6f, 2.1f}, Case{0, 0, Combine::Average, 0, 0.55f},
                        Case{1, 0, Combine::Average, 0.35f, 0.65f}, Case{1, 0, Combine::Maximum, 1.6f, 2.1f}}) {
    test::WiredEngine engine;
    PhysicsWorld w{engine};
    GameObject* f = engine.createObject("Floor");
    f->transform().setPosition({0, -0.5f, 0});
    auto* fc = f->AddComponent<BoxCollider>();
    fc->setSize({10, 1, 10});
    fc->bounciness = k.floor;
    GameObject* o = engine.createObject("Ball");
    o->transform().setPosition({0, 2.5f, 0});
    Rigidbody* b = o->AddComponent<Rigidbody>();
    auto* sc = o->AddComponent<SphereCollider>();
    sc->bounciness = k.ball;
    sc->bounceCombine = k.rule;
    float top = 0;
    bool bounced = false;
    for (int i = 0; i < 150; ++i) {
      engine.frame(kStep);
      if (b->velocity().y > 0.1f) bounced = true;
      if (bounced) top = std::max(top, b->position().y - 0.5f);
    }
    EXPECT_GE(top, k.lowest) << k.ball << " on " << k.floor;
    EXPECT_LE(top, k.highest) << k.ball << " on " << k.floor;
  }
}

// The parts of one body keep their own surfaces: a body that is ice on one
// side and rubber on the other slides on its ice.
TEST_F(PhysicsTest, EachPartOfABodyTouchesWithItsOwnSurface) {
  box("Floor", {0, -0.5f, 0}, {100, 1, 100});
  GameObject* o = object("Sled", {0, 0.25f, 0});
  Rigidbody* b = o->AddComponent<Rigidbody>();
  b->freezeRotation(true, true, true);
  auto* runner = o->AddComponent<BoxCollider>();
  runner->setSize({1, 0.5f, 1});
  runner->friction = 0;
  runner->frictionCombine = Combine::Minimum;
  GameObject* top = object("Seat", {0, 1.25f, 0}, 0, &o->transform());
  auto* seat = top->AddComponent<BoxCollider>();
  seat->setSize({1, 0.5f, 1});
  seat->friction = 2;
  seat->frictionCombine = Combine::Maximum;
  steps(10);
  b->setVelocity({4, 0, 0});
  steps(25);
  EXPECT_NEAR(b->velocity().x, 4, 0.15f) << "only the icy runner touches the floor";
  EXPECT_EQ(errors(), 0);
}

TEST_F(PhysicsTest, SurfaceFieldsComeFromSceneFilesAndBadOnesAreContentErrors) {
  registerPhysicsTypes();
  const auto dir = test::freshTestDir("physics-surface");
  std::filesystem::create_directories(dir / "scenes");
  std::ofstream(dir / "build.json") << R"({"scenes": ["S", "MainMenu", "Bad"]})";
  std::ofstream(dir / "scenes/MainMenu.json") << R"({"objects": []})";
  std::ofstream(dir / "scenes/S.json") << R"({"objects": [{"name": "A", "components": [
      {"type": "BoxCollider", "friction": 0.9, "bounciness": 0.3, "frictionCombine": "Maximum",
       "bounceCombine": "Product"}]}]})";
  std::ofstream(dir / "scenes/Bad.json") << R"({"objects": [{"name": "A", "components": [
      {"type": "BoxCollider", "frictionCombine": "Multiply"}]}]})";
  e.setContentDir(dir.string());
  e.loadBuildList();
  e.loadSceneNow(0);
  auto* c = e.find("A")->GetComponent<BoxCollider>();
  EXPECT_EQ(c->friction, 0.9f);
  EXPECT_EQ(c->bounciness, 0.3f);
  EXPECT_EQ(c->frictionCombine, Combine::Maximum);
  EXPECT_EQ(c->bounceCombine, Combine::Product);
  try {
    e.loadSceneNow(2);
    ADD_FAILURE() << "an unknown rule loaded";
  } catch (const ContentError& err) {
    EXPECT_NE(err.text().find("scenes/Bad.json:2:"), std::string::npos) << err.text();
    EXPECT_NE(err.text().find("\"Multiply\""), std::string::npos) << err.text();
  }
}

TEST_F(PhysicsTest, ANegativeOrNonFiniteSurfaceIsRefusedAndTheOldValueKept) {
  box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  Rigidbody* b = cube("Box", {0, 0.5f, 0});
  auto* c = b->gameObject().GetComponent<BoxCollider>();
  c->friction = -1;
  c->bounciness = std::nanf("");
  steps(1);
  EXPECT_EQ(c->friction, 0.5f);
  EXPECT_EQ(c->bounciness, 0);
  EXPECT_EQ(errors(), 2);
  EXPECT_NE(lastError().find("bounciness"), std::string::npos) << lastError();
}

}  // namespace
}  // namespace ht::physics_test
