// The enemies wear the ninja: their controller poses its skeleton with a move
// of its own for each state, and a killed enemy's ragdoll keeps its colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/anim/animator.h"
#include "platform/anim/controller_asset.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/model/model.h"
#include "platform/frame.h"
#include "test_support.h"

namespace ht::test {
namespace {

using nlohmann::json;

// Checks the enemies' looks in two ways. The first builds one body per row of a move table, sets
// the controller's bools, runs the engine briefly and compares the resulting joint rotations with
// each other and with the rest pose. The second runs no engine: it reads the template files as
// JSON and compares the living enemy's skinned renderer with its ragdoll's.
struct EnemyMove {
  const char* name;
  bool walking, running, kicking;
  const char* state;
};

// Idle is the state expected with all three bools false. The row order matters, because the poses
// collected later are matched to these rows by index.
const EnemyMove kMoves[] = {
    {"Standing", false, false, false, "Idle"},
    {"Walking", true, false, false, "Walk"},
    {"Running", false, true, false, "Run"},
    {"Kicking", false, false, true, "Kick"},
};

class EnemyLooks : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAnimationTypes();
    wireFrame(e_);
    e_.setContentDir(HT_CONTENT_DIR);
    ninja_ = loadModel(HT_CONTENT_DIR, "ninja.glb");
    controller_ = loadControllerAsset(HT_CONTENT_DIR, "Enemy");
  }

  // An enemy body on the ninja's joints, as its skinned mesh binds it; returns
  // the local rotations of every joint 0.3 s into the move.
  std::vector<glm::quat> pose(const EnemyMove& m, std::string* state) {
    // Bodies from earlier calls stay in the same engine and go on animating; that does no harm, as
    // each call returns copies of its rotations.
    GameObject* o = e_.createObject(m.name);
    Animator* a = o->AddComponent<Animator>();
    a->controller = AnimControllerRef(controller_);
    const Skeleton& sk = ninja_->anim.skeleton;
    std::vector<Ref<Transform>> joints;
    for (std::size_t j = 0; j < sk.size(); ++j) {
      GameObject* jo = e_.createObject(sk.names[j]);
      const int p = sk.parent[j];
      // Looking up the parent in joints works only because the skeleton lists a parent before its
      // children. A joint with a negative parent hangs from the body itself.
      jo->transform().SetParent(p < 0 ? &o->transform() : joints[static_cast<std::size_t>(p)].get(), false);
      jo->transform().setLocalPosition(sk.rest[j].t);
      jo->transform().setLocalRotation(sk.rest[j].r);
      joints.push_back(&jo->transform());
    }
    // This shared pointer points at the model's anim but shares ownership of the whole model, so
    // the skeleton cannot outlive the model that holds it.
    a->bindSkeleton(std::shared_ptr<const SkeletonAsset>(ninja_, &ninja_->anim), joints);
    a->SetBool("iswalking", m.walking);
    a->SetBool("isrunning", m.running);
    a->SetBool("ickick", m.kicking);
    // 15 frames of 0.02 s make the 0.3 s.
    for (int i = 0; i < 15; ++i) e_.frame(0.02);
    *state = a->GetCurrentAnimatorStateInfo(0).fullName;
    std::vector<glm::quat> r;
    for (auto& j : joints) r.push_back(j->localRotation());
    return r;
  }

  Engine e_;
  std::shared_ptr<const ModelAsset> ninja_;
  std::shared_ptr<const ControllerAsset> controller_;
  // Declared last, so it is destroyed first and the log is put back before the engine goes.
  test::LogCapture log_;
};

// Returns the widest angle, in degrees, between matching joints, so one clearly different joint is
// enough to tell two poses apart. Both lists must have the same length, as b is indexed by a's
// size.
float largestTurn(const std::vector<glm::quat>& a, const std::vector<glm::quat>& b) {
  float worst = 0;
  for (std::size_t j = 0; j < a.size(); ++j) worst = std::max(worst, math::angle(a[j], b[j]));
  return worst;
}

TEST_F(EnemyLooks, EachStatePosesTheNinjaWithAMoveOfItsOwn) {
  // Stops here if either asset failed to load, because pose() dereferences the model.
  ASSERT_TRUE(ninja_ && controller_);
  std::vector<std::vector<glm::quat>> poses;
  for (const EnemyMove& m : kMoves) {
    std::string state;
    poses.push_back(pose(m, &state));
    EXPECT_EQ(state, m.state) << m.name;
  }
  // front() is evaluated only when the check fails, which means there is a line to show; it is not
  // called on an empty log.
  EXPECT_TRUE(Log::get().captured().empty()) << Log::get().captured().front();
  // Walk and Run share the walk but not its pace, so every pair differs.
  for (std::size_t i = 0; i < poses.size(); ++i)
    for (std::size_t k = i + 1; k < poses.size(); ++k)
      EXPECT_GT(largestTurn(poses[i], poses[k]), 5) << kMoves[i].name << " and " << kMoves[k].name << " look alike";
  // Only the kick swings the right thigh up to the waist and beyond.
  const Skeleton& sk = ninja_->anim.skeleton;
  // A missing joint gives a negative index, which must be caught before the cast below turns it
  // into a huge one.
  ASSERT_GE(sk.find("RightUpperLeg"), 0);
  const auto thigh = static_cast<std::size_t>(sk.find("RightUpperLeg"));
  for (std::size_t i = 0; i < poses.size(); ++i) {
    const float raised = math::angle(poses[i][thigh], sk.rest[thigh].r);
    if (std::string(kMoves[i].state) == "Kick")
      EXPECT_GT(raised, 80) << kMoves[i].name;
    else
      EXPECT_LT(raised, 60) << kMoves[i].name;
  }
}

// Looks only at the direct children of the template's root. A null value comes back when no Body
// has a skinned renderer, which the caller's is_object() checks report by name.
json bodyRenderer(const std::string& templ) {
  std::ifstream in(std::string(HT_CONTENT_DIR) + "/templates/" + templ + ".json");
  const json doc = json::parse(in);
  for (const json& child : doc["object"]["children"])
    if (child["name"] == "Body")
      for (const json& c : child["components"])
        if (c["type"] == "SkinnedMeshRenderer") return c;
  return json();
}

class EnemyKinds : public ::testing::TestWithParam<int> {};

TEST_P(EnemyKinds, KeepTheirLookWhenTheyFallAsRagdolls) {
  const std::string n = std::to_string(GetParam());
  const json alive = bodyRenderer("Enemy" + n), dead = bodyRenderer("EnemyRagdoll" + n);
  ASSERT_TRUE(alive.is_object()) << "Enemy" << n << " has no skinned Body";
  ASSERT_TRUE(dead.is_object()) << "EnemyRagdoll" << n << " has no skinned Body";
  // A key missing from both files compares as null with null and passes; a key present in only one
  // of them fails unless its value is null.
  for (const char* key : {"model", "texture", "tint"}) EXPECT_EQ(alive.value(key, json()), dead.value(key, json())) << key;
}

// The upper end of Range is excluded, so this covers kinds 1 to 5.
INSTANTIATE_TEST_SUITE_P(Enemies, EnemyKinds, testing::Range(1, 6),
                         [](const testing::TestParamInfo<int>& i) { return "Enemy" + std::to_string(i.param); });

}  // namespace
}  // namespace ht::test
