// Weapons: the cycle and its skips, draw and holster swaps with their locks,
// the put-away, the weapon and unarmed steps of the base state, and combat.
#include "hero/hero_steps.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "hero/HeroCtrl.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/renderer.h"
#include "test_support.h"

namespace ht {


namespace {

using nlohmann::json;
using W = WeaponState;



using Slot = Ref<GameObject> HeroCtrl::Weapons::*;
const std::array<std::pair<const char*, Slot>, 9> kSlots{{
    {"sword_Hand", &HeroCtrl::Weapons::sword_Hand},
    {"sword_Holster", &HeroCtrl::Weapons::sword_Holster},
    {"bow_Hand", &HeroCtrl::Weapons::bow_Hand},
    {"bow_Holster", &HeroCtrl::Weapons::bow_Holster},
    {"bow_Quiver", &HeroCtrl::Weapons::bow_Quiver},
    {"rifle_Hand", &HeroCtrl::Weapons::rifle_Hand},
    {"rifle_Holster", &HeroCtrl::Weapons::rifle_Holster},
    {"pistol_Hand", &HeroCtrl::Weapons::pistol_Hand},
    {"pistol_Holster", &HeroCtrl::Weapons::pistol_Holster},
}};
using Names = std::vector<std::string>;
const Names kAll{"sword_Hand", "sword_Holster", "bow_Hand", "bow_Holster", "bow_Quiver",
                 "rifle_Hand", "rifle_Holster", "pistol_Hand", "pistol_Holster"};

struct WeaponNames {
  const char* boolName;
  const char* hand;
  const char* holster;
};
WeaponNames namesOf(W w) {
  switch (w) {
    case W::Sword: return {"Sword", "sword_Hand", "sword_Holster"};
    case W::Bow: return {"Bow", "bow_Hand", "bow_Holster"};
    case W::Rifle: return {"Rifle", "rifle_Hand", "rifle_Holster"};
    default: return {"Pistol", "pistol_Hand", "pistol_Holster"};
  }
}

// A disabled hero (no per-frame step of its own) with nine visible weapon
// objects and a one-state animation controller.
class CombatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerGameTypes();
    registerAnimationTypes();
    installAnimationPass(e_);
    dir_ = test::freshTestDir("hero");
    std::filesystem::create_directories(dir_ / "anim");
    e_.setContentDir(dir_.string());
    Log::get().setCapture(true);
    Log::get().clearCaptured();
    Audio::get().played.clear();

    GameObject* o = e_.createObject("Hero");
    anim_ = o->AddComponent<Animator>();
    rb_ = o->AddComponent<Rigidbody>();
    rb_->setUseGravity(false);
    AudioSource* src = o->AddComponent<AudioSource>();
    h_ = o->AddComponent<HeroCtrl>();
    h_->setEnabled(false);
    h_->a = anim_;
    h_->hero = &o->transform();
    h_->rb = rb_;
    h_->srcBtnClick = src;
    h_->list = {{"jump"}, {"throw"}, {"punch"}};
    h_->canEvade = false;
    h_->AttackCallingOne = true;
    for (auto& [name, slot] : kSlots) {
      GameObject* w = e_.createObject(name, &o->transform());
      w->AddComponent<MeshRenderer>();
      h_->weapons.*slot = w;
    }
    useState("Idle", {"MoveTree"});
  }
  void TearDown() override { Log::get().setCapture(false); }

