// The limp hero: when the fall check lets go, what the limp step hands to the
// physics, how the limp handler follows the body and which way it stands up.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "hero_fixture.h"
#include "hero_steps.h"
#include "platform/math/math.h"

namespace ht {
namespace {

using test::HeroTest;

class RagdollTest : public HeroTest {
 protected:
  // A hero whose "root" bone (a body and a ball) carries one more bone; as in
  // the shipped heroes the bones are on a layer the ground probe does not see.
  void loadRagdoll(float rootY = 1, bool withSpine = true, int boneLayer = 10, float spineY = 0.4f,
                   const json& objects = json::array()) {
    Setup s;
    s.states = json::array({state("Idle"), state("Fall", {"Fall"}), state("StandUp", {"StandUp"})});
    s.hero = {{"groundLayers", ~(1 << boneLayer)}};
    s.objects = objects;
    s.root = {{"position", {0, rootY, 0}},
              {"layer", boneLayer},
              {"components", {{{"type", "Rigidbody"}, {"mass", 3}, {"drag", 2}}, {{"type", "SphereCollider"}, {"radius", 0.2}}}},
              {"children",
               {{{"name", "spine"},
                 {"position", {0, spineY, 0}},
                 {"layer", boneLayer},
                 {"components",
                  {{{"type", "Rigidbody"}, {"mass", 2}}, {{"type", "SphereCollider"}, {"radius", 0.15}}}}}}}};
    if (!withSpine) s.root.erase("children");
    load(s);
    root = e_.findPath("Hero/root");
    spine = e_.findPath(withSpine ? "Hero/root/spine" : "Hero/root");
  }
  Rigidbody& body(GameObject* o) { return *o->GetComponent<Rigidbody>(); }
  Collider& collider(GameObject* o) { return *o->GetComponent<Collider>(); }
  bool limp() { return hero().baseState == BaseState::PhysX; }
  // Limp for a frame in which the hero catches up with its body, then the
  // root body held (no gravity) in the given pose.
  void lieStill(glm::quat rootRotation, glm::vec3 velocity = glm::vec3(0)) {
    hero().StartRagdoll();
    body(root).setUseGravity(false);
    body(spine).setUseGravity(false);
    body(root).setVelocity({0.01f, 1, 0});
    frames(1);
    ASSERT_TRUE(limp());
    body(root).setDrag(0);
    root->transform().setRotation(rootRotation);
    body(root).setVelocity(velocity);
    body(spine).setVelocity({0, 0, 0});
  }
  GameObject* root = nullptr;
  GameObject* spine = nullptr;
};

struct FallCase {
  const char* name;
  bool fallTag;
  float normalizedTime;
  bool inTransition;
  bool animatorEnabled;
  bool request;  // startRagdoll
  bool canRagdoll;
  bool limp;
};
void PrintTo(const FallCase& c, std::ostream* os) { *os << c.name; }

class FallCheckTest : public RagdollTest, public ::testing::WithParamInterface<FallCase> {};

// A fall lets go once its state has played more than 0.4 of its length: 0.41 goes limp, 0.4 does
// not, nor does 0.9 during a transition. With the animator off the fall alone is not enough, but a
// request is. canRagdoll = false overrules both.
TEST_P(FallCheckTest, DecidesWhetherTheHeroGoesLimp) {
  const FallCase& c = GetParam();
  Setup s;
  s.states = json::array({state("Idle"), state("Other")});
  // The root needs a body here: without one the hero refuses to go limp, whatever the row says.
  s.root = {{"components", {{{"type", "Rigidbody"}}, {{"type", "SphereCollider"}, {"radius", 0.2}}}}};
  s.hero = {{"canRagdoll", c.canRagdoll}};
  // Setup's controller has no transitions: a layer in transition needs one.
  load(s);
  if (c.inTransition) {
    useController(controller(json::array({state("Idle"), state("Other")}), 3, json::array({transition("Idle", "Other", "Go", 1)})));
    anim().SetBool("Go", true);
    frames(2);
    ASSERT_TRUE(anim().IsInTransition(0));
  }
  anim().setEnabled(c.animatorEnabled);
  // The state is written by hand and no frame runs before the check, so the check sees exactly the
  // row's tag and time.
  hero().st = AnimatorStateInfo{};
  hero().st.fullName = c.fallTag ? "Fall" : "Idle";
  if (c.fallTag) hero().st.tags = {"Fall"};
  hero().st.normalizedTime = c.normalizedTime;
  hero().startRagdoll = c.request;
  HeroCtrlSteps::fallCheck(hero());
  EXPECT_EQ(limp(), c.limp);
  if (c.limp) {
    EXPECT_FALSE(hero().startRagdoll) << "the limp step clears the request";
  }
  EXPECT_EQ(errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FallCheckTest,
    ::testing::Values(FallCase{"LongFall", true, 0.41f, false, true, false, true, true},
                      FallCase{"FallNotLongEnough", true, 0.4f, false, true, false, true, false},
                      FallCase{"LongFallWhileBlending", true, 0.9f, true, true, false, true, false},
                      FallCase{"RequestWhileStanding", false, 0, false, true, true, true, true},
                      FallCase{"AnimatorOffLongFallAlone", true, 0.9f, false, false, false, true, false},
                      FallCase{"AnimatorOffRequest", true, 0.9f, false, false, true, true, true},
                      FallCase{"CannotRagdoll", true, 0.9f, false, true, true, false, false}),
    test::CaseName{});

// In a Fall state with the animator on, the time decides. At 0.1 the request is neither followed
// nor cleared, so it stays pending, while the same request made in Idle goes through at once.
TEST_F(RagdollTest, ARequestDuringAShortFallIsNotLookedAt) {
  loadRagdoll();
  hero().st = AnimatorStateInfo{};
  hero().st.fullName = "Fall";
  hero().st.tags = {"Fall"};
  hero().st.normalizedTime = 0.1f;
  hero().startRagdoll = true;
  HeroCtrlSteps::fallCheck(hero());
  EXPECT_FALSE(limp());
  EXPECT_TRUE(hero().startRagdoll);
}

TEST_F(RagdollTest, GoingLimpHandsTheBonesToPhysicsWithTheLaunchVelocity) {
  loadRagdoll();
  hero().transform().setRotation(math::euler(0, 90, 0));  // forward +X, right -Z
  rb_->setVelocity({0, 1, 0});
  hero().v = 1;
  hero().h = 0.5f;
  hero().StartRagdoll();

  EXPECT_TRUE(limp());
  EXPECT_FALSE(hero().startRagdoll);
  EXPECT_FALSE(anim().enabled());
  EXPECT_EQ(anim().cullingMode, AnimatorCullingMode::AlwaysAnimate);
  EXPECT_TRUE(rb_->isKinematic) << "the hero's own body only follows";
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 8));
  // The hero's own velocity, then forward +X times v = 1 times 2, right -Z times h = 0.5 times 2,
  // and 3 downward, which adds up to (2, -2, -1). Both bones get the same value, so the body
  // starts to move as one piece.
  const glm::vec3 launch = glm::vec3(0, 1, 0) + glm::vec3(2, 0, 0) + glm::vec3(0, 0, -1) + glm::vec3(0, -3, 0);
  for (GameObject* bone : {root, spine}) {
    SCOPED_TRACE(bone->name);
    EXPECT_FALSE(body(bone).isKinematic);
    EXPECT_FALSE(collider(bone).isTrigger);
    EXPECT_EQ(body(bone).drag, 0);
    EXPECT_NEAR(glm::length(body(bone).velocity() - launch), 0, 1e-4f);
  }

