// Weapons: the cycle and its skips, draw and holster swaps with their locks,
// the put-away, the weapon and unarmed steps of the base state, and combat.
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hero/hero_fixture.h"
#include "hero/hero_steps.h"

namespace ht {
namespace {

using nlohmann::json;
using W = WeaponState;

using Slot = Ref<GameObject> HeroCtrl::Weapons::*;
// Pairs each weapon object's name with the hero field that holds it. SetUp uses the name for the
// child object and the member pointer for the field, so the two can't drift apart. The order
// matters too: visible() reports in this order, and the expected lists are compared with it
// element by element.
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
// Same names in the same order as kSlots. Tests compare visible() with this list directly, so a
// changed order would fail them even with the right objects shown.
const Names kAll{"sword_Hand", "sword_Holster", "bow_Hand", "bow_Holster", "bow_Quiver",
                 "rifle_Hand", "rifle_Holster", "pistol_Hand", "pistol_Holster"};

// The animator bool and the two swap objects of one weapon. The bow's quiver has no place here
// because it stays visible in both positions.
struct WeaponNames {
  const char* boolName;
  const char* hand;
  const char* holster;
};
// Meant for the four real weapons. None, Unarmed and Throw fall into the default and would give
// the pistol's names, so callers must not pass them.
WeaponNames namesOf(W w) {
  switch (w) {
    case W::Sword: return {"Sword", "sword_Hand", "sword_Holster"};
    case W::Bow: return {"Bow", "bow_Hand", "bow_Holster"};
    case W::Rifle: return {"Rifle", "rifle_Hand", "rifle_Holster"};
    default: return {"Pistol", "pistol_Hand", "pistol_Holster"};
  }
}

// A switched-off hero with nine visible weapon objects.
class CombatTest : public test::HeroTest {
 protected:
  // Builds the starting point the cases count on: nine objects under the hero, all shown, and one
  // idle state without an attack or jump tag. Evading is turned off so it can't interfere with the
  // combat handler.
  void SetUp() override {
    HeroTest::SetUp();
    bareHero();
    hero_->canEvade = false;
    // The objects are parented to the hero under their table names because renderer() finds them
    // later by the path "Hero/" plus name.
    for (auto& [name, slot] : kSlots) {
      GameObject* w = e_.createObject(name, &hero_->transform());
      w->AddComponent<MeshRenderer>();
      hero_->weapons.*slot = w;
    }
    useState("Idle", {"MoveTree"});
  }