  // Installs a controller whose layer 0 stays in one state; "Go" starts a 1 s transition away.
  void useState(const std::string& name, const std::vector<std::string>& tags) {
    json params = json::array();
    for (const char* p : {"Sword", "Bow", "Rifle", "Pistol", "Attack1", "Attack2", "Walking", "Sprinting", "Sneaking",
                          "Jump", "CanLand", "Evade_F", "Evade_B", "Evade_L", "Evade_R", "WallRunL", "WallRunR",
                          "WallRunUp", "Go"})
      params.push_back({{"name", p}, {"type", "bool"}});
    json states = {{{"name", name}, {"tags", tags}, {"length", 1}, {"loop", false}},
                   {{"name", "Away"}, {"tags", json::array()}, {"length", 1}, {"loop", true}}};
    json go = {{"from", name}, {"to", "Away"}, {"duration", 1}, {"when", json::array({{{"param", "Go"}, {"is", true}}})}};
    json layer = {{"name", "Base"}, {"weight", 1}, {"default", name}, {"states", states},
                  {"transitions", json::array({go})}};
    json doc = {{"parameters", params}, {"layers", json::array({layer})}};
    const std::string file = "C" + std::to_string(++controllers_);
    std::ofstream out(dir_ / "anim" / (file + ".json"));
    out << doc.dump(1);
    out.close();
    anim_->setController(AnimControllerRef(loadControllerAsset(dir_.string(), file)));
  }
  void run(double seconds) {
    for (long i = std::lround(seconds * 60); i > 0; --i) e_.frame(1.0 / 60);
  }
  MeshRenderer* renderer(const std::string& name) { return e_.find("Hero/" + name)->GetComponent<MeshRenderer>(); }
  // Shown among the objects set on the hero.
  Names visible() {
    Names out;
    for (auto& [name, slot] : kSlots)
      if (GameObject* o = (h_->weapons.*slot).get())
        if (o->GetComponent<MeshRenderer>()->enabled()) out.push_back(name);
    return out;
  }
  void setVisible(const Names& names) {
    for (const std::string& name : kAll)
      renderer(name)->setEnabled(std::find(names.begin(), names.end(), name) != names.end());
  }
  void cycle() { h_->StartCoroutine(h_->NextWeapon()); }
  bool weaponStep(bool& taken) { return HeroCtrlSteps::weapon(*h_, taken); }
  void drawn(W w) {
    h_->weaponState = w;
    h_->baseState = BaseState::Combat;
    anim_->SetBool(namesOf(w).boolName, true);
    setVisible({namesOf(w).hand});
  }

  Engine e_;
  PhysicsWorld physics_{e_};
  std::filesystem::path dir_;
  Animator* anim_ = nullptr;
  Rigidbody* rb_ = nullptr;
  HeroCtrl* h_ = nullptr;
  int controllers_ = 0;
};

TEST_F(CombatTest, StartUpCycleSelectsTheSwordAndShowsOnlyItsHolster) {
  cycle();
  EXPECT_EQ(h_->weaponState, W::Sword);
  EXPECT_EQ(visible(), Names{"sword_Holster"});
  EXPECT_FALSE(h_->canNextWeapon);
  run(0.05);
  EXPECT_FALSE(h_->canNextWeapon);
  run(0.1);
  EXPECT_TRUE(h_->canNextWeapon);
}

struct CycleCase {
  W from;
  std::vector<Slot> missing;  // holster objects left unset
  W to;
  Names shown;  // every object starts shown
};
void PrintTo(const CycleCase& c, std::ostream* os) {
  *os << "from " << static_cast<int>(c.from) << ", " << c.missing.size() << " holsters unset";
}
class CombatCycleTest : public CombatTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(CombatCycleTest, StepsToTheNextExistingWeaponAndShowsItsHolster) {
  const CycleCase& c = GetParam();
  for (Slot s : c.missing) h_->weapons.*s = nullptr;
  h_->weaponState = c.from;
  cycle();
  EXPECT_EQ(h_->weaponState, c.to);
  EXPECT_EQ(visible(), c.shown);
}

const Slot kSwordH = &HeroCtrl::Weapons::sword_Holster, kBowH = &HeroCtrl::Weapons::bow_Holster,
           kRifleH = &HeroCtrl::Weapons::rifle_Holster, kPistolH = &HeroCtrl::Weapons::pistol_Holster;

INSTANTIATE_TEST_SUITE_P(
    Order, CombatCycleTest,
    ::testing::Values(CycleCase{W::None, {}, W::Sword, {"sword_Holster"}},
                      CycleCase{W::Sword, {}, W::Bow, {"bow_Holster", "bow_Quiver"}},
                      CycleCase{W::Bow, {}, W::Rifle, {"rifle_Holster"}},
                      CycleCase{W::Rifle, {}, W::Pistol, {"pistol_Holster"}},
                      CycleCase{W::Pistol, {}, W::Unarmed, {}},
                      CycleCase{W::Unarmed, {}, W::Throw, kAll},
                      CycleCase{W::Throw, {}, W::None, kAll},
                      // Skips: several missing weapons are passed in one step.
                      CycleCase{W::None, {kSwordH, kBowH, kRifleH, kPistolH}, W::Unarmed, {}},
                      CycleCase{W::None, {kSwordH, kBowH, kRifleH}, W::Pistol, {"pistol_Holster"}},
                      CycleCase{W::Sword, {kBowH}, W::Rifle, {"rifle_Holster"}},
                      CycleCase{W::Sword, {kBowH, kRifleH, kPistolH}, W::Unarmed, {}}));

