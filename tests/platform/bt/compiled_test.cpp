// Trees whose shape was compiled at build time tick exactly as the same trees
// walked: every node's status change, every halt, every result, tick by tick.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/bt/compiled.h"
#include "platform/platform_scene.h"
#include "test_support.h"

namespace ht::bt {
void addTestShapes(Shapes& s);  // tests/platform/bt/shapes, made at build time
}

namespace ht {
namespace {

using bt::Status;

// Says what its memory item says: 0 success, 1 failure, else running; it
// counts the times it is stopped while running.
struct Coin : bt::Action {
  bt::In<float> say{0.0f};
  static void describe(bt::LeafBuilder<Coin>& b) { b.in("say", &Coin::say); }
  Status onStart(bt::Tick& t) override {
    const float v = say.get(t);
    return v == 0 ? Status::Success : v == 1 ? Status::Failure : Status::Running;
  }
  void onHalted(bt::Tick& t) override { t.memory.SetFloat("halts", t.memory.GetFloat("halts") + 1); }
};

class CompiledTrees : public testing_platform::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    static const bool once = [] {
      bt::Nodes::get().add<Coin>("Coin");
      bt::addTestShapes(bt::Shapes::get());
      return true;
    }();
    (void)once;
    obj_ = blank().createObject("Guard");
  }
  // The trace lines one step of `a` writes.
  std::vector<std::string> traced(const std::function<void()>& step) {
    Log::get().clearCaptured();
    step();
    return Log::get().captured();
  }
  GameObject* obj_ = nullptr;
  test::LogCapture log_{true};
};

TEST_F(CompiledTrees, TickExactlyAsTheWalkedTreeOverThousandsOfRandomTicks) {
  const std::string dir = std::string(HT_TEST_SOURCE_DIR) + "/platform/bt/shapes";
  int trees = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().stem().string();
    SCOPED_TRACE(name);
    auto def = bt::parseTree(test::readAll(e.path()), e.path().string(), name);
    ASSERT_NE(def->compiled, nullptr) << "the build compiled every tree in " << dir;
    bt::Agent compiled(def), walked(def, true);
    std::mt19937 rng(7);
    int coins = 0;
    while (def->memory.find("c" + std::to_string(coins)) >= 0) ++coins;
    ASSERT_GT(coins, 3);
    for (int tick = 0; tick < 3000; ++tick) {
      SCOPED_TRACE(tick);
      // Mostly settled coins, so that running branches last a few ticks.
      for (int c = 0; c < coins; ++c) {
        const float v = static_cast<float>(rng() % 5 < 3 ? rng() % 2 : 2);
        compiled.memory().SetFloat("c" + std::to_string(c), v);
        walked.memory().SetFloat("c" + std::to_string(c), v);
      }
      const float left = static_cast<float>(rng() % 40) * 0.25f;
      compiled.memory().SetFloat("left", left);
      walked.memory().SetFloat("left", left);
      const float dt = rng() % 4 == 0 ? 0.25f : 0.1f;
      if (rng() % 50 == 0) {
        ASSERT_EQ(traced([&] { compiled.halt(*obj_, nullptr, "Guard"); }),
                  traced([&] { walked.halt(*obj_, nullptr, "Guard"); }));
        continue;
      }
      Status a = Status::Idle, b = Status::Idle;
      const auto one = traced([&] { a = compiled.tick(*obj_, nullptr, dt, "Guard"); });
      const auto two = traced([&] { b = walked.tick(*obj_, nullptr, dt, "Guard"); });
      ASSERT_EQ(one, two);
      ASSERT_EQ(a, b);
      ASSERT_EQ(compiled.memory().GetFloat("halts"), walked.memory().GetFloat("halts"));
    }
    EXPECT_GT(compiled.memory().GetFloat("halts"), 10) << "the ticks stopped running branches";
    ++trees;
  }
  EXPECT_EQ(trees, 2);
}

// The game's own trees run compiled; a tree of another shape is walked.
TEST_F(CompiledTrees, EveryShippedTreeIsCompiledAndAnyOtherIsWalked) {
  for (const auto& e : std::filesystem::directory_iterator(std::string(HT_CONTENT_DIR) + "/bt")) {
    auto def = bt::loadTree(HT_CONTENT_DIR, e.path().stem().string());
    EXPECT_NE(def->compiled, nullptr) << e.path();
  }
  auto other = bt::parseTree(R"({"root": {"type": "Sequence", "children": [
      {"type": "Coin", "ports": {"say": "x"}}, {"type": "Coin", "ports": {"say": "y"}}]}})",
                             "t.json", "t");
  EXPECT_EQ(other->compiled, nullptr);
  bt::Agent a(other);
  a.memory().SetFloat("y", 1);
  EXPECT_EQ(a.tick(*obj_, nullptr, 0.1f, "Guard"), Status::Failure);
}

}  // namespace
}  // namespace ht