  // Layer 0 stays in one state; "Go" starts a 1 s transition away.
  void useState(const std::string& name, const std::vector<std::string>& tags) {
    // The one transition waits for the bool "Go", so the state under test holds until a test sets
    // it. The long blend leaves time to sample the handler in mid-transition.
    useController(controller(json::array({state(name, tags, false), state("Away")}), 1,
                             json::array({transition(name, "Away", "Go", 1)})));
  }
  // Searches by path and not through the hero's fields, so it still reaches an object whose field
  // a test has set to null. The name must be one of kAll, since the result of the search is used
  // unchecked.
  MeshRenderer* renderer(const std::string& name) { return e_.find("Hero/" + name)->GetComponent<MeshRenderer>(); }
  // Shown among the objects set on the hero.
  Names visible() {
    // A null field is skipped, even if its object is still shown in the scene. That is why a case
    // with missing holsters doesn't list them as visible.
    Names out;
    for (auto& [name, slot] : kSlots)
      if (GameObject* o = (hero_->weapons.*slot).get())
        if (o->GetComponent<MeshRenderer>()->enabled()) out.push_back(name);
    return out;
  }
  // Sets all nine renderers, hiding those not named, so the outcome doesn't depend on what was
  // shown before. It also reaches objects that are no longer set on the hero.
  void setVisible(const Names& names) {
    for (const std::string& name : kAll)
      renderer(name)->setEnabled(std::find(names.begin(), names.end(), name) != names.end());
  }
  // The coroutine runs up to its first wait inside this call, so the new weapon and its visibility
  // can be checked at once. The unlocking of canNextWeapon comes later and needs run().
  void cycle() { hero_->StartCoroutine(hero_->NextWeapon()); }
  // Runs the weapon step alone, so its Step result can be checked without the rest of the base
  // state acting on the same input.
  Step weaponStep() { return HeroCtrlSteps::weapon(*hero_); }
  // Puts the hero directly into combat with a weapon in hand. No draw coroutine runs, so
  // canDrawHolster stays open and the next toggle counts at once. Pass a real weapon, because
  // namesOf() has no entry for the others.
  void drawn(W w) {
    hero_->weaponState = w;
    hero_->baseState = BaseState::Combat;
    anim().SetBool(namesOf(w).boolName, true);
    setVisible({namesOf(w).hand});
  }
};

// Selection and visibility change at once, while the cycle lock opens later: it is still closed
// after 0.05 s and open by 0.15 s.
TEST_F(CombatTest, StartUpCycleSelectsTheSwordAndShowsOnlyItsHolster) {
  cycle();
  EXPECT_EQ(hero_->weaponState, W::Sword);
  EXPECT_EQ(visible(), Names{"sword_Holster"});
  EXPECT_FALSE(hero_->canNextWeapon);
  run(0.05);
  EXPECT_FALSE(hero_->canNextWeapon);
  run(0.1);
  EXPECT_TRUE(hero_->canNextWeapon);
}

// One cycle step from a given weapon. Since SetUp leaves all objects shown, the expected list also
// tells whether the step touches visibility at all.
struct CycleCase {
  const char* name;
  W from;
  std::vector<Slot> missing;  // holster objects left unset
  W to;
  Names shown;  // every object starts shown
  // GoogleTest calls this to describe a failing parameter; without it the struct would be printed
  // as raw bytes. The other case types below do the same.
  friend void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }
};
class CombatCycleTest : public CombatTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(CombatCycleTest, StepsToTheNextExistingWeaponAndShowsItsHolster) {
  const CycleCase& c = GetParam();
  // Clears the field but leaves the object in the scene. The cycle judges whether a weapon exists
  // by its holster, so the hand object can stay set.
  for (Slot s : c.missing) hero_->weapons.*s = nullptr;
  hero_->weaponState = c.from;
  cycle();
  EXPECT_EQ(hero_->weaponState, c.to);
  EXPECT_EQ(visible(), c.shown);
}

// Short names for the four fields that decide whether the cycle stops at a weapon.
const Slot kSwordH = &HeroCtrl::Weapons::sword_Holster, kBowH = &HeroCtrl::Weapons::bow_Holster,
           kRifleH = &HeroCtrl::Weapons::rifle_Holster, kPistolH = &HeroCtrl::Weapons::pistol_Holster;

// A step to a real weapon hides all but its holster, and for the bow its quiver too. Reaching
// Unarmed hides everything, while Throw and None leave the renderers as they were, hence kAll.
// With the bow's holster missing, one step from Sword passes Bow and ends at Rifle showing just
// rifle_Holster; the intermediate weapon never becomes the result.
INSTANTIATE_TEST_SUITE_P(
    Order, CombatCycleTest,
    ::testing::Values(
        CycleCase{"NoneToSword", W::None, {}, W::Sword, {"sword_Holster"}},
        CycleCase{"SwordToBow", W::Sword, {}, W::Bow, {"bow_Holster", "bow_Quiver"}},
        CycleCase{"BowToRifle", W::Bow, {}, W::Rifle, {"rifle_Holster"}},
        CycleCase{"RifleToPistol", W::Rifle, {}, W::Pistol, {"pistol_Holster"}},
        CycleCase{"PistolToUnarmed", W::Pistol, {}, W::Unarmed, {}},
        CycleCase{"UnarmedToThrow", W::Unarmed, {}, W::Throw, kAll},
        CycleCase{"ThrowToNone", W::Throw, {}, W::None, kAll},
        // Skips: several missing weapons are passed in one step.
        CycleCase{"NoneSkipsEveryHolsterToUnarmed", W::None, {kSwordH, kBowH, kRifleH, kPistolH}, W::Unarmed, {}},
        CycleCase{"NoneSkipsThreeToPistol", W::None, {kSwordH, kBowH, kRifleH}, W::Pistol, {"pistol_Holster"}},
        CycleCase{"SwordSkipsTheBowToRifle", W::Sword, {kBowH}, W::Rifle, {"rifle_Holster"}},
        CycleCase{"SwordSkipsThreeToUnarmed", W::Sword, {kBowH, kRifleH, kPistolH}, W::Unarmed, {}}),
    test::CaseName());

// With no holsters at all the first step goes from None to Unarmed. That step hides the five
// objects still set on the hero, but not the holsters whose fields are null.
TEST_F(CombatTest, WithoutHolstersTheCycleIsNoneUnarmedThrowNone) {
  for (Slot s : {kSwordH, kBowH, kRifleH, kPistolH}) hero_->weapons.*s = nullptr;
  cycle();
  EXPECT_EQ(hero_->weaponState, W::Unarmed);
  EXPECT_EQ(visible(), Names{});
  EXPECT_TRUE(renderer("sword_Holster")->enabled()) << "objects not set are left alone";
  // Gives the next two steps a pattern that is neither empty nor full, so both hiding and showing
  // would be noticed.
  setVisible({"bow_Hand", "bow_Quiver"});
  std::vector<W> seen;
  for (int i = 0; i < 2; ++i) {
    // Outlasts the cycle lock, which opens within 0.15 s, so the earlier coroutine has finished
    // before the next starts.
    run(0.2);
    cycle();
    seen.push_back(hero_->weaponState);
  }
  EXPECT_EQ(seen, (std::vector<W>{W::Throw, W::None}));
  EXPECT_EQ(visible(), (Names{"bow_Hand", "bow_Quiver"})) << "Throw and None change no visibility";
}

// The refusal must come before the lock is taken. Otherwise a cycle tried in flight would leave
// canNextWeapon closed although nothing changed.
TEST_F(CombatTest, TheCycleOutsideTheBaseStateDoesNothing) {
  for (BaseState s : {BaseState::Combat, BaseState::Fly, BaseState::Climb}) {
    hero_->baseState = s;
    hero_->weaponState = W::Sword;
    cycle();
    EXPECT_EQ(hero_->weaponState, W::Sword);
    EXPECT_TRUE(hero_->canNextWeapon);
  }
  // The loop ends in Climb, so combat is set again here. This time the request arrives as input
  // through the combat handler, which must ignore it too.
  hero_->baseState = BaseState::Combat;
  hero_->doNextWeapon = true;
  hero_->_Combat();
  EXPECT_EQ(hero_->weaponState, W::Sword);
  EXPECT_EQ(visible(), kAll);
}

// Inputs, locks and outcome of one weapon step. The first two flags are the cycle and toggle
// inputs, the next two the locks that let them through, and the last fields hold the returned step
// and the resulting base state.
struct StepCase {
  const char* name;
  W weapon;
  bool next, combat, canNext, canDraw;
  Step step;
  BaseState after;
  friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};
class CombatWeaponStepTest : public CombatTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(CombatWeaponStepTest, CycleFirstThenDraw) {
  const StepCase& c = GetParam();
  hero_->weaponState = c.weapon;
  hero_->doNextWeapon = c.next;
  hero_->doCombat = c.combat;
  hero_->canNextWeapon = c.canNext;
  hero_->canDrawHolster = c.canDraw;
  EXPECT_EQ(weaponStep(), c.step);
  EXPECT_EQ(hero_->baseState, c.after);
}

// A closed lock acts as if its input were absent. With both inputs given, an open cycle lock means
// the cycle wins and the hero stays in Base; with that lock closed, the same input falls through
// to the draw and ends in Combat. None and Unarmed have nothing to draw and end the frame, while
// Throw counts as taken but doesn't enter combat.
INSTANTIATE_TEST_SUITE_P(
    Branches, CombatWeaponStepTest,
    ::testing::Values(
        StepCase{"DrawWithNothingEndsTheFrame", W::None, false, true, true, true, Step::EndFrame, BaseState::Base},
        StepCase{"DrawUnarmedEndsTheFrame", W::Unarmed, false, true, true, true, Step::EndFrame, BaseState::Base},
        StepCase{"DrawThrowIsTakenWithoutCombat", W::Throw, false, true, true, true, Step::Taken, BaseState::Base},
        StepCase{"DrawSwordEntersCombat", W::Sword, false, true, true, true, Step::Taken, BaseState::Combat},
        StepCase{"CycleWinsOverDraw", W::Sword, true, true, true, true, Step::Taken, BaseState::Base},
        StepCase{"LockedCycleLetsTheDrawThrough", W::Sword, true, true, false, true, Step::Taken, BaseState::Combat},
        StepCase{"LockedDrawIsNotTaken", W::Sword, false, true, true, false, Step::Continue, BaseState::Base},
        StepCase{"LockedCycleIsNotTaken", W::Unarmed, true, false, false, true, Step::Continue, BaseState::Base},
        StepCase{"NoInput", W::Pistol, false, false, true, true, Step::Continue, BaseState::Base}),
    test::CaseName());

// State and animator bool change with the press, but the objects swap later so the hand can reach
// the weapon first. The bow is still holstered at 0.25 s and in the hand at 0.35 s. Drawing right
// after the cycle also shows that the cycle lock doesn't hold up a draw.
TEST_F(CombatTest, DrawingTheBowShowsTheHandAfterItsDrawTimeAndKeepsTheQuiver) {
  hero_->weaponState = W::Sword;
  cycle();
  ASSERT_EQ(visible(), (Names{"bow_Holster", "bow_Quiver"}));
  hero_->doCombat = true;
  EXPECT_EQ(weaponStep(), Step::Taken);
  EXPECT_EQ(hero_->baseState, BaseState::Combat);
  EXPECT_TRUE(anim().GetBool("Bow")) << "the bool is set at once";
  run(0.25);
  EXPECT_EQ(visible(), (Names{"bow_Holster", "bow_Quiver"}));
  run(0.1);
  EXPECT_EQ(visible(), (Names{"bow_Hand", "bow_Quiver"}));
}

// The lock covers the draw and the cool-down after it: 0.3 + 0.5 = 0.8 s. The checks sit on both
// sides of that, at 0.75 s and 0.85 s.
TEST_F(CombatTest, ASecondToggleWithinTheSwordsDrawLockIsIgnored) {
  hero_->weaponState = W::Sword;
  setVisible({"sword_Holster"});
  hero_->doCombat = true;
  weaponStep();
  EXPECT_FALSE(hero_->canDrawHolster);
  run(0.5);
  // doCombat is still set from the first press, so this call is the second toggle, made while the
  // lock is closed. If it got through, the hero would holster a sword that has only just been
  // drawn.
  hero_->_Combat();
  EXPECT_EQ(hero_->baseState, BaseState::Combat);
  EXPECT_TRUE(anim().GetBool("Sword"));
  run(0.25);
  EXPECT_FALSE(hero_->canDrawHolster);
  run(0.1);
  EXPECT_TRUE(hero_->canDrawHolster) << "0.3 s draw plus 0.5 s cool-down";
  EXPECT_EQ(visible(), (Names{"sword_Hand"}));
}

// The toggle leaves combat at once and lets the objects follow. The rifle is still in the hand at
// 0.85 s and on its holster at 0.95 s, and the lock opens between 1.35 s and 1.45 s, which fits
// 0.9 + 0.5 = 1.4 s.
TEST_F(CombatTest, HolsteringTheRifleSwitchesAtOnceAndSwapsAfterItsHolsterTime) {
  drawn(W::Rifle);
  hero_->doCombat = true;
  hero_->_Combat();
  EXPECT_EQ(hero_->baseState, BaseState::Base);
  EXPECT_FALSE(anim().GetBool("Rifle"));
  run(0.85);
  EXPECT_EQ(visible(), Names{"rifle_Hand"});
  run(0.1);
  EXPECT_EQ(visible(), Names{"rifle_Holster"});
  run(0.4);
  EXPECT_FALSE(hero_->canDrawHolster);
  run(0.1);
  EXPECT_TRUE(hero_->canDrawHolster) << "drawing again 1.4 s after the press";
}

// There is nothing to holster, so the hero stays in combat. The lock must stay open as well, or a
// useless press would block a later real one.
TEST_F(CombatTest, TheToggleInCombatWithoutARealWeaponChangesNoState) {
  for (W w : {W::None, W::Unarmed, W::Throw}) {
    hero_->baseState = BaseState::Combat;
    hero_->weaponState = w;
    hero_->doCombat = true;
    hero_->_Combat();
    EXPECT_EQ(hero_->baseState, BaseState::Combat);
    EXPECT_TRUE(hero_->canDrawHolster);
  }
}

// The hand object is needed before anything is changed. The exception therefore leaves base state,
// animator bool and lock as they were, and no half-finished draw remains.
TEST_F(CombatTest, AMissingHandObjectStopsTheDrawBeforeTheStateChanges) {
  hero_->weapons.sword_Hand = nullptr;
  hero_->weaponState = W::Sword;
  hero_->doCombat = true;
  EXPECT_THROW(weaponStep(), StopHandler);
  EXPECT_EQ(hero_->baseState, BaseState::Base);
  EXPECT_FALSE(anim().GetBool("Sword"));
  EXPECT_TRUE(hero_->canDrawHolster);
}

// One put-away per real weapon. For the rifle the total is 0.9 + 0.5 = 1.4 s, the same timing as
// holstering it by the toggle.
struct PutAwayCase {
  const char* name;
  W weapon;
  double total;  // holster time plus cool-down
  friend void PrintTo(const PutAwayCase& c, std::ostream* os) { *os << c.name; }
};
class CombatPutAwayTest : public CombatTest, public ::testing::WithParamInterface<PutAwayCase> {};

// Unlike the toggle, which clears the animator bool at once, JustHolster keeps it until the lock
// opens and changes neither base state nor selected weapon. The hero is put in Fly to show that.
// Samples lie 0.05 s before and after the total, so for the sword at 0.75 s and 0.85 s.
TEST_P(CombatPutAwayTest, ClearsTheBoolOnlyAfterHolsterTimeAndCoolDown) {
  const auto& c = GetParam();
  drawn(c.weapon);
  hero_->baseState = BaseState::Fly;
  hero_->StartCoroutine(hero_->JustHolster());
  EXPECT_FALSE(hero_->canDrawHolster);
  run(c.total - 0.05);
  EXPECT_TRUE(anim().GetBool(namesOf(c.weapon).boolName));
  EXPECT_EQ(visible(), Names{namesOf(c.weapon).holster});
  run(0.1);
  EXPECT_FALSE(anim().GetBool(namesOf(c.weapon).boolName));
  EXPECT_TRUE(hero_->canDrawHolster);
  EXPECT_EQ(hero_->baseState, BaseState::Fly);
  EXPECT_EQ(hero_->weaponState, c.weapon);
}

INSTANTIATE_TEST_SUITE_P(Weapons, CombatPutAwayTest,
                         ::testing::Values(PutAwayCase{"Sword", W::Sword, 0.8}, PutAwayCase{"Bow", W::Bow, 1.1},
                                           PutAwayCase{"Rifle", W::Rifle, 1.4}, PutAwayCase{"Pistol", W::Pistol, 1.1}),
                         test::CaseName());

// Checked right after the start: with no real weapon the coroutine never closes the lock and hides
// nothing.
TEST_F(CombatTest, PutAwayWithoutARealWeaponDoesNothing) {
  for (W w : {W::None, W::Unarmed, W::Throw}) {
    hero_->weaponState = w;
    hero_->StartCoroutine(hero_->JustHolster());
    EXPECT_TRUE(hero_->canDrawHolster);
  }
  EXPECT_EQ(visible(), kAll);
}

// The put-away doesn't look at what is shown first. Even with the sword already on its holster it
// runs the full 0.8 s, and the bool stays set until the end.
TEST_F(CombatTest, PutAwayOfAHolsteredSwordStillLocksAndClearsTheBool) {
  hero_->weaponState = W::Sword;
  anim().SetBool("Sword", true);
  setVisible({"sword_Holster"});
  hero_->StartCoroutine(hero_->JustHolster());
  run(0.75);
  EXPECT_FALSE(hero_->canDrawHolster);
  EXPECT_TRUE(anim().GetBool("Sword"));
  run(0.1);
  EXPECT_FALSE(anim().GetBool("Sword"));
  EXPECT_EQ(visible(), Names{"sword_Holster"});
}

// A combat state with a time inside it and the held buttons. Both attack bools start set, so the
// two expected values show which was cleared and that the other was left alone.
struct ResetCase {
  const char* name;
  const char* state;
  const char* tag;
  double played;  // seconds into the state
  bool held1, held2;
  bool attack1, attack2;  // after the handler
  friend void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }
};
class CombatResetTest : public CombatTest, public ::testing::WithParamInterface<ResetCase> {};