TEST_F(CombatTest, WithoutHolstersTheCycleIsNoneUnarmedThrowNone) {
  for (Slot s : {kSwordH, kBowH, kRifleH, kPistolH}) h_->weapons.*s = nullptr;
  cycle();
  EXPECT_EQ(h_->weaponState, W::Unarmed);
  EXPECT_EQ(visible(), Names{});
  EXPECT_TRUE(renderer("sword_Holster")->enabled()) << "objects not set are left alone";
  setVisible({"bow_Hand", "bow_Quiver"});
  std::vector<W> seen;
  for (int i = 0; i < 2; ++i) {
    run(0.2);
    cycle();
    seen.push_back(h_->weaponState);
  }
  EXPECT_EQ(seen, (std::vector<W>{W::Throw, W::None}));
  EXPECT_EQ(visible(), (Names{"bow_Hand", "bow_Quiver"})) << "Throw and None change no visibility";
}

TEST_F(CombatTest, TheCycleOutsideTheBaseStateDoesNothing) {
  for (BaseState s : {BaseState::Combat, BaseState::Fly, BaseState::Climb}) {
    h_->baseState = s;
    h_->weaponState = W::Sword;
    cycle();
    EXPECT_EQ(h_->weaponState, W::Sword);
    EXPECT_TRUE(h_->canNextWeapon);
  }
  h_->baseState = BaseState::Combat;
  h_->doNextWeapon = true;
  h_->_Combat();
  EXPECT_EQ(h_->weaponState, W::Sword);
  EXPECT_EQ(visible(), kAll);
}

