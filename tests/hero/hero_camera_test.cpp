/*
 * Drives a HeroCamera through whole engine frames and checks what it leaves behind: its mode, yaw,
 * pitch and distances, the camera object's pose, the lens and the log. Most tests build a hero and
 * camera in code with rig(), change public fields or the process-wide input, step frames of 0.02 s
 * and compare with values worked out by hand. The tests at the end write a small scene to disk
 * instead, so the fields come from JSON. Rigs stay in the engine until the test ends, so tests
 * that build several usually place them 100 apart to keep their colliders out of each other's view
 * lines.
 */
#include "hero/HeroCamera.h"

#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "hero/HeroCtrl.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"
#include "platform/render/renderer.h"
#include "platform/touch/touch.h"
#include "test_support.h"

namespace ht {
namespace {

using nlohmann::json;
constexpr float kDt = 0.02f;  // one fixed step per frame

// A hero (controller switched off, so only its fields count) with a "head"
// child, and a camera object the hero's camera moves.
struct Rig {
  GameObject* hero = nullptr;
  HeroCtrl* ctrl = nullptr;
  GameObject* head = nullptr;
  GameObject* camObj = nullptr;
  Camera* lens = nullptr;
  HeroCamera* hc = nullptr;
};

// Owns the engine, physics and log capture for one test. The input objects are reached through
// current() and outlive it, so whatever a test sets there has to be put back in TearDown.
class HeroCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerGameTypes();
    registerHeroCameraType();
    // The engine calls this hook for input, so a key or axis set between two frames is taken up by
    // the next e.frame().
    e.hooks.sampleInput = [] {
      InputState::current().beginFrame();
      TouchControls::current().beginFrame();
    };
  }
  void TearDown() override {
    // Covers the keys and axes these tests touch; one left down would act in the next test's first
    // frame.
    for (Key k : {Key::Alpha1, Key::Alpha2, Key::Alpha3, Key::LeftShift}) InputState::current().setKey(k, false);
    InputState::current().setPointerAxis("Mouse X", 0);
    TouchControls::current().setAxis("Mouse Y", 0);
    InputState::current().beginFrame();
    InputState::current().beginFrame();
  }

  // The hero moves (h = 1) unless a test stops it, so idle orbit stays out of the way.
  Rig rig(glm::vec3 at = glm::vec3(0), float heroYaw = 0, float camYaw = 0) {
    Rig r;
    r.hero = e.createObject("Hero");
    r.hero->transform().setPosition(at);
    r.hero->transform().setRotation(math::euler(0, heroYaw, 0));
    r.ctrl = r.hero->AddComponent<HeroCtrl>();
    // Switched off, the controller cannot overwrite h, v or canRotate, so a test can set the first
    // two by hand and read what the camera wrote to the third.
    r.ctrl->setEnabled(false);
    r.ctrl->h = 1;
    r.head = e.createObject("head", &r.hero->transform());
    r.head->transform().setLocalPosition({0, 1.7f, 0});
    r.camObj = e.createObject("Camera");
    r.camObj->transform().setPosition(at);
    r.camObj->transform().setRotation(math::euler(0, camYaw, 0));
    r.lens = r.camObj->AddComponent<Camera>();
    r.hc = r.hero->AddComponent<HeroCamera>();
    // Has to be set before the first frame, because the camera takes its starting angles from this
    // object. That is also why camYaw is applied to the object above and not to xAngl.
    r.hc->cam = &r.camObj->transform();
    return r;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) e.frame(kDt);
  }
  // Holds the key for exactly one frame. The release is only taken up by the next frame, so
  // tapping the same key twice in a row would need a frame in between.
  void tap(Key k) {
    InputState::current().setKey(k, true);
    frames(1);
    InputState::current().setKey(k, false);
  }
  static int camdisLines() {
    int n = 0;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test; its
    // bool result adds 0 or 1.
    for (auto& l : Log::get().captured()) n += l.rfind(" camdis ", 0) == 0;
    return n;
  }
  static int errorLines() { return static_cast<int>(test::errorCount()); }

  test::WiredEngine e;
  // Declared after the engine it refers to, so it is destroyed before it.
  PhysicsWorld world{e};
  test::LogCapture log_;
};