// drawn() comes first because these resets belong to the combat handler. The state is then really
// played for the given time, since the handler takes its progress from the animator.
TEST_P(CombatResetTest, CombosAndShootingClearTheirBoolsUnlessHeld) {
  const auto& c = GetParam();
  drawn(W::Sword);
  useState(c.state, {c.tag});
  run(c.played);
  anim().SetBool("Attack1", true);
  anim().SetBool("Attack2", true);
  hero_->doAtk1 = c.held1;
  hero_->doAtk2 = c.held2;
  hero_->grounded = true;
  hero_->_Combat();
  EXPECT_EQ(anim().GetBool("Attack1"), c.attack1);
  EXPECT_EQ(anim().GetBool("Attack2"), c.attack2);
}

// Three rules meet here. Shooting clears Attack1 as soon as the button is up, even at 0 s. The
// first blows of a combo keep their bool while the button is held and clear it when released, with
// 0.5 s lying past the forty percent mark. The last blow of each side, slash2.5 and slash5, clears
// its bool at once even when held, so the combo can't run on.
INSTANTIATE_TEST_SUITE_P(
    States, CombatResetTest,
    ::testing::Values(
        ResetCase{"ShootHeld", "Rifle.Shoot", "Shoot", 2, true, false, true, true},
        ResetCase{"ShootReleased", "Rifle.Shoot", "Shoot", 0, false, false, false, true},
        ResetCase{"Slash1PastFortyPercent", "SwordCombo_L.slash1", "Attack1", 0.5, false, false, false, true},
        ResetCase{"Slash2Held", "SwordCombo_L.slash2", "Attack1", 0.5, true, false, true, true},
        // Early in the blow the bool is the spent tap that started it, not a new one.
        ResetCase{"Slash2EarlySpendsItsTap", "SwordCombo_L.slash2", "Attack1", 0.2, false, false, false, true},
        ResetCase{"Slash2_5Always", "SwordCombo_L.slash2.5", "Attack1", 0, true, false, false, true},
        ResetCase{"Slash3PastFortyPercent", "SwordCombo_R.slash3", "Attack2", 0.5, false, false, true, false},
        ResetCase{"Slash4Held", "SwordCombo_R.slash4", "Attack2", 0.5, false, true, true, true},
        ResetCase{"Slash5Always", "SwordCombo_R.slash5", "Attack2", 0, false, true, true, false}),
    test::CaseName());

