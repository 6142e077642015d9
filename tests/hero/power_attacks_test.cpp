// Special attacks: one latch for four timed attacks, first input wins, the
// landing effect and the reset chain.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "hero/hero_fixture.h"
#include "hero/hero_steps.h"

namespace ht {
namespace {

using nlohmann::json;

// The order and reset tests sweep all five bools, so one that changes when it should stay put
// fails them too.
const std::vector<std::string> kBools{"Dance", "Pull", "Push", "Throw", "Jump"};

// A switched-off hero with the four effect templates and five spawn points.
class SpecialTest : public test::HeroTest {
 protected:
  // The templates are written before templ() looks them up, and trace is on before the first
  // attack because the tests count "trace: spawned" lines. The spawn points are children of the
  // hero at different places, so a position tells which point was used: the three VB points lie at
  // x = 1, 2 and 3.
  void SetUp() override {
    HeroTest::SetUp();
    for (const char* t : {"Hammer", "Fire", "Veg", "Bomb", "Dust"}) writeTemplate(t);
    Log::get().setTrace(true);
    bareHero();
    hero_->effect = TemplateRef(e_.templ("Hammer"));
    hero_->effectFire = TemplateRef(e_.templ("Fire"));
    hero_->effectvegitable = TemplateRef(e_.templ("Veg"));
    hero_->effectColorBomb = TemplateRef(e_.templ("Bomb"));
    hero_->landingEffect = TemplateRef(e_.templ("Dust"));
    hero_->insPointEffect = point("Fx", {0, 0, 1});
    hero_->insPointEffectHammer = point("HammerPoint", {0, 1, 2});
    hero_->insPointEffectVB1 = point("VB1", {1, 0, 0});
    hero_->insPointEffectVB2 = point("VB2", {2, 0, 0});
    hero_->insPointEffectVB3 = point("VB3", {3, 0, 0});
  }
  Transform* point(const std::string& name, glm::vec3 at) {
    GameObject* p = e_.createObject(name, &hero_->transform());
    p->transform().setLocalPosition(at);
    return &p->transform();
  }
  // Objects marked for removal are left out, so a copy counts as gone once its removal has begun.
  // The result keeps the order of allObjects(), which the bomb and dance checks rely on to match
  // copies to VB1, VB2 and VB3.
  std::vector<GameObject*> copies(const std::string& name) {
    std::vector<GameObject*> out;
    for (GameObject* o : e_.allObjects())
      if (o->name == name && !o->removing()) out.push_back(o);
    return out;
  }
  // Sets the chosen input and clears the other five, then makes a single action step without
  // running a frame. A press therefore happens at the time the previous run() ended.
  void press(bool HeroCtrl::*input) {
    for (bool HeroCtrl::*in : {&HeroCtrl::doDance1, &HeroCtrl::doDance2, &HeroCtrl::doDance3, &HeroCtrl::doPullLever,
                               &HeroCtrl::doPushButton, &HeroCtrl::doThrow})
      hero_->*in = in == input;
    actionStep();
  }
  void actionStep() { HeroCtrlSteps::action(*hero_); }
};

// Counted from the first press, the second comes at 0.7 s, while the latch is taken. The hammer is
// missing at 1.35 s and there at 1.45 s, so its delay runs from the first press, and the latch is
// free again once it has appeared.
TEST_F(SpecialTest, ThrowingTwiceWithinTheHammerDelayGivesTwoThrowsAndOneHammer) {
  press(&HeroCtrl::doThrow);
  EXPECT_TRUE(anim().GetBool("Throw"));
  // This test makes no reset step, so the bool is cleared by hand; otherwise the check after the
  // second press would pass on the value left by the first.
  anim().SetBool("Throw", false);
  run(0.7);
  press(&HeroCtrl::doThrow);
  EXPECT_TRUE(anim().GetBool("Throw"));
  EXPECT_EQ(sounds(), (std::vector<std::string>{"throw", "throw"}));
  run(0.65);
  EXPECT_TRUE(copies("Hammer").empty());
  EXPECT_FALSE(hero_->AttackCallingOne);
  run(0.1);
  ASSERT_EQ(copies("Hammer").size(), 1u);
  EXPECT_EQ(copies("Hammer")[0]->transform().position(), hero_->insPointEffectHammer->position());
  EXPECT_TRUE(hero_->AttackCallingOne);
  // This reaches 11.35 s. A hammer from the second press would have appeared at about 2.1 s, would
  // make the count two here and would still be there at 11.45 s.
  run(9.9);
  EXPECT_EQ(copies("Hammer").size(), 1u);
  run(0.1);
  EXPECT_TRUE(copies("Hammer").empty()) << "removed 10 s after it appeared";
  EXPECT_EQ(Log::get().count("trace: spawned Hammer"), 1u);
}

// The push holds the latch, so the pull at 0.3 s sets its bool but starts nothing. The bombs keep
// the timing of the push: none at 0.65 s, three at 0.75 s.
TEST_F(SpecialTest, PullWhileTheBombRunsAnimatesWithoutFire) {
  press(&HeroCtrl::doPushButton);
  EXPECT_TRUE(anim().GetBool("Push"));
  run(0.3);
  press(&HeroCtrl::doPullLever);
  EXPECT_TRUE(anim().GetBool("Pull"));
  EXPECT_TRUE(copies("Fire").empty());
  run(0.35);
  EXPECT_TRUE(copies("Bomb").empty());
  run(0.1);
  EXPECT_EQ(copies("Bomb").size(), 3u) << "0.7 s after the push";
  run(1);
  // The log also shows a fire that came and went between two looks at the scene.
  EXPECT_EQ(Log::get().count("trace: spawned Fire"), 0u);
  EXPECT_TRUE(hero_->AttackCallingOne);
}

// The limits at 0.5, 5.5 and 7.5 s are checked 0.05 s to either side, so the frame steps need not
// hit them exactly.
TEST_F(SpecialTest, FireLivesFromThePressTo5_5sAndBombsFrom0_5To7_5s) {
  press(&HeroCtrl::doPullLever);
  EXPECT_EQ(copies("Fire").size(), 1u) << "inside the frame of the press";
  // Moved after the press and before the bombs: a position stored at the press would still give
  // (1, 0, 0).
  hero_->insPointEffectVB1->setPosition({9, 9, 9});
  run(0.45);
  EXPECT_TRUE(copies("Bomb").empty());
  run(0.1);
  auto bombs = copies("Bomb");
  ASSERT_EQ(bombs.size(), 3u);
  EXPECT_EQ(bombs[0]->transform().position(), glm::vec3(9, 9, 9)) << "the point where it is when they spawn";
  run(4.9);
  EXPECT_EQ(copies("Fire").size(), 1u);
  run(0.1);
  EXPECT_TRUE(copies("Fire").empty());
  run(1.9);
  EXPECT_EQ(copies("Bomb").size(), 3u);
  run(0.1);
  EXPECT_TRUE(copies("Bomb").empty());
}

struct DanceCase {
  const char* name;
  bool d1, d2, d3;
  int randomM;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes.
  friend void PrintTo(const DanceCase& c, std::ostream* os) { *os << c.name; }
};
class SpecialDanceTest : public SpecialTest, public ::testing::WithParamInterface<DanceCase> {};

// The throw input is set as well and must lose to the dance. The vegetables go between 8.25 and
// 8.35 s, which fits a life of 7 s from 1.3 s.
TEST_P(SpecialDanceTest, PicksTheFirstDanceAndSpawnsVegetablesAfter1_3s) {
  const auto& c = GetParam();
  // Written directly, since press() leaves one input set and some cases need several at once.
  hero_->doDance1 = c.d1;
  hero_->doDance2 = c.d2;
  hero_->doDance3 = c.d3;
  hero_->doThrow = true;
  actionStep();
  EXPECT_TRUE(anim().GetBool("Dance"));
  EXPECT_EQ(anim().GetInteger("RandomM"), c.randomM);
  EXPECT_FALSE(anim().GetBool("Throw"));
  run(1.25);
  EXPECT_TRUE(copies("Veg").empty());
  run(0.1);
  auto veg = copies("Veg");
  ASSERT_EQ(veg.size(), 3u);
  std::vector<float> xs;
  for (GameObject* v : veg) xs.push_back(v->transform().position().x);
  EXPECT_EQ(xs, (std::vector<float>{1, 2, 3}));
  run(6.9);
  EXPECT_EQ(copies("Veg").size(), 3u);
  run(0.1);
  EXPECT_TRUE(copies("Veg").empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, SpecialDanceTest,
                         ::testing::Values(DanceCase{"Dance1", true, false, false, 1},
                                           DanceCase{"Dance2", false, true, false, 2},
                                           DanceCase{"Dance3", false, false, true, 3},
                                           DanceCase{"AllThreePickDance1", true, true, true, 1},
                                           DanceCase{"TwoAndThreePickDance2", false, true, true, 2}),
                         test::CaseName());

struct OrderCase {
  const char* name;
  bool pull, push, throwing;
  // The bool expected to turn true, or null when no input is given.
  const char* set;
  bool sound;
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};
class SpecialOrderTest : public SpecialTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SpecialOrderTest, TheFirstActionInputSetIsTheOnlyOneHandled) {
  const auto& c = GetParam();
  hero_->doPullLever = c.pull;
  hero_->doPushButton = c.push;
  hero_->doThrow = c.throwing;
  actionStep();
  // The null check comes first because comparing a std::string with a null pointer is undefined.
  for (const std::string& b : kBools) EXPECT_EQ(anim().GetBool(b), c.set && b == c.set) << b;
  EXPECT_EQ(sounds().size(), c.sound ? 1u : 0u);
  // True means the latch is free. A handled action takes it within the same step, so it stays true
  // just in the case without input.
  EXPECT_EQ(hero_->AttackCallingOne, c.set == nullptr);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SpecialOrderTest,
                         ::testing::Values(OrderCase{"PullFirst", true, true, true, "Pull", false},
                                           OrderCase{"PushBeforeThrow", false, true, true, "Push", false},
                                           OrderCase{"ThrowAlone", false, false, true, "Throw", true},
                                           OrderCase{"Nothing", false, false, false, nullptr, false}),
                         test::CaseName());

// The latch is taken by hand with no attack behind it, so nothing is due to free it. Had the pull
// started its attack, bombs would show from 0.5 s on.
TEST_F(SpecialTest, ABusyLatchStillAnimatesButStartsNoAttack) {
  hero_->AttackCallingOne = false;
  press(&HeroCtrl::doPullLever);
  EXPECT_TRUE(anim().GetBool("Pull"));
  EXPECT_TRUE(copies("Fire").empty());
  run(2);
  EXPECT_TRUE(copies("Bomb").empty());
  EXPECT_FALSE(hero_->AttackCallingOne);
}

TEST_F(SpecialTest, AReachedJumpStateArmsExactlyOneLandingEffect) {
  hero_->st.tags = {"Jump"};
  anim().SetBool("Jump", true);
  HeroCtrlSteps::resets(*hero_);
  EXPECT_FALSE(anim().GetBool("Jump"));
  EXPECT_TRUE(Log::get().contains("jump false"));
  EXPECT_TRUE(hero_->groundcheck);

  // The first call spends the mark set by the reset step; the other two find groundcheck false and
  // must add nothing.
  for (int i = 0; i < 3; ++i) HeroCtrlSteps::landing(*hero_);
  EXPECT_FALSE(hero_->groundcheck);
  EXPECT_EQ(Log::get().count("jump false 1"), 1u);
  EXPECT_TRUE(copies("Hammer").empty()) << "a landing is no hammer blow";
  auto fx = copies("Dust");
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_EQ(fx[0]->transform().position(), hero_->insPointEffect->position());
  run(9.95);
  EXPECT_EQ(copies("Dust").size(), 1u);
  run(0.1);
  EXPECT_TRUE(copies("Dust").empty());
}

// The mark has to go even when there is nothing to spawn, or the landing would stay pending. The
// hammer template is still set, so the last check rules it out as a substitute.
TEST_F(SpecialTest, ALandingWithoutItsEffectSpawnsNothingAndIsDone) {
  hero_->landingEffect = TemplateRef();
  hero_->groundcheck = true;
  HeroCtrlSteps::landing(*hero_);
  EXPECT_FALSE(hero_->groundcheck);
  EXPECT_TRUE(copies("Hammer").empty());
}

// A hop onto a low box lands while the jump state still plays: the grounded
// frames that follow must not arm and spawn an effect each.
TEST_F(SpecialTest, AJumpStateThatOutlastsTheLandingSpawnsOneEffect) {
  hero_->st.tags = {"Jump"};
  hero_->grounded = false;
  HeroCtrlSteps::resets(*hero_);
  hero_->grounded = true;
  // The first landing spends the mark armed in the air. If the reset step armed again while
  // grounded, the five rounds would spawn five effects and leave groundcheck true.
  for (int i = 0; i < 5; ++i) {
    HeroCtrlSteps::landing(*hero_);
    HeroCtrlSteps::resets(*hero_);
  }
  EXPECT_EQ(copies("Dust").size(), 1u);
  EXPECT_EQ(Log::get().count("jump false 1"), 1u);
  EXPECT_FALSE(hero_->groundcheck);
}

struct ResetCase {
  const char* name;
  std::vector<std::string> tags;
  std::vector<std::string> cleared;
  bool armed;  // landing effect pending afterwards
  friend void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }
};
class SpecialResetTest : public SpecialTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(SpecialResetTest, OneElseChainOnTheStateTags) {
  const auto& c = GetParam();
  hero_->st.tags = c.tags;
  // Starting with all of them true makes the bools that the chain leaves alone visible as well as
  // those it clears.
  for (const std::string& b : kBools) anim().SetBool(b, true);
  HeroCtrlSteps::resets(*hero_);
  for (const std::string& b : kBools) {
    const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), b) != c.cleared.end();
    EXPECT_EQ(anim().GetBool(b), !cleared) << b;
  }
  EXPECT_EQ(hero_->groundcheck, c.armed);
  EXPECT_EQ(Log::get().count("jump false"), c.armed ? 1u : 0u);
}

// The two "Before" cases list the tags in the opposite order to the expected priority, so the
// order of the chain decides and not the order of the tags: {"Dance", "Jump"} clears Jump and
// leaves Dance set.
INSTANTIATE_TEST_SUITE_P(Tags, SpecialResetTest,
                         ::testing::Values(ResetCase{"Jump", {"Jump"}, {"Jump"}, true},
                                           ResetCase{"LedgeJump", {"LedgeJump"}, {"Jump"}, true},
                                           ResetCase{"Dance", {"Dance"}, {"Dance"}, false},
                                           ResetCase{"Action", {"Action"}, {"Pull", "Push", "Throw"}, false},
                                           ResetCase{"StandUp", {"StandUp"}, {}, false},
                                           ResetCase{"JumpBeforeDance", {"Dance", "Jump"}, {"Jump"}, true},
                                           ResetCase{"DanceBeforeAction", {"Action", "Dance"}, {"Dance"}, false},
                                           ResetCase{"NoTag", {}, {}, false}),
                         test::CaseName());

}  // namespace
}  // namespace ht
