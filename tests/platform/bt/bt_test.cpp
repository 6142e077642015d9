// Behaviour trees: what each composite and decorator returns tick by tick,
// halting when a reactive parent switches, traces, file errors, the agent
// component in a scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bt/tree.h"
#include "platform/core/content.h"
#include "platform/platform_scene.h"

namespace ht {
namespace {

using bt::Status;

// extra is put in front of "root", so a caller's memory block has to bring its own trailing comma.
std::shared_ptr<const bt::TreeDef> tree(const std::string& root, const std::string& extra = "") {
  return bt::parseTree("{" + extra + "\"root\": " + root + "}", "t.json", "t");
}

// A test action: adds 1 to a float item on every tick it gets.
struct CountTicks : bt::Action {
  bt::Out<float> item;
  // Without this port the item is set to 0 + 1 each time. To count up, seen and item have to name
  // the same memory item.
  bt::In<float> seen{0.0f};
  static void describe(bt::LeafBuilder<CountTicks>& b) { b.out("item", &CountTicks::item).in("seen", &CountTicks::seen); }
  // Succeeds at once, so the leaf is finished within the tick and starts anew the next time its
  // parent ticks it.
  Status onStart(bt::Tick& t) override {
    item.set(t, seen.get(t) + 1);
    return Status::Success;
  }
};

// A test condition that dereferences a missing reference.
struct TouchesNothing : bt::Condition {
  Ref<GameObject> nothing{Label{"nothing"}};
  static void describe(bt::LeafBuilder<TouchesNothing>&) {}
  // The reference has no object behind it. The tree is expected to turn that into a failure of
  // this leaf and one logged error, not to stop.
  bool check(bt::Tick&) override { return nothing->activeSelf(); }
};

void registerTestNodes() {
  // A local static is initialised once per process, so the types enter the shared registry once
  // although every test's SetUp calls this.
  static const bool once = [] {
    bt::Nodes::get().add<CountTicks>("CountTicks");
    bt::Nodes::get().add<TouchesNothing>("TouchesNothing");
    return true;
  }();
  (void)once;
}

class BtTest : public testing_platform::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Has to come before a tree is parsed, since an unregistered type is a content error.
    registerTestNodes();
    std::filesystem::create_directories(dir_ / "bt");
  }
  // Ticks `a` once by 0.1 s of game time with items "a" and "b" set as given.
  Status step(bt::Agent& a, bool ia, bool ib) {
    a.memory().SetBool("a", ia);
    a.memory().SetBool("b", ib);
    // obj_ is null until object() has been called, so a test calls that before its first step.
    return a.tick(*obj_, nullptr, 0.1f, path_);
  }
  GameObject* object() {
    if (!obj_) obj_ = blank().createObject("Guard");
    return obj_;
  }
  GameObject* obj_ = nullptr;
  // The name that follows "bt" in the trace lines, as in "trace: bt Guard Walk running".
  std::string path_ = "Guard";
};

struct Step {
  const char* items;  // which of "a" and "b" read true on this tick
  Status expect;
};

struct TickCase {
  std::string name;
  // The tree's root node as JSON text. One agent runs all the steps in order, so what a step
  // returns may depend on state left by the steps before it.
  std::string root;
  std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& o, const TickCase& c) { return o << c.name; }

constexpr Status R = Status::Running, S = Status::Success, F = Status::Failure;

std::string check(const char* item) { return std::string(R"({"type": "CheckBool", "ports": {"item": ")") + item + "\"}}"; }
// std::to_string writes 0.15 as 0.150000, which is a valid JSON number.
std::string wait(float s) { return R"({"type": "Wait", "ports": {"seconds": )" + std::to_string(s) + "}}"; }
// The type's name decides the shape: names containing Sequence or Fallback, and Parallel itself,
// get a "children" array, the others a single "child". So kids may list several nodes for the
// first group but has to be one node for the rest. extra holds further keys and needs its own
// trailing comma.
std::string node(const std::string& type, const std::string& kids, const std::string& extra = "") {
  bool composite = type.find("Sequence") != std::string::npos || type.find("Fallback") != std::string::npos ||
                   type == "Parallel";
  return "{\"type\": \"" + type + "\", " + extra + (composite ? "\"children\": [" + kids + "]}" : "\"child\": " + kids + "}");
}