struct StepCase {
  W weapon;
  bool next, combat, canNext, canDraw;
  bool ends, taken;
  BaseState after;
};
void PrintTo(const StepCase& c, std::ostream* os) {
  *os << "weapon " << static_cast<int>(c.weapon) << " next " << c.next << " combat " << c.combat << " canNext "
      << c.canNext << " canDraw " << c.canDraw;
}
class CombatWeaponStepTest : public CombatTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(CombatWeaponStepTest, CycleFirstThenDraw) {
  const StepCase& c = GetParam();
  h_->weaponState = c.weapon;
  h_->doNextWeapon = c.next;
  h_->doCombat = c.combat;
  h_->canNextWeapon = c.canNext;
  h_->canDrawHolster = c.canDraw;
  bool taken = !c.taken;
  EXPECT_EQ(weaponStep(taken), c.ends);
  EXPECT_EQ(taken, c.taken);
  EXPECT_EQ(h_->baseState, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Branches, CombatWeaponStepTest,
    ::testing::Values(StepCase{W::None, false, true, true, true, true, true, BaseState::Base},
                      StepCase{W::Unarmed, false, true, true, true, true, true, BaseState::Base},
                      StepCase{W::Throw, false, true, true, true, false, true, BaseState::Base},
                      StepCase{W::Sword, false, true, true, true, false, true, BaseState::Combat},
                      StepCase{W::Sword, true, true, true, true, false, true, BaseState::Base},
                      StepCase{W::Sword, true, true, false, true, false, true, BaseState::Combat},
                      StepCase{W::Sword, false, true, true, false, false, false, BaseState::Base},
                      StepCase{W::Unarmed, true, false, false, true, false, false, BaseState::Base},
                      StepCase{W::Pistol, false, false, true, true, false, false, BaseState::Base}));

TEST_F(CombatTest, DrawingTheBowShowsTheHandAfterItsDrawTimeAndKeepsTheQuiver) {
  h_->weaponState = W::Sword;
  cycle();
  ASSERT_EQ(visible(), (Names{"bow_Holster", "bow_Quiver"}));
  h_->doCombat = true;
  bool taken = false;
  EXPECT_FALSE(weaponStep(taken));
  EXPECT_EQ(h_->baseState, BaseState::Combat);
  EXPECT_TRUE(anim_->GetBool("Bow")) << "the bool is set at once";
  run(0.25);
  EXPECT_EQ(visible(), (Names{"bow_Holster", "bow_Quiver"}));
  run(0.1);
  EXPECT_EQ(visible(), (Names{"bow_Hand", "bow_Quiver"}));
}

TEST_F(CombatTest, ASecondToggleWithinTheSwordsDrawLockIsIgnored) {
  h_->weaponState = W::Sword;
  setVisible({"sword_Holster"});
  h_->doCombat = true;
  bool taken = false;
  weaponStep(taken);
  EXPECT_FALSE(h_->canDrawHolster);
  run(0.5);
  h_->_Combat();
  EXPECT_EQ(h_->baseState, BaseState::Combat);
  EXPECT_TRUE(anim_->GetBool("Sword"));
  run(0.25);
  EXPECT_FALSE(h_->canDrawHolster);
  run(0.1);
  EXPECT_TRUE(h_->canDrawHolster) << "0.3 s draw plus 0.5 s cool-down";
  EXPECT_EQ(visible(), (Names{"sword_Hand"}));
}

TEST_F(CombatTest, HolsteringTheRifleSwitchesAtOnceAndSwapsAfterItsHolsterTime) {
  drawn(W::Rifle);
  h_->doCombat = true;
  h_->_Combat();
  EXPECT_EQ(h_->baseState, BaseState::Base);
  EXPECT_FALSE(anim_->GetBool("Rifle"));
  run(0.85);
  EXPECT_EQ(visible(), Names{"rifle_Hand"});
  run(0.1);
  EXPECT_EQ(visible(), Names{"rifle_Holster"});
  run(0.4);
  EXPECT_FALSE(h_->canDrawHolster);
  run(0.1);
  EXPECT_TRUE(h_->canDrawHolster) << "drawing again 1.4 s after the press";
}

TEST_F(CombatTest, TheToggleInCombatWithoutARealWeaponChangesNoState) {
  for (W w : {W::None, W::Unarmed, W::Throw}) {
    h_->baseState = BaseState::Combat;
    h_->weaponState = w;
    h_->doCombat = true;
    h_->_Combat();
    EXPECT_EQ(h_->baseState, BaseState::Combat);
    EXPECT_TRUE(h_->canDrawHolster);
  }
}

TEST_F(CombatTest, AMissingHandObjectStopsTheDrawBeforeTheStateChanges) {
  h_->weapons.sword_Hand = nullptr;
  h_->weaponState = W::Sword;
  h_->doCombat = true;
  bool taken = false;
  EXPECT_THROW(weaponStep(taken), StopHandler);
  EXPECT_EQ(h_->baseState, BaseState::Base);
  EXPECT_FALSE(anim_->GetBool("Sword"));
  EXPECT_TRUE(h_->canDrawHolster);
}

struct PutAwayCase {
  W weapon;
  double total;  // holster time plus cool-down
};
class CombatPutAwayTest : public CombatTest, public ::testing::WithParamInterface<PutAwayCase> {};

TEST_P(CombatPutAwayTest, ClearsTheBoolOnlyAfterHolsterTimeAndCoolDown) {
  const auto& c = GetParam();
  drawn(c.weapon);
  h_->baseState = BaseState::Fly;
  h_->StartCoroutine(h_->JustHolster());
  EXPECT_FALSE(h_->canDrawHolster);
  run(c.total - 0.05);
  EXPECT_TRUE(anim_->GetBool(namesOf(c.weapon).boolName));
  EXPECT_EQ(visible(), Names{namesOf(c.weapon).holster});
  run(0.1);
  EXPECT_FALSE(anim_->GetBool(namesOf(c.weapon).boolName));
  EXPECT_TRUE(h_->canDrawHolster);
  EXPECT_EQ(h_->baseState, BaseState::Fly);
  EXPECT_EQ(h_->weaponState, c.weapon);
}

INSTANTIATE_TEST_SUITE_P(Weapons, CombatPutAwayTest,
                         ::testing::Values(PutAwayCase{W::Sword, 0.8}, PutAwayCase{W::Bow, 1.1},
                                           PutAwayCase{W::Rifle, 1.4}, PutAwayCase{W::Pistol, 1.1}));

TEST_F(CombatTest, PutAwayWithoutARealWeaponDoesNothing) {
  for (W w : {W::None, W::Unarmed, W::Throw}) {
    h_->weaponState = w;
    h_->StartCoroutine(h_->JustHolster());
    EXPECT_TRUE(h_->canDrawHolster);
  }
  EXPECT_EQ(visible(), kAll);
}

TEST_F(CombatTest, PutAwayOfAHolsteredSwordStillLocksAndClearsTheBool) {
  h_->weaponState = W::Sword;
  anim_->SetBool("Sword", true);
  setVisible({"sword_Holster"});
  h_->StartCoroutine(h_->JustHolster());
  run(0.75);
  EXPECT_FALSE(h_->canDrawHolster);
  EXPECT_TRUE(anim_->GetBool("Sword"));
  run(0.1);
  EXPECT_FALSE(anim_->GetBool("Sword"));
  EXPECT_EQ(visible(), Names{"sword_Holster"});
}

struct ResetCase {
  const char* state;
  const char* tag;
  double played;  // seconds into the state
  bool held1, held2;
  bool attack1, attack2;  // after the handler
};
class CombatResetTest : public CombatTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(CombatResetTest, CombosAndShootingClearTheirBoolsUnlessHeld) {
  const auto& c = GetParam();
  drawn(W::Sword);
  useState(c.state, {c.tag});
  run(c.played);
  anim_->SetBool("Attack1", true);
  anim_->SetBool("Attack2", true);
  h_->doAtk1 = c.held1;
  h_->doAtk2 = c.held2;
  h_->grounded = true;
  h_->_Combat();
  EXPECT_EQ(anim_->GetBool("Attack1"), c.attack1);
  EXPECT_EQ(anim_->GetBool("Attack2"), c.attack2);
}

INSTANTIATE_TEST_SUITE_P(
    States, CombatResetTest,
    ::testing::Values(ResetCase{"Rifle.Shoot", "Shoot", 2, true, false, true, true},
                      ResetCase{"Rifle.Shoot", "Shoot", 0, false, false, false, true},
                      ResetCase{"SwordCombo_L.slash1", "Attack1", 0.5, false, false, false, true},
                      ResetCase{"SwordCombo_L.slash2", "Attack1", 0.5, true, false, true, true},
                      ResetCase{"SwordCombo_L.slash2", "Attack1", 0.2, false, false, true, true},
                      ResetCase{"SwordCombo_L.slash2.5", "Attack1", 0, true, false, false, true},
                      ResetCase{"SwordCombo_R.slash3", "Attack2", 0.5, false, false, true, false},
                      ResetCase{"SwordCombo_R.slash4", "Attack2", 0.5, false, true, true, true},
                      ResetCase{"SwordCombo_R.slash5", "Attack2", 0, false, true, true, false}));

TEST_F(CombatTest, NoResetWhileLayerZeroIsInATransition) {
  drawn(W::Rifle);
  useState("Rifle.Shoot", {"Shoot", "Jump"});
  anim_->SetBool("Go", true);
  run(0.1);
  ASSERT_TRUE(anim_->IsInTransition(0));
  anim_->SetBool("Attack1", true);
  anim_->SetBool("Jump", true);
  h_->_Combat();
  EXPECT_TRUE(anim_->GetBool("Attack1"));
  EXPECT_TRUE(anim_->GetBool("Jump"));
}

TEST_F(CombatTest, CombatJumpAndAttackNeitherPlaySoundNorLog) {
  drawn(W::Sword);
  h_->grounded = true;
  h_->canJump = false;  // not consulted in combat
  h_->doJumpDown = true;
  h_->doAtk1Down = true;
  anim_->SetBool("Walking", true);
  h_->_Combat();
  EXPECT_TRUE(anim_->GetBool("Jump"));
  EXPECT_NEAR(rb_->velocity().y, h_->jumpHeight, 1e-4);
  EXPECT_TRUE(anim_->GetBool("Attack1"));
  EXPECT_FALSE(anim_->GetBool("Walking"));
  EXPECT_TRUE(Audio::get().played.empty());
  EXPECT_FALSE(Log::get().contains("ray cast hit"));
}

TEST_F(CombatTest, CombatGaitTogglesGoByTag) {
  drawn(W::Sword);
  h_->grounded = true;
  h_->doWalk = true;
  anim_->SetBool("Sneaking", true);
  h_->_Combat();
  EXPECT_TRUE(anim_->GetBool("Walking"));
  EXPECT_FALSE(anim_->GetBool("Sneaking"));
  useState("Locomotion.AnyWalk", {"WalkTree"});
  anim_->SetBool("Walking", true);
  h_->_Combat();
  EXPECT_FALSE(anim_->GetBool("Walking")) << "tagged, whatever the full name";
}

struct UnarmedCase {
  W weapon;
  const char* state;
  bool atk1, atk2;
  const char* set;  // the attack bool set, or null
};
class CombatUnarmedTest : public CombatTest, public ::testing::WithParamInterface<UnarmedCase> {};

TEST_P(CombatUnarmedTest, PunchesAndKicksWithSoundAndLog) {
  const auto& c = GetParam();
  h_->weaponState = c.weapon;
  h_->st.fullName = c.state;
  h_->doAtk1Down = c.atk1;
  h_->doAtk2Down = c.atk2;
  anim_->SetBool("Sprinting", true);
  HeroCtrlSteps::unarmed(*h_);
  const bool any = c.set != nullptr;
  EXPECT_EQ(anim_->GetBool("Attack1"), any && std::string(c.set) == "Attack1");
  EXPECT_EQ(anim_->GetBool("Attack2"), any && std::string(c.set) == "Attack2");
  EXPECT_EQ(anim_->GetBool("Sprinting"), !any);
  EXPECT_EQ(Log::get().count("ray cast hit"), any ? 1u : 0u);
  EXPECT_EQ(Audio::get().played.size(), any ? 1u : 0u);
  if (any) {
    EXPECT_EQ(Audio::get().played[0].second, "punch");
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, CombatUnarmedTest,
                         ::testing::Values(UnarmedCase{W::None, "Idle", true, true, nullptr},
                                           UnarmedCase{W::Unarmed, "Idle", true, true, "Attack1"},
                                           UnarmedCase{W::Sword, "Idle", false, true, "Attack2"},
                                           UnarmedCase{W::Throw, "PunchCombo.Punch1", true, true, "Attack2"},
                                           UnarmedCase{W::Unarmed, "PunchCombo.Punch1", true, false, nullptr},
                                           UnarmedCase{W::Unarmed, "KickCombo.Kick1", false, true, nullptr}));

struct ComboCase {
  const char* state;
  float time;
  bool held1, held2;
  bool attack1, attack2;
};
class CombatComboResetTest : public CombatTest, public ::testing::WithParamInterface<ComboCase> {};

TEST_P(CombatComboResetTest, FirstBlowClearsPast70PercentUnlessHeldSecondAlways) {
  const auto& c = GetParam();
  h_->st.fullName = c.state;
  h_->st.normalizedTime = c.time;
  h_->doAtk1 = c.held1;
  h_->doAtk2 = c.held2;
  anim_->SetBool("Attack1", true);
  anim_->SetBool("Attack2", true);
  HeroCtrlSteps::combo(*h_);
  EXPECT_EQ(anim_->GetBool("Attack1"), c.attack1);
  EXPECT_EQ(anim_->GetBool("Attack2"), c.attack2);
}

INSTANTIATE_TEST_SUITE_P(Blows, CombatComboResetTest,
                         ::testing::Values(ComboCase{"PunchCombo.Punch1", 0.8f, false, false, false, true},
                                           ComboCase{"PunchCombo.Punch1", 0.8f, true, false, true, true},
                                           ComboCase{"PunchCombo.Punch1", 0.6f, false, false, true, true},
                                           ComboCase{"PunchCombo.Punch2", 0.1f, true, true, false, true},
                                           ComboCase{"KickCombo.Kick1", 0.9f, false, false, true, false},
                                           ComboCase{"KickCombo.Kick1", 0.9f, false, true, true, true},
                                           ComboCase{"KickCombo.Kick2", 0.0f, true, true, true, false},
                                           ComboCase{"Idle", 0.9f, false, false, true, true}));

}  // namespace
}  // namespace ht
