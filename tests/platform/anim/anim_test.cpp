// The animation controller: parameters, transitions, root motion, IK and its content.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/controller_asset.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"
#include "platform/frame.h"
#include "platform/anim/anim_fixture.h"
#include "test_support.h"

namespace ht {
namespace {

// Walk moves (scaled by the axes, turning with MouseX); Jump and Dance are
// one-shots; Fall is reached from anywhere when not grounded. Layer 1 runs
// an IK pass at weight 0, layer 2 one at weight 0.5.
const char* kHero = R"({
  // comments are allowed
  "parameters": [
    {"name": "AxisY", "type": "float"}, {"name": "AxisX", "type": "float"}, {"name": "MouseX", "type": "float"},
    {"name": "Jump", "type": "bool"}, {"name": "Grounded", "type": "bool", "default": true},
    {"name": "RandomM", "type": "int", "default": 2}
  ],
  "layers": [
    {"name": "Base", "default": "WalkTree.TreeW",
     "states": [
       {"name": "WalkTree.TreeW", "tags": ["MoveTree", "WalkTree"], "length": 1, "loop": true,
        "rootMotion": {"velocity": [1, 0, 2], "scale": ["AxisX", null, "AxisY"], "turnRate": 90, "turnScale": "MouseX"}},
       {"name": "Jump", "tags": ["Jump"], "length": 0.5},
       {"name": "Fall", "tags": ["Fall"]},
       {"name": "Dance", "tags": ["Dance", "Action"], "length": 0.5}
     ],
     "transitions": [
       {"from": "WalkTree.TreeW", "to": "Jump", "when": [{"param": "Jump", "is": true}], "duration": 0.25},
       {"from": "Jump", "to": "WalkTree.TreeW", "exitTime": 1.0, "duration": 0},
       {"from": "any", "to": "Fall", "when": [{"param": "Grounded", "is": false}], "duration": 0},
       {"from": "Fall", "to": "WalkTree.TreeW", "when": [{"param": "Grounded", "is": true}], "duration": 0},
       {"from": "WalkTree.TreeW", "to": "Dance", "when": [{"param": "RandomM", "equals": 5}, {"param": "AxisY", "less": 0.1}], "duration": 0}
     ]},
    {"name": "Feet", "weight": 0, "ik": true, "states": [{"name": "Feet"}]},
    {"name": "Aim", "weight": 0.5, "ik": true, "states": [{"name": "Aim"}]}
  ]
})";

// A state of length 1 gains 0.125 of normalized time per frame and one of length 0.5 gains 0.25.
// The expected times below are worked out from these two steps.
constexpr float kDt = 0.125f;  // exact in binary, so times add up without rounding

// Every asset takes the real route: its text is written to a file in the fresh content folder and
// read back by the loader, so parsing is covered along with playback.
class AnimTest : public test::AnimFolderTest {
 protected:
  AnimTest() : AnimFolderTest("anim") {}
  void SetUp() override {
    // The base step must come first, because it assigns dir_ and makes the fresh folder that the
    // scenes folder is created in.
    AnimFolderTest::SetUp();
    std::filesystem::create_directories(dir_ / "scenes");
  }

  // Binary mode keeps each newline a single byte on every platform. The temporary stream closes at
  // the end of the statement, so the text is on disk before a caller loads it. The folder in rel
  // must already exist, since a stream does not create one and a failed open goes unreported here.
  void write(const std::string& rel, const std::string& text) const {
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  // Reusing a name overwrites the earlier file, so tests that need separate assets side by side
  // must pass different names.
  AnimControllerRef asset(const std::string& name, const std::string& text) {
    write("anim/" + name + ".json", text);
    return AnimControllerRef(loadControllerAsset(dir_.string(), name));
  }
  // The asset is named "T" plus the object's name, so the default hero uses anim/THero.json.
  // Calling this twice with the defaults gives two objects called Hero, each with parameter values
  // and playback of its own.
  Animator* hero(const std::string& text = kHero, const std::string& name = "Hero") {
    GameObject* o = e_.createObject(name);
    Animator* a = o->AddComponent<Animator>();
    a->controller = asset("T" + name, text);
    return a;
  }
  // Each step is a whole engine frame, so every active animator in e_ advances, not just the one
  // under test. That is why loops that build one hero per case often switch the old one off at the
  // end.
  void frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) e_.frame(dt);
  }

};

// During a transition this still gives the source state. A layer that does not exist, or an
// animator without a controller, gives an empty name.
std::string state(const Animator& a, int layer = 0) { return a.GetCurrentAnimatorStateInfo(layer).fullName; }
float nt(const Animator& a, int layer = 0) { return a.GetCurrentAnimatorStateInfo(layer).normalizedTime; }

// ---- parameters ----

TEST_F(AnimTest, ParametersStartAtTheirDefaultsAndReadBackWhatIsWritten) {
  Animator* a = hero();
  // AxisY declares no default and so reads 0, while Grounded and RandomM declare theirs in the
  // asset.
  EXPECT_EQ(a->GetFloat("AxisY"), 0);
  EXPECT_TRUE(a->GetBool("Grounded"));
  EXPECT_EQ(a->GetInteger("RandomM"), 2);
  a->SetFloat("AxisY", 0.75f);
  a->SetBool("Grounded", false);
  a->SetInteger("RandomM", -3);
  EXPECT_EQ(a->GetFloat("AxisY"), 0.75f);
  EXPECT_FALSE(a->GetBool("Grounded"));
  EXPECT_EQ(a->GetInteger("RandomM"), -3);
}

// A misspelled or mistyped parameter must neither stop the game nor flood the log: writes go
// nowhere, reads give 0 or false, and the message comes once for each name.
TEST_F(AnimTest, UnknownParametersAreIgnoredAndLoggedOncePerName) {
  Animator* a = hero();
  a->SetFloat("Speed", 3);
  // The damped form goes through the same name check, so this second write and the read after it
  // must not add to the single "Speed" message.
  a->SetFloat("Speed", 4, 0.1f, kDt);
  EXPECT_EQ(a->GetFloat("Speed"), 0);
  a->SetBool("Swim", true);
  EXPECT_FALSE(a->GetBool("Swim"));
  EXPECT_EQ(a->GetInteger("Nope"), 0);
  a->SetFloat("Jump", 1);  // a bool, not a float
  EXPECT_FALSE(a->GetBool("Jump"));
  EXPECT_EQ(Log::get().count("error: Animator on Hero: no parameter \"Speed\""), 1u);
  EXPECT_EQ(Log::get().count("error: Animator on Hero: no parameter \"Swim\""), 1u);
  EXPECT_EQ(Log::get().count("error: Animator on Hero: no parameter \"Nope\""), 1u);
  EXPECT_EQ(Log::get().count("error: Animator on Hero: parameter \"Jump\" is bool, not float"), 1u);
  // Once per asset: a second animator on the same asset stays quiet.
  GameObject* o = e_.createObject("Other");
  Animator* b = o->AddComponent<Animator>();
  // Assigning the reference shares the asset itself, which is what the once-only reporting is tied
  // to. Loading a copy under another name would not test the same rule.
  b->controller = a->controller;
  b->SetFloat("Speed", 1);
  // The four are Speed, Swim, Nope and the type mismatch on Jump. Counting all captured lines also
  // catches a message that the second animator might add under its own object name.
  EXPECT_EQ(Log::get().captured().size(), 4u);
}

