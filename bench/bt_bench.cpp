// 200 enemies deciding once per frame: a 15-node behaviour tree each, against
// a hand-written state machine that perceives the same way and makes the
// same decisions (kick in reach with a cool-down, chase in sight, else patrol).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/bt/compiled.h"
#include "platform/core/engine.h"
#include "ratio_report.h"

namespace ht::bt {
void addBenchShapes(Shapes& s);  // bench/bt, made at build time
}

namespace {

using namespace ht;
using bt::Status;

// Runs kAgents enemies through a behaviour tree and through a hand-written state machine, and
// compares the cost of a frame. TreeSide and HandSide offer the same frame() and memory(), and
// each frame first writes position and facing into every agent's memory through perceive() and
// then lets the agents decide. The decisions come out as the flags isrun, iswalk and iskick.
// Before anything is timed, main has sameDecisions() step both sides together and stops if a flag
// differs.
constexpr int kAgents = 200;
constexpr float kDt = 1.0f / 60;
constexpr float kReach = 1.5f, kSight = 10, kSightCos = 0.5f;  // 60 degrees either side

// Where agent i stands at time t: circling the player at the origin, in and
// out of reach and sight, each on its own phase.
glm::vec3 placeOf(int i, double t) {
  float a = static_cast<float>(t * 0.7 + i * 0.37);
  // The radius swings between 1 and 13, so each agent passes through kReach and out beyond kSight.
  float r = 1.0f + 6.0f * (1.0f + std::sin(static_cast<float>(t * 0.5 + i)));
  return {r * std::cos(a), 0, r * std::sin(a)};
}
glm::vec3 facingOf(int i, double t) {
  // Facing turns at 1.3 radians per second against 0.7 for the circling, so agents keep gaining
  // and losing sight of the player.
  float a = static_cast<float>(t * 1.3 + i);
  return {std::cos(a), 0, std::sin(a)};
}

bool near(glm::vec3 pos) { return glm::length(pos) <= kReach; }
bool sees(glm::vec3 pos, glm::vec3 facing) {
  float d = glm::length(pos);
  // The player is at the origin, so -pos / d points at it. The test for a tiny d comes first to
  // avoid dividing by zero. Facing must have length 1: from (5, 0, 0), facing (-1, 0, 0) gives 1
  // and sees, while facing (0, 0, 1) gives 0 and does not.
  return d <= kSight && (d < 1e-4f || glm::dot(facing, -pos / d) >= kSightCos);
}

struct Near : bt::Condition {
  bt::In<glm::vec3> pos;
  static void describe(bt::LeafBuilder<Near>& b) { b.in("pos", &Near::pos); }
  bool check(bt::Tick& t) override { return near(pos.get(t)); }
};
struct InSight : bt::Condition {
  bt::In<glm::vec3> pos, facing;
  static void describe(bt::LeafBuilder<InSight>& b) { b.in("pos", &InSight::pos).in("facing", &InSight::facing); }
  bool check(bt::Tick& t) override { return sees(pos.get(t), facing.get(t)); }
};


// The agents' objects, one engine for both sides.
struct World {
  // The sides keep a reference to this World, so it has to outlive them.
  Engine engine;
  std::vector<GameObject*> objects;
  World() {
    for (int i = 0; i < kAgents; ++i) objects.push_back(engine.createObject("Enemy"));
  }
};

// What both variants share: the agents' positions and facings for this frame.
template <class Write>
void perceive(double t, Write write) {
  for (int i = 0; i < kAgents; ++i) write(i, placeOf(i, t), facingOf(i, t));
}

struct TreeSide {
  const World& w;
  double time = 0;
  std::shared_ptr<const bt::TreeDef> def;
  std::vector<std::unique_ptr<bt::Agent>> agents;
  int pos = -1, facing = -1;
  const std::string path = "Enemy";

  explicit TreeSide(const World& world, bool walked = false) : w(world) {
    static const bool once = [] {
      bt::Nodes::get().add<Near>("Near");
      bt::Nodes::get().add<InSight>("InSight");
      bt::addBenchShapes(bt::Shapes::get());
      return true;
    }();
    (void)once;
    def = bt::loadTree(HT_BENCH_DIR, "Kicker");
    for (int i = 0; i < kAgents; ++i) agents.push_back(std::make_unique<bt::Agent>(def, walked));
    pos = def->memory.find("pos");
    facing = def->memory.find("facing");
  }
  void frame() {
    time += kDt;
    perceive(time, [&](int i, glm::vec3 p, glm::vec3 f) {
      agents[static_cast<std::size_t>(i)]->memory().set(pos, p);
      agents[static_cast<std::size_t>(i)]->memory().set(facing, f);
    });
    for (int i = 0; i < kAgents; ++i) {
      auto& a = *agents[static_cast<std::size_t>(i)];
      a.tick(*w.objects[static_cast<std::size_t>(i)], nullptr, kDt, path);
    }
  }
  const bt::WorkingMemory& memory(int i) const { return agents[static_cast<std::size_t>(i)]->memory(); }
};

// The same decisions written out by hand, writing the same memory items.
struct HandEnemy {
  enum class Mode { Patrol, Chase, Attack } mode = Mode::Patrol;
  bool kicking = false;
  // The very low coolUntil lets the first kick start at once.
  double kickEnd = 0, coolUntil = -1e300, restUntil = 0;
  bool resting = false;
  // These are memory slots, filled in by HandSide's constructor; update() must not run before
  // that.
  int isrun, iswalk, iskick, pos, facing;

