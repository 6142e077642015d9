// Clips in the animation controller: sampling, cross-fades, layers and masks,
// the clip checks of the asset, and the IK bones.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/controller_asset.h"
#include "platform/anim/pose.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/model/model.h"
#include "platform/frame.h"
#include "platform/anim/anim_fixture.h"
#include "test_support.h"

namespace ht {
namespace {

glm::vec4 quatVec(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
glm::quat yaw(float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(0, 1, 0)); }
float yawOf(glm::quat q) { return glm::degrees(2 * std::atan2(q.y, q.w)); }

ClipChannel channel(int joint, ClipChannel::Path path, std::vector<float> times, std::vector<glm::vec4> values,
                    ClipChannel::Interp interp = ClipChannel::Interp::Linear) {
  ClipChannel c;
  c.joint = joint;
  c.path = path;
  c.interp = interp;
  c.times = std::move(times);
  c.values = std::move(values);
  return c;
}

// ---- sampling ----

struct SampleCase {
  const char* name;
  ClipChannel::Path path;
  ClipChannel::Interp interp;
  float t;
  glm::vec4 want;
};
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

// Keys at 1 s and 3 s: x from 2 to 6, or a yaw from 0 to 90 degrees.
ClipChannel keyed(const SampleCase& c) {
  if (c.path == ClipChannel::Path::Rotation)
    return channel(0, c.path, {1, 3}, {quatVec(yaw(0)), quatVec(yaw(90))}, c.interp);
  return channel(0, c.path, {1, 3}, {{2, 0, 0, 0}, {6, 0, 0, 0}}, c.interp);
}

class SampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleTest, GivesTheKeyedValue) {
  const SampleCase& c = GetParam();
  const glm::vec4 got = sampleChannel(keyed(c), c.t);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-5f) << "component " << i;
}