// A critically damped spring from rest: x(t) = target (1 - (1 + wt) e^-wt), w = 2 / dampTime.
TEST_F(AnimTest, DampedFloatsFollowTheCriticallyDampedCurve) {
  struct Case {
    float dampTime, seconds;
  };
  const Case cases[] = {{0.15f, 0.15f}, {0.15f, 0.3f}, {0.15f, 0.45f}, {0.5f, 0.25f}, {0.5f, 1.0f}, {1.0f, 3.0f}};
  for (const Case& c : cases) {
    Animator* a = hero();
    const float dt = 1.0f / 600;
    // Rounding guards the step count: a float quotient may land just under a whole number, and
    // plain truncation would then drop a step. For 0.15 s at 1/600 s this gives 90 steps.
    const int n = static_cast<int>(std::lround(c.seconds / dt));
    // Two parameters damped together keep their own velocities.
    for (int i = 0; i < n; ++i) {
      // No engine frame runs here. Each damped write itself moves the value on by dt, so the loop
      // alone plays out the time.
      a->SetFloat("AxisY", 1, c.dampTime, dt);
      a->SetFloat("AxisX", -2, c.dampTime, dt);
    }
    // For dampTime 0.15 and 0.15 s, wt is 2 and share is 1 - 3e^-2, about 0.594. AxisY should then
    // be near 0.594 and AxisX near -1.188. The tolerance for AxisX is doubled because its target
    // is twice as large.
    const double wt = 2.0 * c.seconds / c.dampTime;
    const double share = 1 - (1 + wt) * std::exp(-wt);
    EXPECT_NEAR(a->GetFloat("AxisY"), share, 0.005) << c.dampTime << " " << c.seconds;
    EXPECT_NEAR(a->GetFloat("AxisX"), -2 * share, 0.01) << c.dampTime << " " << c.seconds;
  }
}

// The value has to rise without ever stepping back or passing the target. The 200 steps cover
// about 3.3 s, more than twenty damp times, so what remains at the end is far below the 1e-4
// allowed.
TEST_F(AnimTest, DampingNeverOvershootsAndAPlainWriteStopsIt) {
  Animator* a = hero();
  float last = 0;
  for (int i = 0; i < 200; ++i) {
    a->SetFloat("AxisY", 1, 0.15f, 1.0f / 60);
    ASSERT_GE(a->GetFloat("AxisY"), last);
    ASSERT_LE(a->GetFloat("AxisY"), 1.0f);
    last = a->GetFloat("AxisY");
  }
  EXPECT_NEAR(last, 1, 1e-4);
  a->SetFloat("AxisY", 0.3f, 0, 1.0f / 60);  // no damp time: at once
  EXPECT_EQ(a->GetFloat("AxisY"), 0.3f);
  // A plain write also drops the velocity: damping then starts from rest.
  a->SetFloat("AxisX", 0);
  // Half a second of damping builds up a velocity. If the plain write to 0 kept it, the next
  // damped step would go further than the first step of an animator that never moved.
  for (int i = 0; i < 30; ++i) a->SetFloat("AxisX", 1, 0.5f, 1.0f / 60);
  a->SetFloat("AxisX", 0);
  a->SetFloat("AxisX", 1, 0.5f, 1.0f / 60);
  // The new animator reads the same asset text but holds its own values, so it supplies the first
  // step from rest to compare with.
  Animator* fresh = hero();
  fresh->SetFloat("AxisX", 1, 0.5f, 1.0f / 60);
  EXPECT_FLOAT_EQ(a->GetFloat("AxisX"), fresh->GetFloat("AxisX"));
}

// Only changes are traced: the second Jump write and the RandomM write of 2 leave the values as
// they were and add no line. Float writes are left out altogether, as code may make them every
// frame.
TEST_F(AnimTest, TracingShowsControllersStatesAndDiscreteParameterChanges) {
  // Tracing goes on before hero() because the first expected line reports the controller being
  // installed.
  Log::get().setTrace(true);
  Animator* a = hero();
  a->SetBool("Jump", true);
  a->SetBool("Jump", true);
  a->SetInteger("RandomM", 2);  // already 2
  a->SetInteger("RandomM", 4);
  a->SetFloat("AxisY", 0.5f);
  // Three frames take the walk into Jump: one to start the 0.25 s transition and two to finish it.
  // RandomM is 4, not 5, so the way to Dance stays closed.
  frames(3);
  const std::vector<std::string> expected = {"trace: anim Hero controller THero", "trace: anim Hero Jump True",
                                             "trace: anim Hero RandomM 4", "trace: anim Hero state Jump"};
  std::vector<std::string> anim;
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test. Other log lines may come in between without breaking the comparison.
  for (const std::string& l : Log::get().captured())
    if (l.rfind("trace: anim ", 0) == 0) anim.push_back(l);
  EXPECT_EQ(anim, expected);
}

// ---- states and transitions ----

TEST_F(AnimTest, ATransitionReportsBothStatesUntilItsDurationHasPassed) {
  Animator* a = hero();
  frames(2);
  EXPECT_EQ(state(*a), "WalkTree.TreeW");
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("WalkTree"));
  EXPECT_FALSE(a->IsInTransition(0));
  EXPECT_EQ(a->GetNextAnimatorStateInfo(0).fullName, "");

  a->SetBool("Jump", true);
  // The order within a frame matters: the state's clock moves first, then conditions are checked.
  // The source therefore shows three frames of time, 0.375, while the destination still stands at
  // 0.
  frames(1);  // the transition starts at the end of this advance
  EXPECT_TRUE(a->IsInTransition(0));
  EXPECT_EQ(state(*a), "WalkTree.TreeW");
  EXPECT_FLOAT_EQ(nt(*a), 0.375f);
  EXPECT_EQ(a->GetNextAnimatorStateInfo(0).fullName, "Jump");
  EXPECT_FLOAT_EQ(a->GetNextAnimatorStateInfo(0).normalizedTime, 0);

  frames(1);
  EXPECT_TRUE(a->IsInTransition(0));
  EXPECT_FLOAT_EQ(nt(*a), 0.5f);  // the source keeps playing
  // Jump is 0.5 s long, so one frame of 0.125 s is a quarter of it. Each state measures normalized
  // time against its own length.
  EXPECT_FLOAT_EQ(a->GetNextAnimatorStateInfo(0).normalizedTime, 0.25f);

  frames(1);  // 0.25 s: done, with the time the destination gathered
  EXPECT_FALSE(a->IsInTransition(0));
  EXPECT_EQ(state(*a), "Jump");
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("Jump"));
  // Jump played for both frames of the transition, 0.25 s of its 0.5 s. Becoming the current state
  // does not reset its clock.
  EXPECT_FLOAT_EQ(nt(*a), 0.5f);
  EXPECT_EQ(a->GetNextAnimatorStateInfo(0).fullName, "");
}

