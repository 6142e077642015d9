/*
 * Runs the saved progress record against a real preference store in a folder on disk. The store
 * reports its operations to an observer that appends them to a shared call log, so tests can
 * compare the exact sequence of writes as well as the resulting values. Replacing the store and
 * dropping the record stands in for a restart, and whatever is read after that has come from disk.
 * Most expectations rest on two shared values: the record of a first run and the call list of one
 * full save.
 */
#include "test_support.h"
#include "progress/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/app.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace ht {
namespace {

namespace fs = std::filesystem;
using Call = std::pair<std::string, std::string>;

// A fresh preference folder per test and a record that has not been built yet.
class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::freshTestDir("preferences").string();
    newProcess();
  }
  // The record is reached through a static accessor and outlives the fixture, so it is dropped
  // here to leave none of this test's values behind.
  void TearDown() override { Preferences::ResetForTests(); }
  // What a restart does: a store read back from disk and no record in memory.
  void newProcess() {
    store_ = std::make_unique<PrefStore>(dir_);
    store_->load();
    // The log keeps its own strings because the views need not outlive the call. Capturing `this`
    // works since the fixture owns the store.
    store_->observer = [this](std::string_view op, std::string_view key) { calls_.emplace_back(op, key); };
    // The previous store is already destroyed by now, so the current pointer has to move to the
    // new one before a record is built.
    PrefStore::setCurrent(store_.get());
    Preferences::ResetForTests();
    // Tests start with an empty log, whatever the steps above recorded.
    calls_.clear();
  }
  static Preferences& prefs() { return Preferences::Instance(); }

  std::string dir_;
  std::unique_ptr<PrefStore> store_;
  std::vector<Call> calls_;
  test::ServiceScope services_;
};

// Filled by position, so the field order must match every initializer list below; two swapped ints
// would still compile.
struct Expected {
  int level, levelUnlock, score, coins, rateUs;
  std::string unlockedItems;
  int itemselected, unlockedAll, freeModeVideo, adsRemoved, gameMode, first, second, third, control;
};

void expectRecord(const Preferences& p, const Expected& e) {
  EXPECT_EQ(p.Level(), e.level);
  EXPECT_EQ(p.LevelUnlock(), e.levelUnlock);
  EXPECT_EQ(p.Score(), e.score);
  EXPECT_EQ(p.Coins(), e.coins);
  EXPECT_EQ(p.RateUs(), e.rateUs);
  EXPECT_EQ(p.UnlockedItems(), e.unlockedItems);
  EXPECT_EQ(p.Itemselected(), e.itemselected);
  EXPECT_EQ(p.UnlockedAll(), e.unlockedAll);
  EXPECT_EQ(p.FreeModeVideo(), e.freeModeVideo);
  EXPECT_EQ(p.AdsRemoved(), e.adsRemoved);
  EXPECT_EQ(p.GameMode(), e.gameMode);
  EXPECT_EQ(p.FirstPack(), e.first);
  EXPECT_EQ(p.SecondPack(), e.second);
  EXPECT_EQ(p.ThirdPack(), e.third);
  EXPECT_EQ(p.Control(), e.control);
}

// An empty store does not mean all zeros: level, levelUnlock and control start at 1, and
// unlockedItems at "0".
const Expected kFirstRun{1, 1, 0, 0, 0, "0", 0, 0, 0, 0, 0, 0, 0, 0, 1};

// What one save of the record looks like to the store.
const std::vector<Call> kWholeRecordSave = {
    {"setInt", "level"},        {"setInt", "levelUnlock"},   {"setInt", "score"},         {"setInt", "rateUs"},
    {"setInt", "control"},      {"setInt", "coins"},         {"setString", "unlockedItems"},
    {"setInt", "itemselected"}, {"setInt", "unlockedAll"},   {"setInt", "freeModeVideo"},
    {"setInt", "freeModeVideo"}, {"setInt", "gamemode"},     {"setInt", "1stPack"},       {"setInt", "2ndPack"},
    {"setInt", "3rdPack"},      {"save", ""}};

TEST_F(PreferencesTest, EmptyStoreGivesTheValuesForAbsentKeysAndReadsTouchNothing) {
  expectRecord(prefs(), kFirstRun);
  EXPECT_EQ(&prefs(), &Preferences::Instance());
  EXPECT_TRUE(calls_.empty());
  // Defaults are supplied on reading and are not written back.
  EXPECT_TRUE(store_->values().empty());
}