TEST_F(HeroCameraTest, ClampAngleFoldsOneTurnThenClamps) {
  // Only angles strictly beyond a full turn are folded, and only once: -400 becomes -40, but -360
  // stays and clamps to -50, and -720 becomes -360 and clamps to -50 too. 350 is not read as -10;
  // it clamps to 60. 370 folds to 10 and then clamps to 5.
  struct Row {
    float angle, min, max, want;
  } rows[] = {
      {10, -50, 60, 10},    {-400, -50, 60, -40}, {400, -50, 60, 40},  {-360, -50, 60, -50},
      {-720, -50, 60, -50}, {350, -50, 60, 60},   {370, 0, 5, 5},      {-30, -20, 20, -20},
  };
  for (const Row& r : rows)
    EXPECT_FLOAT_EQ(HeroCamera::ClampAngle(r.angle, r.min, r.max), r.want) << r.angle << " in " << r.min << ".." << r.max;
}

TEST_F(HeroCameraTest, ModeKeysSetStateAndFieldOfView) {
  struct Row {
    Key key;
    CameraState state;
    float fov;
  } rows[] = {{Key::Alpha1, CameraState::FirstPerson, 80},
              {Key::Alpha2, CameraState::Orbit, 70},
              {Key::Alpha3, CameraState::ThirdPerson, 70}};
  Rig r = rig();
  frames(1);
  ASSERT_EQ(r.lens->fieldOfView, 60);
  for (const Row& row : rows) {
    SCOPED_TRACE(keyName(row.key));
    // Start from a mode other than the wanted one, so the key has to change it.
    r.hc->camState = row.state == CameraState::ThirdPerson ? CameraState::Orbit : CameraState::ThirdPerson;
    // Orbit and third person share 70, so without this reset the last row would pass on the value
    // the row before it left.
    r.lens->fieldOfView = 60;
    tap(row.key);
    EXPECT_EQ(r.hc->camState, row.state);
    EXPECT_EQ(r.lens->fieldOfView, row.fov);
  }
  EXPECT_EQ(errorLines(), 0);
}

TEST_F(HeroCameraTest, IdleOrbitChangesModeButNotFieldOfView) {
  Rig r = rig();
  tap(Key::Alpha1);
  ASSERT_EQ(r.hc->camState, CameraState::FirstPerson);
  ASSERT_EQ(r.lens->fieldOfView, 80);

  r.ctrl->h = 0;
  frames(1);
  EXPECT_EQ(r.hc->camState, CameraState::Orbit) << "first person lasts only while the hero moves";
  EXPECT_FALSE(r.ctrl->canRotate);
  EXPECT_EQ(r.lens->fieldOfView, 80);

  // A negative v counts as moving as well. Leaving idle orbit leads to third person, not back to
  // the first person mode that was on before it.
  r.ctrl->v = -0.5f;
  frames(1);
  EXPECT_EQ(r.hc->camState, CameraState::ThirdPerson);
  EXPECT_TRUE(r.ctrl->canRotate);
  EXPECT_EQ(r.lens->fieldOfView, 80);
}

TEST_F(HeroCameraTest, IdleOrbitIsOffWithoutTheFlag) {
  Rig r = rig();
  r.hc->useIdleOrbit = false;
  r.ctrl->h = 0;
  frames(3);
  EXPECT_EQ(r.hc->camState, CameraState::ThirdPerson);
  EXPECT_TRUE(r.ctrl->canRotate);
}

