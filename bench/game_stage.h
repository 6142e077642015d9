#pragma once
// An engine with physics, the animation pass, the game's content and a touch
// layer, for benchmarks that run the game's own characters.
#include "app/game_types.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/touch/touch.h"
#include "platform/frame.h"

#ifndef HT_CONTENT_DIR
#define HT_CONTENT_DIR "content"
#endif

namespace bench {

struct GameStage {
  GameStage() {
    ht::registerGameTypes();
    ht::PrefStore::setCurrent(&prefs);
    ht::Log::get().setSink(nullptr);
    ht::wireFrame(e, {.input = [this] { touch.beginFrame(); }});
    e.setContentDir(HT_CONTENT_DIR);
    ht::TouchControls::setCurrent(&touch);
  }
  ~GameStage() {
    ht::Log::get().setSink(stdout);
    ht::TouchControls::setCurrent(nullptr);
    ht::PrefStore::setCurrent(nullptr);
  }
  // A square floor `side` metres wide with its top at y = 0, and the object
  // tagged "MainCamera".
  ht::GameObject* floorAndCamera(float side = 400) {
    ht::GameObject* floor = e.createObject("Floor");
    floor->AddComponent<ht::BoxCollider>()->setSize({side, 1, side});
    floor->transform().setPosition({0, -0.5f, 0});
    ht::GameObject* cam = e.createObject("MainCamera");
    cam->tag = "MainCamera";
    return cam;
  }
  ht::PrefStore prefs{"/tmp/ht-bench-prefs"};
  ht::Engine e;
  ht::PhysicsWorld world{e};
  ht::TouchControls touch;
};

}  // namespace bench