TEST_F(PreferencesTest, EverySetterWritesTheWholeRecordInOrderAndFlushesOnce) {
  // The setters run in turn on one record, so their values add up for the disk check at the end.
  const std::vector<std::pair<const char*, std::function<void(Preferences&)>>> setters = {
      {"Level", [](Preferences& p) { p.Level(4); }},
      {"LevelUnlock", [](Preferences& p) { p.LevelUnlock(4); }},
      {"Score", [](Preferences& p) { p.Score(4); }},
      {"Coins", [](Preferences& p) { p.Coins(p.Coins() - 40); }},
      {"RateUs", [](Preferences& p) { p.RateUs(1); }},
      {"UnlockedItems", [](Preferences& p) { p.UnlockedItems(p.UnlockedItems() + ",2"); }},
      {"Itemselected", [](Preferences& p) { p.Itemselected(3); }},
      {"UnlockedAll", [](Preferences& p) { p.UnlockedAll(1); }},
      {"FreeModeVideo", [](Preferences& p) { p.FreeModeVideo(1); }},
      {"AdsRemoved", [](Preferences& p) { p.AdsRemoved(1); }},
      {"GameMode", [](Preferences& p) { p.GameMode(2); }},
      {"FirstPack", [](Preferences& p) { p.FirstPack(1); }},
      {"SecondPack", [](Preferences& p) { p.SecondPack(1); }},
      {"ThirdPack", [](Preferences& p) { p.ThirdPack(1); }},
      {"Control", [](Preferences& p) { p.Control(0); }},
  };
  for (const auto& [name, set] : setters) {
    SCOPED_TRACE(name);
    // Cleared for each setter, so the comparison covers the writes of that one call.
    calls_.clear();
    set(prefs());
    EXPECT_EQ(calls_, kWholeRecordSave);
  }
  // The record as written, including values no setter above changed.
  PrefStore disk(dir_);
  disk.load();
  EXPECT_EQ(disk.getInt("level"), 4);
  // Coins started at 0 and had 40 taken away; the balance is not clamped at zero.
  EXPECT_EQ(disk.getInt("coins"), -40);
  EXPECT_EQ(disk.getString("unlockedItems"), "0,2");
  EXPECT_EQ(disk.getInt("itemselected"), 3);
  EXPECT_EQ(disk.getInt("control"), 0);
  EXPECT_EQ(disk.getInt("3rdPack"), 1);
  // A save makes 15 set calls but leaves 14 keys, because freeModeVideo is written twice.
  EXPECT_EQ(disk.values().size(), 14u);
}

TEST_F(PreferencesTest, AValueSetInOneProcessIsReadInTheNext) {
  prefs().Level(11);  // past the last level: stored as it is
  prefs().LevelUnlock(5);
  prefs().Coins(-25);
  prefs().RateUs(1);
  // The empty and the repeated entry must come back unchanged: the list is stored as plain text.
  prefs().UnlockedItems("0,,2,2");
  prefs().Itemselected(2);
  prefs().UnlockedAll(1);
  prefs().GameMode(2);
  prefs().Score(900);
  prefs().FirstPack(3);
  prefs().SecondPack(4);
  prefs().ThirdPack(5);
  prefs().Control(7);
  newProcess();
  expectRecord(prefs(), {11, 5, 900, -25, 1, "0,,2,2", 2, 1, 0, 0, 2, 3, 4, 5, 7});
}

TEST_F(PreferencesTest, AdsRemovedSharesTheFreeModeVideoKey) {
  // Written past the record, so it takes a save and a restart for the getters to see it.
  store_->setInt("freeModeVideo", 7);
  store_->save();
  newProcess();
  EXPECT_EQ(prefs().FreeModeVideo(), 7);
  EXPECT_EQ(prefs().AdsRemoved(), 7);

  // The second write of the key is the one that stays.
  prefs().AdsRemoved(0);
  prefs().FreeModeVideo(3);
  EXPECT_EQ(prefs().FreeModeVideo(), 3);
  // In memory the two fields differ, 3 and 0. The save writes 3 and then 0 under the same key; the
  // default of -1 shows that the 0 is really stored.
  EXPECT_EQ(store_->getInt("freeModeVideo", -1), 0);
  newProcess();
  EXPECT_EQ(prefs().FreeModeVideo(), 0);
  EXPECT_EQ(prefs().AdsRemoved(), 0);

  prefs().AdsRemoved(1);
  newProcess();
  EXPECT_EQ(prefs().FreeModeVideo(), 1);
  EXPECT_EQ(prefs().AdsRemoved(), 1);
}

TEST_F(PreferencesTest, ResetEmptiesTheWholeStoreAndReloads) {
  prefs().Itemselected(3);
  prefs().Coins(500);
  // This key is not among those the record saves, so its absence afterwards shows that Reset
  // clears more than its own keys.
  store_->setInt("removeads", 1);
  calls_.clear();

  prefs().Reset();

  // Reloading after the wipe adds no set calls, so the defaults stay out of the store.
  EXPECT_EQ(calls_, (std::vector<Call>{{"deleteAll", ""}, {"save", ""}}));
  EXPECT_TRUE(store_->values().empty());
  expectRecord(prefs(), kFirstRun);
  newProcess();
  EXPECT_TRUE(store_->values().empty());
  expectRecord(prefs(), kFirstRun);
}