TEST_F(HeroCameraTest, MovingAgainTurnsTheHeroPartWayToTheCameraHeadingOnce) {
  Rig r = rig(glm::vec3(0), 0, 90);
  r.ctrl->h = 0;
  frames(1);
  ASSERT_EQ(r.hc->camState, CameraState::Orbit);
  ASSERT_NEAR(r.hero->transform().eulerAngles().y, 0, 1e-4);

  r.ctrl->v = 1;
  frames(1);
  // Normalized lerp from yaw 0 to yaw 90 by 15 * dt.
  const float t = 15 * kDt;
  // A quaternion stores half the angle, so yaw 90 has y = sin 45 and w = cos 45.
  const float half = glm::radians(45.0f);
  // The blend has y = 0.3 * 0.707 = 0.212 and w = 0.7 + 0.212 = 0.912. atan2 needs only their
  // ratio, so normalizing drops out, and the yaw is about 26.2 degrees, where a blend at constant
  // angular speed would give 27.
  const float want = glm::degrees(2 * std::atan2(t * std::sin(half), (1 - t) + t * std::cos(half)));
  EXPECT_NEAR(r.hero->transform().eulerAngles().y, want, 1e-3);
  EXPECT_TRUE(r.ctrl->canRotate);
  EXPECT_EQ(r.hc->camState, CameraState::ThirdPerson);

  frames(2);
  EXPECT_NEAR(r.hero->transform().eulerAngles().y, want, 1e-3) << "only the frame that leaves orbit turns the hero";
}

TEST_F(HeroCameraTest, ThirdPersonYawFollowsTheHeroAlongTheShorterArc) {
  struct Row {
    // One frame covers 3 * dt = 0.06 of the gap. From 10 to 350 the short way is -20, so 10 - 1.2
    // = 8.8; from 350 to 10 it is +20, so 351.2.
    float camYaw, heroYaw, want;
  } rows[] = {{0, 90, 5.4f}, {10, 350, 8.8f}, {350, 10, 351.2f}, {30, 30, 30}};
  std::vector<HeroCamera*> cams;
  float x = 0;
  for (const Row& row : rows) {
    cams.push_back(rig({x, 0, 0}, row.heroYaw, row.camYaw).hc);
    x += 100;
  }
  frames(1);
  for (std::size_t i = 0; i < cams.size(); ++i)
    EXPECT_NEAR(cams[i]->xAngl, rows[i].want, 1e-3) << rows[i].camYaw << " -> " << rows[i].heroYaw;
}

TEST_F(HeroCameraTest, WallCutsTheDistanceAtOnceAndItEasesBackOut) {
  Rig r = rig();
  GameObject* wall = e.createObject("Wall");
  wall->transform().setPosition({0, 1, -2});
  wall->AddComponent<BoxCollider>()->setSize({10, 10, 0.2f});

  frames(1);
  // The view line runs from 2 above the hero to one below and one along +z of the wanted spot.
  const glm::vec3 start{0, 2, 0};
  const glm::vec3 end{0, 2 / 1.2f - 1, -4};
  // The wall's near face is at z = -1.9, so the line is cut at 1.9 / 4 of its length of 4.216, and
  // a gap of 0.1 is taken off: about 1.90.
  const float cut = glm::length(end - start) * (1.9f / 4.0f) - 0.1f;
  EXPECT_NEAR(r.hc->curDist, cut, 1e-4);
  EXPECT_NEAR(r.camObj->transform().position().z, -cut, 1e-4);
  EXPECT_NEAR(r.camObj->transform().position().y, 2 / 1.2f, 1e-4);

  wall->SetActive(false);
  float want = cut;
  for (int i = 0; i < 3; ++i) {
    frames(1);
    // Each frame closes 5 * dt = 0.1 of what is left to the full distance of 5: 1.90, then about
    // 2.21, 2.49 and 2.74.
    want += (5 - want) * (5 * kDt);
    EXPECT_NEAR(r.hc->curDist, want, 1e-4) << "frame " << i;
  }
}