// Each step is 0.1 s, and the tick that starts a node counts as time 0. A Wait of 0.15 s is
// therefore at 0, 0.1 and 0.2 s on its first three ticks and succeeds on the third. Timeout and
// CoolDown with 0.25 s run out on the fourth tick, at 0.3 s, which is why their rows have three
// steps before the change.
std::vector<TickCase> tickCases() {
  const std::string ab = check("a") + ", " + check("b");
  // In the Parallel row that succeeds, "a" succeeds on tick 1 and keeps that result on tick 2
  // although the item is false by then; the wait makes it two on tick 3. The halted rows check
  // that such state is dropped: AHaltedRetryHasAllItsAttemptsAgain spends one attempt, is stopped
  // when "a" succeeds, and is running again on tick 3, where a kept count would give failure.
  return {
      {"SequenceFailsAtTheFirstFailingChild", node("Sequence", ab), {{"ab", S}, {"a", F}, {"b", F}}},
      {"FallbackSucceedsAtTheFirstSucceedingChild", node("Fallback", ab), {{"", F}, {"b", S}, {"a", S}}},
      {"SequenceGoesOnWithItsRunningChildWithoutCheckingAgain",
       node("Sequence", check("a") + ", " + wait(0.15f)), {{"a", R}, {"", R}, {"", S}, {"", F}}},
      {"ReactiveSequenceChecksEarlierChildrenEveryTick",
       node("ReactiveSequence", check("a") + ", " + wait(0.15f)), {{"a", R}, {"", F}, {"a", R}, {"a", R}, {"a", S}}},
      {"ReactiveFallbackSwitchesToAnEarlierChildThatSucceeds",
       node("ReactiveFallback", check("a") + ", " + wait(0.15f)), {{"", R}, {"a", S}, {"", R}}},
      {"ParallelSucceedsWhenTheThresholdIsReached",
       node("Parallel", ab + ", " + wait(0.15f), "\"successThreshold\": 2, "), {{"a", R}, {"", R}, {"", S}}},
      {"ParallelFailsOnceTheThresholdIsOutOfReach",
       node("Parallel", ab + ", " + wait(0.15f), "\"successThreshold\": 2, "), {{"", F}, {"a", R}}},
      {"ParallelWithoutThresholdNeedsEveryChild", node("Parallel", ab), {{"ab", S}, {"a", F}}},
      {"InverterSwapsTheResult", node("Inverter", check("a")), {{"a", F}, {"", S}}},
      {"ForceSuccessHidesAFailure", node("ForceSuccess", check("a")), {{"", S}}},
      {"ForceFailureHidesASuccess", node("ForceFailure", check("a")), {{"a", F}}},
      {"ForceSuccessKeepsRunning", node("ForceSuccess", wait(0.15f)), {{"", R}}},
      {"RepeatRunsTheChildCountTimesOnePerTick", node("Repeat", check("a"), "\"count\": 3, "),
       {{"a", R}, {"a", R}, {"a", S}, {"a", R}, {"", F}}},
      {"RepeatForEverNeverSucceeds", node("Repeat", check("a")), {{"a", R}, {"a", R}, {"a", R}, {"", F}}},
      {"RetryTriesAgainAfterAFailure", node("Retry", check("a"), "\"attempts\": 2, "), {{"", R}, {"", F}, {"", R}, {"a", S}}},
      {"TimeoutStopsAChildRunningTooLong", node("Timeout", wait(1), "\"seconds\": 0.25, "), {{"", R}, {"", R}, {"", R}, {"", F}, {"", R}}},
      {"TimeoutPassesAQuickResultOn", node("Timeout", check("a"), "\"seconds\": 0.25, "), {{"a", S}, {"", F}}},
      {"CoolDownFailsWithoutTickingUntilItIsOver", node("CoolDown", check("a"), "\"seconds\": 0.25, "),
       {{"a", S}, {"a", F}, {"a", F}, {"a", S}}},
      {"CoolDownStartsOnlyAfterASuccess", node("CoolDown", check("a"), "\"seconds\": 0.25, "), {{"", F}, {"a", S}}},
      // A reactive parent that switches away stops the running branch, which
      // starts from scratch when it is ticked again.
      {"AHaltedSequenceStartsAgainFromItsFirstChild",
       node("ReactiveFallback", check("a") + ", " + node("Sequence", check("b") + ", " + wait(0.15f))),
       {{"b", R}, {"a", S}, {"", F}}},
      {"AHaltedParallelForgetsWhatItsChildrenReturned",
       node("ReactiveFallback", check("a") + ", " + node("Parallel", check("b") + ", " + wait(0.15f), "\"successThreshold\": 2, ")),
       {{"b", R}, {"a", S}, {"", F}}},
      {"AHaltedRetryHasAllItsAttemptsAgain",
       node("ReactiveFallback", check("a") + ", " + node("Retry", check("b"), "\"attempts\": 2, ")),
       {{"", R}, {"a", S}, {"", R}}},
  };
}