TEST_F(AnimTest, ExitTimeWaitsForTheSourceStateToPlayThrough) {
  Animator* a = hero();
  a->SetBool("Jump", true);
  frames(3);  // into Jump at 0.5
  // The way back has only an exit time and would fire anyway, but with Jump still true the walk
  // would leave for Jump again at a later check.
  a->SetBool("Jump", false);
  ASSERT_EQ(state(*a), "Jump");
  frames(1);
  EXPECT_EQ(state(*a), "Jump");
  EXPECT_FLOAT_EQ(nt(*a), 0.75f);
  frames(1);  // reaches 1.0: the instant transition back fires
  EXPECT_EQ(state(*a), "WalkTree.TreeW");
  // The exit time is met exactly, so there is no leftover time in question and the walk starts
  // from 0.
  EXPECT_FLOAT_EQ(nt(*a), 0);
  EXPECT_FALSE(a->IsInTransition(0));
}

// Normalized time is not clamped for a state that does not loop; the whole part keeps counting, so
// code can tell how long ago a one-shot ended. Each expected value is frames * 0.125 * speed /
// 0.5, for example 12 * 0.125 * 0.5 / 0.5 = 1.5.
TEST_F(AnimTest, NormalizedTimeGrowsPastOneOnAOneShotWithEverySpeed) {
  struct Case {
    float animSpeed;
    int frames;
    float expected;  // Dance lasts 0.5 s
  };
  const Case cases[] = {{1, 4, 1.0f}, {1, 10, 2.5f}, {2, 4, 2.0f}, {0.5f, 12, 1.5f}};
  for (const Case& c : cases) {
    Animator* a = hero();
    a->SetInteger("RandomM", 5);  // with AxisY below 0.1: Walk goes to Dance at once
    frames(1);
    ASSERT_EQ(state(*a), "Dance");
    // The speed changes only after the frame that entered Dance, so the count starts from a
    // normalized time of 0 in every case.
    a->speed = c.animSpeed;
    frames(c.frames);
    EXPECT_FLOAT_EQ(nt(*a), c.expected) << c.animSpeed;
    EXPECT_FALSE(a->GetCurrentAnimatorStateInfo(0).loop);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).length, 0.5f);
    // Later cases run frames on the same engine, and switching this object off keeps it from
    // advancing along with them.
    a->gameObject().SetActive(false);
  }
}