// Looking up tips the view line steeply down past the hero's own body: the
// capsule, a head bone on its own layer (a trigger, as the controller leaves
// ragdoll bones) and a bone with its own kinematic body.
TEST_F(HeroCameraTest, TheViewLineIgnoresTheHerosOwnCollidersButNotAWallBehindThem) {
  struct Case {
    const char* what;
    CameraState state;
    bool wall;
  } cases[] = {
      {"third person", CameraState::ThirdPerson, false},
      {"orbit", CameraState::Orbit, false},
      {"third person, wall", CameraState::ThirdPerson, true},
      {"orbit, wall", CameraState::Orbit, true},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    x += 100;
    Rig r = rig({x, 0, 0});
    r.hc->camState = c.state;
    // Keeps idle orbit from choosing the mode in place of the one set above.
    r.hc->useIdleOrbit = false;
    auto* capsule = r.hero->AddComponent<CapsuleCollider>();
    capsule->setCenter({0, 1, 0});
    r.head->layer = 10;
    r.head->transform().setLocalPosition({0, 1.8f, 0});
    r.head->AddComponent<SphereCollider>()->radius = 0.15f;
    r.head->GetComponent<SphereCollider>()->setTrigger(true);
    GameObject* back = e.createObject("spine", &r.hero->transform());
    back->layer = 10;
    back->transform().setLocalPosition({0, 1.5f, -0.2f});
    back->AddComponent<Rigidbody>()->setKinematic(true);
    back->AddComponent<BoxCollider>()->setSize({0.6f, 0.6f, 0.2f});
    frames(1);  // the camera takes its pitch from its object at start
    // Looking up this far sends the line from 2 above the feet down through the head sphere and
    // the spine box, so either would cut it if it counted.
    r.hc->yAngl = -50;
    if (c.wall) {
      GameObject* wall = e.createObject("Wall");
      wall->transform().setPosition({x, 1, -1.5f});
      wall->AddComponent<BoxCollider>()->setSize({10, 10, 0.2f});
    }
    frames(1);
    if (c.wall) {
      // Cut where the line meets the wall's near face (z = -1.4), less the gap.
      const glm::vec3 start{x, 2, 0};
      glm::vec3 end = glm::vec3(x, 2 / 1.2f, 0) - math::forward(math::euler(-50, 0, 0)) * 5.0f;
      if (c.state == CameraState::ThirdPerson) end += glm::vec3(0, -1, 1);
      EXPECT_NEAR(r.hc->curDist, glm::length(end - start) * (1.4f / -end.z) - 0.1f, 1e-3f);
    } else {
      // Exactly 5 also shows that no earlier frame was cut, since a cut distance eases back over
      // many frames and would still be short.
      EXPECT_FLOAT_EQ(r.hc->curDist, 5);
    }
    EXPECT_GT(glm::distance(r.camObj->transform().position(), r.head->transform().position()), 0.5f);
  }
}

TEST_F(HeroCameraTest, OnlyTheThirdPersonViewLineEndsBelowAndBeyondTheWantedSpot) {
  struct Row {
    CameraState state;
    bool cut;
  } rows[] = {{CameraState::ThirdPerson, true}, {CameraState::Orbit, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.state));
    const float x = row.state == CameraState::Orbit ? 100.0f : 0.0f;
    Rig r = rig({x, 0, 0});
    r.hc->camState = row.state;
    r.hc->useIdleOrbit = false;
    GameObject* block = e.createObject("Block");
    // Centred on the end of the third person line. The orbit line runs on to the wanted spot at
    // height 1.67, well over the block's top at 0.92.
    block->transform().setPosition({x, 2 / 1.2f - 1, -4});
    block->AddComponent<BoxCollider>()->setSize(glm::vec3(0.5f));
    frames(1);
    if (row.cut)
      EXPECT_LT(r.hc->curDist, 4.5f);
    else
      EXPECT_FLOAT_EQ(r.hc->curDist, 5);
  }
}

