#pragma once
// A hero standing on a floor: physics, the animation pass, content written
// into a temp folder, keys and touch controls of the test's own.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/game_types.h"
#include "hero/HeroCtrl.h"
#include "hero/register_hero.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/touch/touch.h"
#include "test_support.h"

namespace ht::test {

class HeroTest : public ::testing::Test {
 protected:
  using json = nlohmann::json;
  static constexpr double kDt = 1.0 / 60;

  // Every parameter the hero's code reads or writes, so none reads as unknown.
  static json parameters() {
    json p = json::array();
    for (const char* f : {"AxisY", "MouseX", "AxisX"}) p.push_back({{"name", f}, {"type", "float"}});
    for (const char* b : {"Grounded", "Jump", "Walking", "Sprinting", "Sneaking", "Balancing", "CanLand", "Evade_F",
                          "Evade_B", "Evade_L", "Evade_R", "WallRunL", "WallRunR", "WallRunUp", "Sword", "Bow", "Rifle",
                          "Pistol", "Attack1", "Attack2", "Dance", "Pull", "Push", "Throw", "StandUp"})
      p.push_back({{"name", b}, {"type", "bool"}});
    p.push_back({{"name", "RandomM"}, {"type", "int"}});
    return p;
  }
  static json state(const std::string& name, std::vector<std::string> tags = {}) {
    return {{"name", name}, {"tags", tags}, {"length", 1}, {"loop", true}};
  }
  // Layer 0 holds `states` and starts in the first; layers 1 (feet) and 2 (aim) follow when layers is 3.
  static json controller(const json& states, int layers = 3) {
    json ls = json::array();
    ls.push_back({{"name", "Base"}, {"weight", 1}, {"ik", true}, {"default", states[0]["name"]},
                  {"states", states}, {"transitions", json::array()}});
    if (layers > 1)
      ls.push_back({{"name", "Feet"}, {"weight", 0}, {"ik", true}, {"default", "Feet"},
                    {"states", {state("Feet")}}, {"transitions", json::array()}});
    if (layers > 2)
      ls.push_back({{"name", "Aim"}, {"weight", 1}, {"ik", true}, {"default", "Aim"},
                    {"states", {state("Aim")}}, {"transitions", json::array()}});
    return {{"parameters", parameters()}, {"layers", ls}};
  }

  struct Setup {
    json states = json::array({state("Idle")});
    int layers = 3;
    float heroY = 0.02f;  // a hair above the floor: grounded, not touching
    int floorLayer = 0;
    json hero = json::object();      // HeroCtrl fields
    json children = json::array();   // below the hero, after "root"
    json objects = json::array();    // more scene roots
  };

  void SetUp() override {
    registerGameTypes();
    registerHeroTypes();
    dir_ = freshTestDir("hero");
    for (const char* d : {"scenes", "anim", "templates"}) std::filesystem::create_directories(dir_ / d);
    InputState::setCurrent(&input_);
    TouchControls::setCurrent(&touch_);
    Physics::IgnoreLayerCollision(8, 9, false);
    Audio::get().played.clear();
    Log::get().setCapture(true);
    Log::get().clearCaptured();
    e_.makeCurrent();
    e_.setContentDir(dir_.string());
    e_.setBuildList({"Hero"});
    e_.hooks.sampleInput = [this] {
      input_.beginFrame();
      touch_.beginFrame();
    };
    installAnimationPass(e_);
  }
  void TearDown() override {
    Log::get().setCapture(false);
    InputState::setCurrent(nullptr);
    TouchControls::setCurrent(nullptr);
  }

  // Loads the hero scene and runs its first frame (the hero starts in it).
  void load(const Setup& s) {
    // Assets are cached by name, so every load gets a fresh one.
    controllerName_ = "HeroTest" + std::to_string(++loads_);
    std::ofstream(dir_ / "anim" / (controllerName_ + ".json")) << controller(s.states, s.layers).dump(1);
    json ctrl = {{"type", "HeroCtrl"}, {"list", {"jump", "throw", "punch"}}};
    for (auto& [k, v] : s.hero.items()) ctrl[k] = v;
    json children = json::array({{{"name", "root"}, {"position", {0, 1, 0}}}});
    for (auto& c : s.children) children.push_back(c);
    json scene = {{"objects",
                   {{{"name", "Floor"},
                     {"layer", s.floorLayer},
                     {"position", {0, -0.5, 0}},
                     {"components", {{{"type", "BoxCollider"}, {"size", {40, 1, 40}}}}}},
                    {{"name", "Camera"}, {"tag", "MainCamera"}, {"position", {0, 2, -5}}},
                    {{"name", "Hero"},
                     {"tag", "Player"},
                     {"position", {0, s.heroY, 0}},
                     {"components",
                      {{{"type", "CapsuleCollider"}, {"radius", 0.15}, {"height", 2}, {"center", {0, 1, 0}}},
                       {{"type", "Rigidbody"}, {"useGravity", false}},
                       {{"type", "Animator"}, {"controller", controllerName_}},
                       ctrl}},
                     {"children", children}}}}};
    for (auto& o : s.objects) scene["objects"].push_back(o);
    std::ofstream(dir_ / "scenes" / "Hero.json") << scene.dump(1);
    try {
      e_.loadSceneNow(0);
    } catch (const ContentError& err) {
      FAIL() << err.text();
    }
    hero_ = e_.findPath("Hero")->GetComponent<HeroCtrl>();
    frames(1);
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) e_.frame(kDt);
  }
  // Down in the next frame, up in the one after.
  void press(Key k) {
    input_.setKey(k, true);
    frames(1);
    input_.setKey(k, false);
  }

  HeroCtrl& hero() { return *hero_; }
  Animator& anim() { return *hero_->gameObject().GetComponent<Animator>(); }
  bool param(const char* name) { return anim().GetBool(name); }
  int errors() const {
    int n = 0;
    for (auto& l : Log::get().captured()) n += l.rfind("error: ", 0) == 0;
    return n;
  }

  std::filesystem::path dir_;
  InputState input_;
  TouchControls touch_;
  Engine e_;
  PhysicsWorld physics_{e_};
  HeroCtrl* hero_ = nullptr;
  std::string controllerName_;
  int loads_ = 0;
};

}  // namespace ht::test
