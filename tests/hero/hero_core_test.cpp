// The hero controller's core: initialisation, input sample, ground probe,
// parameter feed, dispatch and the sound player.
#include <cmath>

#include "hero/hero_fixture.h"

namespace ht {
namespace {

using test::HeroTest;
using json = nlohmann::json;

// Adds nothing to the fixture and only gives these tests a suite name. GoogleTest builds a new
// fixture object for every test, so engine, keys and touch controls start fresh, while a test that
// calls load several times keeps the same ones throughout.
class HeroCoreTest : public HeroTest {};

TEST_F(HeroCoreTest, StartSetsUpBodyColliderAndSkeleton) {
  Setup s;
  // Each value differs from what the checks below would see by accident: climbCheckDistance must
  // come back as cacheDist, whereas liftVector must be lost, because the start overwrites it.
  s.hero = {{"animSpeed", 0.8}, {"climbCheckDistance", 4}, {"liftVector", {5, 5, 5}}};
  // A bone with its own body and collider, a second "root" deeper down, and a hidden bone.
  s.children = {{{"name", "spine"},
                 {"position", {0, 1.5, 0}},
                 {"components", {{{"type", "Rigidbody"}}, {{"type", "SphereCollider"}, {"radius", 0.1}}}},
                 {"children", {{{"name", "root"}, {"position", {0, 0.2, 0}}}}}},
                {{"name", "hidden"},
                 {"active", false},
                 {"components", {{{"type", "Rigidbody"}}, {{"type", "SphereCollider"}, {"radius", 0.1}}}}}};
  load(s);
  HeroCtrl& h = hero();
  GameObject& self = h.gameObject();

  EXPECT_EQ(h.a.get(), self.GetComponent<Animator>());
  EXPECT_EQ(h.rb.get(), self.GetComponent<Rigidbody>());
  EXPECT_EQ(h.col.get(), self.GetComponent<CapsuleCollider>());
  EXPECT_EQ(h.hero.get(), &self.transform());
  EXPECT_FLOAT_EQ(h.a->speed, 0.8f);
  EXPECT_EQ(h.col->center, glm::vec3(0, 1, 0));
  EXPECT_FLOAT_EQ(h.col->height, 2);
  // The fixture's scene gives the body no mass, so the 3 has to come from the start.
  EXPECT_FLOAT_EQ(h.rb->mass, 3);
  EXPECT_TRUE(h.rb->freezeRotationX && h.rb->freezeRotationY && h.rb->freezeRotationZ);
  // SetUp switches this pair back to colliding before each test, so a true here can only come from
  // this hero's start and not from an earlier test.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 9));
  EXPECT_FLOAT_EQ(h.cacheDist, 4);
  EXPECT_EQ(h.cam.get(), e_.findPath("Camera"));
  EXPECT_EQ(h.liftVector, glm::vec3(0, 2, 0)) << "written over the scene's value";
  EXPECT_TRUE(h.AttackCallingOne);
  // The scene lists no audio source on the hero, so one must have been added while loading or
  // starting.
  ASSERT_TRUE(h.srcBtnClick);
  EXPECT_EQ(&h.srcBtnClick->gameObject(), &self);

  std::vector<std::string> names;
  for (auto& b : h.bones) names.push_back(b->gameObject().path());
  // The order is depth first and begins with the hero itself. The fixture puts its own "root"
  // ahead of the children given in the setup, so Hero/root precedes Hero/spine, and the deeper
  // root comes last. That order decides which "root" rootB ends up with.
  EXPECT_EQ(names, (std::vector<std::string>{"Hero", "Hero/root", "Hero/spine", "Hero/spine/root"}));
  EXPECT_EQ(h.rootB.get(), &e_.findPath("Hero/spine/root")->transform()) << "the last match";

  GameObject* spine = e_.findPath("Hero/spine");
  GameObject* hidden = e_.findPath("Hero/hidden");
  EXPECT_TRUE(spine->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_TRUE(spine->GetComponent<SphereCollider>()->isTrigger);
  EXPECT_FALSE(hidden->GetComponent<Rigidbody>()->isKinematic) << "inactive bones are not collected";
  EXPECT_FALSE(hidden->GetComponent<SphereCollider>()->isTrigger);
  EXPECT_FALSE(h.rb->isKinematic) << "the hero's own body is left alone";
  EXPECT_FALSE(h.col->isTrigger);
}

TEST_F(HeroCoreTest, FootLayerWeightIsRaisedOnlyWhenThereIsMoreThanOneLayer) {
  // The fixture creates layer 1 with weight 0, so reading 1 proves that the start raised it. Both
  // counts run because the third layer must make no difference.
  for (int layers : {2, 3}) {
    SCOPED_TRACE(layers);
    Setup s;
    s.layers = layers;
    load(s);
    EXPECT_FLOAT_EQ(anim().GetLayerWeight(1), 1) << "the asset gives it 0";
  }
  Setup one;
  // With a single layer, index 1 does not exist. The start has to skip the weight change without
  // an error and still reach its last steps.
  one.layers = 1;
  load(one);
  EXPECT_EQ(anim().layerCount(), 1);
  EXPECT_FLOAT_EQ(anim().GetLayerWeight(0), 1);
  EXPECT_TRUE(hero().AttackCallingOne) << "the start ran to its end";
  EXPECT_EQ(errors(), 0);
}

TEST_F(HeroCoreTest, InputSampleFollowsTheKeyMap) {
  load({});
  struct Case {
    Key key;
    bool HeroCtrl::*field;
  };
  const Case cases[] = {
      {Key::W, &HeroCtrl::doFwd},         {Key::S, &HeroCtrl::doBack},       {Key::A, &HeroCtrl::doLeft},
      {Key::D, &HeroCtrl::doRight},       {Key::Q, &HeroCtrl::doNextWeapon}, {Key::C, &HeroCtrl::doCombat},
      {Key::Z, &HeroCtrl::doFly},         {Key::E, &HeroCtrl::doClimb},      {Key::X, &HeroCtrl::doWalk},
      {Key::LeftShift, &HeroCtrl::doSprint}, {Key::V, &HeroCtrl::doSneak}, {Key::H, &HeroCtrl::doDance1},
      {Key::J, &HeroCtrl::doDance2},      {Key::K, &HeroCtrl::doDance3},     {Key::L, &HeroCtrl::doPullLever},
      {Key::P, &HeroCtrl::doPushButton},  {Key::G, &HeroCtrl::doThrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(keyName(c.key));
    // The key is set before the frame because the engine's input hook begins a new input frame
    // inside it, and that is where a press becomes visible.
    input_.setKey(c.key, true);
    frames(1);
    EXPECT_TRUE(hero().*c.field) << "pressed in this frame";
    int set = 0;
    // Adding the bools counts the fields that are on, so a key that also switched on a second
    // field would give 2.
    for (const Case& o : cases) set += hero().*o.field;
    EXPECT_EQ(set, 1) << "no other key field";
    frames(1);
    EXPECT_FALSE(hero().*c.field) << "held, no longer pressed in this frame";
    input_.setKey(c.key, false);
    // Runs one frame with the key up, so the next case starts with nothing held.
    frames(1);
  }
}

TEST_F(HeroCoreTest, AxesButtonsAndMouseButtons) {
  load({});
  touch_.setAxis("Horizontal", -0.5f);
  touch_.setAxis("Vertical", 0.25f);
  touch_.setAxis("Mouse X", 0.75f);
  touch_.pressButton("Jump");
  input_.setMouseButton(0, true);
  frames(1);
  EXPECT_FLOAT_EQ(hero().h, -0.5f);
  EXPECT_FLOAT_EQ(hero().v, 0.25f);
  EXPECT_FLOAT_EQ(hero().mX, 0.75f);
  EXPECT_TRUE(hero().doJumpDown);
  // The Down field marks the frame of the press, while doAtk1 lasts as long as the button is held.
  // Button 0 is never released here, so in the second frame the first turns false and the second
  // stays true.
  EXPECT_TRUE(hero().doAtk1Down);
  EXPECT_TRUE(hero().doAtk1);
  EXPECT_FALSE(hero().doAtk2);

  input_.setMouseButton(1, true);
  input_.setKey(Key::LeftShift, true);
  frames(1);
  EXPECT_FALSE(hero().doJumpDown);
  EXPECT_FALSE(hero().doAtk1Down);
  EXPECT_TRUE(hero().doAtk1);
  EXPECT_TRUE(hero().doAtk2Down);
  EXPECT_TRUE(hero().doLShift);
  EXPECT_TRUE(hero().doSprint);
  EXPECT_FLOAT_EQ(hero().mX, 0) << "Left Shift silences the look input";

  frames(1);
  EXPECT_TRUE(hero().doLShift);
  EXPECT_FALSE(hero().doSprint);
  EXPECT_FLOAT_EQ(hero().mX, 0);
  input_.setKey(Key::LeftShift, false);
  frames(1);
  // The axis was left at 0.75 throughout, so the value returns as soon as Shift is up, without new
  // input.
  EXPECT_FLOAT_EQ(hero().mX, 0.75f);
}

TEST_F(HeroCoreTest, GroundProbeReachesHalfAUnitBelowTheFeet) {
  struct Case {
    float height;
    bool grounded;
  };
  // The floor's top is at y = 0 and the probe starts 1 above the feet, so the hit distance is 1
  // plus the height. At 0.4 that is 1.4, within a reach of 1.5; at 0.6 it would be 1.6, a miss.
  for (Case c : {Case{0.02f, true}, Case{0.4f, true}, Case{0.6f, false}}) {
    SCOPED_TRACE(c.height);
    Setup s;
    s.heroY = c.height;
    load(s);
    frames(1);
    EXPECT_EQ(hero().grounded, c.grounded);
    EXPECT_EQ(hero().Grounded(), c.grounded);
    EXPECT_EQ(param("Grounded"), c.grounded);
    EXPECT_EQ(hero().groundHitValid, c.grounded);
    if (c.grounded) {
      ASSERT_NE(hero().groundHit.gameObject(), nullptr);
      EXPECT_EQ(hero().groundHit.gameObject()->name, "Floor");
      EXPECT_NEAR(hero().groundHit.distance, 1 + c.height, 1e-3);
    } else {
      EXPECT_EQ(hero().groundHit.collider, nullptr) << "an empty record on a miss";
    }
  }
}

TEST_F(HeroCoreTest, GroundProbeUsesTheLayerMask) {
  Setup s;
  s.floorLayer = 3;
  // The mask has every bit set except 3, the floor's layer. The hero stands at the default 0.02,
  // where the probe would otherwise hit.
  s.hero = {{"groundLayers", ~(1 << 3)}};
  load(s);
  EXPECT_FALSE(hero().grounded);
}

TEST_F(HeroCoreTest, MovementParametersAreDampedAndMouseXSlowest) {
  load({});
  touch_.setAxis("Vertical", 1);
  touch_.setAxis("Horizontal", -1);
  touch_.setAxis("Mouse X", 1);
  frames(1);
  const float y1 = anim().GetFloat("AxisY");
  EXPECT_GT(y1, 0);
  EXPECT_LT(y1, 1) << "one frame does not reach the input";
  // Opposite inputs through equal damping must mirror each other exactly, so one value checks the
  // other.
  EXPECT_FLOAT_EQ(anim().GetFloat("AxisX"), -y1) << "same damp time as AxisY";
  EXPECT_GT(anim().GetFloat("MouseX"), 0);
  EXPECT_LT(anim().GetFloat("MouseX"), y1) << "four times the damp time";
  // Three seconds at 60 frames per second. MouseX gets the wider tolerance because it closes in on
  // its target more slowly.
  frames(180);
  EXPECT_NEAR(anim().GetFloat("AxisY"), 1, 0.01);
  EXPECT_NEAR(anim().GetFloat("MouseX"), 1, 0.05);

  input_.setKey(Key::LeftShift, true);
  frames(300);
  EXPECT_NEAR(anim().GetFloat("MouseX"), 0, 0.01) << "Left Shift settles MouseX to 0";
}

TEST_F(HeroCoreTest, OnlyTheCurrentStateHandlerRuns) {
  // Jumping is a step of the base handler only; the others do nothing with it yet.
  struct Case {
    int state;
    bool jumps;
  };
  for (Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, false}, Case{5, false}, Case{9, false}}) {
    SCOPED_TRACE(c.state);
    Setup s;
    load(s);
    hero().baseState = static_cast<BaseState>(c.state);  // 9 names no handler
    // Drops whatever was recorded up to here, so the count below covers the one frame with the
    // jump.
    Audio::get().played.clear();
    touch_.pressButton("Jump");
    frames(1);
    EXPECT_EQ(param("Jump"), c.jumps);
    EXPECT_EQ(Audio::get().played.size(), c.jumps ? 1u : 0u) << "one handler, one sound";
  }
}

TEST_F(HeroCoreTest, EnumerationsOutsideTheirRangeAreContentErrors) {
  for (json bad : {json{{"baseState", 6}}, json{{"weaponState", 7}}, json{{"climbState", -1}}}) {
    SCOPED_TRACE(bad.dump());
    Setup s;
    s.hero = bad;
    json ctrl = {{"type", "HeroCtrl"}};
    ctrl.update(bad);
    json scene = {{"objects", {{{"name", "Hero"}, {"components", {ctrl}}}}}};
    // The scene is written by hand because load catches ContentError and reports it as a test
    // failure, which would hide the throw expected here.
    std::ofstream(dir_ / "scenes" / "Hero.json") << scene.dump();
    EXPECT_THROW(e_.loadSceneNow(0), ContentError);
  }
}

TEST_F(HeroCoreTest, RecordsReadByFieldName) {
  Setup s;
  s.hero = {{"weaponState", 2},
            {"climbState", 3},
            {"weapons", {{"bow_Hand", "Hero/root"}, {"pistol_Holster", "Camera"}}},
            {"animCtrl", {{"baseC", "HeroTest1"}}}};
  // The fixture numbers its controllers from 1 and writes the file before loading the scene, so
  // the baseC reference above already finds its asset.
  load(s);  // writes HeroTest1
  EXPECT_EQ(hero().climbState, ClimbState::Wall);
  EXPECT_EQ(hero().weapons.bow_Hand.get(), e_.findPath("Hero/root"));
  EXPECT_EQ(hero().weapons.pistol_Holster.get(), e_.findPath("Camera"));
  EXPECT_FALSE(hero().weapons.sword_Hand);
  EXPECT_TRUE(hero().animCtrl.baseC);
  EXPECT_FALSE(hero().animCtrl.fly);

  std::ofstream(dir_ / "scenes" / "Hero.json")
      << json{{"objects", {{{"name", "Hero"}, {"components", {{{"type", "HeroCtrl"}, {"weapons", {{"axe_Hand", nullptr}}}}}}}}}}
             .dump();
  EXPECT_THROW(e_.loadSceneNow(0), ContentError);
}

TEST_F(HeroCoreTest, AudioPlayPlaysTheListedClipOnTheHerosSource) {
  load({});
  // The indices follow the fixture's list of jump, throw, punch: 2 is punch and 0 is jump. With
  // three entries, 3 is the first index past the end.
  hero().AudioPlay(2);
  hero().AudioPlay(0);
  ASSERT_EQ(Audio::get().played.size(), 2u);
  EXPECT_EQ(Audio::get().played[0], (std::pair<std::string, std::string>{"Hero", "punch"}));
  EXPECT_EQ(Audio::get().played[1].second, "jump");
  EXPECT_EQ(hero().srcBtnClick->clip.name, "jump") << "one source; the new sound replaces the old";
  EXPECT_TRUE(hero().srcBtnClick->isPlaying());
  EXPECT_THROW(hero().AudioPlay(3), StopHandler);
}

TEST_F(HeroCoreTest, WithoutAnAnimatorOnlyTheInputIsSampled) {
  // Built by hand because load always gives the hero an animator. hero_ must then be set here too,
  // since hero() reads it.
  json scene = {{"objects",
                 {{{"name", "Hero"},
                   {"components", {{{"type", "Rigidbody"}, {"useGravity", false}}, {{"type", "HeroCtrl"}}}}}}}};
  std::ofstream(dir_ / "scenes" / "Hero.json") << scene.dump();
  e_.loadSceneNow(0);
  hero_ = e_.findPath("Hero")->GetComponent<HeroCtrl>();
  frames(1);
  touch_.setAxis("Vertical", 1);
  frames(3);
  EXPECT_FLOAT_EQ(hero().v, 1);
  EXPECT_FALSE(hero().grounded);
  // Four frames have run by now. A count of 1 shows that the failed start is not repeated and that
  // the later frames log no error of their own.
  EXPECT_EQ(errors(), 1) << "only the start stops, at the missing animator";
}

}  // namespace
}  // namespace ht