TEST_F(HeroCameraTest, LeftShiftFreezesPitchExceptInFirstPerson) {
  struct Row {
    CameraState state;
    bool shift, invert;
    // Mouse Y = 1 turns the pitch by 4 degrees a frame, negative being up, so two frames give -8,
    // or 8 when inverted.
    float want;  // after two frames of Mouse Y = 1 at the default ySpeed
  } rows[] = {
      {CameraState::FirstPerson, true, false, -8}, {CameraState::ThirdPerson, true, false, 0},
      {CameraState::Orbit, true, false, 0},        {CameraState::ThirdPerson, false, false, -8},
      {CameraState::Orbit, false, true, 8},
  };
  float x = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(row.state)) + (row.shift ? " shift" : "") +
                 (row.invert ? " inverted" : ""));
    Rig r = rig({x, 0, 0});
    x += 100;
    r.hc->camState = row.state;
    r.hc->useIdleOrbit = false;
    r.hc->invertMouseY = row.invert;
    InputState::current().setKey(Key::LeftShift, row.shift);
    TouchControls::current().setAxis("Mouse Y", 1);
    frames(2);
    TouchControls::current().setAxis("Mouse Y", 0);
    InputState::current().setKey(Key::LeftShift, false);
    ASSERT_EQ(r.hc->camState, row.state);
    EXPECT_FLOAT_EQ(r.hc->yAngl, row.want);
    // The camera shows the input one frame late; a positive pitch looks down.
    const float shown = math::forward(r.camObj->transform().rotation()).y;
    // After two frames the camera shows the pitch of the first: for -8 that is -4, so forward.y is
    // about +0.07.
    EXPECT_NEAR(shown, -std::sin(glm::radians(row.want / 2)), 1e-4);
  }
}

TEST_F(HeroCameraTest, PitchPastABoundIsClampedBeforeUse) {
  Rig r = rig();
  frames(1);
  // Unlike mouse input, which shows a frame late, the clamp comes before the camera is placed, so
  // the same frame already shows 60.
  r.hc->yAngl = 75;
  frames(1);
  EXPECT_FLOAT_EQ(r.hc->yAngl, 60);
  EXPECT_NEAR(math::forward(r.camObj->transform().rotation()).y, -std::sin(glm::radians(60.0f)), 1e-4);
}

TEST_F(HeroCameraTest, FirstPersonDistanceLastsUntilOrbitLiftsIt) {
  Rig r = rig();
  tap(Key::Alpha1);
  EXPECT_FLOAT_EQ(r.hc->desDist, -0.15f);

  tap(Key::Alpha3);
  // Time for the current distance to ease down through zero to the negative wanted one, which puts
  // the camera on the +z side.
  frames(60);
  EXPECT_FLOAT_EQ(r.hc->desDist, -0.15f);
  EXPECT_GT(r.camObj->transform().position().z, 0) << "the camera ends up in front of the hero";
  EXPECT_TRUE(Log::get().contains(" camdis 0 distance -0.15"));

  tap(Key::Alpha2);
  // Orbit raises the wanted distance to 2 within one frame, and third person then keeps that
  // value.
  EXPECT_FLOAT_EQ(r.hc->desDist, 2);
  tap(Key::Alpha3);
  frames(2);
  EXPECT_FLOAT_EQ(r.hc->desDist, 2);
}

TEST_F(HeroCameraTest, OnlyThirdPersonLogsTheDistance) {
  struct Row {
    CameraState state;
    float mSW;
    const char* line;  // null: nothing logged
  } rows[] = {{CameraState::ThirdPerson, 0, " camdis 0 distance 5"},
              {CameraState::ThirdPerson, 0.25f, " camdis 0.25 distance 5"},
              {CameraState::Orbit, 0, nullptr},
              {CameraState::FirstPerson, 0, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.state));
    Rig r = rig();
    r.hc->camState = row.state;
    r.hc->useIdleOrbit = false;
    r.hc->camInput.mSW = row.mSW;
    Log::get().clearCaptured();
    frames(1);
    // Silences this rig, or its third person camera would go on logging in the frames of later
    // rows.
    r.hero->SetActive(false);
    if (row.line) {
      // Compares the whole capture, so the frame must log this one line and nothing else.
      EXPECT_EQ(Log::get().captured(), std::vector<std::string>{row.line});
    } else {
      EXPECT_EQ(camdisLines(), 0);
    }
  }
}

