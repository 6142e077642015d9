#include "bot/PlayerBot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hero/HeroCtrl.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/app/input_feed.h"
#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/nav/nav.h"
#include "progress/GameManager.h"
#include "progress/Preferences.h"
#include "world/blasts.h"

namespace ht {

namespace {

constexpr const char* kEnemyTags[] = {"Enemy1", "Enemy2", "Enemy3", "Enemy4", "Enemy5"};
// The hero turns 75 degrees a second per unit of look; a brisk swipe on the
// look pad is about this many units.
constexpr float kMaxLook = 8;
constexpr float kTurnPerLook = 75;
// Resting a thumb on the stick: the hero keeps turning with the look pad
// (a hero with the stick let go leaves the look to the camera).
constexpr float kRestStick = 0.04f;
constexpr float kMeleeReach = 1.25f;
constexpr double kAttackEvery = 0.3;
// Health (of 10) below which the bot backs off an enemy it cannot blast.
constexpr float kHurt = 3.0f;
// However many specials are ready, one at a time and a breath between them.
constexpr double kSpecialRest = 5;

float yawOf(glm::vec3 d) { return glm::degrees(std::atan2(d.x, d.z)); }
float wrap(float a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}
using math::flatDistance;

}  // namespace

const char* PlayerBot::specialName(Special s) {
  switch (s) {
    case Special::Hammer: return "hammer";
    case Special::Bomb: return "bomb";
    case Special::Fire: return "fire";
    case Special::Vegetable: return "vegetable";
  }
  return "?";
}

namespace {

std::string numberText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

std::string BotResult::line() const {
  std::string s = "bot: level " + std::to_string(level) + (won ? " won" : " lost") + " seconds " + numberText(seconds) +
                  " health " + numberText(health);
  for (const char* k : {"melee", "hammer", "bomb", "fire", "vegetable"}) {
    auto it = kills.find(k);
    s += std::string(" ") + k + " " + std::to_string(it == kills.end() ? 0 : it->second);
  }
  return s;
}

void PlayerBot::doing(const char* what, const GameObject* target) {
  std::string text = std::string(what) + (target ? " " + target->path() : "");
  if (text == doing_) return;
  doing_ = std::move(text);
  Log::get().trace("bot " + doing_);
}

PlayerBot::PlayerBot(Engine& e, InputFeed* feed) : engine_(e), feed_(feed) {}

// ---- inputs ----

void PlayerBot::releaseTaps() {
  if (feed_) {
    for (Key k : tappedKeys_) feed_->key(k, false);
    for (int b : tappedMouse_) feed_->mouseButton(b, false);
  }
  tappedKeys_.clear();
  tappedMouse_.clear();
}

void PlayerBot::tapKey(Key k) {
  if (feed_) feed_->key(k, true);
  tappedKeys_.push_back(k);
}

void PlayerBot::tapMouse(int button) {
  if (feed_) feed_->mouseButton(button, true);
  tappedMouse_.push_back(button);
}

void PlayerBot::setSticks(float h, float v, float look) {
  if (!feed_) return;
  feed_->axis("Horizontal", h);
  feed_->axis("Vertical", v);
  feed_->axis("Mouse X", look);
}

void PlayerBot::idle() { setSticks(0, 0, 0); }

// ---- perception ----

void PlayerBot::perceive(double dt) {
  GameManager* gm = nullptr;
  for (GameManager* g : engine_.findObjectsOfType<GameManager>())
    if (g->gameObject().activeInHierarchy()) gm = g;
  if (gm != game_) {
    // A level (re)loaded: start afresh.
    game_ = gm;
    playTime_ = 0;
    playing_ = false;
    kills_.clear();
    result_.reset();
    finishedFor_ = 0;
    lastSpecial_.reset();
    specialReadyAt_ = attackReadyAt_ = retreatUntil_ = jumpReadyAt_ = castUntil_ = 0;
    readyAt_.fill(0);
    climbPhase_ = 0;
    enemies_.clear();
  }
  hero_ = nullptr;
  for (HeroCtrl* h : engine_.findObjectsOfType<HeroCtrl>())
    if (h->gameObject().activeInHierarchy() && !h->gameObject().removing()) {
      hero_ = h;
      break;
    }
  if (!game_) return;
  level_ = Preferences::Instance().Level();

  attributeKills();
  std::vector<Enemy> now;
  for (const char* tag : kEnemyTags)
    for (GameObject* o : engine_.findAllWithTag(tag)) {
      if (!o->activeInHierarchy() || o->removing()) continue;
      Enemy e{Ref<GameObject>(o), o->transform().position(), glm::vec3(0)};
      // How fast it comes, from where it stood last frame.
      for (const Enemy& before : enemies_)
        if (before.obj.get() == o && dt > 0)
          e.velocity = glm::mix(before.velocity, (e.last - before.last) / static_cast<float>(dt), 0.3f);
      now.push_back(e);
    }
  enemies_ = std::move(now);
}

// An enemy seen last frame and gone now was killed by the blast nearest to
// where it stood; the blast's kind names the attack.
void PlayerBot::attributeKills() {
  std::vector<rgObjectsS*> blasts;
  for (rgObjectsS* b : engine_.findObjectsOfType<rgObjectsS>()) blasts.push_back(b);
  for (const Enemy& e : enemies_) {
    GameObject* o = e.obj.get();
    if (o && !o->removing()) continue;
    const rgObjectsS* best = nullptr;
    float bestD = std::numeric_limits<float>::max();
    for (const rgObjectsS* b : blasts) {
      const float d = glm::length(b->gameObject().transform().position() - e.last);
      if (d <= b->radius + 0.5f && d < bestD) {
        best = b;
        bestD = d;
      }
    }
    std::string kind = "melee";
    if (best) {
      const std::string& n = best->gameObject().name;
      if (n.find("HammerBlast") != std::string::npos)
        kind = "hammer";
      else if (n.find("VegetableBurst") != std::string::npos)
        kind = "vegetable";
      else if (n.find("FireEffect") != std::string::npos)
        kind = "fire";
      else if (n.find("ColorBomb") != std::string::npos)
        kind = lastSpecial_ == Special::Fire ? "fire" : "bomb";
    }
    ++kills_[kind];
  }
}

// ---- the frame ----

void PlayerBot::beforeFrame(double dt) {
  releaseTaps();
  perceive(dt);
  if (!game_) return;
  if (result_) {
    endOfLevel(dt);
    return;
  }
  const bool over = game_->completed() || GameManager::PlayerHealth < 0;
  if (over) {
    BotResult r;
    r.level = level_;
    r.won = game_->completed() && GameManager::PlayerHealth >= 0;
    r.seconds = playTime_;
    r.health = GameManager::PlayerHealth;
    r.kills = kills_;
    Log::get().line(r.line());
    result_ = r;
    idle();
    return;
  }
  if (!hero_) return;
  if (!playing_) startTime_ = Time::time();
  playing_ = true;
  playTime_ = Time::time() - startTime_;
  play(dt);
}

void PlayerBot::endOfLevel(double dt) {
  idle();
  const char* panels[] = {"LevelComplete", "GameOver", "RateUsPanel"};
  bool shown = false;
  for (const char* p : panels)
    if (GameObject* o = engine_.findPath(std::string("CanvasGamePLay/") + p)) shown = shown || o->activeInHierarchy();
  if (shown) finishedFor_ += dt;
}

bool PlayerBot::pathTo(glm::vec3 goal, glm::vec3& next) {
  const glm::vec3 from = hero_->transform().position();
  NavMeshSurface* s = NavMeshSurface::of(hero_->gameObject());
  const NavMesh* mesh = s ? s->mesh() : nullptr;
  std::vector<glm::vec3> corners;
  if (!mesh || !mesh->findPath(from, goal, corners) || corners.size() < 2) return false;
  // The path may end short of the goal (its end off the mesh): it is no way there.
  if (flatDistance(corners.back(), goal) > 1.0f || std::fabs(corners.back().y - goal.y) > 1.0f) return false;
  next = corners.back();
  for (std::size_t i = 1; i < corners.size(); ++i)
    if (flatDistance(corners[i], from) > 0.4f) {
      next = corners[i];
      break;
    }
  return true;
}

void PlayerBot::steerTowards(glm::vec3 point, double dt, float speed) {
  const Transform& t = hero_->transform();
  const glm::vec3 to = point - t.position();
  const float err = wrap(yawOf(to) - yawOf(t.forward()));
  const float look = std::clamp(err / (kTurnPerLook * static_cast<float>(dt)), -kMaxLook, kMaxLook);
  // Turn on the spot first when the way lies well to the side.
  const float v = std::fabs(err) < 50 ? speed : kRestStick;
  setSticks(0, v, look);
}

// What a player learns of each special attack: which button, how long until
// its blasts land, where they land (the hero's spawn points) and how far they
// reach (a little less than the blasts' radius, to be sure).
bool PlayerBot::trySpecial() {
  if (!hero_->AttackCallingOne || hero_->baseState != BaseState::Base || !hero_->grounded) return false;
  const double now = Time::time();
  if (now < specialReadyAt_) return false;
  struct Move {
    Special which;
    Key key;
    double delay;
    float reach;
    std::vector<const Transform*> points;
  };
  const HeroCtrl& h = *hero_;
  const std::vector<const Transform*> vb = {h.insPointEffectVB1.get(), h.insPointEffectVB2.get(),
                                            h.insPointEffectVB3.get()};
  const Move moves[] = {
      {Special::Bomb, Key::P, 0.7, 1.4f, vb},
      {Special::Fire, Key::L, 0.5, 1.4f, vb},
      {Special::Vegetable, Key::H, 1.3, 1.2f, vb},
      {Special::Hammer, Key::G, 1.4, 1.4f, {h.insPointEffectHammer.get()}},
  };
  const Move* best = nullptr;
  int bestHits = 0;
  for (const Move& m : moves) {
    if (now < readyAt_[static_cast<int>(m.which)]) continue;
    int hits = 0;
    for (const Enemy& e : enemies_) {
      const GameObject* o = e.obj.get();
      if (!o) continue;
      const glm::vec3 later = o->transform().position() + e.velocity * static_cast<float>(m.delay);
      for (const Transform* p : m.points)
        if (p && glm::length(p->position() - later) < m.reach) {
          ++hits;
          break;
        }
    }
    if (hits > bestHits) {
      best = &m;
      bestHits = hits;
    }
  }
  // Fists for one enemy; a special for a crowd, or for one when badly hurt.
  const int worth = GameManager::PlayerHealth < kHurt ? 1 : 2;
  if (!best || bestHits < worth) return false;
  tapKey(best->key);
  lastSpecial_ = best->which;
  // Stand still while it lands, then wait out its cool-down before the next.
  castUntil_ = now + best->delay;
  specialReadyAt_ = now + best->delay + kSpecialRest;
  readyAt_[static_cast<int>(best->which)] = now + best->delay + coolDown(best->which);
  return true;
}

double PlayerBot::coolDown(Special) const { return 0; }

bool PlayerBot::climbTo(GameObject& enemy, double dt) {
  const glm::vec3 ep = enemy.transform().position();
  const Transform& me = hero_->transform();
  // The climb edge nearest the enemy at the height it stands on.
  GameObject* edge = nullptr;
  float best = std::numeric_limits<float>::max();
  for (GameObject* o : engine_.allObjects()) {
    if (o->name != "climbObjectTop" || !o->activeInHierarchy()) continue;
    const glm::vec3 p = o->transform().position();
    if (std::fabs(p.y - ep.y) > 0.6f) continue;
    const float d = flatDistance(p, ep);
    if (d < best) {
      best = d;
      edge = o;
    }
  }
  if (!edge || best > 6) return false;
  const glm::vec3 face = edge->transform().forward();  // into the wall
  glm::vec3 stand = edge->transform().position() - glm::normalize(glm::vec3(face.x, 0, face.z)) * 0.8f;
  stand.y = me.position().y;
  const double now = Time::time();
  if (hero_->baseState == BaseState::Climb) {
    // Hanging: let the stick go, then pull up onto the top.
    setSticks(0, 0, 0);
    if (climbPhase_ < 2) {
      climbPhase_ = 2;
      climbPhaseAt_ = now;
    }
    if (climbPhase_ == 2 && now - climbPhaseAt_ > 1.6) {
      tapKey(Key::E);
      climbPhase_ = 3;
      climbPhaseAt_ = now;
    }
    if (climbPhase_ == 3 && now - climbPhaseAt_ > 4) climbPhase_ = 2;  // try the pull-up again
    return true;
  }
  if (climbPhase_ >= 2) climbPhase_ = 0;
  if (climbPhase_ == 0) {
    glm::vec3 next;
    if (flatDistance(me.position(), stand) > 0.3f) {
      if (!pathTo(stand, next)) next = stand;
      steerTowards(next, dt, flatDistance(me.position(), stand) < 1.5f ? 0.4f : 1.0f);
      return true;
    }
    climbPhase_ = 1;
    climbPhaseAt_ = now;
  }
  // At the foot of the wall: face it, walk into it and reach up.
  const float err = wrap(yawOf(face) - yawOf(me.forward()));
  const float look = std::clamp(err / (kTurnPerLook * static_cast<float>(dt)), -kMaxLook, kMaxLook);
  if (std::fabs(err) > 4) {
    setSticks(0, kRestStick, look);
    climbPhaseAt_ = now;
    return true;
  }
  setSticks(0, 1, look);
  if (now - climbPhaseAt_ > 0.5) {
    tapKey(Key::E);
    climbPhaseAt_ = now;
  }
  if (flatDistance(me.position(), stand) > 1.5f) climbPhase_ = 0;
  return true;
}

void PlayerBot::play(double dt) {
  const Transform& me = hero_->transform();
  const glm::vec3 pos = me.position();
  const double now = Time::time();

  // The nearest enemy, by the way there where there is one.
  GameObject* target = nullptr;
  float targetD = std::numeric_limits<float>::max();
  for (const Enemy& e : enemies_) {
    GameObject* o = e.obj.get();
    if (!o) continue;
    const glm::vec3 p = o->transform().position();
    const float d = flatDistance(p, pos) + 4 * std::max(0.0f, std::fabs(p.y - pos.y) - 1.0f);
    if (d < targetD) {
      targetD = d;
      target = o;
    }
  }
  if (!target) {
    doing("waits", nullptr);
    setSticks(0, kRestStick, 0);
    return;
  }
  const glm::vec3 tp = target->transform().position();
  const float dist = flatDistance(tp, pos);
  const bool high = tp.y - pos.y > 1.5f;

  if (hero_->baseState == BaseState::Climb || (high && dist < 12)) {
    if (climbTo(*target, dt)) {
      doing(climbPhase_ >= 2 ? "climbs" : "goes to climb to", target);
      return;
    }
  }
  if (hero_->baseState != BaseState::Base && hero_->baseState != BaseState::Combat) {
    // Swimming or flying by accident: head for the target all the same.
    doing("swims or flies to", target);
    steerTowards(tp, dt, 1);
    return;
  }

  // Badly hurt with an enemy at hand and nothing to blast it with: back off.
  const bool specialReady = hero_->AttackCallingOne && now >= specialReadyAt_;
  if (GameManager::PlayerHealth < kHurt && dist < 2.5f && !specialReady) retreatUntil_ = now + 1.2;
  if (now < retreatUntil_) {
    doing("backs off from", target);
    glm::vec3 away = pos - tp;
    away.y = 0;
    if (glm::length(away) < 1e-3f) away = -me.forward();
    glm::vec3 goal = pos + glm::normalize(away) * 4.0f;
    glm::vec3 next;
    if (!pathTo(goal, next)) next = goal;
    steerTowards(next, dt, 1);
    return;
  }

  if (now < castUntil_) {
    setSticks(0, kRestStick, 0);
    return;
  }
  if (trySpecial()) {
    doing(specialName(*lastSpecial_), target);
    setSticks(0, kRestStick, 0);
    return;
  }

  if (dist < kMeleeReach && std::fabs(tp.y - pos.y) < 1.0f) {
    // In reach: face it and strike.
    const float err = wrap(yawOf(tp - pos) - yawOf(me.forward()));
    const float look = std::clamp(err / (kTurnPerLook * static_cast<float>(dt)), -kMaxLook, kMaxLook);
    setSticks(0, kRestStick, look);
    doing("strikes", target);
    if (std::fabs(err) < 30 && now >= attackReadyAt_) {
      tapMouse(0);
      attackReadyAt_ = now + kAttackEvery;
    }
    return;
  }

  glm::vec3 next;
  if (!pathTo(tp, next)) next = tp;
  doing("runs to", target);
  steerTowards(next, dt, 1);

  // Not getting anywhere: hop.
  if (glm::length(pos - stuckFrom_) > 0.3f) {
    stuckFrom_ = pos;
    stuckSince_ = now;
  } else if (now - stuckSince_ > 1.5 && now >= jumpReadyAt_) {
    if (feed_) feed_->pressButton("Jump");
    jumpReadyAt_ = now + 2;
    stuckSince_ = now;
  }
}

}  // namespace ht