class BtTickTest : public BtTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(BtTickTest, RootReturnsTheExpectedStatusOnEveryTick) {
  const TickCase& c = GetParam();
  bt::Agent a(tree(c.root));
  object();
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    std::string items = c.steps[i].items;
    // A letter found in the step's text sets that item to true and a missing one to false, so both
    // items are written on every tick and none carries over.
    Status got = step(a, items.find('a') != std::string::npos, items.find('b') != std::string::npos);
    // Compared as names, so a failure shows words instead of enum numbers.
    EXPECT_EQ(bt::statusName(got), std::string(bt::statusName(c.steps[i].expect))) << "tick " << i + 1;
  }
}

// The cases are generated before any SetUp has run, so they carry JSON text, and parsing waits for
// the test body.
INSTANTIATE_TEST_SUITE_P(Nodes, BtTickTest, ::testing::ValuesIn(tickCases()), test::CaseName());

// A progress watcher over a child that runs for ever, fed the distance still
// to go before each tick of 0.1 s; it gives up once the distance has not
// dropped by 0.5 within 0.25 s, and starts watching again when the distance
// jumps up by more than that (the goal moved).
struct ProgressCase {
  std::string name;
  // Read side by side with expect, one entry per tick, so the two lists need the same length.
  std::vector<float> left;
  std::vector<Status> expect;
};
std::ostream& operator<<(std::ostream& o, const ProgressCase& c) { return o << c.name; }

class BtProgressTest : public BtTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(BtProgressTest, GivesUpAChildThatStopsGettingCloser) {
  const ProgressCase& c = GetParam();
  // The child would hold for 100 s and no row ticks for even one, so a result other than running
  // comes from the watcher. HoldBool keeps its item true while it runs and lowers it when halted,
  // which makes "chasing" the visible sign of a halt.
  bt::Agent a(tree(R"({"type": "NeedsProgress", "name": "Closer", "seconds": 0.25, "item": "left", "by": 0.5,
      "child": {"type": "HoldBool", "name": "Chase", "ports": {"item": "chasing", "seconds": 100}}})"));
  object();
  for (std::size_t i = 0; i < c.left.size(); ++i) {
    // Written before the tick, so the watcher judges the distance of this tick and not of the
    // last.
    a.memory().SetFloat("left", c.left[i]);
    Status got = a.tick(*obj_, nullptr, 0.1f, path_);
    EXPECT_EQ(bt::statusName(got), std::string(bt::statusName(c.expect[i]))) << "tick " << i + 1;
    EXPECT_EQ(a.memory().GetBool("chasing"), got == R) << "a child given up is halted; tick " << i + 1;
  }
}

// A watch runs out on the third tick after it starts, at 0.3 s. In the small steps row, 9.4 on
// tick 4 is 0.6 below 10, which counts as progress although the time is up on that same tick, and
// the watch starts again. By tick 7 the distance has dropped just 0.3 more, to 9.1, and the child
// is given up. The jump to 20 also restarts the watch on tick 4, so that row ends on tick 7 too.
INSTANTIATE_TEST_SUITE_P(
    Nodes, BtProgressTest,
    ::testing::ValuesIn(std::vector<ProgressCase>{
        {"ClosingInRunsOn", {10, 9.4f, 8.8f, 8.2f, 7.6f, 7}, {R, R, R, R, R, R}},
        {"StuckGivesUpAfterTheTime", {10, 10, 10, 10}, {R, R, R, F}},
        {"SlippingAwayGivesUp", {10, 10.2f, 10.4f, 10.6f}, {R, R, R, F}},
        {"AJumpAwayStartsTheWatchAgain", {10, 10, 10, 20, 20, 20, 20}, {R, R, R, R, R, R, F}},
        {"SmallStepsCountOnceTheyAddUp", {10, 9.8f, 9.6f, 9.4f, 9.3f, 9.2f, 9.1f}, {R, R, R, R, R, R, F}},
        {"AfterGivingUpItStartsAfresh", {10, 10, 10, 10, 10, 10}, {R, R, R, F, R, R}},
    }),
    test::CaseName());

