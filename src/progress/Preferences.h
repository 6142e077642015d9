#pragma once
// The player's persisted progress: one record per process, mirrored into the
// preference store on every change.
#include <memory>
#include <string>

namespace ht {

class Preferences {
 public:
  static Preferences& Instance();
  // Drops the record so the next Instance() builds and loads it again, as a
  // new process would.
  static void ResetForTests();

  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;
  ~Preferences() = default;

  int Level() const { return _levelSelected; }
  void Level(int v);
  int LevelUnlock() const { return _levelUnlock; }
  void LevelUnlock(int v);
  int Score() const { return _score; }
  void Score(int v);
  int Coins() const { return _coins; }
  void Coins(int v);
  int RateUs() const { return _rateUs; }
  void RateUs(int v);
  const std::string& UnlockedItems() const { return _unlockedItems; }
  void UnlockedItems(std::string v);
  int Itemselected() const { return _itemselected; }
  void Itemselected(int v);
  int UnlockedAll() const { return _unlockedAll; }
  void UnlockedAll(int v);
  int FreeModeVideo() const { return _freeModeVideo; }
  void FreeModeVideo(int v);
  int AdsRemoved() const { return _adsRemoved; }
  void AdsRemoved(int v);
  int GameMode() const { return _gamemode; }
  void GameMode(int v);
  int FirstPack() const { return _1stPack; }
  void FirstPack(int v);
  int SecondPack() const { return _2ndPack; }
  void SecondPack(int v);
  int ThirdPack() const { return _3rdPack; }
  void ThirdPack(int v);
  int Control() const { return _control; }
  void Control(int v);

  // Empties the whole preference store, not only this record's keys. Changes
  // waiting in a batch are dropped with the rest.
  void Reset();

  // While a Batch lives, setters change memory only; the outermost batch's end
  // writes the record once, so an operation that changes several values
  // (a purchase: coins, then the unlocked list) reaches the disk whole or not
  // at all. The save also happens when a handler stops early, so the changes
  // made before the stop stand.
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Preferences& p_;
  };
  bool CheckInternetConnectivity() const;

 private:
  Preferences();
  void Save();
  void Load();
  void changed();

  int _batchDepth = 0;
  bool _batchDirty = false;

  static std::unique_ptr<Preferences> _instance;

  int _levelSelected = 1;
  int _levelUnlock = 1;
  int _score = 0;
  int _coins = 0;
  int _rateUs = 0;
  std::string _unlockedItems = "1";
  int _itemselected = 1;
  int _unlockedAll = 0;
  int _freeModeVideo = 0;
  int _adsRemoved = 0;
  int _gamemode = 0;
  int _1stPack = 0;
  int _2ndPack = 0;
  int _3rdPack = 0;
  int _control = 1;
};

}  // namespace ht