const float kS45 = std::sin(glm::radians(22.5f)), kC45 = std::cos(glm::radians(22.5f));
INSTANTIATE_TEST_SUITE_P(
    Keys, SampleTest,
    ::testing::Values(
        SampleCase{"LinearBetweenKeys", ClipChannel::Path::Translation, ClipChannel::Interp::Linear, 2.5f, {5, 0, 0, 0}},
        SampleCase{"HeldBeforeTheFirstKey", ClipChannel::Path::Translation, ClipChannel::Interp::Linear, 0, {2, 0, 0, 0}},
        SampleCase{"HeldAfterTheLastKey", ClipChannel::Path::Scale, ClipChannel::Interp::Linear, 9, {6, 0, 0, 0}},
        SampleCase{"StepHoldsUntilTheNextKey", ClipChannel::Path::Translation, ClipChannel::Interp::Step, 2.9f, {2, 0, 0, 0}},
        SampleCase{"StepTakesTheKeyOnIt", ClipChannel::Path::Translation, ClipChannel::Interp::Step, 3, {6, 0, 0, 0}},
        // Half way in time is half way in angle, not a straight-line mix.
        SampleCase{"RotationSlerpsHalfWay", ClipChannel::Path::Rotation, ClipChannel::Interp::Linear, 2, {0, kS45, 0, kC45}},
        SampleCase{"RotationStepHolds", ClipChannel::Path::Rotation, ClipChannel::Interp::Step, 2.5f, {0, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipSampling, RotationKeysOfOppositeSignTakeTheShorterArc) {
  // q and -q are the same turn: 10 degrees to -q(30 degrees) must pass 20, not swing the long way.
  const ClipChannel c = channel(0, ClipChannel::Path::Rotation, {0, 1}, {quatVec(yaw(10)), -quatVec(yaw(30))});
  const glm::vec4 v = sampleChannel(c, 0.5f);
  EXPECT_NEAR(std::abs(yawOf(glm::quat(v.w, v.x, v.y, v.z))), 20, 1e-3f);
}

TEST(ClipSampling, ClipTimeLoopsOrHoldsOverItsRange) {
  struct Case {
    const char* name;
    double nt;
    float speed;
    bool loop;
    float want;
  };
  // A range of 2 s to 4 s.
  const Case cases[] = {{"start", 0, 1, true, 2},          {"half", 0.5, 1, true, 3},
                        {"second loop", 1.25, 1, true, 2.5f}, {"twice per cycle", 0.75, 2, true, 3},
                        {"held at the end", 3.5, 1, false, 4}, {"held half way", 0.5, 1, false, 3}};
  for (const Case& c : cases) EXPECT_NEAR(clipTime(c.nt, 2, 4, c.speed, c.loop), c.want, 1e-5f) << c.name;
  EXPECT_EQ(clipTime(0.7, 5, 5, 1, true), 5) << "a single pose";
}

// ---- the controller posing a skeleton ----

// hips -> spine -> arm, and hips -> leg. Clips "Walk" and "Wave" key the
// hips' height and the spine's and arm's yaw; "Kick" keys the leg only.
std::shared_ptr<SkeletonAsset> smallSkeleton() {
  auto s = std::make_shared<SkeletonAsset>();
  s->skeleton.names = {"hips", "spine", "arm", "leg"};
  s->skeleton.parent = {-1, 0, 1, 0};
  s->skeleton.rest = {{{0, 1, 0}}, {{0, 0.5f, 0}}, {{0.3f, 0, 0}}, {{0.1f, -0.5f, 0}}};
  s->skeleton.inverseBind.assign(4, glm::mat4(1));
  Clip walk{"Walk", 2, {}};
  walk.channels.push_back(channel(0, ClipChannel::Path::Translation, {0, 2}, {{0, 1, 0, 0}, {0, 3, 0, 0}}));
  walk.channels.push_back(channel(1, ClipChannel::Path::Rotation, {0, 2}, {quatVec(yaw(0)), quatVec(yaw(80))}));
  walk.channels.push_back(channel(2, ClipChannel::Path::Rotation, {0, 2}, {quatVec(yaw(0)), quatVec(yaw(80))}));
  Clip wave{"Wave", 1, {}};
  wave.channels.push_back(channel(1, ClipChannel::Path::Rotation, {0}, {quatVec(yaw(-40))}));
  wave.channels.push_back(channel(2, ClipChannel::Path::Rotation, {0}, {quatVec(yaw(-40))}));
  Clip kick{"Kick", 1, {}};
  kick.channels.push_back(channel(3, ClipChannel::Path::Rotation, {0}, {quatVec(yaw(60))}));
  s->clips = {walk, wave, kick};
  return s;
}

class ClipsTest : public test::AnimFolderTest {
 protected:
  ClipsTest() : AnimFolderTest("anim-clips") {}
  void TearDown() override { setClipFileReader(saved_); }

  // A character with the small skeleton's joints as child objects.
  Animator* character(const std::string& controller, std::shared_ptr<const SkeletonAsset> s = smallSkeleton()) {
    // Written once per text: a rewritten file would be a new asset.
    if (controller != written_) std::ofstream(dir_ / "anim/Clips.json", std::ios::binary) << controller;
    written_ = controller;
    GameObject* o = e_.createObject("Ninja");
    Animator* a = o->AddComponent<Animator>();
    a->controller = AnimControllerRef(loadControllerAsset(dir_.string(), "Clips"));
    std::vector<Ref<Transform>> joints;
    for (std::size_t j = 0; j < s->skeleton.size(); ++j) {
      GameObject* jo = e_.createObject(s->skeleton.names[j]);
      const int p = s->skeleton.parent[j];
      jo->transform().SetParent(p < 0 ? &o->transform() : joints[static_cast<std::size_t>(p)].get(), false);
      jo->transform().setLocalPosition(s->skeleton.rest[j].t);
      joints.push_back(&jo->transform());
    }
    a->bindSkeleton(std::move(s), joints);
    return a;
  }
  static Transform& joint(Animator* a, int j) { return *a->joints()[static_cast<std::size_t>(j)].get(); }
  void frames(int n, float dt) {
    for (int i = 0; i < n; ++i) e_.frame(dt);
  }

  std::string written_;
  ClipFileReader saved_ = clipFileReader();
};

// Walk loops over its 2 s clip in a state of length 2; Still has no clip.
const char* kWalkWave = R"({
  "parameters": [{"name": "Wave", "type": "bool"}, {"name": "Stop", "type": "bool"}],
  "layers": [{"name": "Base", "states": [
      {"name": "Walk", "length": 2, "loop": true, "clip": "Walk"},
      {"name": "Wave", "length": 1, "clip": "Wave"},
      {"name": "Still"}],
    "transitions": [
      {"from": "Walk", "to": "Wave", "when": [{"param": "Wave", "is": true}], "duration": 0.5},
      {"from": "any", "to": "Still", "when": [{"param": "Stop", "is": true}], "duration": 0}]}]
})";

TEST_F(ClipsTest, AStatePlaysItsClipAtItsNormalizedTime) {
  Animator* a = character(kWalkWave);
  frames(2, 0.25f);  // half a second: a quarter of the clip
  EXPECT_NEAR(joint(a, 0).localPosition().y, 1.5f, 1e-4f);
  EXPECT_NEAR(yawOf(joint(a, 1).localRotation()), 20, 1e-3f);
  frames(6, 0.25f);  // 2 s: looped back to the start
  EXPECT_NEAR(joint(a, 0).localPosition().y, 1.0f, 1e-4f);
  // The joint without a channel keeps its place; the character does not move.
  EXPECT_EQ(joint(a, 3).localPosition(), glm::vec3(0.1f, -0.5f, 0));
  EXPECT_EQ(a->transform().position(), glm::vec3(0));
}

TEST_F(ClipsTest, ATransitionCrossFadesThePosesOverItsDuration) {
  Animator* a = character(kWalkWave);
  frames(2, 0.25f);  // Walk at a quarter: spine 20 degrees
  a->SetBool("Wave", true);
  e_.frame(0.0f);  // the transition starts, nothing moves
  ASSERT_TRUE(a->IsInTransition(0));
  e_.frame(0.25f);
  // Half way: Walk at 0.375 (30 degrees) and Wave (-40) meet half way.
  EXPECT_NEAR(yawOf(joint(a, 1).localRotation()), -5, 0.5f);
  e_.frame(0.25f);
  EXPECT_FALSE(a->IsInTransition(0));
  EXPECT_NEAR(yawOf(joint(a, 1).localRotation()), -40, 1e-3f);
}

TEST_F(ClipsTest, AStateWithoutAClipKeepsThePoseItFinds) {
  Animator* a = character(kWalkWave);
  frames(2, 0.25f);
  a->SetBool("Stop", true);
  e_.frame(0.25f);
  ASSERT_EQ(a->GetCurrentAnimatorStateInfo(0).fullName, "Still");
  const glm::quat held = joint(a, 1).localRotation();
  // Code (or physics) may move a joint while no clip plays: it stays moved.
  joint(a, 2).setLocalRotation(yaw(33));
  frames(4, 0.25f);
  EXPECT_EQ(joint(a, 1).localRotation(), held);
  EXPECT_NEAR(yawOf(joint(a, 2).localRotation()), 33, 1e-3f);
}

// Layer 1 plays Wave over the spine and what hangs below it, at the layer's weight.
const char* kLayered = R"({
  "layers": [
    {"name": "Legs", "states": [{"name": "Walk", "length": 2, "loop": true, "clip": "Walk"}]},
    {"name": "Arms", "weight": 1, "mask": ["spine"], "states": [{"name": "Wave", "clip": "Wave"}]},
    {"name": "Kick", "weight": 0.5, "states": [{"name": "Kick", "clip": "Kick"}]}]
})";