// The shape the enemies use: a higher branch takes over from a running lower
// one, whose flag must come down when it is stopped.
const char* kGuard = R"({"type": "ReactiveFallback", "name": "Guard", "children": [
  {"type": "ReactiveSequence", "name": "Attack", "children": [
    {"type": "CheckBool", "name": "Near", "ports": {"item": "a"}},
    {"type": "HoldBool", "name": "Kick", "ports": {"item": "kick", "seconds": 10}}]},
  {"type": "HoldBool", "name": "Walk", "ports": {"item": "walk", "seconds": 10}}]})";

TEST_F(BtTest, ReactiveParentHaltsTheBranchItLeavesAndTracesOnlyChanges) {
  bt::Agent a(tree(kGuard));
  object();
  // With both flags up this would give "kickwalk", so a match with one name also shows that the
  // other flag is down.
  auto flags = [&] { return std::string(a.memory().GetBool("kick") ? "kick" : "") + (a.memory().GetBool("walk") ? "walk" : ""); };

  step(a, false, false);
  // A second tick with the same items, so a trace written on every tick instead of on a change
  // would be counted twice below.
  step(a, false, false);
  EXPECT_EQ(flags(), "walk");
  EXPECT_EQ(logged("trace: bt Guard Walk running"), 1u) << "a status that stays is traced once";

  // Item "a" makes Near succeed, so the first branch starts Kick, and the fallback halts the
  // second branch it had left running.
  step(a, true, false);
  EXPECT_EQ(flags(), "kick") << "the walk is halted and its flag comes down";
  EXPECT_EQ(logged("trace: bt Guard Walk idle"), 1u);
  EXPECT_EQ(logged("trace: bt Guard Kick running"), 1u);

  // Near fails again, so the reactive sequence has to halt Kick long before its 10 s are over, and
  // the fallback moves on to Walk.
  step(a, false, false);
  EXPECT_EQ(flags(), "walk");
  EXPECT_EQ(logged("trace: bt Guard Kick idle"), 1u);
  // Near fails on ticks 1, 2 and 4. The second failure follows the same status and is not traced,
  // which leaves two lines.
  EXPECT_EQ(logged("trace: bt Guard Near failure"), 2u) << "failure, success, failure again";
}

TEST_F(BtTest, HaltingTheAgentStopsEverythingRunning) {
  bt::Agent a(tree(kGuard));
  object();
  step(a, true, false);
  ASSERT_TRUE(a.memory().GetBool("kick"));
  // No tick follows, so the halt itself has to reach down to Kick, lower its flag and leave the
  // root idle.
  a.halt(*obj_, nullptr, path_);
  EXPECT_FALSE(a.memory().GetBool("kick"));
  EXPECT_EQ(a.root().status(), Status::Idle);
}

TEST_F(BtTest, MemoryReadsByNameAndRefusesAKindClash) {
  bt::WorkingMemory m;
  EXPECT_FALSE(m.GetBool("missing"));
  EXPECT_TRUE(m.SetFloat("speed", 2.5f));
  // The first write settles an item's kind. A later write of another kind returns false and leaves
  // the value as it was, and a read of another kind gives false or null instead of converting.
  EXPECT_FALSE(m.SetBool("speed", true)) << "an item keeps its kind";
  EXPECT_FALSE(m.GetBool("speed"));
  EXPECT_FLOAT_EQ(m.GetFloat("speed"), 2.5f);
  EXPECT_TRUE(m.SetVector("home", {1, 2, 3}));
  EXPECT_EQ(m.GetVector("home"), glm::vec3(1, 2, 3));
  EXPECT_EQ(m.GetObject("home"), nullptr);
}

TEST_F(BtTest, PortsTakeLiteralsOrItemsAndTheFilesStartingValues) {
  auto t = tree(R"({"type": "Sequence", "children": [
                   {"type": "CountTicks", "ports": {"item": "n", "seen": "n"}},
                   {"type": "CountTicks", "ports": {"item": "m", "seen": 41}}]})",
                R"("memory": {"n": 10, "home": [1, 2, 3], "target": null, "on": true}, )");
  bt::Agent a(t);
  object();
  step(a, false, false);
  step(a, false, false);
  // "n" is both read and written, so the file's 10 becomes 11 and then 12. "m" is worked out from
  // the literal 41 on each tick and stays at 42 however often the leaf runs.
  EXPECT_FLOAT_EQ(a.memory().GetFloat("n"), 12);
  EXPECT_FLOAT_EQ(a.memory().GetFloat("m"), 42);
  EXPECT_EQ(a.memory().GetVector("home"), glm::vec3(1, 2, 3));
  EXPECT_TRUE(a.memory().GetBool("on"));
  // The sequence and its two leaves.
  EXPECT_EQ(t->nodeCount, 3);
}

