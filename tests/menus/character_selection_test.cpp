/*
 * Drives the character selection panel by operation name in a small JSON scene, then checks what
 * is visible, which texts and clips result, and what the preferences hold. Most tests set
 * preferences, call start() to build the scene, press operations and read the outcome through the
 * fixture's helpers. Timed behaviour needs frames run by hand, because a press alone advances no
 * time. The preference store, played clips, captured log and LevelSelection::changeOccour outlive
 * a single start(), so tests reset whichever of them they are about to measure.
 */
#include "menus/ItemSelectionMain.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "menus/LevelSelection.h"
#include "menus/register_characters.h"
#include "platform/audio/audio.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "progress/Preferences.h"
#include "menus/menu_fixture.h"
#include "test_support.h"
#include "crashing_ops.h"

namespace ht {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Indexed by character, so the third model costs 400. menuScene() reads it without a bounds check,
// which limits a scene to five characters.
const std::vector<int> kPrices = {0, 250, 400, 900, 1500};

// The selection panel with `characters` models (the first one shown), its
// buttons and texts as plain objects, and the component on an object of its own.
json menuScene(int characters, const json& fields) {
  json objects = json::array();
  json items = json::array();
  json prices = json::array();
  for (int k = 0; k < characters; ++k) {
    const std::string name = "Char" + std::to_string(k);
    objects.push_back({{"name", name}, {"active", k == 0}});
    items.push_back(name);
    prices.push_back(kPrices[static_cast<std::size_t>(k)]);
  }
  for (const char* name : {"BtnUnlock", "BtnPlay", "PriceImg", "Lock", "BtnUnlockAll", "Selection"})
    objects.push_back({{"name", name}});
  // These begin inactive, so seeing one later proves that the component switched it on.
  for (const char* name : {"NoMoney", "MainMenuPanel", "ModePanel"}) objects.push_back({{"name", name}, {"active", false}});
  objects.push_back({{"name", "Coins"}, {"components", {{{"type", "Text"}}}}});
  objects.push_back({{"name", "PriceText"}, {"components", {{{"type", "Text"}}}}});
  // Three different coordinates, so a swapped axis would show up in the spawn position check.
  objects.push_back({{"name", "FxPoint"}, {"position", {1, 2, 3}}});
  objects.push_back({{"name", "Panel"},
                     {"components",
                      {{{"type", "ItemSelectionMain"},
                        {"ItemsList", items},
                        {"PricesList", prices},
                        {"MainMenu", "MainMenuPanel"},
                        {"LevelSelectionPanel", "ModePanel"},
                        {"Itemselection", "Selection"},
                        {"btnUnloack", "BtnUnlock"},
                        {"btnPlay", "BtnPlay"},
                        {"priceImg", "PriceImg"},
                        {"noMoney", "NoMoney"},
                        {"LockImage", "Lock"},
                        {"btnUnlockAll", "BtnUnlockAll"},
                        {"TotalCoins", "Coins"},
                        {"Price", "PriceText"},
                        {"BtnClickClip", "click"},
                        {"HamerAttack", "HammerFx"},
                        {"HamerAttackPoint", "FxPoint"}}}}});
  // Merges by key into the component just pushed, so Panel has to be the last object at this
  // point. Passing {"noMoney", nullptr} replaces that one reference with null and leaves the
  // others wired.
  objects.back()["components"][0].update(fields);
  return {{"objects", objects}};
}

class CharacterSelectionTest : public test::MenuTest {
 protected:
  CharacterSelectionTest() : MenuTest("characters", {"MainMenu"}, /*trace=*/false) {}
  void SetUp() override {
    MenuTest::SetUp();
    registerCharacterTypes();
    fs::create_directories(dir_ / "templates");
    // The temporary stream closes at the end of this statement, so the template is fully written
    // before a scene can ask for it.
    std::ofstream(dir_ / "templates" / "HammerFx.json") << json{{"object", {{"name", "HammerFx"}}}}.dump();
    // A static flag that would carry over between tests. It is cleared here so that a later true
    // comes from the test itself, and again in TearDown() for whatever runs next.
    LevelSelection::changeOccour = false;
  }
  void TearDown() override {
    LevelSelection::changeOccour = false;
    MenuTest::TearDown();
  }
  // The store's saves are counted.
  void openStore() override {
    MenuTest::openStore();
    // The observer belongs to one store object, so it is attached again on every open. The
    // comparison adds 1 for a save and 0 for other operations.
    store_->observer = [this](std::string_view op, std::string_view) { saves_ += op == "save"; };
  }
  // The default is an empty object rather than null, because json::update() throws when given
  // null.
  void start(int characters = 4, const json& fields = json::object()) {
    startWith(menuScene(characters, fields));
    // Zeroed last, so saves made while the scene starts are not counted against the presses that
    // follow.
    saves_ = 0;
  }
  void press(const std::string& op) { call("Panel", "ItemSelectionMain", op); }
  static int errors() { return static_cast<int>(test::errorCount()); }
  void pressTimes(const std::string& op, int n) {
    for (int k = 0; k < n; ++k) press(op);
  }
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest frame: 1.9 seconds is 114 frames, even if the product lands
    // slightly below 114 and would otherwise truncate to 113.
    for (int n = static_cast<int>(seconds * 60 + 0.5); n > 0; --n) e_.frame(1.0 / 60);
  }
  // The path must exist and carry a Text, since both pointers are dereferenced unchecked.
  std::string text(const std::string& path) const { return e_.findPath(path)->GetComponent<Text>()->text; }
  // The one character model on show, or -1 when none or several are.
  int shownCharacter(int characters) const {
    int found = -1;
    for (int k = 0; k < characters; ++k)
      if (shown("Char" + std::to_string(k))) {
        // A second visible model ends the search with -1, so a browse that forgets to hide the
        // previous model fails the test.
        if (found != -1) return -1;
        found = k;
      }
    return found;
  }
  void expectUnlockedLook() const {
    EXPECT_FALSE(shown("PriceImg"));
    EXPECT_FALSE(shown("BtnUnlock"));
    EXPECT_FALSE(shown("Lock"));
    EXPECT_TRUE(shown("BtnPlay"));
  }
  void expectLockedLook(int price) const {
    EXPECT_TRUE(shown("PriceImg"));
    EXPECT_EQ(text("PriceText"), std::to_string(price));
    EXPECT_TRUE(shown("BtnUnlock"));
    EXPECT_TRUE(shown("Lock"));
    EXPECT_FALSE(shown("BtnPlay"));
  }
  std::size_t clicks() const {
    std::size_t n = 0;
    // Matches both the object and the clip, so other sounds do not disturb the count.
    for (const auto& [path, clip] : Audio::get().played) n += path == "Panel" && clip == "click";
    return n;
  }
  Preferences& prefs() { return Preferences::Instance(); }