TEST_F(AnimTest, ConditionsCompareEachParameterTheirOwnWay) {
  struct Case {
    const char* param;  // declaration
    // A piece of JSON placed inside the condition object right after "param", so it holds both the
    // comparison key and its value.
    const char* test;
    // The first letter picks the setter: f for float, i for int, b for bool, with the value after
    // it. "i-1" calls SetInteger with -1 and "b0" calls SetBool with false. An empty text leaves
    // the parameter at its default.
    const char* set;
    bool fires;
  };
  // The comparisons are strict, so a value equal to the bound does not fire: 0.5 is not greater
  // than 0.5, nor 2 greater than 2. Cases with an empty set test the declared or implied default.
  const Case cases[] = {
      {R"({"name": "P", "type": "float"})", R"("greater": 0.5)", "f0.6", true},
      {R"({"name": "P", "type": "float"})", R"("greater": 0.5)", "f0.5", false},
      {R"({"name": "P", "type": "float"})", R"("less": -1)", "f-1.5", true},
      {R"({"name": "P", "type": "float", "default": 2})", R"("less": 1)", "", false},
      {R"({"name": "P", "type": "int"})", R"("greater": 2)", "i3", true},
      {R"({"name": "P", "type": "int"})", R"("greater": 2)", "i2", false},
      {R"({"name": "P", "type": "int"})", R"("equals": 4)", "i4", true},
      {R"({"name": "P", "type": "int"})", R"("notEqual": 0)", "", false},
      {R"({"name": "P", "type": "int"})", R"("notEqual": 0)", "i-1", true},
      {R"({"name": "P", "type": "bool", "default": true})", R"("is": false)", "b0", true},
      {R"({"name": "P", "type": "bool"})", R"("is": false)", "b1", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The layer names no default state, so it starts in the first one listed, Idle. With duration
    // 0 the change completes within the one frame run below.
    const std::string text = std::string(R"({"parameters": [)") + c.param +
                             R"(], "layers": [{"states": [{"name": "Idle"}, {"name": "Go"}],
        "transitions": [{"from": "Idle", "to": "Go", "duration": 0, "when": [{"param": "P", )" +
                             c.test + "}]}]}]}";
    // The counter gives each case a file name of its own: TC0, TC1 and so on.
    Animator* a = hero(text, "C" + std::to_string(n++));
    const std::string set = c.set;
    if (!set.empty() && set[0] == 'f') a->SetFloat("P", std::stof(set.substr(1)));
    if (!set.empty() && set[0] == 'i') a->SetInteger("P", std::stoi(set.substr(1)));
    if (!set.empty() && set[0] == 'b') a->SetBool("P", set[1] == '1');
    frames(1);
    EXPECT_EQ(state(*a), c.fires ? "Go" : "Idle") << c.param << " " << c.test << " " << c.set;
  }
}

// A transition from "any" must not lead from a state to itself. Grounded stays false throughout
// the fall, so without that rule Fall would restart on every frame and its time would never grow.
TEST_F(AnimTest, AnyTransitionsLeaveEveryStateButTheirOwnDestination) {
  for (bool fromJump : {false, true}) {
    Animator* a = hero();
    if (fromJump) {
      a->SetBool("Jump", true);
      frames(3);
      a->SetBool("Jump", false);
      ASSERT_EQ(state(*a), "Jump");
    }
    a->SetBool("Grounded", false);
    frames(1);
    EXPECT_EQ(state(*a), "Fall");
    frames(4);  // still not grounded: Fall goes on instead of starting again
    EXPECT_EQ(state(*a), "Fall");
    // Fall declares no length and plays as if it were 1, so the four frames after entry add up to
    // 0.5. A restart on the way would show a smaller value.
    EXPECT_FLOAT_EQ(nt(*a), 0.5f);
    a->SetBool("Grounded", true);
    frames(1);
    EXPECT_EQ(state(*a), "WalkTree.TreeW");
    a->gameObject().SetActive(false);
  }
}

// A running transition is never interrupted, even by one from "any". The first frame starts the
// way to Jump, the third completes it, and only the fourth lets Fall take over: the frame that
// finishes one transition does not start the next.
TEST_F(AnimTest, NoTransitionStartsWhileOneRuns) {
  Animator* a = hero();
  a->SetBool("Jump", true);
  frames(1);
  ASSERT_TRUE(a->IsInTransition(0));
  a->SetBool("Grounded", false);  // the any-transition to Fall now holds
  frames(1);
  EXPECT_EQ(a->GetNextAnimatorStateInfo(0).fullName, "Jump");
  frames(1);
  EXPECT_EQ(state(*a), "Jump");  // the running one finished first
  frames(1);
  EXPECT_EQ(state(*a), "Fall");
}

// ---- layers ----

TEST_F(AnimTest, LayerWeightsComeFromTheAssetAndLayerZeroStaysFull) {
  Animator* a = hero();
  EXPECT_EQ(a->layerCount(), 3);
  EXPECT_EQ(a->GetLayerWeight(0), 1);
  EXPECT_EQ(a->GetLayerWeight(1), 0);
  EXPECT_EQ(a->GetLayerWeight(2), 0.5f);
  // Layer 0 is the base the others are laid over, so this write has no effect and the weight still
  // reads 1.
  a->SetLayerWeight(0, 0.25f);
  a->SetLayerWeight(1, 0.8f);
  EXPECT_EQ(a->GetLayerWeight(0), 1);
  EXPECT_EQ(a->GetLayerWeight(1), 0.8f);
  // The value 3 is the first index past the end and -1 the last before the start. Writes to such a
  // layer are dropped, and reads give a weight of 0, empty states and no transition.
  for (int bad : {-1, 3, 100}) {
    a->SetLayerWeight(bad, 1);
    EXPECT_EQ(a->GetLayerWeight(bad), 0);
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(bad).fullName, "");
    EXPECT_EQ(a->GetNextAnimatorStateInfo(bad).fullName, "");
    EXPECT_FALSE(a->IsInTransition(bad));
  }
  EXPECT_EQ(state(*a, 1), "Feet");
  EXPECT_EQ(state(*a, 2), "Aim");
}

// Parameter values, layer weights and the current states belong to one installed controller. A
// different asset drops all of them, while handing over the asset already in use must not restart
// anything, so code may call setController repeatedly.
TEST_F(AnimTest, InstallingAnotherAssetStartsOver) {
  Animator* a = hero();
  AnimControllerRef first = a->controller;
  a->SetBool("Jump", true);
  a->SetInteger("RandomM", 9);
  a->SetLayerWeight(1, 1);
  frames(4);
  ASSERT_EQ(state(*a), "Jump");

  a->setController(first);  // the asset already in use: nothing changes
  EXPECT_EQ(state(*a), "Jump");
  EXPECT_EQ(a->GetInteger("RandomM"), 9);

  // The default here is the second state listed, which shows that "default" beats list order.
  // RandomM appears in both assets, so reading 7 rather than 9 proves the value was not carried
  // over by name.
  AnimControllerRef swim = asset("Swim", R"({"parameters": [{"name": "RandomM", "type": "int", "default": 7}],
      "layers": [{"default": "Float", "states": [{"name": "Dive"}, {"name": "Float"}]}, {"weight": 0.25, "states": [{"name": "Arms"}]}]})");
  a->setController(swim);
  // No frame has run since the change, so the new controller's start state and defaults must be
  // readable at once.
  EXPECT_EQ(state(*a), "Float");
  EXPECT_EQ(nt(*a), 0);
  EXPECT_EQ(a->GetInteger("RandomM"), 7);
  EXPECT_FALSE(a->GetBool("Jump"));
  EXPECT_EQ(a->layerCount(), 2);
  EXPECT_EQ(a->GetLayerWeight(1), 0.25f);
  frames(2);
  EXPECT_FLOAT_EQ(nt(*a), 0.25f);

  // Returning to the first asset gives its declared values, not the 9 and the weight 1 written
  // earlier: what was written lived in the animator and never in the shared asset.
  a->setController(first);
  EXPECT_EQ(state(*a), "WalkTree.TreeW");
  EXPECT_FALSE(a->GetBool("Jump"));
  EXPECT_EQ(a->GetInteger("RandomM"), 2);
  EXPECT_EQ(a->GetLayerWeight(1), 0);
}

// Time spent disabled, inactive or at time scale 0 is lost rather than caught up: after each pause
// the clock goes on from where it stood, as 0.25 followed by one live frame gives 0.375.
TEST_F(AnimTest, OnlyALiveAnimatorAdvances) {
  Animator* a = hero();
  frames(2);
  ASSERT_FLOAT_EQ(nt(*a), 0.25f);
  a->setEnabled(false);
  frames(3);
  a->advance(kDt);  // a direct call is held back too
  EXPECT_FLOAT_EQ(nt(*a), 0.25f);
  a->setEnabled(true);
  a->gameObject().SetActive(false);
  frames(3);
  EXPECT_FLOAT_EQ(nt(*a), 0.25f);
  a->gameObject().SetActive(true);
  frames(1);
  EXPECT_FLOAT_EQ(nt(*a), 0.375f);
  e_.setTimeScale(0);
  frames(3);
  EXPECT_FLOAT_EQ(nt(*a), 0.375f);
}

// ---- root motion ----

struct Bystander : Component {};  // no hooks of its own

TEST_F(AnimTest, RootMotionMovesAPlainObjectAlongItsOwnHeading) {
  Animator* a = hero();
  // Having other components on the object must not hold back the motion; only one that handles
  // OnAnimatorMove takes it over.
  a->gameObject().AddComponent<Bystander>();
  Transform& t = a->transform();
  t.setPosition({5, 0, 0});
  t.setEulerAngles({0, 90, 0});  // local forward is world +X
  a->SetFloat("AxisY", 1);
  frames(4);
  // The state's velocity points along local Z, yet the delta appears on X: deltaPosition is
  // already turned into world space by the object's heading. Four such steps of 0.25 take x from 5
  // to 6.
  EXPECT_NEAR(a->deltaPosition().x, 0.25f, 1e-5);  // 2 units/s for 1/8 s
  EXPECT_NEAR(t.position().x, 6.0f, 1e-4);
  EXPECT_NEAR(t.position().z, 0.0f, 1e-4);
  EXPECT_NEAR(t.eulerAngles().y, 90.0f, 1e-3);
}

// Each axis of the velocity is multiplied by the parameter named at its place in "scale", and a
// null there leaves the axis unscaled. The turn rate of 90 degrees per second is scaled by MouseX
// in the same way, sign included.
TEST_F(AnimTest, RootMotionScalesByTheNamedParameters) {
  struct Case {
    float x, y, mouseX;
    glm::vec3 perSecond;  // local
    float degPerSecond;
  };
  const Case cases[] = {{0, 1, 0, {0, 0, 2}, 0},  {1, 0, 0, {1, 0, 0}, 0},       {0.5f, -0.5f, 0, {0.5f, 0, -1}, 0},
                        {0, 0, 1, {0, 0, 0}, 90}, {0, 0, -0.5f, {0, 0, 0}, -45}, {0, 0, 0, {0, 0, 0}, 0}};
  for (const Case& c : cases) {
    Animator* a = hero();
    a->SetFloat("AxisX", c.x);
    a->SetFloat("AxisY", c.y);
    a->SetFloat("MouseX", c.mouseX);
    frames(1);
    // The object starts unrotated and the cases that travel do not turn, so the world delta can be
    // compared directly with the local velocity.
    const glm::vec3 d = a->deltaPosition();
    EXPECT_NEAR(d.x, c.perSecond.x * kDt, 1e-5) << c.x << " " << c.y << " " << c.mouseX;
    EXPECT_NEAR(d.z, c.perSecond.z * kDt, 1e-5) << c.x << " " << c.y << " " << c.mouseX;
    // Euler angles come back within one full turn, so negative turns are wrapped before comparing:
    // -45 degrees per second gives -5.625 for the frame, expected as 354.375.
    EXPECT_NEAR(math::eulerAngles(a->deltaRotation()).y, std::fmod(c.degPerSecond * kDt + 360, 360), 1e-3);
    // The cases without travel run on to eight frames, a full second, so the accumulated heading
    // should equal the rate itself. std::remainder brings 315 back to -45 for the comparison.
    if (c.perSecond == glm::vec3(0)) {
      frames(7);
      EXPECT_NEAR(std::remainder(a->transform().eulerAngles().y, 360.0f), c.degPerSecond, 1e-2);
    }
    a->gameObject().SetActive(false);
  }
}

// An upper layer's motion is added on top of the base, multiplied by its weight, while inside a
// layer the two states of a transition share the motion by progress. In the first frame that gives
// 2 * 0.125 on z and 0.5 * 4 * 0.125 on x.
TEST_F(AnimTest, RootMotionBlendsLayersByWeightAndTransitionsByProgress) {
  Animator* a = hero(R"({"parameters": [{"name": "Run", "type": "bool"}], "layers": [
      {"states": [{"name": "Walk", "rootMotion": {"velocity": [0, 0, 2]}}, {"name": "Run", "rootMotion": {"velocity": [0, 0, 6]}}],
       "transitions": [{"from": "Walk", "to": "Run", "duration": 0.5, "when": [{"param": "Run", "is": true}]}]},
      {"weight": 0.5, "states": [{"name": "Lean", "rootMotion": {"velocity": [4, 0, 0]}}]}]})");
  frames(1);
  EXPECT_NEAR(a->deltaPosition().z, 2 * kDt, 1e-5);
  EXPECT_NEAR(a->deltaPosition().x, 0.5f * 4 * kDt, 1e-5);
  a->SetLayerWeight(1, 0);
  a->SetBool("Run", true);
  frames(1);  // starts the transition; still all walk
  EXPECT_NEAR(a->deltaPosition().x, 0, 1e-6);
  // Each frame is a quarter of the 0.5 s transition. At 0.25 the speed is 0.75 * 2 + 0.25 * 6 = 3,
  // so z moves 0.375. The second 1.0 is a frame of plain Run after the transition has ended.
  const float progress[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
  for (float p : progress) {
    frames(1);
    EXPECT_NEAR(a->deltaPosition().z, ((1 - p) * 2 + p * 6) * kDt, 1e-5) << p;
  }
  EXPECT_EQ(state(*a), "Run");
}

// With a Rigidbody present the motion has to go through the body, and the transform must agree
// with it afterwards. Were only the transform moved, the body's own position and rotation would
// lag behind.
TEST_F(AnimTest, RootMotionMovesARigidbodyThroughTheBody) {
  PhysicsWorld world(e_);
  Animator* a = hero();
  auto* rb = a->gameObject().AddComponent<Rigidbody>();
  rb->useGravity = false;
  a->gameObject().AddComponent<CapsuleCollider>();
  a->SetFloat("AxisY", 1);
  a->SetFloat("MouseX", 1);
  frames(1);
  // The full 0.25 lands on z although the same frame turns by 11.25 degrees: the step is taken
  // along the heading from before the turn. Turning first would leave only about 0.245.
  EXPECT_NEAR(rb->position().z, 0.25f, 1e-4);
  EXPECT_NEAR(math::eulerAngles(rb->rotation()).y, 11.25f, 1e-3);
  frames(7);
  EXPECT_NEAR(math::eulerAngles(rb->rotation()).y, 90.0f, 1e-2);
  // The eight steps fan out from 0 to 78.75 degrees and sum to about 1.14 on x. The loose bound is
  // enough to tell a curved path from a straight one, which would leave x at 0.
  EXPECT_GT(rb->position().x, 0.5f);  // the heading turned on the way
  EXPECT_NEAR(a->transform().position().x, rb->position().x, 1e-4);
}

struct MoveHook : Component {
  // The delta is read inside the callback, so the recorded value shows that the frame's motion is
  // worked out before the hook is called.
  void OnAnimatorMove() override { seen.push_back(GetComponent<Animator>()->deltaPosition()); }
  std::vector<glm::vec3> seen;
};

TEST_F(AnimTest, AnOnAnimatorMoveHookGetsTheMotionInsteadOfTheTransform) {
  Animator* a = hero();
  auto* hook = a->gameObject().AddComponent<MoveHook>();
  a->SetFloat("AxisY", 1);
  frames(3);
  ASSERT_EQ(hook->seen.size(), 3u);
  EXPECT_NEAR(hook->seen[2].z, 0.25f, 1e-5);
  EXPECT_EQ(a->transform().position(), glm::vec3(0));
  // Without a hook and with applyRootMotion off, the motion is only reported.
  hook->setEnabled(false);
  a->applyRootMotion = false;
  frames(1);
  EXPECT_EQ(a->transform().position(), glm::vec3(0));
  EXPECT_NEAR(a->deltaPosition().z, 0.25f, 1e-5);
  a->applyRootMotion = true;
  frames(1);
  // Just one frame's motion shows up here. What the hook received and what was only reported in
  // the earlier frames is not applied later.
  EXPECT_NEAR(a->transform().position().z, 0.25f, 1e-5);
}

// ---- the pass ----

std::vector<std::string>& order() {
  // The list is shared by the hooks of every object and lives as long as the process, so a test
  // has to clear it before counting on its contents.
  static std::vector<std::string> o;
  return o;
}
struct OrderHook : Component {
  void OnAnimatorMove() override {
    // The name is stored before the throw, so a hook that stops still leaves its mark in the
    // order.
    order().push_back(gameObject().name);
    if (fail) throw StopHandler("no target");
  }
  bool fail = false;
};

// Two rules at once: creation order decides who runs first, and an exception from one animator's
// hook ends that hook alone. A's hook is added after B's and A is enabled last, so neither of
// those orders can explain the expected result.
TEST_F(AnimTest, ThePassRunsAnimatorsInCreationOrderPastAStoppedHook) {
  order().clear();
  Animator* first = hero(kHero, "A");
  hero(kHero, "B")->gameObject().AddComponent<OrderHook>();
  first->gameObject().AddComponent<OrderHook>()->fail = true;
  first->setEnabled(false);
  first->setEnabled(true);  // enabled again after B, still runs before it
  frames(1);
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B"}));
  std::size_t stops = 0;
  // Adding the comparison counts matching lines. The search is for a substring, since the log line
  // has more text before this part.
  for (const std::string& l : Log::get().captured())
    stops += l.find("on A stopped in OnAnimatorMove: no target") != std::string::npos;
  EXPECT_EQ(stops, 1u);
}

// ---- IK ----

struct IKHook : Component {
  void OnAnimatorIK(int layer) override {
    Animator* a = GetComponent<Animator>();
    layers.push_back(layer);
    // Recorded before the act check, so each call leaves the body position it started with, even
    // when the hook then changes nothing.
    bodySeen.push_back(a->bodyPosition());
    if (!act) return;
    if (layer == 1) {
      a->SetIKPositionWeight(AvatarIKGoal::LeftFoot, 0.7f);
      a->SetIKPosition(AvatarIKGoal::LeftFoot, {0.2f, 0.09f, 0});
      // Above the allowed range on purpose: the record should hold 1, the upper limit.
      a->SetIKPositionWeight(AvatarIKGoal::RightFoot, 1.5f);
      a->setBodyPosition(a->bodyPosition() - glm::vec3(0, 0.3f, 0));
      // Reading back within the same call shows that the new body position is visible at once, not
      // only after the pass.
      bodySeen.push_back(a->bodyPosition());
    }
    if (layer == 2) {
      a->SetLookAtPosition({0, 2, 22});
      // After the overall weight come the body and head shares. The test finds 0.5 and 0.7 in the
      // record unchanged, although layer 2 itself has weight 0.5, so the layer weight is not
      // multiplied in.
      a->SetLookAtWeight(1, 0.5f, 0.7f, 0, 0.5f);
    }
  }
  std::vector<int> layers;
  std::vector<glm::vec3> bodySeen;
  bool act = true;
};

TEST_F(AnimTest, TheIKPassRecordsWhatEachLayerAskedFor) {
  Animator* a = hero();
  a->transform().setPosition({1, 0, 0});
  auto* hook = a->gameObject().AddComponent<IKHook>();
  frames(1);
  // Only the "ik" flag decides whether a layer gets a call. Layer 1 has weight 0 and still needs
  // its call, since the hook may be the code that drives the layer.
  EXPECT_EQ(hook->layers, (std::vector<int>{1, 2}));  // layer 0 has no IK pass; weight 0 still runs
  // There is one record for each layer, including layer 0 with no IK pass, so a record is found by
  // its layer index. The unused one stays at its cleared values.
  ASSERT_EQ(a->ik().size(), 3u);
  const IKRecord& feet = a->ik()[1];
  EXPECT_EQ(feet.goalWeight[0], 0.7f);
  EXPECT_EQ(feet.goalWeight[1], 1.0f);
  EXPECT_EQ(feet.goalPosition[0], glm::vec3(0.2f, 0.09f, 0));
  EXPECT_TRUE(feet.bodyPositionSet);
  // The object stands at height 0, the body starts 1 above it and the hook lowers it by 0.3,
  // leaving 0.7.
  EXPECT_NEAR(feet.bodyPosition.y, 0.7f, 1e-6);
  EXPECT_FALSE(feet.lookAtSet);
  const IKRecord& aim = a->ik()[2];
  EXPECT_TRUE(aim.lookAtSet);
  EXPECT_EQ(aim.lookAtPosition, glm::vec3(0, 2, 22));
  EXPECT_EQ(aim.lookAtHead, 0.7f);
  EXPECT_EQ(aim.lookAtBody, 0.5f);
  EXPECT_FALSE(aim.bodyPositionSet);
  EXPECT_EQ(a->ik()[0].goalWeight[0], 0);
  // The body starts each pass at the object's position + 1 up.
  ASSERT_EQ(hook->bodySeen.size(), 3u);
  EXPECT_EQ(hook->bodySeen[0], glm::vec3(1, 1, 0));
  EXPECT_NEAR(hook->bodySeen[1].y, 0.7f, 1e-6);
  // Layer 2 sees the starting height again: what layer 1 did to the body stays in layer 1's record
  // and is not handed on.
  EXPECT_EQ(hook->bodySeen[2], glm::vec3(1, 1, 0));

  // Records are the last frame's only, and writes outside the pass go nowhere.
  hook->act = false;
  a->SetIKPositionWeight(AvatarIKGoal::LeftFoot, 1);
  a->SetLookAtPosition({9, 9, 9});
  frames(1);
  EXPECT_EQ(a->ik()[1].goalWeight[0], 0);
  EXPECT_FALSE(a->ik()[1].bodyPositionSet);
  EXPECT_FALSE(a->ik()[2].lookAtSet);
}

// ---- content ----

TEST_F(AnimTest, ASceneSetsTheAnimatorAndSharesOneLoadedAsset) {
  write("anim/Hero.json", kHero);
  write("scenes/A.json", R"({"objects": [
    {"name": "P1", "components": [{"type": "Animator", "controller": "Hero", "speed": 1.5, "applyRootMotion": false, "cullingMode": 1}]},
    {"name": "P2", "components": [{"type": "Animator", "controller": "Hero"}]},
    {"name": "P3", "components": [{"type": "Animator", "controller": null}]}]})");
  // Only index 0 is loaded, so scene B can stay in the list without a file.
  e_.setBuildList({"A", "B"});
  e_.loadSceneNow(0);
  Animator* p1 = e_.find("P1")->GetComponent<Animator>();
  Animator* p2 = e_.find("P2")->GetComponent<Animator>();
  Animator* p3 = e_.find("P3")->GetComponent<Animator>();
  EXPECT_EQ(p1->speed, 1.5f);
  EXPECT_FALSE(p1->applyRootMotion);
  EXPECT_EQ(p1->cullingMode, AnimatorCullingMode::CullUpdateTransforms);
  // Comparing addresses rather than contents shows that both animators hold the very same loaded
  // asset. Speed is set per animator, so P1 still runs 1.5 times as fast: 2 * 0.125 * 1.5 = 0.375.
  EXPECT_EQ(p1->controller.get(), p2->controller.get());
  EXPECT_FALSE(p3->controller);
  frames(2);
  EXPECT_FLOAT_EQ(nt(*p1), 0.375f);
  EXPECT_FLOAT_EQ(nt(*p2), 0.25f);
  // A null controller is legal content: the frames above ran with it, and the animator answers
  // with no layers and an empty state.
  EXPECT_EQ(p3->layerCount(), 0);
  EXPECT_EQ(state(*p3), "");
}