TEST_F(PreferencesTest, ABatchWritesTheWholeRecordOnceWhenTheOutermostEnds) {
  {
    Preferences::Batch outer;
    prefs().Coins(prefs().Coins() + 100);
    {
      Preferences::Batch inner;
      prefs().Coins(prefs().Coins() - 40);
      prefs().UnlockedItems(prefs().UnlockedItems() + ",2");
    }
    prefs().Level(3);
    EXPECT_TRUE(calls_.empty());
    // Neither the three setters nor the end of the inner batch has reached the store, though the
    // getters already see the new values.
    EXPECT_FALSE(store_->hasKey("coins"));
  }
  EXPECT_EQ(calls_, kWholeRecordSave);

  // Setters outside a batch save at once again.
  calls_.clear();
  prefs().Score(5);
  EXPECT_EQ(calls_, kWholeRecordSave);

  newProcess();
  // 0 + 100 - 40: the inner setter worked on the outer one's unsaved balance.
  EXPECT_EQ(prefs().Coins(), 60);
  EXPECT_EQ(prefs().UnlockedItems(), "0,2");
  EXPECT_EQ(prefs().Level(), 3);
}

TEST_F(PreferencesTest, ABatchWithoutChangesWritesNothing) {
  { Preferences::Batch b; }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(PreferencesTest, AHandlerStoppedInsideABatchStillSavesWhatItChanged) {
  try {
    Preferences::Batch b;
    prefs().Coins(70);
    throw std::runtime_error("missing reference");
  } catch (const std::runtime_error&) {
  }
  // Unwinding destroys the batch before the handler is entered, and that is when the save happens.
  EXPECT_EQ(calls_, kWholeRecordSave);
  newProcess();
  EXPECT_EQ(prefs().Coins(), 70);
}

TEST_F(PreferencesTest, ResetInsideABatchDropsWhatWasWaiting) {
  // Saved at once, so Reset has stored data to delete as well as the waiting change.
  prefs().Coins(10);
  {
    Preferences::Batch b;
    prefs().Coins(99);
    prefs().Reset();
  }
  // A batch that still saved on ending would have put the keys back.
  EXPECT_TRUE(store_->values().empty());
  newProcess();
  expectRecord(prefs(), kFirstRun);
}

// A stored value of the wrong kind is read as its default, but the file is
// kept before the next save replaces it.
TEST_F(PreferencesTest, StoredValuesOfTheWrongKindAreKeptAsBadAndReadAsDefaults) {
  const std::string text =
      R"({"level": 4, "coins": "lots", "unlockedItems": 7, "freeModeVideo": "x", "itemselected": 2})";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // store loads it.
  std::ofstream(dir_ + "/prefs.json") << text;
  Log::get().clearCaptured();
  newProcess();
  // Only the three bad values fall back; level 4 and itemselected 2 are kept from the same file.
  expectRecord(prefs(), {4, 1, 0, 0, 0, "0", 2, 0, 0, 0, 0, 0, 0, 0, 1});
  std::vector<std::string> keysNamed;
  for (const std::string& line : Log::get().captured()) {
    ASSERT_TRUE(line.starts_with("error: preferences file ")) << line;
    // Takes the text between the first pair of double quotes, which is the key.
    keysNamed.push_back(line.substr(line.find('"') + 1, line.find('"', line.find('"') + 1) - line.find('"') - 1));
  }
  // Each key once, though "freeModeVideo" is read twice.
  EXPECT_EQ(keysNamed, (std::vector<std::string>{"coins", "unlockedItems", "freeModeVideo"}));

  prefs().Coins(5);
  EXPECT_EQ(test::readAll(dir_ + "/prefs.json.bad"), text);
  newProcess();
  EXPECT_EQ(prefs().Coins(), 5);
  EXPECT_EQ(prefs().Level(), 4);
  // The log was not cleared since the first load, so still three lines means the rewritten file
  // raised no new errors.
  EXPECT_EQ(Log::get().captured().size(), 3u);
}

TEST_F(PreferencesTest, ConnectivityFollowsReachability) {
  App app;
  App::setCurrent(&app);
  // Both states are asked of the same record, so an answer remembered from the first pass would
  // fail the second.
  for (bool online : {true, false}) {
    app.setNetwork(online);
    EXPECT_EQ(prefs().CheckInternetConnectivity(), online);
  }
  // The app is a local, so the current pointer is cleared before it goes out of scope.
  App::setCurrent(nullptr);
}

}  // namespace
}  // namespace ht
