// One frame of 100 animated characters: the data-driven animator against the
// same six states, transitions and parameter writes coded by hand.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/math/math.h"
#include "platform/frame.h"

namespace {

using namespace ht;

constexpr int kObjects = 100;
constexpr float kDamp = 0.15f;

// HandDriver repeats this table in code: thresholds and blend times in decide(), clip lengths in
// length(), velocities in speedOf(). A change here needs the same change there, or the two
// benchmarks stop doing equal work.
const char* kController = R"({
  "parameters": [{"name": "AxisY", "type": "float"}, {"name": "AxisX", "type": "float"},
                 {"name": "MouseX", "type": "float"}, {"name": "Grounded", "type": "bool", "default": true}],
  "layers": [{"name": "Base", "default": "Idle", "states": [
      {"name": "Idle"},
      {"name": "Walk", "loop": true, "rootMotion": {"velocity": [0, 0, 1.2], "scale": ["AxisX", null, "AxisY"], "turnRate": 90, "turnScale": "MouseX"}},
      {"name": "Run", "loop": true, "rootMotion": {"velocity": [0, 0, 3], "scale": ["AxisX", null, "AxisY"], "turnRate": 90, "turnScale": "MouseX"}},
      {"name": "Jump", "length": 0.6},
      {"name": "Fall"},
      {"name": "Land", "length": 0.4}],
    "transitions": [
      {"from": "Idle", "to": "Jump", "when": [{"param": "MouseX", "greater": 0.9}]},
      {"from": "Idle", "to": "Walk", "when": [{"param": "AxisY", "greater": 0.1}]},
      {"from": "Walk", "to": "Idle", "when": [{"param": "AxisY", "less": 0.1}]},
      {"from": "Walk", "to": "Run", "when": [{"param": "AxisY", "greater": 0.6}]},
      {"from": "Run", "to": "Walk", "when": [{"param": "AxisY", "less": 0.6}]},
      {"from": "Jump", "to": "Fall", "exitTime": 1.0},
      {"from": "Fall", "to": "Land", "when": [{"param": "Grounded", "is": true}], "duration": 0.05},
      {"from": "Land", "to": "Idle", "exitTime": 1.0},
      {"from": "any", "to": "Fall", "when": [{"param": "Grounded", "is": false}]}]}]
})";

// The same inputs for both versions: smooth, out of phase between objects.
struct Targets {
  float y, x, mouse;
  bool grounded;
};
// AxisY stays within 0 to 1, AxisX within -0.3 to 0.3 and MouseX within -1 to 1. Grounded is false
// for the last half second of every four, which forces regular falls. Each index runs 0.37 s ahead
// of the one before.
Targets targets(int index) {
  const float t = static_cast<float>(Time::time()) + static_cast<float>(index) * 0.37f;
  return {0.5f + 0.5f * std::sin(t), 0.3f * std::cos(1.3f * t), std::sin(0.7f * t), std::fmod(t, 4.0f) < 3.5f};
}

class AnimDriver : public Component {
 public:
  int index = 0;
  // Null until Start has run; Update relies on it.
  Animator* a = nullptr;
  void Start() override { a = GetComponent<Animator>(); }
  void Update() override {
    const Targets g = targets(index);
    const float dt = Time::deltaTime();
    a->SetFloat("AxisY", g.y, kDamp, dt);
    a->SetFloat("AxisX", g.x, kDamp, dt);
    a->SetFloat("MouseX", g.mouse, kDamp, dt);
    a->SetBool("Grounded", g.grounded);
  }
};

// The hand-written machine: an enum, timers and the same rules.
class HandDriver : public Component {
 public:
  enum class S { Idle, Walk, Run, Jump, Fall, Land };
  int index = 0;
  float axisY = 0, axisX = 0, mouseX = 0, vY = 0, vX = 0, vM = 0;
  bool grounded = true;
  // next and nextTime mean something only while inTransition is true; until the blend ends, state
  // is still the old one.
  S state = S::Idle, next = S::Idle;
  bool inTransition = false;
  // time and nextTime are fractions of a state's length, while elapsed and duration are in
  // seconds.
  float time = 0, nextTime = 0, elapsed = 0, duration = 0;

  // Used as a divisor, so no state may return 0. Jump's 0.6 makes time reach 1 after 0.6 s.
  static float length(S s) { return s == S::Jump ? 0.6f : s == S::Land ? 0.4f : 1.0f; }
  static float speedOf(S s) { return s == S::Walk ? 1.2f : s == S::Run ? 3.0f : 0.0f; }