// "@" marks where the error must point; it is cut out before the file is written.
struct Bad {
  const char* text;
  const char* message;
};
// Every text needs exactly one "@", placed right before the character the error should point at.
// The scene test further down picks entry 2 by index, so new entries belong after it or that index
// must change too.
const Bad kBad[] = {
    {R"({"layers": [{"states": [{"name": "A"}], @"weigth": 1}]})", R"(unknown key "weigth" in a layer)"},
    {R"({"layers": [{"states": [{"name": "A"}, {@"name": "A"}]}]})", R"(duplicate state name "A")"},
    {R"({"layers": [{"states": [{"name": "Jump"}],
  "transitions": [{"from": "Jump", @"to": "Jmp"}]}]})",
     R"(unknown state "Jmp" in a transition)"},
    {R"({"parameters": [{"name": "Jump", "type": "bool"}],
 "layers": [{"states": [{"name": "A"}, {"name": "B"}],
   "transitions": [{"from": "A", "to": "B", "when": [{@"param": "Jmp", "is": true}]}]}]})",
     R"(unknown parameter "Jmp")"},
    {R"({"layers": [{"states": [{"name": "A", @"length": "long"}]}]})", "expected a number, found a text"},
    {R"({"layers": [{@"default": "Idle", "states": [{"name": "A"}]}]})",
     R"(the default state "Idle" is not a state of this layer)"},
    {R"({"parameters": [{"name": "F", "type": "float"}],
 "layers": [{"states": [{"name": "A"}, {"name": "B"}],
   "transitions": [{"from": "A", "to": "B", "when": [{@"param": "F", "is": true}]}]}]})",
     R"(parameter "F" is float, expected bool)"},
    {R"({"parameters": [{"name": "F", @"type": "double"}], "layers": []})",
     R"(unknown parameter type "double" (expected "float", "bool" or "int"))"},
    {R"({"layers": [{"states": [{"name": "A", "rootMotion": {@"scale": [null, null]}}]}]})",
     "expected an array of 3 parameter names or nulls"},
    {R"({"layers": [{"states": [{"name": "A"}]}],
   @"layer": []})",
     R"(unknown key "layer" in an animation controller)"},
    {R"({"layers": [{"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", @"duration": -1}]}]})",
     R"("duration" must be at least 0)"},
    {R"({"layers": [{"states": [{"name": "A", "events": [{@"at": 1.5, "call": "X.y"}]}]}]})",
     R"(an event's "at" is a normalized time from 0 to 1)"},
    {R"({"layers": [{"states": [{"name": "A", "events": [@{"at": 0.5, "call": "X.y", "spawn": "Hit"}]}]}]})",
     "an event either spawns a template or calls an operation"},
    {R"({"layers": [{"states": [{"name": "A", "events": [{"at": 0.5, @"call": "Hit"}]}]}]})",
     R"(expected Component.operation, found "Hit")"},
};