// The state carries the tags Shoot and Jump and no button is held, so both bools would be
// candidates for clearing if the layer were settled.
TEST_F(CombatTest, NoResetWhileLayerZeroIsInATransition) {
  drawn(W::Rifle);
  useState("Rifle.Shoot", {"Shoot", "Jump"});
  // Starts the 1 s blend; after 0.1 s it is still under way. The assertion that follows keeps the
  // test from passing without a transition.
  anim().SetBool("Go", true);
  run(0.1);
  ASSERT_TRUE(anim().IsInTransition(0));
  anim().SetBool("Attack1", true);
  anim().SetBool("Jump", true);
  hero_->_Combat();
  EXPECT_TRUE(anim().GetBool("Attack1"));
  EXPECT_TRUE(anim().GetBool("Jump"));
}

// The combat versions of jump and attack set the bools and the upward speed, but stay silent. The
// unarmed step differs: its attacks play a sound and log a ray cast hit. Attacking also ends the
// walk.
TEST_F(CombatTest, CombatJumpAndAttackNeitherPlaySoundNorLog) {
  drawn(W::Sword);
  hero_->grounded = true;
  hero_->canJump = false;  // not consulted in combat
  hero_->doJumpDown = true;
  hero_->doAtk1Down = true;
  anim().SetBool("Walking", true);
  hero_->_Combat();
  EXPECT_TRUE(anim().GetBool("Jump"));
  EXPECT_NEAR(rb_->velocity().y, hero_->jumpHeight, 1e-4);
  EXPECT_TRUE(anim().GetBool("Attack1"));
  EXPECT_FALSE(anim().GetBool("Walking"));
  EXPECT_TRUE(Audio::get().played.empty());
  EXPECT_FALSE(Log::get().contains("ray cast hit"));
}

