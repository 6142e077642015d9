#pragma once
// What runs in each step of the engine's frame, set in one place. The steps'
// order is the engine's own (Engine::frame); each service only offers its
// step, and a run (or a test) wires them here.
#include <functional>

namespace ht {

class Engine;

// The run's own parts of the frame; empty ones do nothing.
struct RunSteps {
  std::function<void()> input;       // reads the device (or the script's keys) for the frame
  std::function<void()> draw;        // a windowed run's picture
  std::function<void()> endOfFrame;  // the mixer, for a run that owns one
};

void wireFrame(Engine& e, RunSteps run = {});

}  // namespace ht
