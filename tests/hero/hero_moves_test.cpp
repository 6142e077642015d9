// The hero's climbing, wall-run, swimming and flying moves posing the ninja:
// where the hands, feet and head end up, in metres on the 1.8 m figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/controller_asset.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/model/model.h"
#include "platform/frame.h"
#include "test_support.h"

namespace ht {
namespace {

constexpr float kHeroHeight = 1.8f;
constexpr float kHangHeight = 2.12f;  // the climb code's edge above the feet
constexpr float kFromWall = 0.2f;     // and the wall face in front of the hero
constexpr float kHand = 0.2f;         // wrist to finger tips

class HeroMoves : public ::testing::Test {
 public:
  void SetUp() override {
    registerAnimationTypes();
    e_.setContentDir(HT_CONTENT_DIR);
    wireFrame(e_);
    ninja_ = loadModel(HT_CONTENT_DIR, "ninja.glb");
    ASSERT_TRUE(ninja_);
  }

  // The hero's figure as the mesh renderer builds it: joints under an
  // armature scaled to 1.8 m, the character at the origin facing +z.
  Animator* hero(const std::string& controller) {
    GameObject* o = e_.createObject("Hero");
    Animator* a = o->AddComponent<Animator>();
    a->controller = AnimControllerRef(loadControllerAsset(HT_CONTENT_DIR, controller));
    GameObject* armature = e_.createObject("Armature");
    armature->transform().SetParent(&o->transform(), false);
    armature->transform().setLocalScale(glm::vec3(kHeroHeight / ninja_->restHeight()));
    const Skeleton& sk = ninja_->anim.skeleton;
    std::vector<Ref<Transform>> joints;
    for (std::size_t j = 0; j < sk.size(); ++j) {
      GameObject* jo = e_.createObject(sk.names[j]);
      const int p = sk.parent[j];
      jo->transform().SetParent(p < 0 ? &armature->transform() : joints[static_cast<std::size_t>(p)].get(), false);
      jo->transform().setLocalPosition(sk.rest[j].t);
      jo->transform().setLocalRotation(sk.rest[j].r);
      joints.push_back(&jo->transform());
    }
    a->bindSkeleton(std::shared_ptr<const SkeletonAsset>(ninja_, &ninja_->anim), joints);
    a_ = a;
    return a;
  }
  glm::vec3 at(const char* joint) const {
    const int j = ninja_->anim.skeleton.find(joint);
    EXPECT_GE(j, 0) << joint;
    return j < 0 ? glm::vec3(0) : a_->joints()[static_cast<std::size_t>(j)]->position();
  }
  // Runs for `seconds` in steps of 1/30 s, calling `watch` after each.
  void run(float seconds, const std::function<void()>& watch = [] {}) {
    for (int i = 0; i < static_cast<int>(seconds * 30 + 0.5f); ++i) {
      e_.frame(1.0f / 30);
      watch();
    }
  }
  std::string state() const { return a_->GetCurrentAnimatorStateInfo(0).fullName; }
  void expectNoErrors() const {
    const auto& lines = Log::get().captured();
    EXPECT_TRUE(lines.empty()) << lines.front();
  }