// The walk input switches by the tag of the current state, not by the Walking bool. In a state
// tagged MoveTree it turns walking on and sneaking off; in one tagged WalkTree the same input
// turns walking off.
TEST_F(CombatTest, CombatGaitTogglesGoByTag) {
  drawn(W::Sword);
  hero_->grounded = true;
  hero_->doWalk = true;
  anim().SetBool("Sneaking", true);
  hero_->_Combat();
  EXPECT_TRUE(anim().GetBool("Walking"));
  EXPECT_FALSE(anim().GetBool("Sneaking"));
  useState("Locomotion.AnyWalk", {"WalkTree"});
  // Set again after the controller is replaced, so the check doesn't depend on which bools survive
  // the change.
  anim().SetBool("Walking", true);
  hero_->_Combat();
  EXPECT_FALSE(anim().GetBool("Walking")) << "tagged, whatever the full name";
}

// One tap, one blow: the bool that started a blow is spent once the blow
// plays; a tap during it asks for the next one and lasts until it comes.
struct SpendCase {
  const char* name;
  // Chooses the handler: combat with a drawn sword, or the unarmed step.
  bool combat;
  const char* state;
  // Serves as both the attack bool and the tag of the blow's state, since here the two have the
  // same text.
  const char* bool_;
  friend void PrintTo(const SpendCase& c, std::ostream* os) { *os << c.name; }
};
class CombatSpendTest : public CombatTest, public ::testing::WithParamInterface<SpendCase> {
 protected:
  // Feeds one frame of input to the button under test and keeps the other one up. "down" is the
  // press in this frame, "held" the button's level, so a tap is (true, true) followed by (false,
  // false).
  void step(bool down, bool held) {
    const bool one = std::string(GetParam().bool_) == "Attack1";
    hero_->doAtk1Down = one && down;
    hero_->doAtk1 = one && held;
    hero_->doAtk2Down = !one && down;
    hero_->doAtk2 = !one && held;
    if (GetParam().combat) {
      hero_->_Combat();
    } else {
      // The unarmed step reads the state stored on the hero, so it has to be refreshed first. The
      // combat handler needs no such help.
      hero_->st = anim().GetCurrentAnimatorStateInfo(0);
      HeroCtrlSteps::unarmed(*hero_);
    }
  }
};

