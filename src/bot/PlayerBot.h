#pragma once
// A player-bot: plays the challenge level in front of it through the inputs a
// person has (the move stick, the look pad, the buttons and keys), never by
// moving objects or calling operations. It sees what a player sees: where the
// hero and the enemies stand, the health bar, the special buttons' readiness.
//
// Each frame, before the frame's input is sampled, it decides and sets the
// axes, keys and buttons for that frame, exactly where a script's commands
// enter; a recording of the run's input is therefore a script of its play.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/handle.h"
#include "platform/input/input.h"

namespace ht {

class Engine;
class GameObject;
class HeroCtrl;
class GameManager;
class InputFeed;

// What one level came to, as the bot counted it.
struct BotResult {
  int level = 0;
  bool won = false;
  double seconds = 0;   // game time from the first frame of play to the end
  float health = 0;     // health left at the end
  std::map<std::string, int> kills;  // "melee", "hammer", "bomb", "fire", "vegetable"
  std::string line() const;          // the log line: "bot: level 3 won seconds 41.5 health ..."
};

class PlayerBot {
 public:
  enum class Special { Hammer, Bomb, Fire, Vegetable };
  // The bot plays through the feed, as a person's devices do, so its runs are
  // recorded. Without a feed it only watches: the replay of its run decides,
  // logs and ends as it did while the recording gives the input.
  PlayerBot(Engine& e, InputFeed* feed);

  // Sets this frame's input; dt is the frame about to run.
  void beforeFrame(double dt);
  // The level has ended and its end panel is up: the run may stop.
  bool finished() const { return finishedFor_ > 0.5; }
  const std::optional<BotResult>& result() const { return result_; }

 private:
  struct Enemy {
    Ref<GameObject> obj;
    glm::vec3 last{0};
    glm::vec3 velocity{0};
  };

  static const char* specialName(Special s);
  void releaseTaps();
  void tapKey(Key k);
  void tapMouse(int button);
  void setSticks(float h, float v, float look);
  void idle();

  void perceive(double dt);
  void play(double dt);
  void steerTowards(glm::vec3 point, double dt, float speed);
  bool pathTo(glm::vec3 goal, glm::vec3& next);
  void attributeKills();
  bool trySpecial();
  // The wait after a special attack before its button works again.
  double coolDown(Special s) const;
  bool climbTo(GameObject& enemy, double dt);
  void endOfLevel(double dt);
  // With --trace: "trace: bot DOING TARGET" whenever what the bot does changes.
  void doing(const char* what, const GameObject* target);

  Engine& engine_;
  InputFeed* feed_;
  std::vector<Key> tappedKeys_;
  std::vector<int> tappedMouse_;

  // Perception of this frame.
  HeroCtrl* hero_ = nullptr;
  GameManager* game_ = nullptr;
  std::vector<Enemy> enemies_;
  int level_ = 0;
  double playTime_ = 0;
  double startTime_ = 0;
  bool playing_ = false;

  // Memory.
  std::optional<Special> lastSpecial_;
  double specialReadyAt_ = 0;
  double castUntil_ = 0;
  std::array<double, 4> readyAt_{};
  double attackReadyAt_ = 0;
  double retreatUntil_ = 0;
  double stuckSince_ = 0;
  glm::vec3 stuckFrom_{0};
  double jumpReadyAt_ = 0;
  int climbPhase_ = 0;
  double climbPhaseAt_ = 0;
  std::map<std::string, int> kills_;
  std::optional<BotResult> result_;
  double finishedFor_ = 0;
  std::string doing_;
};

}  // namespace ht