TEST_F(ClipsTest, LayersBlendByWeightOverTheJointsTheirMaskNames) {
  Animator* a = character(kLayered);
  frames(2, 0.25f);
  // Masked in: the spine and the arm below it take the upper layer's pose.
  EXPECT_NEAR(yawOf(joint(a, 1).localRotation()), -40, 1e-3f);
  EXPECT_NEAR(yawOf(joint(a, 2).localRotation()), -40, 1e-3f);
  // Masked out: the hips keep the walk.
  EXPECT_NEAR(joint(a, 0).localPosition().y, 1.5f, 1e-4f);
  // Half weight, no mask: half of Kick's 60 degrees over the leg's rest.
  EXPECT_NEAR(yawOf(joint(a, 3).localRotation()), 30, 0.5f);
  a->SetLayerWeight(1, 0);
  frames(2, 0.25f);
  EXPECT_NEAR(yawOf(joint(a, 1).localRotation()), 40, 1e-3f) << "weight 0 leaves the walk";
}

TEST_F(ClipsTest, ClipsOfAnotherFileFindTheirJointsByName) {
  // An animation-only file whose joints come in another order, one of them unknown here.
  static std::shared_ptr<SkeletonAsset> poses = [] {
    auto p = std::make_shared<SkeletonAsset>();
    p->skeleton.names = {"tail", "arm"};
    p->skeleton.parent = {-1, -1};
    p->skeleton.rest.resize(2);
    Clip c{"Swim", 1, {}};
    c.channels.push_back(channel(0, ClipChannel::Path::Rotation, {0}, {quatVec(yaw(45))}));
    c.channels.push_back(channel(1, ClipChannel::Path::Rotation, {0}, {quatVec(yaw(70))}));
    p->clips.push_back(c);
    return p;
  }();
  setClipFileReader([](const std::string&, const std::string& file) -> std::shared_ptr<const SkeletonAsset> {
    if (file == "poses.glb") return poses;
    throw ContentError{file, 0, 0, "no such model"};
  });
  Animator* a = character(R"({"model": "poses.glb", "layers": [{"states": [{"name": "Swim", "clip": "Swim"}]}]})");
  e_.frame(0.1f);
  EXPECT_NEAR(yawOf(joint(a, 2).localRotation()), 70, 1e-3f);
  EXPECT_EQ(joint(a, 1).localRotation(), glm::quat(1, 0, 0, 0));
  EXPECT_TRUE(Log::get().captured().empty());
}