std::pair<int, int> marker(const std::string& text) {
  int line = 1, col = 1;
  for (char c : text) {
    if (c == '@') break;
    if (c == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}
std::string unmarked(std::string text) {
  // Erasing at a position that was not found throws std::out_of_range, so a text without a mark
  // ends the test instead of passing unnoticed.
  text.erase(text.find('@'), 1);
  return text;
}

TEST_F(AnimTest, AssetErrorsNameTheFileLineAndColumn) {
  for (const Bad& b : kBad) {
    const auto [line, col] = marker(b.text);
    // All cases use the same file name, so each pass also depends on the loader noticing that the
    // file has changed.
    write("anim/Bad.json", unmarked(b.text));
    try {
      loadControllerAsset(dir_.string(), "Bad");
      // Reaching this line means the loader accepted broken content. The failure is recorded and
      // the loop goes on, so one run shows every case that went wrong.
      ADD_FAILURE() << "no error for " << b.text;
    } catch (const ContentError& err) {
      EXPECT_EQ(err.file, (dir_ / "anim" / "Bad.json").string());
      EXPECT_EQ(err.message, b.message);
      EXPECT_EQ(std::make_pair(err.line, err.column), std::make_pair(line, col)) << b.message;
    }
  }
}

// An error inside an asset has two places worth knowing. The exception itself points at the
// "controller" key of the scene, and its message carries the file, line and column within the
// asset.
TEST_F(AnimTest, ASceneReportsAnAssetErrorAtItsFieldAndInsideTheAsset) {
  const Bad& b = kBad[2];
  const auto [line, col] = marker(b.text);
  write("anim/Hero.json", unmarked(b.text));
  const std::string scene =
      "{\"objects\": [{\"name\": \"P\", \"components\": [{\"type\": \"Animator\", \"controller\": \"Hero\"}]}]}";
  write("scenes/A.json", scene);
  e_.setBuildList({"A", "B"});
  try {
    e_.loadSceneNow(0);
    ADD_FAILURE() << "no error";
  } catch (const ContentError& err) {
    EXPECT_EQ(err.line, 1);
    // The scene is a single line, so the column is the offset of the key plus 1, because find
    // counts from 0.
    EXPECT_EQ(err.column, static_cast<int>(scene.find("\"controller\"")) + 1);
    EXPECT_EQ(err.message, "in anim/Hero.json:" + std::to_string(line) + ":" + std::to_string(col) + ": " + b.message);
  }
  struct Field {
    const char* value;
    const char* message;
  };
  // The values are raw JSON, which is why the names carry their own quotes while 3 is a number.
  // The last message breaks off where the path searched would follow.
  const Field fields[] = {
      {"3", "expected an animation controller name, found a number"},
      {"\"../Hero\"", "an animation controller name is a plain file name without '/' or '..'"},
      {"\"Ghost\"", "no animation controller named \"Ghost\" (looked for "},
  };
  for (const Field& f : fields) {
    write("scenes/A.json",
          std::string(R"({"objects": [{"name": "P", "components": [{"type": "Animator", "controller": )") + f.value +
              "}]}]}");
    try {
      e_.loadSceneNow(0);
      ADD_FAILURE() << "no error for " << f.value;
    } catch (const ContentError& err) {
      // Matching at position 0 compares the beginning only, so the part of the message that
      // depends on the test folder is left open.
      EXPECT_EQ(err.message.rfind(f.message, 0), 0u) << err.message;
    }
  }
}

// An unchanged file gives back the asset already loaded, and a rewritten one gives a new object.
// Animators can thus share assets without holding on to stale content in later loads.
TEST_F(AnimTest, AnEditedAssetIsReadAgain) {
  write("anim/Hero.json", kHero);
  auto first = loadControllerAsset(dir_.string(), "Hero");
  EXPECT_EQ(loadControllerAsset(dir_.string(), "Hero"), first);
  write("anim/Hero.json", R"({"layers": [{"states": [{"name": "Only"}]}]})");
  auto second = loadControllerAsset(dir_.string(), "Hero");
  EXPECT_NE(second, first);
  Animator* a = e_.createObject("X")->AddComponent<Animator>();
  a->controller = AnimControllerRef(second);
  EXPECT_EQ(state(*a), "Only");
}

// ---- events ----

struct EventCounter : Component {
  // The names given here are what an asset's "call" refers to: "EventCounter.Idle" is the
  // registered component name followed by the operation name.
  static void describe(TypeBuilder<EventCounter>& t) {
    t.op("Idle", &EventCounter::Idle).op("Blow", &EventCounter::Blow);
  }
  void Idle() { ++idle; }
  void Blow() { ++blow; }
  int idle = 0, blow = 0;
};

// Idle loops with an event a quarter into each cycle; Blow plays once with
// a call and a spawn three quarters in, and may be cut short into Other.
const char* kEvents = R"({
  "parameters": [{"name": "Go", "type": "bool"}, {"name": "Cut", "type": "bool"}],
  "layers": [{"default": "Idle", "states": [
    {"name": "Idle", "loop": true, "events": [{"at": 0.25, "call": "EventCounter.Idle"}]},
    {"name": "Blow", "events": [{"at": 0.75, "spawn": "Spark", "joint": "Hand", "life": 0.25},
                                {"at": 0.75, "call": "EventCounter.Blow"}]},
    {"name": "Other"}],
   "transitions": [
    {"from": "Idle", "to": "Blow", "when": [{"param": "Go", "is": true}], "duration": 0.5},
    {"from": "Blow", "to": "Other", "when": [{"param": "Cut", "is": true}], "duration": 0},
    {"from": "Blow", "to": "Idle", "exitTime": 1, "duration": 0}]}]
})";