// No time passes between the steps, so the blow stays at its very start and progress can't explain
// a cleared bool. The handler has to tell the tap that started the blow from one made during it,
// although both set the same bool.
TEST_P(CombatSpendTest, TheStartingTapIsSpentAndATapInsideTheBlowWaitsForTheNext) {
  const auto& c = GetParam();
  if (c.combat) drawn(W::Sword);
  hero_->weaponState = c.combat ? W::Sword : W::Unarmed;
  hero_->grounded = true;
  const std::string tag = c.bool_;
  useState(c.state, {tag});
  // Stands for the tap that led into this blow.
  anim().SetBool(c.bool_, true);
  step(false, true);
  EXPECT_TRUE(anim().GetBool(c.bool_)) << "held: the combo goes on";
  step(false, false);
  EXPECT_FALSE(anim().GetBool(c.bool_)) << "released: the starting tap is spent";
  step(false, false);
  EXPECT_FALSE(anim().GetBool(c.bool_));
  step(true, true);
  EXPECT_TRUE(anim().GetBool(c.bool_)) << "a new tap inside the blow";
  // Several idle frames, because a handler that forgot the first tap was already spent would clear
  // this new one on the next frame without a button.
  for (int i = 0; i < 3; ++i) step(false, false);
  EXPECT_TRUE(anim().GetBool(c.bool_)) << "it waits for the next blow after release";
}