TEST_F(ClipsTest, ABlendMixesItsTwoClipsAroundTheParameter) {
  // Kick keys the leg at 60 degrees; Wave and Walk the spine: at 0 s of Walk
  // the spine is at 0 degrees, in Wave at -40.
  Animator* a = character(R"({
    "parameters": [{"name": "AxisX", "type": "float"}, {"name": "AxisY", "type": "float"}],
    "layers": [{"states": [{"name": "Move", "length": 100, "clip": {"blend": ["AxisX", "AxisY"], "clips": [
      {"at": 0, "name": "Walk"}, {"at": 0.5, "name": "Wave"}, {"at": 1.5, "name": "Kick"}]}}]}]
  })");
  struct Case {
    const char* name;
    float x, y, spine;
  };
  const Case cases[] = {{"the first clip at its place", 0, 0, 0},
                        {"half way to the second", 0.15f, 0.2f, -20},
                        {"the length of both axes counts", 0.3f, 0.4f, -40},
                        // Kick has no spine channel: the spine keeps what it had.
                        {"past the last place is the last clip", 3, 0, -40}};
  for (const Case& c : cases) {
    a->SetFloat("AxisX", c.x);
    a->SetFloat("AxisY", c.y);
    e_.frame(0);
    EXPECT_NEAR(yawOf(joint(a, 1).localRotation()), c.spine, 0.5f) << c.name;
  }
  EXPECT_NEAR(yawOf(joint(a, 3).localRotation()), 60, 1e-3f) << "Kick's leg at the end";
}

TEST_F(ClipsTest, MissingJointObjectsAreSkippedAndAShortListIsReportedOnce) {
  Animator* a = character(kWalkWave);
  Transform& spine = joint(a, 1);
  e_.destroy(&joint(a, 2).gameObject(), 0);
  frames(2, 0.25f);
  EXPECT_NEAR(yawOf(spine.localRotation()), 20, 1e-3f) << "the others are still posed";
  // Fewer joint objects than joints: the ones there are posed.
  std::vector<Ref<Transform>> two(a->joints().begin(), a->joints().begin() + 2);
  a->bindSkeleton(smallSkeleton(), two);
  frames(2, 0.25f);
  EXPECT_NEAR(yawOf(spine.localRotation()), 40, 1e-3f);
  EXPECT_EQ(Log::get().count("error: Animator on Ninja: the skeleton has 4 joints but 2 joint objects were bound"), 1u);
  EXPECT_EQ(Log::get().captured().size(), 1u);
}

// ---- content errors ----