  void begin(S to, float d) {
    next = to;
    nextTime = 0;
    elapsed = 0;
    duration = d;
    inTransition = true;
  }
  // Called only when no blend is running. Within a state the first match wins: in Idle, mouseX
  // 0.95 with axisY 0.5 jumps instead of walking.
  void decide() {
    switch (state) {
      case S::Idle:
        if (mouseX > 0.9f) return begin(S::Jump, 0.1f);
        if (axisY > 0.1f) return begin(S::Walk, 0.1f);
        break;
      case S::Walk:
        if (axisY < 0.1f) return begin(S::Idle, 0.1f);
        if (axisY > 0.6f) return begin(S::Run, 0.1f);
        break;
      case S::Run:
        if (axisY < 0.6f) return begin(S::Walk, 0.1f);
        break;
      case S::Jump:
        if (time >= 1.0f) return begin(S::Fall, 0.1f);
        break;
      case S::Fall:
        if (grounded) return begin(S::Land, 0.05f);
        break;
      case S::Land:
        if (time >= 1.0f) return begin(S::Idle, 0.1f);
        break;
    }
    // Reached only if the state's own rules did not return, so those beat the fall. Fall itself is
    // excluded, or it would restart its own blend while in the air.
    if (!grounded && state != S::Fall) begin(S::Fall, 0.1f);
  }

  void Update() override {
    const Targets g = targets(index);
    const float dt = Time::deltaTime();
    const float inf = INFINITY;
    // vY, vX and vM hold each axis's damping speed from frame to frame, so they must not be shared
    // or reset.
    axisY = math::smoothDamp(axisY, g.y, vY, kDamp, inf, dt);
    axisX = math::smoothDamp(axisX, g.x, vX, kDamp, inf, dt);
    mouseX = math::smoothDamp(mouseX, g.mouse, vM, kDamp, inf, dt);
    grounded = g.grounded;
  }
  void LateUpdate() override {
    // Where the animation pass would run.
    const float dt = Time::deltaTime();
    time += dt / length(state);
    float share = 0;
    if (inTransition) {
      nextTime += dt / length(next);
      elapsed += dt;
      // The new state's weight: 1/60 s into a 0.1 s blend it is about 0.17, leaving 0.83 for the
      // old one. The cap keeps 1 - share from going negative.
      share = std::min(1.0f, elapsed / duration);
    }
    auto motion = [&](S s, float w, glm::vec3& d, float& turn) {
      const float v = speedOf(s);
      if (v == 0 || w <= 0) return;
      // At axisY 0.5 and full weight, Walk adds 1.2 * 0.5 / 60 = 0.01 along local z per frame.
      d += glm::vec3(0, 0, v) * glm::vec3(axisX, 1, axisY) * dt * w;
      turn += 90 * mouseX * dt * w;
    };
    glm::vec3 d(0);
    float turn = 0;
    motion(state, 1 - share, d, turn);
    if (inTransition) motion(next, share, d, turn);
    // The new state keeps the time it gained during the blend: Land enters at 0.05 / 0.4 = 0.125
    // or slightly later. The next decision waits for the following frame.
    if (inTransition && elapsed >= duration) {
      state = next;
      time = nextTime;
      inTransition = false;
    } else if (!inTransition) {
      decide();
    }
    if (d != glm::vec3(0) || turn != 0) {
      Transform& t = transform();
      // d is in local space, so it is rotated by the heading from before this frame's turn;
      // swapping the two calls would change the path.
      t.setPosition(t.position() + t.rotation() * d);
      t.setRotation(t.rotation() * math::angleAxis(turn, glm::vec3(0, 1, 0)));
    }
  }
};

void BM_Frame100Animators(benchmark::State& state) {
  Engine e;
  wireFrame(e);
  // One parsed controller serves all the animators.
  AnimControllerRef c(parseControllerAsset(kController, "bench/anim.json", "Bench"));
  for (int i = 0; i < kObjects; ++i) {
    GameObject* o = e.createObject("hero");
    o->AddComponent<Animator>()->controller = c;
    o->AddComponent<AnimDriver>()->index = i;
  }
  // Runs outside the timed loop, so that start-up work is not measured.
  e.frame(1.0 / 60);
  for (auto _ : state) e.frame(1.0 / 60);
}
BENCHMARK(BM_Frame100Animators);

void BM_Frame100Animators_BaselineHandWritten(benchmark::State& state) {
  // No wireFrame here: HandDriver advances its states and moves its object in its own LateUpdate.
  Engine e;
  for (int i = 0; i < kObjects; ++i) e.createObject("hero")->AddComponent<HandDriver>()->index = i;
  e.frame(1.0 / 60);
  for (auto _ : state) e.frame(1.0 / 60);
}
BENCHMARK(BM_Frame100Animators_BaselineHandWritten);

}  // namespace

BENCHMARK_MAIN();