INSTANTIATE_TEST_SUITE_P(
    Blows, CombatSpendTest,
    ::testing::Values(SpendCase{"Punch1", false, "PunchCombo.Punch1", "Attack1"},
                      SpendCase{"Kick1", false, "KickCombo.Kick1", "Attack2"},
                      SpendCase{"Slash1", true, "SwordCombo_L.slash1", "Attack1"},
                      SpendCase{"Slash3", true, "SwordCombo_R.slash3", "Attack2"}),
    test::CaseName());

// The attack bools must not outlive combat, because the unarmed punches and kicks use the same two
// and a leftover would start one after holstering.
TEST_F(CombatTest, HolsteringClearsBothAttackBools) {
  drawn(W::Sword);
  anim().SetBool("Attack1", true);
  anim().SetBool("Attack2", true);
  hero_->doCombat = true;
  hero_->doAtk2 = true;  // still held: holstering drops it anyway
  hero_->_Combat();
  EXPECT_EQ(hero_->baseState, BaseState::Base);
  EXPECT_FALSE(anim().GetBool("Sword"));
  EXPECT_FALSE(anim().GetBool("Attack1"));
  EXPECT_FALSE(anim().GetBool("Attack2"));
}

// One unarmed step. A null result means that no attack starts, which also rules out sound, log
// line and the end of sprinting.
struct UnarmedCase {
  const char* name;
  W weapon;
  const char* state;
  bool atk1, atk2;
  const char* set;  // the attack bool set, or null
  friend void PrintTo(const UnarmedCase& c, std::ostream* os) { *os << c.name; }
};
class CombatUnarmedTest : public CombatTest, public ::testing::WithParamInterface<UnarmedCase> {};