TEST_F(ClipsTest, UnknownNamesAreReportedOnceWithTheirPlaceWhenTheSkeletonIsMet) {
  const char* text = R"({
  "layers": [{"name": "Base", "mask": ["spine", "tail"], "states": [
      {"name": "A", "clip": "Wlak"}, {"name": "B", "clip": {"name": "Walk", "from": 0.5}}]}],
  "bones": {"head": "skull"}
})";
  Animator* a = character(text);
  Animator* b = character(text);
  frames(3, 0.1f);
  const std::string file = (dir_ / "anim/Clips.json").string();
  EXPECT_EQ(Log::get().count("error: " + file + ":3:21: no clip \"Wlak\" in the model of Ninja"), 1u);
  EXPECT_EQ(Log::get().count("error: " + file + ":2:31: no joint \"tail\" in the skeleton of Ninja for the mask of layer \"Base\""), 1u);
  EXPECT_EQ(Log::get().count("error: " + file + ":4:3: no joint \"skull\" in the skeleton of Ninja for the IK bones"), 1u);
  EXPECT_EQ(Log::get().captured().size(), 3u) << "once per asset, not per character";
  // The state with the unknown clip keeps the pose; the rest still works.
  EXPECT_EQ(joint(a, 1).localRotation(), glm::quat(1, 0, 0, 0));
  EXPECT_EQ(joint(b, 1).localRotation(), glm::quat(1, 0, 0, 0));
}

std::string parseError(const std::string& text, const std::string& contentDir = "") {
  try {
    parseControllerAsset(text, "anim/T.json", "T", contentDir);
  } catch (const ContentError& e) {
    return std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
  }
  return "no error";
}

TEST_F(ClipsTest, BadClipEntriesAreContentErrorsAtTheirPlace) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  auto one = [](const std::string& top, const std::string& clip) {
    return "{" + top + "\"layers\": [{\"states\": [{\"name\": \"S\",\n \"clip\": " + clip + "}]}]}";
  };
  const Case cases[] = {
      {"frames need a rate", one("", R"({"name": "Take", "frames": [1, 14]})"),
       "2:39: clip frames need the frame rate: give \"fps\" at the top of the file"},
      {"frames backwards", one(R"("fps": 15, )", R"({"name": "Take", "frames": [14, 1]})"),
       "2:43: the last frame comes before the first"},
      {"frames count from 1", one(R"("fps": 15, )", R"({"name": "Take", "frames": [0, 4]})"), "2:39: frames count from 1"},
      {"frames and seconds", one(R"("fps": 15, )", R"({"name": "Take", "frames": [1, 4], "to": 2})"),
       "2:27: a clip gives its range as \"frames\" or as \"from\"/\"to\" seconds, not both"},
      {"to before from", one("", R"({"name": "Take", "from": 2, "to": 1})"), "2:38: \"to\" comes before \"from\""},
      {"unknown key", one("", R"({"name": "Take", "form": 2})"), "2:27: unknown key \"form\" in a clip"},
      {"a model outside the folder", one(R"("model": "../x.glb", )", "\"Take\""),
       "1:2: a model is a file name under content/models/ without '/' or '..', found \"../x.glb\""},
      {"an empty name", one("", "\"\""), "2:2: expected a clip name, found an empty text"},
      {"a limb of two joints", R"({"bones": {"LeftFoot": ["a", "b"]}, "layers": [{"states": [{"name": "S"}]}]})",
       "1:12: a limb is three joints: upper, middle and end (hip, knee, foot)"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseError(c.text), c.want) << c.name;
}

TEST_F(ClipsTest, ClipsOfANamedModelAreCheckedAtLoad) {
  setClipFileReader([](const std::string&, const std::string& file) -> std::shared_ptr<const SkeletonAsset> {
    if (file != "ninja.glb") throw ContentError{"models/" + file, 0, 0, "cannot open the file"};
    static auto s = smallSkeleton();
    return s;
  });
  const std::string ok = R"({"model": "ninja.glb", "layers": [{"states": [{"name": "S", "clip": "Walk"}]}]})";
  EXPECT_EQ(parseError(ok, dir_.string()), "no error");
  EXPECT_EQ(parseError(R"({"model": "ninja.glb", "layers": [{"states": [{"name": "S",
   "clip": "Walc"}]}]})", dir_.string()),
            "2:4: no clip \"Walc\" in \"ninja.glb\"");
  EXPECT_EQ(parseError(R"({"layers": [{"model": "gone.glb", "states": [{"name": "S",
   "clip": "Walk"}]}]})", dir_.string()),
            "2:4: cannot read the clips of \"gone.glb\": content error: models/gone.glb:0:0: cannot open the file");
  EXPECT_EQ(parseError(R"({"model": "ninja.glb", "layers": [{"states": [{"name": "S",
   "clip": {"name": "Walk", "from": 5}}]}]})", dir_.string()),
            "2:4: the clip \"Walk\" of \"ninja.glb\" ends at 2 s, before the range starts");
}

