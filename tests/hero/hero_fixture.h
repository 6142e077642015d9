#pragma once
// The hero tests' one fixture: physics, the animation pass, content written
// into a temp folder, keys and touch controls of the test's own. A test either
// loads a hero standing on a floor (load) or builds a switched-off one whose
// steps it drives by hand (bareHero).
#include <cmath>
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
#include "platform/render/renderer.h"
#include "platform/touch/touch.h"
#include "platform/frame.h"
#include "test_support.h"

namespace ht::test {

class HeroTest : public ::testing::Test {
 protected:
  using json = nlohmann::json;
  static constexpr double kDt = 1.0 / 60;

  // Every parameter the hero's code reads or writes, so none reads as unknown,
  // and "Go", which only tests set, to start a transition.
  static json parameters() {
    json p = json::array();
    for (const char* f : {"AxisY", "MouseX", "AxisX"}) p.push_back({{"name", f}, {"type", "float"}});
    for (const char* b : {"Grounded", "Jump", "Walking", "Sprinting", "Sneaking", "Balancing", "CanLand", "Evade_F",
                          "Evade_B", "Evade_L", "Evade_R", "WallRunL", "WallRunR", "WallRunUp", "Sword", "Bow", "Rifle",
                          "Pistol", "Attack1", "Attack2", "Dance", "Pull", "Push", "Throw", "StandUp", "Go",
                          "WallLow", "WallHigh", "Climb", "ClimbShort", "ClimbDown", "ClimbDownShort", "WallClimb",
                          "HangL", "HangR", "CornerL", "CornerR", "Top", "Overhang"})
      p.push_back({{"name", b}, {"type", "bool"}});
    p.push_back({{"name", "RandomM"}, {"type", "int"}});
    return p;
  }
  static json state(const std::string& name, std::vector<std::string> tags = {}, bool loop = true) {
    return {{"name", name}, {"tags", tags}, {"length", 1}, {"loop", loop}};
  }
  // A transition of `seconds` between two states of layer 0 while the bool `param` is on.
  static json transition(const std::string& from, const std::string& to, const std::string& param, double seconds) {
    return {
        {"from", from}, {"to", to}, {"duration", seconds}, {"when", json::array({{{"param", param}, {"is", true}}})}};
  }
  // Layer 0 holds `states` and starts in the first; layers 1 (feet) and 2 (aim) follow when layers is 3.
  static json controller(const json& states, int layers = 3, const json& transitions = json::array()) {
    json ls = json::array();
    ls.push_back({{"name", "Base"}, {"weight", 1}, {"ik", true}, {"default", states[0]["name"]},
                  {"states", states}, {"transitions", transitions}});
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
    json root = json::object();      // more keys of "root" (layer, components, children)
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
    e_.makeCurrent();
    e_.setContentDir(dir_.string());
    e_.setBuildList({"Hero"});
    wireFrame(e_, {.input = [this] {
                     input_.beginFrame();
                     touch_.beginFrame();
                   }});
  }

  // Loads the hero scene and runs its first frame (the hero starts in it).
  void load(const Setup& s) {
    const std::string controllerName = writeController(controller(s.states, s.layers));
    json ctrl = {{"type", "HeroCtrl"}, {"list", {"jump", "throw", "punch"}}};
    for (auto& [k, v] : s.hero.items()) ctrl[k] = v;
    json children = json::array({{{"name", "root"}, {"position", {0, 1, 0}}}});
    for (auto& [k, v] : s.root.items()) children[0][k] = v;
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
                       {{"type", "Animator"}, {"controller", controllerName}},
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
    rb_ = hero_->gameObject().GetComponent<Rigidbody>();
    frames(1);
  }

  // A switched-off hero (no per-frame step of its own) with a one-layer
  // animator in "Idle", a body without gravity, its sound source and the three
  // sounds; its special-attack latch is free.
  HeroCtrl& bareHero() {
    GameObject* o = e_.createObject("Hero");
    o->AddComponent<Animator>();
    rb_ = o->AddComponent<Rigidbody>();
    rb_->setUseGravity(false);
    AudioSource* src = o->AddComponent<AudioSource>();
    hero_ = o->AddComponent<HeroCtrl>();
    hero_->setEnabled(false);
    hero_->a = &anim();
    hero_->hero = &o->transform();
    hero_->rb = rb_;
    hero_->srcBtnClick = src;
    hero_->list = {{"jump"}, {"throw"}, {"punch"}};
    hero_->AttackCallingOne = true;
    useController(controller(json::array({state("Idle")}), 1));
    return *hero_;
  }
  // Gives the hero's animator a fresh controller asset.
  void useController(const json& doc) {
    anim().setController(AnimControllerRef(loadControllerAsset(dir_.string(), writeController(doc))));
  }
  // An empty object template under `name`.
  void writeTemplate(const std::string& name) {
    std::ofstream(dir_ / "templates" / (name + ".json")) << json{{"object", {{"name", name}}}}.dump(1);
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) e_.frame(kDt);
  }
  void run(double seconds) { frames(static_cast<int>(std::lround(seconds / kDt))); }
  // Down in the next frame, up in the one after.
  void press(Key k) {
    input_.setKey(k, true);
    frames(1);
    input_.setKey(k, false);
  }

  HeroCtrl& hero() { return *hero_; }
  Animator& anim() { return *hero_->gameObject().GetComponent<Animator>(); }
  bool param(const char* name) { return anim().GetBool(name); }
  int errors() const { return static_cast<int>(test::errorCount()); }
  std::vector<std::string> sounds() const {
    std::vector<std::string> out;
    for (auto& p : Audio::get().played) out.push_back(p.second);
    return out;
  }

  std::filesystem::path dir_;
  InputState input_;
  TouchControls touch_;
  Engine e_;
  PhysicsWorld physics_{e_};
  HeroCtrl* hero_ = nullptr;
  Rigidbody* rb_ = nullptr;
  ServiceScope services_;

 private:
  // Assets are cached by name, so every controller gets a name of its own.
  std::string writeController(const json& doc) {
    const std::string name = "HeroTest" + std::to_string(++controllers_);
    std::ofstream(dir_ / "anim" / (name + ".json")) << doc.dump(1);
    return name;
  }
  int controllers_ = 0;
};

}  // namespace ht::test
