/*
 * Keeps the player's progress in memory and copies it to the preference store. The first
 * Instance() call loads the record, getters read memory, and each setter goes through changed(),
 * which saves at once or, inside a Batch, marks the record for one save at the end. A save writes
 * the whole record, not just the changed value.
 */
#include "progress/Preferences.h"

#include <exception>

#include "platform/app/app.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace ht {

std::unique_ptr<Preferences> Preferences::_instance;

Preferences& Preferences::Instance() {
  // The constructor is private, so std::make_unique could not call it.
  if (!_instance) _instance.reset(new Preferences());
  return *_instance;
}

void Preferences::ResetForTests() { _instance.reset(); }

Preferences::Preferences() { Load(); }

void Preferences::Save() {
  PrefStore& s = PrefStore::current();
  s.setInt("level", _levelSelected);
  s.setInt("levelUnlock", _levelUnlock);
  s.setInt("score", _score);
  s.setInt("rateUs", _rateUs);
  s.setInt("control", _control);
  s.setInt("coins", _coins);
  s.setString("unlockedItems", _unlockedItems);
  s.setInt("itemselected", _itemselected);
  s.setInt("unlockedAll", _unlockedAll);
  s.setInt("freeModeVideo", _freeModeVideo);
  // Shares the key of _freeModeVideo and overwrites it; kept so saved records
  // read back as they always have.
  s.setInt("freeModeVideo", _adsRemoved);
  s.setInt("gamemode", _gamemode);
  s.setInt("1stPack", _1stPack);
  s.setInt("2ndPack", _2ndPack);
  s.setInt("3rdPack", _3rdPack);
  s.save();
}

// These defaults replace the initial values in the class, since the constructor calls Load: a
// fresh store gives _itemselected 0, not 1.
void Preferences::Load() {
  const PrefStore& s = PrefStore::current();
  _levelSelected = s.getInt("level", 1);
  _levelUnlock = s.getInt("levelUnlock", 1);
  _score = s.getInt("score", 0);
  _rateUs = s.getInt("rateUs", 0);
  _control = s.getInt("control", 1);
  _coins = s.getInt("coins", 0);
  _unlockedItems = s.getString("unlockedItems", "0");
  _itemselected = s.getInt("itemselected", 0);
  _unlockedAll = s.getInt("unlockedAll", 0);
  _freeModeVideo = s.getInt("freeModeVideo", 0);
  _adsRemoved = s.getInt("freeModeVideo", 0);
  _gamemode = s.getInt("gamemode", 0);
  _1stPack = s.getInt("1stPack", 0);
  _2ndPack = s.getInt("2ndPack", 0);
  _3rdPack = s.getInt("3rdPack", 0);
}

void Preferences::changed() {
  if (_batchDepth > 0)
    _batchDirty = true;
  else
    Save();
}

Preferences::Batch::Batch() : p_(Instance()) { ++p_._batchDepth; }

Preferences::Batch::~Batch() {
  // Only the outermost batch saves: an inner one takes the depth from 2 to 1 and leaves the mark
  // for the outer. A batch without changes writes nothing.
  if (--p_._batchDepth > 0 || !p_._batchDirty) return;
  p_._batchDirty = false;
  // May run while a stopped handler unwinds; a second exception would end the process.
  try {
    p_.Save();
  } catch (const std::exception& e) {
    // The new values stay in memory, so the next successful save includes them. Outside a batch, a
    // failed save throws to the setter's caller instead.
    Log::get().error("cannot save preferences: ", e.what());
  }
}

void Preferences::Reset() {
  // Keeps an enclosing batch from saving for changes made before the reset. The depth stays as it
  // is, because that batch still has to close.
  _batchDirty = false;
  PrefStore& s = PrefStore::current();
  s.deleteAll();
  s.save();
  // Comes last so that the emptied store yields the defaults.
  Load();
}

// Asks only what kind of connection the device reports; no server is contacted.
bool Preferences::CheckInternetConnectivity() const {
  Reachability r = App::current().reachability();
  return r == Reachability::ViaCarrierDataNetwork || r == Reachability::ViaLocalAreaNetwork;
}

// The setters take any value without a range check, and save even when it equals the old one.
void Preferences::Level(int v) { _levelSelected = v; changed(); }
void Preferences::LevelUnlock(int v) { _levelUnlock = v; changed(); }
void Preferences::Score(int v) { _score = v; changed(); }
void Preferences::Coins(int v) { _coins = v; changed(); }
void Preferences::RateUs(int v) { _rateUs = v; changed(); }
void Preferences::UnlockedItems(std::string v) { _unlockedItems = std::move(v); changed(); }
void Preferences::Itemselected(int v) { _itemselected = v; changed(); }
void Preferences::UnlockedAll(int v) { _unlockedAll = v; changed(); }
void Preferences::FreeModeVideo(int v) { _freeModeVideo = v; changed(); }
void Preferences::AdsRemoved(int v) { _adsRemoved = v; changed(); }
void Preferences::GameMode(int v) { _gamemode = v; changed(); }
void Preferences::FirstPack(int v) { _1stPack = v; changed(); }
void Preferences::SecondPack(int v) { _2ndPack = v; changed(); }
void Preferences::ThirdPack(int v) { _3rdPack = v; changed(); }
void Preferences::Control(int v) { _control = v; changed(); }

}  // namespace ht