TEST_F(ClipsTest, TheHerosControllerPosesTheNinjaWithoutAComplaint) {
  // Loading checks every clip against the model file; binding, the joints.
  std::shared_ptr<const ControllerAsset> hero = loadControllerAsset(HT_CONTENT_DIR, "HeroBase");
  std::shared_ptr<const ModelAsset> ninja = loadModel(HT_CONTENT_DIR, "ninja.glb");
  ASSERT_TRUE(hero && ninja);
  auto skeleton = std::shared_ptr<const SkeletonAsset>(ninja, &ninja->anim);
  e_.setContentDir(HT_CONTENT_DIR);
  Animator* a = character(R"({"layers": [{"states": [{"name": "S"}]}]})", skeleton);
  a->controller = AnimControllerRef(hero);
  // Its twin has no skeleton: root motion alone moves it.
  Animator* twin = e_.createObject("Twin")->AddComponent<Animator>();
  twin->controller = AnimControllerRef(hero);
  for (Animator* x : {a, twin}) x->SetFloat("AxisY", 1);
  frames(10, 0.05f);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).fullName, "RunTree.TreeR");
  EXPECT_TRUE(Log::get().captured().empty()) << Log::get().captured().front();
  // Walking: the thighs swing away from the rest pose; the body goes where root motion takes it.
  const int thigh = ninja->anim.skeleton.find("LeftUpperLeg");
  ASSERT_GE(thigh, 0);
  EXPECT_GT(math::angle(joint(a, thigh).localRotation(), ninja->anim.skeleton.rest[static_cast<std::size_t>(thigh)].r), 5);
  EXPECT_EQ(a->transform().position(), twin->transform().position());
  EXPECT_GT(a->transform().position().z, 0.5f);
}

// ---- IK on bones ----

struct Chain {
  glm::vec3 a, b, c;
};
// Forward kinematics with the solved world rotations.
glm::vec3 solvedEnd(const Chain& ch, const TwoBoneResult& s) {
  const glm::vec3 b = ch.a + s.rootDelta * (ch.b - ch.a);
  return b + s.midDelta * (ch.c - ch.b);
}

TEST(TwoBoneIK, TheEndReachesReachableTargetsAndPointsAtFarOnes) {
  struct Case {
    const char* name;
    Chain chain;
    glm::vec3 target;
    bool reachable;
  };
  const Chain bent{{0, 1, 0}, {0, 0.5f, 0.1f}, {0, 0, 0}};
  const Chain straight{{0, 1, 0}, {0, 0.5f, 0}, {0, 0, 0}};
  const Case cases[] = {
      {"bent leg lifted onto a step", bent, {0, 0.3f, 0.05f}, true},
      {"bent leg reaching sideways", bent, {0.4f, 0.2f, 0.2f}, true},
      {"straight leg bent by the hint", straight, {0, 0.2f, 0}, true},
      {"target out of reach", bent, {0, -2, 0}, false},
  };
  for (const Case& c : cases) {
    TwoBoneResult s;
    ASSERT_TRUE(solveTwoBone(c.chain.a, c.chain.b, c.chain.c, c.target, {0, 0, 1}, s)) << c.name;
    const glm::vec3 end = solvedEnd(c.chain, s);
    // Bone lengths stay.
    const glm::vec3 knee = c.chain.a + s.rootDelta * (c.chain.b - c.chain.a);
    EXPECT_NEAR(glm::length(end - knee), glm::length(c.chain.c - c.chain.b), 1e-4f) << c.name;
    if (c.reachable) {
      EXPECT_NEAR(glm::length(end - c.target), 0, 1e-3f) << c.name;
    } else {
      EXPECT_NEAR(glm::dot(glm::normalize(end - c.chain.a), glm::normalize(c.target - c.chain.a)), 1, 1e-4f) << c.name;
    }
    if (c.name == std::string("straight leg bent by the hint")) {
      EXPECT_GT(knee.z, 0.1f) << "the knee goes forward";
    }
  }
}