// One value, whether an attack is expected, drives all the side effects: a started attack sets
// exactly one bool, ends sprinting, logs one hit line and plays one sound. A refused attack leaves
// all of that untouched.
TEST_P(CombatUnarmedTest, PunchesAndKicksWithSoundAndLog) {
  const auto& c = GetParam();
  hero_->weaponState = c.weapon;
  // Written straight into the stored state, which is all this step looks at, so no controller with
  // that state is needed.
  hero_->st.fullName = c.state;
  hero_->doAtk1Down = c.atk1;
  hero_->doAtk2Down = c.atk2;
  anim().SetBool("Sprinting", true);
  HeroCtrlSteps::unarmed(*hero_);
  const bool any = c.set != nullptr;
  EXPECT_EQ(anim().GetBool("Attack1"), any && std::string(c.set) == "Attack1");
  EXPECT_EQ(anim().GetBool("Attack2"), any && std::string(c.set) == "Attack2");
  EXPECT_EQ(anim().GetBool("Sprinting"), !any);
  EXPECT_EQ(Log::get().count("ray cast hit"), any ? 1u : 0u);
  EXPECT_EQ(Audio::get().played.size(), any ? 1u : 0u);
  if (any) {
    EXPECT_EQ(Audio::get().played[0].second, "punch");
  }
}

// With both buttons down the punch wins. Only None blocks attacks here; a selected but undrawn
// sword still lets the hero kick. A tap during the first blow sets its bool again to ask for the
// second, and a kick can be requested in the middle of a punch.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CombatUnarmedTest,
    ::testing::Values(UnarmedCase{"NoneNeverAttacks", W::None, "Idle", true, true, nullptr},
                      UnarmedCase{"PunchWinsOverKick", W::Unarmed, "Idle", true, true, "Attack1"},
                      UnarmedCase{"KickWithASword", W::Sword, "Idle", false, true, "Attack2"},
                      UnarmedCase{"KickWhilePunching", W::Throw, "PunchCombo.Punch1", false, true, "Attack2"},
                      UnarmedCase{"TapInPunch1AsksForPunch2", W::Unarmed, "PunchCombo.Punch1", true, false, "Attack1"},
                      UnarmedCase{"TapInKick1AsksForKick2", W::Unarmed, "KickCombo.Kick1", false, true, "Attack2"}),
    test::CaseName());

// One unarmed combo state. The time is normalized, so 0.8 means 80 percent of the clip and not
// seconds.
struct ComboCase {
  const char* name;
  const char* state;
  float time;
  bool held1, held2;
  bool attack1, attack2;
  friend void PrintTo(const ComboCase& c, std::ostream* os) { *os << c.name; }
};
class CombatComboResetTest : public CombatTest, public ::testing::WithParamInterface<ComboCase> {};

// State name and progress are written by hand, which places the cases exactly on either side of
// the limit. Both bools start set, so clearing the wrong one would show.
TEST_P(CombatComboResetTest, FirstBlowClearsPast70PercentUnlessHeldSecondAlways) {
  const auto& c = GetParam();
  hero_->st.fullName = c.state;
  hero_->st.normalizedTime = c.time;
  hero_->doAtk1 = c.held1;
  hero_->doAtk2 = c.held2;
  anim().SetBool("Attack1", true);
  anim().SetBool("Attack2", true);
  HeroCtrlSteps::combo(*hero_);
  EXPECT_EQ(anim().GetBool("Attack1"), c.attack1);
  EXPECT_EQ(anim().GetBool("Attack2"), c.attack2);
}

INSTANTIATE_TEST_SUITE_P(
    Blows, CombatComboResetTest,
    ::testing::Values(ComboCase{"Punch1Past70Percent", "PunchCombo.Punch1", 0.8f, false, false, false, true},
                      ComboCase{"Punch1Held", "PunchCombo.Punch1", 0.8f, true, false, true, true},
                      ComboCase{"Punch1Early", "PunchCombo.Punch1", 0.6f, false, false, true, true},
                      ComboCase{"Punch2Always", "PunchCombo.Punch2", 0.1f, true, true, false, true},
                      ComboCase{"Kick1Past70Percent", "KickCombo.Kick1", 0.9f, false, false, true, false},
                      ComboCase{"Kick1Held", "KickCombo.Kick1", 0.9f, false, true, true, true},
                      ComboCase{"Kick2Always", "KickCombo.Kick2", 0.0f, true, true, true, false},
                      ComboCase{"OtherStateKeepsBoth", "Idle", 0.9f, false, false, true, true}),
    test::CaseName());

}  // namespace
}  // namespace ht
