#include "platform/frame.h"

#include <utility>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace ht {

void wireFrame(Engine& e, RunSteps run) {
  FrameHooks& h = e.hooks;
  // 1. Input once per frame, before anything reads it.
  h.sampleInput = std::move(run.input);
  // 2. The physics step after each round of fixed updates, so it moves by the forces they set,
  h.physicsStep = [&e](float dt) {
    if (PhysicsWorld* w = PhysicsWorld::of(e)) w->step(dt);
  };
  // 2. then that step's trigger and contact events, once its pairs are settled.
  h.physicsCallbacks = [&e] {
    if (PhysicsWorld* w = PhysicsWorld::of(e)) w->deliverEvents();
  };
  // 5. Animators after Update and the routines, so parameters set there show this frame.
  h.animationPass = [&e] { runAnimationPass(e); };
  // 7. Drawing after LateUpdate, once cameras that follow have moved.
  h.draw = std::move(run.draw);
  // 8. After removals and a scene load, so a sound whose object went this frame stops with it.
  h.endOfFrame = std::move(run.endOfFrame);
}

}  // namespace ht