// The small skeleton grows a second leg segment: hips -> leg -> shin -> foot,
// and a head on the spine.
std::shared_ptr<SkeletonAsset> leggedSkeleton() {
  auto s = smallSkeleton();
  Skeleton& k = s->skeleton;
  auto add = [&](const char* name, int parent, glm::vec3 at) {
    k.names.push_back(name);
    k.parent.push_back(parent);
    k.rest.push_back({at});
    k.inverseBind.push_back(glm::mat4(1));
  };
  add("shin", 3, {0, -0.4f, 0.05f});
  add("foot", 4, {0, -0.4f, -0.05f});
  add("head", 1, {0, 0.4f, 0});
  return s;
}

class Placer : public Component {
 public:
  glm::vec3 foot{0}, look{0};
  float weight = 1;
  bool lowerBody = false;
  void OnAnimatorIK(int) override {
    Animator* a = GetComponent<Animator>();
    a->SetIKPositionWeight(AvatarIKGoal::LeftFoot, weight);
    a->SetIKPosition(AvatarIKGoal::LeftFoot, foot);
    if (lowerBody) a->setBodyPosition(a->bodyPosition() - glm::vec3(0, 0.2f, 0));
    if (look != glm::vec3(0)) {
      a->SetLookAtPosition(look);
      a->SetLookAtWeight(1, 0.5f, 1, 0, 0.5f);
    }
  }
};

const char* kIK = R"({
  "bones": {"LeftFoot": ["leg", "shin", "foot"], "body": "hips", "spine": ["spine"], "head": "head"},
  "layers": [{"name": "Base", "ik": true, "states": [{"name": "Stand", "clip": "Kick"}]}]
})";

TEST_F(ClipsTest, TheFootGoalMovesTheLegBonesAfterTheClip) {
  Animator* a = character(kIK, leggedSkeleton());
  Placer* p = a->gameObject().AddComponent<Placer>();
  const glm::vec3 rest = joint(a, 5).position();
  p->foot = rest + glm::vec3(0, 0.25f, 0.1f);
  e_.frame(0.1f);
  EXPECT_NEAR(glm::length(joint(a, 5).position() - p->foot), 0, 1e-3f);
  // Half weight: half way from where the clip puts the foot (the kick only
  // turns the leg about its own vertical line), not from last frame's goal.
  p->weight = 0.5f;
  e_.frame(0.1f);
  EXPECT_NEAR(glm::length(joint(a, 5).position() - (rest + glm::vec3(0, 0.125f, 0.05f))), 0, 1e-3f);
}

TEST_F(ClipsTest, TheBodyPositionMovesTheBodyBoneAndTheFeetStillReach) {
  Animator* a = character(kIK, leggedSkeleton());
  Placer* p = a->gameObject().AddComponent<Placer>();
  const glm::vec3 rest = joint(a, 5).position();
  p->foot = rest;
  p->lowerBody = true;
  e_.frame(0.1f);
  EXPECT_NEAR(joint(a, 0).position().y, 0.8f, 1e-4f);
  EXPECT_NEAR(glm::length(joint(a, 5).position() - rest), 0, 1e-3f) << "the knee bends to keep the foot down";
}

TEST_F(ClipsTest, TheLookAtTurnsSpineAndHeadWithinTheClamp) {
  Animator* a = character(kIK, leggedSkeleton());
  Placer* p = a->gameObject().AddComponent<Placer>();
  p->weight = 0;
  // Straight to the character's left (+X): 90 degrees from its forward (+Z).
  p->look = joint(a, 6).position() + glm::vec3(10, 0, 0);
  e_.frame(0.1f);
  const glm::vec3 headFwd = joint(a, 6).rotation() * glm::vec3(0, 0, 1);
  const glm::vec3 spineFwd = joint(a, 1).rotation() * glm::vec3(0, 0, 1);
  // The body takes half the turn; the head, at full weight, the rest, all
  // within the clamp of 0.5 (a quarter turn).
  EXPECT_NEAR(glm::degrees(std::acos(glm::clamp(spineFwd.z, -1.0f, 1.0f))), 45, 0.5f);
  EXPECT_NEAR(headFwd.x, 1, 1e-3f);
  p->look = joint(a, 6).position() + glm::vec3(0, 0, -10);  // behind: clamped at a quarter turn each
  e_.frame(0.1f);
  const glm::vec3 back = joint(a, 6).rotation() * glm::vec3(0, 0, 1);
  EXPECT_LT(back.z, 0.1f);
  EXPECT_TRUE(std::isfinite(back.x));
}

}  // namespace
}  // namespace ht