TEST_F(BtTest, ALeafTouchingAMissingReferenceFailsWithOneErrorAndTheTreeGoesOn) {
  bt::Agent a(tree(node("Fallback", R"({"type": "TouchesNothing"}, )" + check("a"))));
  object();
  // The faulty leaf comes first in the fallback, so success can come from the second child alone,
  // which shows that the tick went on after the error.
  EXPECT_EQ(step(a, true, false), Status::Success);
  EXPECT_EQ(errors(), 1u);
}

struct BadTree {
  std::string name;
  std::string text;  // '^' marks where the error must point
  std::string message;
};

std::ostream& operator<<(std::ostream& o, const BadTree& c) { return o << c.name; }

std::vector<BadTree> badTrees() {
  // A wrong key or value is marked at its key. A missing one is marked at the key that holds the
  // node, as with "root" for a Timeout without seconds, or at the opening brace when "root" itself
  // is missing. An item's kind comes from the memory block or from its first use, so a clash is
  // reported at the later use.
  return {
      {"UnknownNode", R"({"root": {^"type": "Dance"}})", "unknown node \"Dance\""},
      {"UnknownPort", R"({"root": {"type": "Wait", "ports": {^"second": 1}}})", "unknown port \"second\" of node \"Wait\""},
      {"PortOfTheWrongType", R"({"root": {"type": "Wait", "ports": {^"seconds": true}}})",
       "expected a float or the name of a memory item"},
      {"ItemUsedAsTwoKinds",
       R"({"root": {"type": "Sequence", "children": [{"type": "SetBool", "ports": {"item": "x"}},
           {"type": "Wait", "ports": {^"seconds": "x"}}]}})",
       "memory item \"x\" is a bool, this port takes a float"},
      {"OutputPortGivenALiteral", R"({"root": {"type": "SetBool", "ports": {^"item": true}}})",
       "an output port names a memory item (a text)"},
      {"OutputPortMissing", R"({^"root": {"type": "SetBool"}})", "node \"SetBool\" needs its output port \"item\""},
      {"CompositeWithoutChildren", R"({"root": {"type": "Sequence", ^"children": []}})",
       "\"children\" is a non-empty array of nodes"},
      {"UnknownKeyInANode", R"({"root": {"type": "Inverter", ^"kid": {}}})", "unknown key \"kid\" in node \"Inverter\""},
      {"ThresholdAboveTheChildren",
       R"({"root": {"type": "Parallel", ^"successThreshold": 3, "children": [{"type": "Wait"}, {"type": "Wait"}]}})",
       "\"successThreshold\" must be from 1 to 2"},
      {"TimeoutWithoutSeconds", R"({^"root": {"type": "Timeout", "child": {"type": "Wait"}}})",
       "node \"Timeout\" needs \"seconds\""},
      {"NoRoot", R"(^{"memory": {}})", "a behaviour tree needs \"root\""},
      {"NeedsProgressWithoutItem", R"({^"root": {"type": "NeedsProgress", "seconds": 3, "child": {"type": "Wait"}}})",
       "node \"NeedsProgress\" needs \"item\", the float it watches"},
      {"NeedsProgressWatchingABool",
       R"({"memory": {"near": true}, "root": {"type": "NeedsProgress", "seconds": 3, ^"item": "near", "child": {"type": "Wait"}}})",
       "memory item \"near\" is a bool, this port takes a float"},
      {"BadMemoryValue", R"({"memory": {^"x": "text"}, "root": {"type": "Wait"}})",
       "a memory item starts as true/false, a number, [x, y, z] or null (an object), found a text"},
  };
}

class BadTreeTest : public BtTest, public ::testing::WithParamInterface<BadTree> {};