  // The body tumbles; the hero stands where its root bone is, and the bone
  // stays where physics put it.
  frames(20);
  EXPECT_TRUE(limp());
  const glm::vec3 bone = root->transform().position();
  EXPECT_NEAR(glm::length(hero().transform().position() - bone), 0, 0.2f);
  frames(1);
  EXPECT_NEAR(glm::length(hero().transform().position() - root->transform().position()), 0, 1e-4f)
      << "at 1/60 s the follow step is a full one";
  EXPECT_EQ(errors(), 0);
}

struct RestCase {
  const char* name;
  float fromUp;  // degrees between the root bone's forward axis and the hero's up
  int variant;
  float facing;  // the hero's heading after standing up: +X is 90
};
void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class StandUpTest : public RagdollTest, public ::testing::WithParamInterface<RestCase> {};

// The limit lies between 99 and 101 degrees. Below it the hero gets up with variant 0, heading 90;
// above it with variant 1 and the opposite heading, 270.
TEST_P(StandUpTest, ABodyAtRestOnTheGroundStandsUpFacingTheSideItsPoseGives) {
  const RestCase& c = GetParam();
  // One bone: turning a tree of dynamic bodies by hand is not what is tested.
  loadRagdoll(0.3f, false);
  // An unturned bone's forward axis is already 90 degrees from up, hence the - 90: a fromUp of 0
  // turns it by -90, straight up, and 180 turns it by +90, straight down. The assertion below
  // guards the sign of this turn.
  const glm::quat pose = math::angleAxis(c.fromUp - 90, math::kRight);
  ASSERT_NEAR(math::angle(pose * math::kForward, math::kUp), c.fromUp, 1e-3f);
  lieStill(pose);
  // One frame is enough for the limp handler to find the body still and on the ground and to stand
  // the hero up.
  frames(1);
  ASSERT_TRUE(hero().Grounded());
  EXPECT_FALSE(limp());
  EXPECT_EQ(anim().GetInteger("RandomM"), c.variant);
  EXPECT_TRUE(anim().GetBool("StandUp"));
  EXPECT_TRUE(anim().enabled());
  EXPECT_EQ(anim().cullingMode, AnimatorCullingMode::CullUpdateTransforms);
  EXPECT_NEAR(math::deltaAngle(hero().transform().eulerAngles().y, c.facing), 0, 0.5f);
  // From here on the test checks that going limp is undone: the hero's own body is dynamic again
  // and the bones are kinematic triggers.
  EXPECT_FALSE(rb_->isKinematic);
  for (GameObject* bone : {root, spine}) {
    EXPECT_TRUE(body(bone).isKinematic) << bone->name;
    EXPECT_TRUE(collider(bone).isTrigger) << bone->name;
  }
  // The animation takes the body back in the pose it let go in.
  EXPECT_NEAR(glm::length(root->transform().localPosition() - glm::vec3(0, 0.3f, 0)), 0, 1e-4f);
  EXPECT_NEAR(math::angle(root->transform().localRotation(), math::identity()), 0, 1e-3f);
  EXPECT_EQ(errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Poses, StandUpTest,
                         ::testing::Values(RestCase{"OnItsBack", 0, 0, 90}, RestCase{"OnItsSide", 90, 0, 90},
                                           RestCase{"JustUnderTheLimit", 99, 0, 90},
                                           RestCase{"JustOverTheLimit", 101, 1, 270},
                                           RestCase{"OnItsFront", 180, 1, 270}),
                         test::CaseName{});

struct WaitCase {
  const char* name;
  float rootY;
  glm::vec3 velocity;
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class LimpWaitTest : public RagdollTest, public ::testing::WithParamInterface<WaitCase> {};

// Standing up unasked takes a body that is both at rest and on the ground. Each case lacks one of
// the two: the first slides, the second hangs still at height 6.
TEST_P(LimpWaitTest, WaitsUnlessTheClimbKeyIsPressed) {
  loadRagdoll(GetParam().rootY);
  lieStill(math::identity(), GetParam().velocity);
  frames(10);
  EXPECT_TRUE(limp());
  press(Key::E);
  EXPECT_FALSE(limp());
  // The key gives variant 1 whatever the pose: this root was laid down unturned, 90 degrees from
  // up, which at rest on the ground would give variant 0.
  EXPECT_EQ(anim().GetInteger("RandomM"), 1);
  EXPECT_NEAR(math::deltaAngle(hero().transform().eulerAngles().y, 270), 0, 0.5f);
  EXPECT_EQ(errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bodies, LimpWaitTest,
                         ::testing::Values(WaitCase{"StillSliding", 0.3f, {0.5f, 0, 0}},
                                           WaitCase{"HangingInTheAir", 6, {0, 0, 0}}),
                         test::CaseName{});

TEST_F(RagdollTest, AStandUpRequestTakesEffectInTheNextLimpFrame) {
  // At height 6 the body has no ground to rest on, so the request alone can end the limp state.
  loadRagdoll(6);
  lieStill(math::identity());
  frames(3);
  ASSERT_TRUE(limp());
  hero().endRagdoll = true;
  frames(1);
  EXPECT_FALSE(limp());
  EXPECT_FALSE(hero().endRagdoll);
  EXPECT_EQ(anim().GetInteger("RandomM"), 1);
}

TEST_F(RagdollTest, TheStandUpStateClearsTheRequestOnceReached) {
  loadRagdoll();
  anim().SetBool("StandUp", true);
  anim().SetInteger("RandomM", 1);
  hero().st = AnimatorStateInfo{};
  hero().st.fullName = "StandUp";
  hero().st.tags = {"StandUp"};
  HeroCtrlSteps::resets(hero());
  EXPECT_FALSE(anim().GetBool("StandUp"));
  // 3 is neither of the two stand-up variants, 0 and 1, so the choice made for this stand-up is
  // gone.
  EXPECT_EQ(anim().GetInteger("RandomM"), 3);
}

// Bad rigs and hammered keys: the hero keeps going and says so at most once.
TEST_F(RagdollTest, WithoutARootBodyTheHeroStaysAnimatedAndSaysSoOnce) {
  Setup s;  // the fixture's "root" has no body
  s.states = json::array({state("Idle")});
  load(s);
  // The request is made anew in each of the 30 frames, yet the refusal is reported once, so a bad
  // rig does not flood the log.
  for (int i = 0; i < 30; ++i) {
    hero().startRagdoll = true;
    frames(1);
  }
  EXPECT_FALSE(limp());
  // The refusal comes before anything is switched over: the animator still runs and the hero's own
  // body is still dynamic.
  EXPECT_TRUE(anim().enabled());
  EXPECT_FALSE(rb_->isKinematic);
  EXPECT_EQ(errors(), 1);
  EXPECT_NE(Log::get().captured().back().find("\"root\""), std::string::npos);
}

TEST_F(RagdollTest, LosingTheRootBodyWhileLimpLeavesTheHeroLyingUntilTheClimbKey) {
  loadRagdoll();
  hero().StartRagdoll();
  frames(2);
  // With the body gone nothing can be judged at rest, so the hero does not get up unasked. The key
  // needs no body and still works.
  e_.destroy(root->GetComponent<Rigidbody>());
  frames(20);
  EXPECT_TRUE(limp());
  press(Key::E);
  EXPECT_FALSE(limp());
  EXPECT_EQ(errors(), 1);
}

TEST_F(RagdollTest, GoingLimpTwiceKeepsTheAnimatedPoseToComeBackTo) {
  loadRagdoll(6);
  hero().StartRagdoll();
  frames(10);
  // By now the bones have tumbled. If this second call stored their pose, the hero would come back
  // to that instead of the loaded (0, 6, 0).
  hero().StartRagdoll();
  frames(10);
  hero().endRagdoll = true;
  frames(1);
  EXPECT_FALSE(limp());
  EXPECT_NEAR(glm::length(root->transform().localPosition() - glm::vec3(0, 6, 0)), 0, 1e-4f);
  EXPECT_EQ(errors(), 0);
}

TEST_F(RagdollTest, TheClimbKeyEveryFrameStandsTheHeroUpAndNothingBreaks) {
  loadRagdoll(0.3f);
  hero().startRagdoll = true;
  for (int i = 0; i < 60; ++i) {
    // Down in even frames and up in odd ones, which makes 30 separate presses instead of one long
    // one.
    input_.setKey(Key::E, i % 2 == 0);
    // Asks for a second fall halfway through, with key presses still to come that can end it.
    if (i == 30) hero().startRagdoll = true;
    frames(1);
  }
  input_.setKey(Key::E, false);
  frames(2);
  EXPECT_FALSE(limp());
  EXPECT_TRUE(anim().enabled());
  EXPECT_EQ(errors(), 0);
}

// The hero switches layer 8 off against the climb objects' layer 9 when it
// starts, and against itself when it first goes limp: bones there tumble
// through climb holds and through each other; bones elsewhere meet both.
struct BoneLayerCase {
  const char* name;
  int boneLayer;
  int ledgeLayer;  // a slab 1.5 m up, under the falling body
  bool throughLedge;
  bool throughEachOther;
};
void PrintTo(const BoneLayerCase& c, std::ostream* os) { *os << c.name; }

class BoneLayerTest : public RagdollTest, public ::testing::WithParamInterface<BoneLayerCase> {};

TEST_P(BoneLayerTest, TheLayerSwitchesDecideWhatALimpBodyMeets) {
  const BoneLayerCase& c = GetParam();
  const json ledge = {{"name", "Ledge"},
                      {"layer", c.ledgeLayer},
                      {"position", {0, 1.5, 0}},
                      {"components", {{{"type", "BoxCollider"}, {"size", {2, 0.2, 2}}}}}};
  // The spine's ball overlaps the root's by 0.15 m: only a contact moves them apart.
  loadRagdoll(3, true, c.boneLayer, 0.2f, json::array({ledge}));
  hero().StartRagdoll();
  ASSERT_TRUE(limp());
  frames(5);
  const float gap = glm::distance(root->transform().position(), spine->transform().position());
  if (c.throughEachOther)
    EXPECT_NEAR(gap, 0.2f, 0.01f);
  else
    EXPECT_GT(gap, 0.25f) << "pushed apart";
  run(1);
  const float y = hero().transform().position().y;
  if (c.throughLedge)
    EXPECT_LT(y, 0.5f) << "fell through the slab to the floor";
  else
    EXPECT_GT(y, 1.4f) << "lies on the slab";
  EXPECT_EQ(errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoneLayerTest,
                         ::testing::Values(BoneLayerCase{"OnEightOverAClimbObject", 8, 9, true, true},
                                           BoneLayerCase{"OnEightOverOtherGround", 8, 0, false, true},
                                           BoneLayerCase{"ElsewhereOverAClimbObject", 10, 9, false, false}),
                         test::CaseName{});

// The shipped heroes keep every bone on the switched layer, and their ground
// probe does not stand them on their own bones.
TEST(ShippedHeroes, KeepTheirRagdollBonesOnLayerEight) {
  for (const char* name : {"Hero1", "Hero2", "Hero3"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(HT_CONTENT_DIR) + "/templates/" + name + ".json");
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, true, true);
    int bones = 0;
    std::function<void(const nlohmann::json&, bool)> walk = [&](const nlohmann::json& o, bool top) {
      for (const auto& comp : o.value("components", nlohmann::json::array())) {
        if (comp.value("type", "") == "HeroCtrl") {
          EXPECT_EQ(comp.at("groundLayers").get<int>() & (1 << 8), 0);
        }
        if (!top && comp.value("type", "") == "Rigidbody") {
          ++bones;
          EXPECT_EQ(o.value("layer", 0), 8) << o.value("name", "");
        }
      }
      for (const auto& ch : o.value("children", nlohmann::json::array())) walk(ch, false);
    };
    walk(doc.at("object"), true);
    EXPECT_GT(bones, 0);
  }
}

}  // namespace
}  // namespace ht