TEST_F(HeroCameraTest, HeadBoneIsTheLastActiveHeadUnlessSet) {
  Rig found = rig();
  GameObject* body = e.createObject("body", &found.hero->transform());
  // Found under "body", so the search goes below direct children. It beats the rig's own head by
  // coming later, and the inactive head added last is passed over.
  GameObject* deep = e.createObject("head", &body->transform());
  deep->transform().setLocalPosition({0.3f, 1.5f, 0});
  e.createObject("head", &found.hero->transform())->SetActive(false);
  found.hc->camState = CameraState::FirstPerson;

  Rig kept = rig({100, 0, 0});
  // A bone set before the first frame is kept, even though the decoy comes later in the hierarchy.
  kept.hc->headBone = &kept.head->transform();
  GameObject* decoy = e.createObject("head", &kept.hero->transform());
  decoy->transform().setLocalPosition({0, 3, 0});
  kept.hc->camState = CameraState::FirstPerson;

  frames(1);
  EXPECT_EQ(found.hc->headBone.get(), &deep->transform());
  EXPECT_EQ(kept.hc->headBone.get(), &kept.head->transform());
  // At the head, 0.15 ahead of it and a quarter of heroHeight above, along the camera's old axes.
  const glm::vec3 offset{0, 0.5f, 0.15f};
  const glm::vec3 a = found.camObj->transform().position() - (deep->transform().position() + offset);
  const glm::vec3 b = kept.camObj->transform().position() - (kept.head->transform().position() + offset);
  EXPECT_NEAR(glm::length(a), 0, 1e-4);
  EXPECT_NEAR(glm::length(b), 0, 1e-4);
}

class HeroCameraContentTest : public HeroCameraTest {
 protected:
  // Writes a scene whose Hero has the given HeroCamera fields but no controller and no head, then
  // loads it. Content errors pass through to the caller.
  void load(const json& cameraFields) {
    auto dir = test::freshTestDir("hero_camera");
    std::filesystem::create_directories(dir / "scenes");
    json hc = cameraFields;
    hc["type"] = "HeroCamera";
    json scene = {{"objects",
                   {{{"name", "Hero"}, {"components", {hc}}},
                    {{"name", "Camera"}, {"components", {{{"type", "Camera"}}}}}}}};
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the load below reads it.
    std::ofstream(dir / "scenes" / "Level.json") << scene.dump(1);
    e.setContentDir(dir.string());
    e.setBuildList({"Level"});
    e.loadSceneNow(0);
  }
};

TEST_F(HeroCameraContentTest, SceneSetsStateAndZoomInputAndOrbitUsesThem) {
  load({{"cam", "Camera"}, {"camState", 2}, {"mSW", 0.05}});
  auto* hc = e.findPath("Hero")->GetComponent<HeroCamera>();
  ASSERT_NE(hc, nullptr);
  EXPECT_EQ(hc->camState, CameraState::Orbit);
  EXPECT_FLOAT_EQ(hc->camInput.mSW, 0.05f);

  InputState::current().setPointerAxis("Mouse X", 1);
  frames(1);
  // The zoom step is 0.05 * 0.02 * 200 * 5 = 1, which leaves 4.
  EXPECT_NEAR(hc->desDist, 5 - 0.05f * kDt * 200 * 5, 1e-4);
  // One frame of Mouse X = 1 turns the yaw by 200 * 0.02 = 4 degrees.
  EXPECT_FLOAT_EQ(hc->xAngl, 4);
  EXPECT_EQ(hc->camState, CameraState::Orbit) << "without a hero controller idle orbit does nothing";
  EXPECT_FLOAT_EQ(hc->camInput.mSW, 0.05f) << "the zoom input is never sampled";
  EXPECT_EQ(errorLines(), 0);
}

TEST_F(HeroCameraContentTest, CameraStateOutsideTheEnumerationIsAContentError) {
  // 2 is Orbit and still loads, so 3 is the first number too high. A mode's name and a fraction
  // are refused as well, not converted or rounded.
  for (const json& bad : {json(3), json(-1), json("Orbit"), json(1.5)}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_THROW(load({{"camState", bad}}), ContentError);
  }
}

}  // namespace
}  // namespace ht