  int saves_ = 0;
};

TEST_F(CharacterSelectionTest, NewStoreOffersTheFirstCharacterAndPricesTheSecond) {
  start();
  EXPECT_EQ(prefs().UnlockedItems(), "0");
  EXPECT_EQ(text("Coins"), "$ 0");
  press("btnNext");
  EXPECT_EQ(shownCharacter(4), 1);
  expectLockedLook(250);
  press("btnPrev");
  EXPECT_EQ(shownCharacter(4), 0);
  expectUnlockedLook();
  EXPECT_EQ(clicks(), 2u);
}

TEST_F(CharacterSelectionTest, BrowsingWrapsNextToTheFirstAndPreviousToTheThird) {
  struct Case {
    int characters;
    std::vector<std::string> presses;
    std::vector<int> shownAfterEach;
  };
  // Stepping back from the first character lands on index 2, even with four: the second case gives
  // 2, 1, 0, 2. Stepping back from index 4 is an ordinary step to 3.
  const std::vector<Case> cases = {
      {4, {"btnNext", "btnNext", "btnNext", "btnNext"}, {1, 2, 3, 0}},
      {4, {"btnPrev", "btnPrev", "btnPrev", "btnPrev"}, {2, 1, 0, 2}},
      {5, {"btnNext", "btnNext", "btnNext", "btnNext", "btnNext"}, {1, 2, 3, 4, 0}},
      {5, {"btnNext", "btnNext", "btnNext", "btnNext", "btnPrev"}, {1, 2, 3, 4, 3}},
      {3, {"btnPrev", "btnNext", "btnNext", "btnPrev"}, {2, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.characters << " characters, first press " << c.presses[0]);
    start(c.characters);
    for (std::size_t k = 0; k < c.presses.size(); ++k) {
      press(c.presses[k]);
      EXPECT_EQ(shownCharacter(c.characters), c.shownAfterEach[k]) << "after press " << k;
    }
    EXPECT_EQ(clicks(), c.presses.size());
  }
}

TEST_F(CharacterSelectionTest, LockStateComparesListPiecesAsDecimalText) {
  struct Case {
    const char* list;
    int index;
    bool unlocked;
  };
  // A piece must match the index exactly. "0,12" unlocks neither 1 nor 2, and "03", " 3", "+1" and
  // "1 " do not match despite their numeric value, while empty pieces are skipped.
  const std::vector<Case> cases = {
      {"0,2", 2, true},   {"0,2", 1, false},   {"0,12", 1, false}, {"0,12", 2, false}, {"0,,3", 3, true},
      {"0,03", 3, false}, {"0, 3", 3, false},  {"0,1,", 1, true},  {"3,3", 3, true},   {"", 1, false},
      {"1", 0, false},    {"2,1,0", 0, true},  {"+1", 1, false},   {"0,1 ", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "list \"" << c.list << "\", index " << c.index);
    prefs().UnlockedItems(c.list);
    start();
    // Index 0 is already on show, so it is left and re-entered to make the checked look come from
    // a browse, as in the other cases. With list "1" it appears locked at price 0.
    if (c.index == 0) {
      press("btnNext");
      press("btnPrev");
    } else {
      pressTimes("btnNext", c.index);
    }
    ASSERT_EQ(shownCharacter(4), c.index);
    if (c.unlocked)
      expectUnlockedLook();
    else
      expectLockedLook(kPrices[static_cast<std::size_t>(c.index)]);
  }
}

TEST_F(CharacterSelectionTest, BuyingWithEnoughCoinsPaysAppendsAndSavesOnce) {
  struct Case {
    int coins;
    int left;
  };
  // 400 is exactly the price, so equality must be enough to buy; 1000 leaves 600.
  for (const Case& c : {Case{400, 0}, Case{1000, 600}}) {
    SCOPED_TRACE(testing::Message() << c.coins << " coins");
    openStore();
    // Without the reset, the second case would begin with the "0,2" bought in the first.
    prefs().Reset();
    prefs().Coins(c.coins);
    start();
    pressTimes("btnNext", 2);
    expectLockedLook(400);
    Audio::get().played.clear();

    press("BtnUnLock");
    EXPECT_EQ(prefs().Coins(), c.left);
    EXPECT_EQ(prefs().UnlockedItems(), "0,2");
    // Coins and list go out in a single save. Two saves would leave a moment where only one of
    // them is on disk.
    EXPECT_EQ(saves_, 1);
    expectUnlockedLook();
    EXPECT_EQ(text("Coins"), "$ " + std::to_string(c.left));
    EXPECT_FALSE(shown("NoMoney"));
    EXPECT_EQ(clicks(), 1u);

    // Reopening makes the next two checks read what was stored, not what the purchase left in
    // memory.
    openStore();
    EXPECT_EQ(prefs().Coins(), c.left);
    EXPECT_EQ(prefs().UnlockedItems(), "0,2");
  }
}

// A process killed at any step of a purchase's file operations comes back
// with the coins and the list both as before or both as after.
TEST_F(CharacterSelectionTest, ACrashDuringAPurchaseNeverChargesWithoutGranting) {
  const std::string prefsDir = (dir_ / "prefs").string();
  // 1000 coins on disk, the third character (400) on show, then the press
  // with the file operations cut after `budget` steps.
  auto buyWith = [&](test::CrashingOps& ops, int budget) {
    openStore();
    prefs().Reset();
    prefs().Coins(1000);
    // The starting state is written through the ordinary store first. Preferences is then reset
    // and the store replaced, so the purchase runs entirely through `ops`.
    Preferences::ResetForTests();
    store_ = std::make_unique<PrefStore>(prefsDir, &ops);
    store_->load();
    PrefStore::setCurrent(store_.get());
    Log::get().clearCaptured();  // the last cut's failed save
    start();
    pressTimes("btnNext", 2);
    // Counting and cutting begin only after the scene is up and browsed, so the steps belong to
    // the purchase alone.
    ops.steps = 0;
    ops.budget = budget;
    callOperation(*e_.findPath("Panel"), "ItemSelectionMain", "BtnUnLock", 0, false);
  };
  // An uncut run measures how many steps a purchase takes, which sets the range of cut points
  // below.
  test::CrashingOps counting;
  buyWith(counting, INT_MAX);
  const int totalSteps = counting.steps;
  ASSERT_GE(totalSteps, 4);

  struct Record {
    int coins;
    std::string unlocked;
    // Compares both fields, so a mixed state such as 600 coins with list "0" equals neither
    // `before` nor `after`.
    bool operator==(const Record&) const = default;
  };
  const Record before{1000, "0"}, after{600, "0,2"};
  bool sawBefore = false, sawAfter = false;
  for (bool tear : {false, true}) {
    // Runs from no steps done up to and including the full count, so the last round is a completed
    // purchase.
    for (int budget = 0; budget <= totalSteps; ++budget) {
      SCOPED_TRACE(testing::Message() << "steps done " << budget << (tear ? ", torn write" : ""));
      test::CrashingOps ops;
      ops.tearWrite = tear;
      buyWith(ops, budget);
      // Also moves off the store that works through `ops` before `ops` goes out of scope at the
      // end of this round.
      openStore();  // the next process, on the real disk
      const Record got{prefs().Coins(), prefs().UnlockedItems()};
      EXPECT_TRUE(got == before || got == after) << got.coins << " coins, unlocked \"" << got.unlocked << "\"";
      sawBefore |= got == before;
      sawAfter |= got == after;
    }
  }
  // Guards against an empty pass: if every cut gave the same state, the either-or check above
  // would prove little.
  EXPECT_TRUE(sawBefore);
  EXPECT_TRUE(sawAfter);
}

TEST_F(CharacterSelectionTest, BoughtCharacterStaysUnlockedWhenBrowsedAgain) {
  prefs().Coins(700);
  start();
  press("btnNext");
  press("BtnUnLock");
  // Goes through 2, 3 and 0, so the next press returns to the bought character. The 450 coins left
  // could pay for it again, yet the list must gain nothing.
  pressTimes("btnNext", 3);
  press("btnNext");
  ASSERT_EQ(shownCharacter(4), 1);
  expectUnlockedLook();
  EXPECT_EQ(prefs().UnlockedItems(), "0,1");
}

TEST_F(CharacterSelectionTest, TooFewCoinsShowsTheMessageForTwoSecondsAndChangesNothing) {
  // One coin short of the third character's 400.
  prefs().Coins(399);
  start();
  pressTimes("btnNext", 2);
  Audio::get().played.clear();

  press("BtnUnLock");
  EXPECT_TRUE(shown("NoMoney"));
  EXPECT_EQ(prefs().Coins(), 399);
  EXPECT_EQ(prefs().UnlockedItems(), "0");
  EXPECT_EQ(saves_, 0);
  expectLockedLook(400);
  EXPECT_EQ(text("Coins"), "$ 399");
  EXPECT_EQ(clicks(), 1u);

  // The two runs check at 1.9 and 2.1 seconds, either side of the two-second limit.
  run(1.9);
  EXPECT_TRUE(shown("NoMoney"));
  run(0.2);
  EXPECT_FALSE(shown("NoMoney"));
}

TEST_F(CharacterSelectionTest, TheEarliestOfSeveralRefusedBuysHidesTheMessage) {
  start();
  press("btnNext");
  press("BtnUnLock");
  run(1);
  press("BtnUnLock");
  // Now 2.1 seconds after the first refusal but only 1.1 after the second. The first timer hides
  // the message, and the second press does not extend it.
  run(1.1);
  EXPECT_FALSE(shown("NoMoney"));
}

TEST_F(CharacterSelectionTest, PlayStoresTheOneBasedCharacterAndOpensTheModeChoice) {
  struct Case {
    int nextPresses;
    int stored;
  };
  for (const Case& c : {Case{0, 1}, Case{3, 4}}) {
    SCOPED_TRACE(testing::Message() << c.nextPresses << " next presses");
    start();
    pressTimes("btnNext", c.nextPresses);
    Audio::get().played.clear();
    Log::get().clearCaptured();
    // Reset again after browsing, so the single save expected below is the one made by the play
    // press.
    saves_ = 0;

    press("Btnplay");
    EXPECT_EQ(prefs().Itemselected(), c.stored);
    EXPECT_EQ(saves_, 1);
    EXPECT_TRUE(Log::get().contains("Item Selected" + std::to_string(c.stored)));
    EXPECT_FALSE(shown("Selection"));
    EXPECT_TRUE(shown("ModePanel"));
    EXPECT_EQ(clicks(), 1u);
  }
}

TEST_F(CharacterSelectionTest, UnlockSucceedUnlocksEveryCharacterWithoutTouchingTheList) {
  start();
  press("btnNext");
  expectLockedLook(250);

  press("UnlockSucceed");
  EXPECT_TRUE(LevelSelection::changeOccour);
  EXPECT_EQ(prefs().UnlockedAll(), 1);
  EXPECT_EQ(Log::get().count("All Level Unlocked"), 1u);
  // The look changes at once, without another browse.
  expectUnlockedLook();
  EXPECT_FALSE(shown("BtnUnlockAll"));
  // Unlocking everything is held in a separate value that overrides the list, so the list keeps
  // only what was bought.
  EXPECT_EQ(prefs().UnlockedItems(), "0");
  EXPECT_EQ(clicks(), 1u);  // only the browse

  for (int k = 0; k < 4; ++k) {
    press("btnNext");
    expectUnlockedLook();
  }
}

TEST_F(CharacterSelectionTest, StoredUnlockAllTakesEffectWhenThePanelStarts) {
  prefs().UnlockedAll(1);
  prefs().UnlockedItems("0");
  start();
  EXPECT_FALSE(shown("BtnUnlockAll"));
  EXPECT_TRUE(LevelSelection::changeOccour);
  EXPECT_EQ(Log::get().count("All Level Unlocked"), 1u);
  // Visits 1, 2, 3 and 2, none of which is in the stored list "0".
  for (const char* op : {"btnNext", "btnNext", "btnNext", "btnPrev"}) {
    press(op);
    expectUnlockedLook();
  }
}

TEST_F(CharacterSelectionTest, RewardedCoinsAddUpAndTheTextFollowsNextFrame) {
  prefs().Coins(5);
  start();
  saves_ = 0;
  press("RewardedCoinsSuccess");
  press("RewardedCoinsSuccess");
  // Each reward adds 100 and saves by itself: 5 + 100 + 100 = 205. The text still reads 5 because
  // it is refreshed per frame, not by the reward.
  EXPECT_EQ(prefs().Coins(), 205);
  EXPECT_EQ(saves_, 2);
  EXPECT_EQ(text("Coins"), "$ 5");
  e_.frame(1.0 / 60);
  EXPECT_EQ(text("Coins"), "$ 205");
  EXPECT_EQ(clicks(), 0u);
}

TEST_F(CharacterSelectionTest, BackAndUnlockAllButtonsOnlyClickAndSwitchPanels) {
  start();
  press("BtnUnlockAll");
  EXPECT_EQ(clicks(), 1u);
  // The button press alone grants nothing; the unlock happens in UnlockSucceed.
  EXPECT_EQ(prefs().UnlockedAll(), 0);
  EXPECT_TRUE(shown("BtnUnlockAll"));
  EXPECT_FALSE(LevelSelection::changeOccour);
  EXPECT_EQ(saves_, 0);

  press("BtnMianMenu");
  EXPECT_EQ(clicks(), 2u);
  EXPECT_TRUE(shown("MainMenuPanel"));
  EXPECT_FALSE(shown("Selection"));
}

TEST_F(CharacterSelectionTest, MissingMessageStopsARefusedBuyBeforeTheCoinTextAndClick) {
  prefs().Coins(7);
  start(4, {{"noMoney", nullptr}});
  press("btnNext");
  Audio::get().played.clear();
  prefs().Coins(3);  // the per-frame refresh has not run since
  const int before = errors();
  ASSERT_EQ(callOperation(*e_.findPath("Panel"), "ItemSelectionMain", "BtnUnLock", 0, false), "");
  EXPECT_EQ(errors(), before + 1);
  // Had the refused buy carried on past the missing message, the text would read "$ 3".
  EXPECT_EQ(text("Coins"), "$ 7");
  EXPECT_EQ(clicks(), 0u);
  EXPECT_EQ(prefs().UnlockedItems(), "0");
}

TEST_F(CharacterSelectionTest, MissingUnlockAllButtonStillUnlocksEverythingBeforeIt) {
  start(4, {{"btnUnlockAll", nullptr}});
  press("btnNext");
  const int before = errors();
  ASSERT_EQ(callOperation(*e_.findPath("Panel"), "ItemSelectionMain", "UnlockSucceed", 0, false), "");
  EXPECT_EQ(errors(), before + 1);
  // The stored value, the flag and the unlocked look all hold despite the error, so they must be
  // applied before the button is touched.
  EXPECT_EQ(prefs().UnlockedAll(), 1);
  EXPECT_TRUE(LevelSelection::changeOccour);
  expectUnlockedLook();
}

TEST_F(CharacterSelectionTest, HammerEffectSpawnsOnceAtItsPointAfterTwoPointSevenSeconds) {
  start();
  // 2.6 and then 2.8 seconds bracket the 2.7-second delay.
  run(2.6);
  EXPECT_EQ(e_.find("HammerFx"), nullptr);
  run(0.2);
  GameObject* fx = e_.find("HammerFx");
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->transform().position(), glm::vec3(1, 2, 3));
  // Long enough for another 2.7-second delay to pass, so a repeating timer would leave a second
  // copy.
  run(5);
  int copies = 0;
  for (GameObject* o : e_.allObjects()) copies += o->name == "HammerFx";
  EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace ht