  void update(bt::WorkingMemory& m, double t) {
    glm::vec3 p = m.get<glm::vec3>(pos);
    if (near(p)) {
      // Done only on entering reach, not on every frame spent there.
      if (mode != Mode::Attack) {
        mode = Mode::Attack;
        m.set(isrun, false);
        resting = false;
      }
      // One branch runs per frame, so a kick that ends leaves the next step to the following
      // frame. A kick begun at t = 10 ends at about 10.5, and none can start before about 11.5.
      if (kicking) {
        if (t >= kickEnd) {
          kicking = false;
          m.set(iskick, false);
          coolUntil = t + 1;
        }
      } else if (resting) {
        // The frame that ends a rest does nothing else, so a kick can start on the next frame at
        // the earliest, even if the cool-down is already over.
        if (t >= restUntil) resting = false;
      } else if (t >= coolUntil) {
        kicking = true;
        kickEnd = t + 0.5;
        m.set(iskick, true);
      } else {
        resting = true;
        restUntil = t + 0.1;
      }
      return;
    }
    // Leaving reach cuts a kick short without setting coolUntil, so an agent that comes back may
    // kick again at once.
    if (kicking) {
      kicking = false;
      m.set(iskick, false);
    }
    resting = false;
    if (sees(p, m.get<glm::vec3>(facing))) {
      mode = Mode::Chase;
      m.set(isrun, true);
      return;
    }
    // Leaving Attack here, as in Chase, makes the entry step run again on the next approach.
    mode = Mode::Patrol;
    m.set(isrun, false);
    m.set(iswalk, true);
  }
};

struct HandSide {
  const World& w;
  double time = 0;
  std::vector<bt::WorkingMemory> memories;
  std::vector<HandEnemy> enemies;

  explicit HandSide(const World& world) : w(world), memories(kAgents), enemies(kAgents) {
    for (int i = 0; i < kAgents; ++i) {
      auto& m = memories[static_cast<std::size_t>(i)];
      auto& e = enemies[static_cast<std::size_t>(i)];
      e.pos = m.declare("pos", bt::Kind::Vector);
      e.isrun = m.declare("isrun", bt::Kind::Bool);
      e.iskick = m.declare("iskick", bt::Kind::Bool);
      e.iswalk = m.declare("iswalk", bt::Kind::Bool);
      e.facing = m.declare("facing", bt::Kind::Vector);
    }
  }
  void frame() {
    time += kDt;
    perceive(time, [&](int i, glm::vec3 p, glm::vec3 f) {
      auto& e = enemies[static_cast<std::size_t>(i)];
      memories[static_cast<std::size_t>(i)].set(e.pos, p);
      memories[static_cast<std::size_t>(i)].set(e.facing, f);
    });
    for (int i = 0; i < kAgents; ++i) {
      // Keeps the read of the object pointer, which the tree side needs for its tick, from being
      // optimised away.
      benchmark::DoNotOptimize(w.objects[static_cast<std::size_t>(i)]);
      enemies[static_cast<std::size_t>(i)].update(memories[static_cast<std::size_t>(i)], time);
    }
  }
  const bt::WorkingMemory& memory(int i) const { return memories[static_cast<std::size_t>(i)]; }
};

template <class Side>
int kickingNow(const Side& s) {
  int n = 0;
  for (int i = 0; i < kAgents; ++i) n += s.memory(i).GetBool("iskick");
  return n;
}

void treeAgents(benchmark::State& state, bool walked) {
  World w;
  TreeSide s(w, walked);
  for (auto _ : state) s.frame();
  state.counters["nodes"] = s.def->nodeCount;
  state.counters["kicking_at_end"] = kickingNow(s);
}
// The tree as the game runs it: its shape compiled at build time.
void BM_TreeAgents(benchmark::State& state) { treeAgents(state, false); }
BENCHMARK(BM_TreeAgents);
// The same tree walked, as a tree without a compiled shape runs.
void BM_TreeAgents_Walked(benchmark::State& state) { treeAgents(state, true); }
BENCHMARK(BM_TreeAgents_Walked);

void BM_TreeAgents_BaselineHandWritten(benchmark::State& state) {
  World w;
  HandSide s(w);
  for (auto _ : state) s.frame();
  state.counters["kicking_at_end"] = kickingNow(s);
}
BENCHMARK(BM_TreeAgents_BaselineHandWritten);

// The ratio means something only while both sides decide alike: run them
// side by side for a while and compare every flag of every agent each frame.
bool sameDecisions(int frames) {
  World w;
  TreeSide tree(w), walked(w, true);
  HandSide hand(w);
  if (!tree.def->compiled) {
    std::printf("error: the tree's shape was not compiled (bench/bt/Kicker.json)\n");
    return false;
  }
  int kicks = 0;
  for (int f = 1; f <= frames; ++f) {
    tree.frame();
    walked.frame();
    hand.frame();
    for (int i = 0; i < kAgents; ++i)
      for (const char* flag : {"isrun", "iswalk", "iskick"}) {
        bool a = tree.memory(i).GetBool(flag), b = hand.memory(i).GetBool(flag);
        if (a != b || walked.memory(i).GetBool(flag) != b) {
          std::printf("error: the tree and the hand-written enemies differ: frame %d, agent %d, %s %d against %d\n", f,
                      i, flag, a, b);
          return false;
        }
      }
    kicks += kickingNow(hand);
  }
  std::printf("decisions: the same for %d agents over %d frames (%d kicking agent-frames)\n", kAgents, frames, kicks);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // 3600 frames are 60 seconds of simulated time.
  if (!sameDecisions(3600)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The two names must match the registered benchmarks.
  reporter.show("200 tree agents / hand-written state machine", "BM_TreeAgents", "BM_TreeAgents_BaselineHandWritten", 1.5);
  benchmark::Shutdown();
  return 0;
}