TEST_F(AnimTest, EventsFireOncePerPassThroughTheirMoment) {
  // The registry is shared by the whole process, so the static initializer makes sure the type is
  // added once even if the test runs again.
  static const bool once = [] {
    Registry::get().add<EventCounter>("EventCounter");
    return true;
  }();
  (void)once;
  std::filesystem::create_directories(dir_ / "templates");
  write("templates/Spark.json", R"({"object": {"name": "Spark"}})");
  struct Case {
    const char* what;
    int goFrames;   // frames with Go set, from the first
    int cutAt;      // Cut set from this frame on (1-based), 0 never
    float timeScale;
    std::vector<float> frames;
    // The expected number of calls. An idle count of -1 means it is not checked in that case.
    int idle, blow;
  };
  const std::vector<float> twenty(20, kDt);
  // Twenty frames make 2.5 cycles and pass 0.25, 1.25 and 2.25, hence 3. In the fade case Blow
  // starts at the end of frame 1, fires on reaching 0.75 and returns to Idle at 1.0 on frame 9,
  // leaving time for Idle's second call. In the last case Cut arrives on frame 7, just when Blow's
  // clock reaches 0.75, and the expected 0 means leaving the state wins.
  const Case cases[] = {
      {"a loop, once a cycle", 0, 0, 1, twenty, 3, 0},
      {"one long frame passes the moment of two cycles", 0, 0, 1, {2.0f}, 2, 0},
      {"time standing still passes nothing", 0, 0, 0, twenty, 0, 0},
      // The blow enters through a 0.5 s fade: its clock runs during the fade, and
      // Idle's, which started the fade, still passes its moment once.
      {"a blow through a transition", 1, 0, 1, std::vector<float>(14, kDt), 2, 1},
      {"two blows, two passes", 0, 0, 1, {}, -1, 2},
      {"a blow cut short before its moment", 1, 7, 1, std::vector<float>(14, kDt), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The distance from the array's start is the case's index, giving assets TEv0, TEv1 and so on.
    // Separate assets matter for the missing-joint count below, which is kept per asset.
    Animator* a = hero(kEvents, std::string("Ev") + std::to_string(&c - cases));
    auto* n = a->gameObject().AddComponent<EventCounter>();
    e_.setTimeScale(c.timeScale);
    std::vector<float> frames = c.frames;
    // An empty list stands for Go held on all the way: the blow ends, Idle starts it again, and 20
    // frames have room for two moments but not a third.
    if (frames.empty()) {  // Go, play the blow out, Go again
      a->SetBool("Go", true);
      frames.assign(20, kDt);
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // With goFrames at 0 the parameter is left alone, so the value set above for the empty list
      // survives the loop.
      if (c.goFrames) a->SetBool("Go", static_cast<int>(i) < c.goFrames);
      if (c.cutAt) a->SetBool("Cut", static_cast<int>(i) + 1 >= c.cutAt);
      e_.frame(frames[i]);
    }
    // The time scale belongs to the engine, not the animator, and would otherwise carry over into
    // whatever runs next.
    e_.setTimeScale(1);
    if (c.idle >= 0) {
      EXPECT_EQ(n->idle, c.idle);
    }
    EXPECT_EQ(n->blow, c.blow);
    a->gameObject().SetActive(false);
  }
  // The missing joint is reported once per asset (two assets spawned), and the copy appears at the object.
  int missing = 0;
  for (const std::string& l : Log::get().captured()) missing += l.find("no joint \"Hand\"") != std::string::npos;
  // Only the fade case and the two-blow case get as far as a spawn. The second spawn on the same
  // asset adds no further message.
  EXPECT_EQ(missing, 2);
  // A copy lives its "life" of game time.
  Animator* a = hero(kEvents, "Life");
  a->SetBool("Go", true);
  int seen = 0;
  // The loop stops at the first frame in which a copy exists, so its position is checked while it
  // is new. The limit of 30 frames keeps a spawn that never comes from hanging the test.
  for (int i = 0; i < 30 && !seen; ++i) {
    e_.frame(kDt);
    seen = e_.find("Spark") != nullptr;
  }
  ASSERT_TRUE(seen);
  EXPECT_EQ(e_.find("Spark")->transform().position(), a->transform().position());
  // A life of 0.25 s is two frames, so three are enough for the copy to go. Go is still set, but
  // the next blow needs longer than this to reach its moment, so no new copy can be mistaken for
  // the old one.
  frames(3);
  EXPECT_EQ(e_.find("Spark"), nullptr);
}

// The controllers of one character share the parameters its code writes.
TEST_F(AnimTest, AControllerTakesItsParametersFromAnother) {
  write("anim/Base.json",
        R"({"parameters": [{"name": "Jump", "type": "bool"}, {"name": "Speed", "type": "float", "default": 2}],
            "layers": [{"states": [{"name": "Idle"}]}]})");
  write("anim/Swim.json", R"({"parametersOf": "Base", "parameters": [{"name": "WaterLevel", "type": "float"}],
            "layers": [{"states": [{"name": "Tread"}]}]})");
  auto swim = loadControllerAsset(dir_.string(), "Swim");
  // Two parameters come from Base and one is Swim's own. The inherited ones come first and keep
  // their order and defaults, as the checks by index show.
  ASSERT_EQ(swim->params.size(), 3u);
  EXPECT_EQ(swim->params[0].name, "Jump");
  EXPECT_EQ(swim->params[1].f, 2);
  EXPECT_EQ(swim->params[2].name, "WaterLevel");
  EXPECT_GE(swim->param("Speed"), 0);

  struct Bad {
    const char* name;
    const char* text;
    const char* message;
  };
  // The two files name each other, so a loader that simply followed the names would never finish.
  // Both must exist before the load further down.
  write("anim/Loop.json", R"({"parametersOf": "Swim2", "layers": [{"states": [{"name": "A"}]}]})");
  write("anim/Swim2.json", R"({"parametersOf": "Loop", "layers": [{"states": [{"name": "A"}]}]})");
  // The first message shows position 0:0, because a file that cannot be found has no line to point
  // at. The second shows that an inherited name may not be declared again, even with the same
  // type.
  const Bad bad[] = {
      {"Ghost", R"({"parametersOf": "Nobody", "layers": [{"states": [{"name": "A"}]}]})", "in anim/Nobody.json:0:0: "},
      {"Twice", R"({"parametersOf": "Base", "parameters": [{"name": "Jump", "type": "bool"}],
                   "layers": [{"states": [{"name": "A"}]}]})",
       "duplicate parameter \"Jump\""},
      {"Path", R"({"parametersOf": "../Base", "layers": [{"states": [{"name": "A"}]}]})", "expected a plain controller name"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    write(std::string("anim/") + b.name + ".json", b.text);
    try {
      loadControllerAsset(dir_.string(), b.name);
      ADD_FAILURE() << "no error";
    } catch (const ContentError& err) {
      EXPECT_NE(err.message.find(b.message), std::string::npos) << err.message;
    }
  }
  try {
    loadControllerAsset(dir_.string(), "Loop");
    ADD_FAILURE() << "no error for a circle";
  } catch (const ContentError& err) {
    EXPECT_NE(err.message.find("in a circle"), std::string::npos) << err.message;
  }
  // A chain of thousands would overflow the stack one read inside the next: it is cut short.
  for (int i = 0; i < 3600; ++i)
    write("anim/Chain" + std::to_string(i) + ".json",
          R"({"parametersOf": "Chain)" + std::to_string(i + 1) + R"(", "layers": [{"states": [{"name": "A"}]}]})");
  // The last link names no other controller, so the chain does end and its length is the only
  // thing that can be refused.
  write("anim/Chain3600.json", R"({"layers": [{"states": [{"name": "A"}]}]})");
  // From 3540 the chain passes through 60 others, 3541 to 3600, which is within the limit of 64.
  // Starting at 0 it would need 3600.
  EXPECT_NO_THROW(loadControllerAsset(dir_.string(), "Chain3540"));
  try {
    loadControllerAsset(dir_.string(), "Chain0");
    ADD_FAILURE() << "no error for a chain of 3600";
  } catch (const ContentError& err) {
    // The text is cut to 300 characters for the failure output only; the search itself looks
    // through the whole message.
    EXPECT_NE(err.message.find("through more than 64 others"), std::string::npos) << err.message.substr(0, 300);
  }
}

}  // namespace
}  // namespace ht