  Engine e_;
  std::shared_ptr<const ModelAsset> ninja_;
  Animator* a_ = nullptr;
  test::LogCapture log_;
};

TEST_F(HeroMoves, HangsByBothHandsAtTheEdgeAndShimmiesHandOverHandTowardsTheMove) {
  Animator* a = hero("HeroClimb");
  run(0.5f);
  ASSERT_EQ(state(), "Climb.Ready");
  const glm::vec3 right = at("RightHand"), left = at("LeftHand");
  // The hero hangs 0.2 out from the wall: the wrists are a hand's length
  // under the edge, in front of the face and short of the wall.
  for (const glm::vec3& hand : {right, left}) {
    EXPECT_LT(hand.y, kHangHeight);
    EXPECT_GT(hand.y, kHangHeight - kHand);
    EXPECT_GT(hand.z, at("Head").z + 0.05f);
    EXPECT_LT(hand.z, kFromWall + 0.05f);
  }
  EXPECT_GT(right.x, left.x) << "the right hand on the right";

  // Onto a ledge, then along it each way: the leading hand reaches past
  // where it hung, the other never crosses it.
  a->SetBool("ClimbShort", true);
  run(0.2f);
  a->SetBool("ClimbShort", false);
  run(0.3f);
  ASSERT_EQ(state(), "Hang.Idle");
  struct Way {
    const char* name;
    float axis;
    const char* state;
    const char* leading;
    float side;  // +1 right
  };
  for (const Way& w : {Way{"right", 1, "Hang.ShimmyR", "RightHand", 1}, Way{"left", -1, "Hang.ShimmyL", "LeftHand", -1}}) {
    SCOPED_TRACE(w.name);
    a->SetFloat("AxisX", w.axis);
    float reach = -1e9f, crossed = 1e9f;
    run(1.2f, [&] {
      reach = std::max(reach, w.side * at(w.leading).x);
      crossed = std::min(crossed, at("RightHand").x - at("LeftHand").x);
      EXPECT_GT(at(w.leading).y, kHangHeight - kHand) << "still gripping";
    });
    EXPECT_EQ(state(), w.state);
    EXPECT_GT(reach, w.side * (w.side > 0 ? right.x : left.x) + 0.1f);
    EXPECT_GT(crossed, 0.05f) << "hands apart all the way";
    a->SetFloat("AxisX", 0);
    run(0.4f);
    ASSERT_EQ(state(), "Hang.Idle");
  }
  expectNoErrors();
}

TEST_F(HeroMoves, PullsUpFromTheHangToStandingWithTheArmsDown) {
  Animator* a = hero("HeroClimb");
  run(0.3f);
  a->SetBool("Top", true);
  bool kneeUp = false;
  run(1.5f, [&] {
    for (const char* knee : {"RightLowerLeg", "LeftLowerLeg"}) kneeUp = kneeUp || at(knee).y > at("Hips").y - 0.2f;
  });
  EXPECT_EQ(state(), "Top.PullUp");
  EXPECT_TRUE(kneeUp) << "a knee comes up over the edge on the way";
  for (const char* hand : {"RightHand", "LeftHand"}) EXPECT_LT(at(hand).y, at("Hips").y) << hand;
  EXPECT_NEAR(at("Head").y, 1.6f, 0.15f) << "standing straight";
  expectNoErrors();
}

TEST_F(HeroMoves, EachMoveHoldsTheBodyWhereItsPlaceNeedsIt) {
  struct Case {
    const char* name;
    const char* controller;
    const char* flag;  // a bool set to reach the state, or null for the default
    const char* state;
    std::function<void(HeroMoves&)> check;
  };
  // Running along a wall 0.45 off its face: the feet reach out to it, the head leans away.
  auto towardsTheWall = [](float side) {
    return [side](HeroMoves& t) {
      const float hips = t.at("Hips").x;
      for (const char* foot : {"RightFoot", "LeftFoot"}) EXPECT_GT(side * (t.at(foot).x - hips), 0.25f) << foot;
      EXPECT_LT(side * (t.at("Head").x - hips), -0.1f);
    };
  };
  const Case cases[] = {
      {"wall run right", "HeroBase", "WallRunR", "WallRun.RunR", towardsTheWall(1)},
      {"wall run left", "HeroBase", "WallRunL", "WallRun.RunL", towardsTheWall(-1)},
      {"hover", "HeroFly", nullptr, "Fly.Hover",
       [](HeroMoves& t) {
         EXPECT_GT(t.at("RightHand").x - t.at("LeftHand").x, 1.2f) << "arms out like wings";
         EXPECT_GT(t.at("RightHand").y, t.at("Hips").y);
       }},
      {"tread", "HeroSwim", nullptr, "Swim.Tread",
       [](HeroMoves& t) {
         // The hero floats with its feet 1.6 down: the head is out of the water, the hands in it.
         EXPECT_GT(t.at("Head").y, 1.6f);
         for (const char* hand : {"RightHand", "LeftHand"}) EXPECT_LT(t.at(hand).y, 1.6f) << hand;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Animator* a = hero(c.controller);
    if (c.flag) a->SetBool(c.flag, true);
    run(0.7f);
    ASSERT_EQ(state(), c.state);
    c.check(*this);
  }
  expectNoErrors();
}

}  // namespace
}  // namespace ht