TEST_P(BadTreeTest, IsAContentErrorAtTheValueThatIsWrong) {
  std::string text = GetParam().text;
  std::size_t mark = text.find('^');
  // Without a mark, erase would be called with npos and throw std::out_of_range, hiding which row
  // is at fault.
  ASSERT_NE(mark, std::string::npos);
  text.erase(mark, 1);
  // Parsed here just to turn the offset into a line and column. Once the mark is erased, its
  // offset is that of the character it stood before. The text has to be well-formed JSON for this,
  // so syntax errors are tested separately below.
  auto doc = JsonDoc::parse(text, "x");
  auto [line, col] = doc->lineCol(mark);
  try {
    bt::parseTree(text, "bt/x.json", "x");
    FAIL() << "no error";
  } catch (const ContentError& e) {
    // The whole text is compared, so a right message at the wrong line or column fails as well.
    EXPECT_EQ(e.text(), "content error: bt/x.json:" + std::to_string(line) + ":" + std::to_string(col) + ": " +
                            GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadTreeTest, ::testing::ValuesIn(badTrees()), test::CaseName());

TEST_F(BtTest, MalformedJsonInATreeFileStopsTheSceneWithTheTreeFilesPosition) {
  // JSON allows no comma before a closing brace, so parsing has to stop on the first line.
  write("bt/Broken.json", "{\"root\": {\"type\": \"Wait\",}\n");
  try {
    load(R"({"objects": [{"name": "E", "components": [{"type": "BehaviourAgent", "tree": "Broken"}]}]})");
    FAIL() << "loaded";
  } catch (const ContentError& e) {
    // The error has to carry the tree file's path, not that of the scene that asked for it.
    EXPECT_EQ(e.file, (dir_ / "bt/Broken.json").string());
    EXPECT_EQ(e.line, 1);
  }
  // Loads again in the same fixture, so a load that failed must not get in the way of the next
  // one.
  try {
    load(R"({"objects": [{"name": "E", "components": [{"type": "BehaviourAgent", "tree": "Nowhere"}]}]})");
    FAIL() << "loaded";
  } catch (const ContentError& e) {
    EXPECT_NE(e.message.find("no behaviour tree named \"Nowhere\""), std::string::npos) << e.message;
  }
}

TEST_F(BtTest, AgentComponentTicksAtItsRateWithTheScenesStartingValues) {
  write("bt/Count.json", R"({"memory": {"n": 100, "speed": 1}, "root": {"type": "Sequence", "children": [
      {"type": "CountTicks", "ports": {"item": "n", "seen": "n"}},
      {"type": "HoldBool", "ports": {"item": "busy", "seconds": 5}}]}})");
  Engine& e = load(R"({"objects": [
      {"name": "Fast", "components": [{"type": "BehaviourAgent", "tree": "Count", "memory": {"n": 0, "home": "Slow"}}]},
      {"name": "Slow", "components": [{"type": "BehaviourAgent", "tree": "Count", "tickRate": 10, "memory": {"n": 0}}]}]})");
  for (int i = 0; i < 59; ++i) e.frame(1.0 / 60);  // one second in all
  auto* fast = e.find("Fast")->GetComponent<BehaviourAgent>()->agent();
  auto* slow = e.find("Slow")->GetComponent<BehaviourAgent>()->agent();
  // The file starts "n" at 100 and the scene at 0, so a reading of 1 shows that the scene's value
  // won and that the count ran a single time.
  EXPECT_FLOAT_EQ(fast->memory().GetFloat("n"), 1) << "the count runs once, then the hold runs on";
  EXPECT_FLOAT_EQ(fast->memory().GetFloat("speed"), 1) << "the file's value stands where the scene gives none";
  // The scene gives "home" as a text, which has to be resolved to the object of that name even
  // though Slow is listed after Fast.
  EXPECT_EQ(fast->memory().GetObject("home"), e.find("Slow"));
  // At 10 ticks a second, each tick has to be handed the time since the last one, about 0.1 s.
  // Handing over one frame's 1/60 s would leave the clock near 0.17. The tolerances are about one
  // tick of each agent.
  EXPECT_NEAR(slow->clock(), 1.0, 0.1) << "a slow agent still sees all of the game time";
  EXPECT_NEAR(fast->clock(), 1.0, 0.02);
  EXPECT_TRUE(slow->memory().GetBool("busy"));

  // No frame runs before the next check, so switching the object off has to halt the agent within
  // this call.
  e.find("Slow")->SetActive(false);
  EXPECT_FALSE(slow->memory().GetBool("busy")) << "an agent that goes away stops what it was doing";
}

}  // namespace
}  // namespace ht
