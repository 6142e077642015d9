// The engine core: lifecycle, frame order, routines, references, removal, scenes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "test_support.h"

namespace ht {
namespace {

// Shared by all components in the process, so one list shows the order of calls across objects.
// Tests clear it after their setup steps to compare just the part that follows.
std::vector<std::string> gEvents;

// Writes each lifecycle hook as "label:Hook", which lets a test compare a whole run of calls with
// a list of strings.
class Probe : public Component {
 public:
  // The names given here are what content and calls by name can reach. Anything left out, such as
  // added, is unknown to a scene file and would be an error there.
  static void describe(TypeBuilder<Probe>& t) {
    t.field("label", &Probe::label).field("other", &Probe::other).field("items", &Probe::items);
    t.field("spawn", &Probe::spawn).op("Ping", &Probe::Ping).op("Add", &Probe::Add);
  }
  std::string label = "p";
  Ref<GameObject> other;
  List<Ref<GameObject>> items;
  TemplateRef spawn;
  int added = 0;
  void say(const std::string& what) { gEvents.push_back(label + ":" + what); }
  void Awake() override { say("Awake"); }
  void OnEnable() override { say("OnEnable"); }
  void Start() override { say("Start"); }
  void Update() override { say("Update"); }
  void OnDisable() override { say("OnDisable"); }
  void OnDestroy() override { say("OnDestroy"); }
  void Ping() { say("Ping"); }
  // Takes a number, unlike Ping, so calls by name can be tested with and without an argument.
  void Add(int n) { added += n; }
};

// Records where in the frame each hook ran.
class FrameOrder : public Component {
 public:
  void FixedUpdate() override { gEvents.push_back("fixed"); }
  void Update() override {
    gEvents.push_back("update");
    // Without this flag each update would start another routine, and a frame would record
    // "routine" several times.
    if (!started) {
      started = true;
      StartCoroutine(tick());
    }
  }
  void LateUpdate() override { gEvents.push_back("late"); }
  // Waits before it records, so the first step, which runs inside Update when the routine starts,
  // adds nothing to the list. The loop has no end of its own.
  Routine tick() {
    while (true) {
      co_await NextFrame{};
      gEvents.push_back("routine");
    }
  }
  bool started = false;
};

// Both members are left unset on purpose: missing refers to nothing and numbers is empty. The
// value of reached tells how far a handler got before it was stopped.
class Steps : public Component {
 public:
  Ref<GameObject> missing;
  List<int> numbers;
  int reached = 0;
  void Update() override {
    reached = 1;
    // Going through an empty reference ends this handler here, so reached stays 1 and the 2 is not
    // set.
    missing->SetActive(false);
    reached = 2;
  }
  // Sets 10 at once and 11 after a second of game time; the index into the empty list then stops
  // it before 12.
  Routine walk() {
    reached = 10;
    co_await WaitSeconds{1.0};
    reached = 11;
    numbers[5] = 1;
    reached = 12;
  }
};

class Waiter : public Component {
 public:
  std::vector<std::string> log;
  Routine child() {
    log.push_back("child start");
    co_await WaitSeconds{0.5};
    log.push_back("child end");
  }
  Routine parent() {
    log.push_back("parent start");
    // StartCoroutine runs the child up to its first wait before the parent begins to wait, so
    // "child start" is logged while this expression is evaluated.
    co_await WaitRoutine{StartCoroutine(child())};
    log.push_back("parent end");
  }
  // The duration is taken by value, so the routine keeps its own copy across the wait.
  Routine sleep(double s) {
    co_await WaitSeconds{s};
    log.push_back("slept");
  }
};

// Overrides that also call the base hook, as C++ habit has it.
class CallsBase : public Component {
 public:
  int updates = 0, fixed = 0, late = 0;
  void Update() override {
    ++updates;
    // The base hook must be harmless to call: the component has to stay in the pass and be called
    // once per frame.
    Component::Update();
  }
  void FixedUpdate() override {
    ++fixed;
    Component::FixedUpdate();
  }
  void LateUpdate() override {
    ++late;
    Component::LateUpdate();
  }
};
// Overrides a hook that has no frame pass, so its set of pass hooks is empty.
class StartsOnly : public Component {
 public:
  void Start() override {}
};
// Declares no hook itself, which shows whether overrides are found through the base class.
class InheritsUpdate : public CallsBase {};
// Serves as a second type asking for a name already taken; it must not end up registered.
class Impostor : public Component {
 public:
  static void describe(TypeBuilder<Impostor>&) {}
};

// Gives each test a new engine and a cleared event list, while the type registry is shared by the
// whole process.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static initialiser runs once per process, which is needed because adding the same type or
    // name again throws. The comma expression turns the call into a value to store.
    static const bool registered = (Registry::get().add<Probe>("Probe"), true);
    (void)registered;
    gEvents.clear();
  }
  // Steps the engine by a fixed time rather than a clock, so waits end on a known frame: at the
  // default step, 30 frames are half a second.
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) e.frame(dt);
  }
  std::size_t errors() const { return test::errorCount(); }
  Engine e;
  test::LogCapture log_{/*trace=*/true};
};

// Follows one component through its life: created inactive, shown, hidden by its parent, shown
// again and removed.
TEST_F(CoreTest, LifecycleFollowsActivationAndChildrenFollowTheirParent) {
  GameObject* parent = e.createObject("Parent");
  GameObject* child = e.createObject("Child", &parent->transform());
  child->SetActive(false);
  auto* p = child->AddComponent<Probe>();
  EXPECT_TRUE(gEvents.empty()) << "an inactive object's component does not wake";
  // Awake and OnEnable come with activation, while Start waits for the first frame and runs just
  // before the first Update.
  child->SetActive(true);
  frames(2);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"p:Awake", "p:OnEnable", "p:Start", "p:Update", "p:Update"}));
  gEvents.clear();
  // Hiding the parent leaves the child's own flag set, yet the child counts as inactive, gets
  // OnDisable and skips the next frame's Update.
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_FALSE(p->isActiveAndEnabled());
  frames(1);
  parent->SetActive(true);
  frames(1);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"p:OnDisable", "p:OnEnable", "p:Update"})) << "Start runs once";
  EXPECT_TRUE(Log::get().contains("trace: hidden Parent"));
  gEvents.clear();
  e.destroy(parent);
  EXPECT_TRUE(gEvents.empty()) << "removal waits for the end of the frame";
  // Taken while the component still exists, so that it can be seen to turn empty when the removal
  // happens.
  Ref<Probe> ref(p);
  frames(1);
  // The object still gets its Update in the frame that removes it; OnDisable and then OnDestroy
  // follow.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"p:Update", "p:OnDisable", "p:OnDestroy"}));
  EXPECT_FALSE(ref) << "a reference to a removed component reads as missing";
  EXPECT_TRUE(Log::get().contains("trace: removed Parent"));
}

TEST_F(CoreTest, FrameRunsFixedStepsThenUpdatesThenRoutinesThenLateUpdates) {
  e.createObject("o")->AddComponent<FrameOrder>();
  // Gets past the first frames, where Start is still due and the routine is only being started, so
  // the next frame shows the steady order.
  frames(2, 0.02);
  gEvents.clear();
  frames(1, 0.02);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"fixed", "update", "routine", "late"}));
  gEvents.clear();
  frames(1, 0.05);  // two and a half fixed steps' worth: two now, the rest carried
  EXPECT_EQ(gEvents, (std::vector<std::string>{"fixed", "fixed", "update", "routine", "late"}));
  gEvents.clear();
  // Updates and NextFrame waits do not depend on game time, so they go on. The time carried over
  // is half a fixed step, too little to cause one by itself.
  e.setTimeScale(0);
  frames(1, 0.05);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"update", "routine", "late"})) << "no fixed step at time scale 0";
  EXPECT_TRUE(Log::get().contains("trace: time scale 0"));
}

TEST_F(CoreTest, RoutinesRunTheirFirstStepAtOnceAndWaitOnGameTime) {
  auto* w = e.createObject("w")->AddComponent<Waiter>();
  w->StartCoroutine(w->parent());
  EXPECT_EQ(w->log, (std::vector<std::string>{"parent start", "child start"}));
  frames(29);  // 0.483 s
  EXPECT_EQ(w->log.size(), 2u);
  // The 30th frame reaches 0.5 s. Parent and child both end in it, so waiting on a routine costs
  // no extra frame.
  frames(1);
  EXPECT_EQ(w->log, (std::vector<std::string>{"parent start", "child start", "child end", "parent end"}));

  w->StartCoroutine(w->sleep(1.0));
  e.setTimeScale(0);
  // Ten seconds of frames, far more than the one-second wait, to show that real time does not
  // count towards it.
  frames(600);
  EXPECT_EQ(w->log.back(), "parent end") << "game-time waits stand still at time scale 0";
  e.setTimeScale(1);
  frames(60);
  EXPECT_EQ(w->log.back(), "slept");
}

TEST_F(CoreTest, APausedEngineRunsNothingAndLosesNoTime) {
  e.createObject("o")->AddComponent<FrameOrder>();
  auto* w = e.createObject("w")->AddComponent<Waiter>();
  int inputs = 0, physics = 0, anims = 0;
  // These hooks hold references to locals of the test, so no frame may run on this engine once the
  // test body has returned.
  e.hooks.sampleInput = [&] { ++inputs; };
  e.hooks.physicsStep = [&](float) { ++physics; };
  e.hooks.animationPass = [&] { ++anims; };
  frames(2, 0.02);
  // The wait outlasts the first frame after the pause (0.02 s) and ends within the two after that
  // (0.06 s in all). Had the paused time counted, it would be over much sooner.
  w->StartCoroutine(w->sleep(0.05));
  // Snapshots of all three clocks, to be compared exactly: a paused frame must not add even a
  // rounding error.
  const double gameTime = e.time.time, realTime = e.time.unscaledTime;
  const long long frameCount = e.time.frameCount;
  gEvents.clear();
  inputs = physics = anims = 0;

  e.setPaused(true);
  // The reference is taken before the removal is asked for, and stays filled until a frame runs to
  // carry that out.
  Ref<GameObject> doomed(e.createObject("doomed"));
  e.destroy(doomed.get());
  frames(300, 0.02);  // six seconds covered
  EXPECT_TRUE(gEvents.empty()) << "no update, fixed step, routine or late update";
  EXPECT_EQ(inputs + physics + anims, 0);
  EXPECT_EQ(e.time.time, gameTime);
  EXPECT_EQ(e.time.unscaledTime, realTime);
  EXPECT_EQ(e.time.frameCount, frameCount);
  EXPECT_TRUE(w->log.empty()) << "a wait of game time stands still";
  EXPECT_TRUE(doomed) << "removals wait for the next frame that runs";

  e.setPaused(false);
  frames(1, 0.02);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"fixed", "update", "routine", "late"}));
  EXPECT_EQ(inputs, 1);
  EXPECT_EQ(physics, 1);
  EXPECT_EQ(anims, 1);
  EXPECT_FALSE(doomed);
  EXPECT_NEAR(e.time.time, gameTime + 0.02, 1e-6) << "one frame's worth, not the pause";
  frames(2, 0.02);
  EXPECT_EQ(w->log, std::vector<std::string>{"slept"});
}

TEST_F(CoreTest, RoutinesEndWithTheirOwnersObject) {
  GameObject* o = e.createObject("w");
  auto* w = o->AddComponent<Waiter>();
  w->StartCoroutine(w->sleep(0.1));
  // Hiding the object ends its routines rather than suspending them: after it is shown again, half
  // a second passes and the 0.1 s sleep still has not logged.
  o->SetActive(false);
  frames(30);
  o->SetActive(true);
  frames(30);
  EXPECT_TRUE(w->log.empty());
  w->StartCoroutine(w->sleep(0.1));
  e.destroy(o);
  frames(30);
  // Removing the owner must also take its routine out of the scheduler, or an entry would be left
  // waiting for an object that is gone.
  EXPECT_EQ(e.scheduler.waitingCount(), 0u);
}

TEST_F(CoreTest, MissingReferenceStopsTheHandlerAtThatStepOnly) {
  GameObject* o = e.createObject("Holder");
  auto* s = o->AddComponent<Steps>();
  // Sets the names that error messages use. Objects built in code need this call; fields loaded
  // from content are labelled with their field name, as the label tests below show.
  s->missing.setName("missing");
  s->numbers.setName("numbers");
  // A second component in the same frame, whose Update must still run although another handler was
  // stopped.
  auto* after = e.createObject("After")->AddComponent<Probe>();
  frames(1);
  EXPECT_EQ(s->reached, 1);
  EXPECT_EQ(errors(), 1u);
  EXPECT_TRUE(Log::get().contains("error: Steps on Holder stopped in Update: missing object reference missing"))
      << Log::get().captured().back();
  EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "p:Update"), gEvents.end()) << "the frame goes on";
  (void)after;

  // Keeps Update from setting reached back to 1 and adding an error each frame. A disabled
  // component's routines still run, which the walk depends on.
  s->setEnabled(false);
  s->StartCoroutine(s->walk());
  // Slightly over one second, so the wait is over and the bad index has been reached.
  frames(61);
  EXPECT_EQ(s->reached, 11);
  EXPECT_TRUE(Log::get().contains(
      "error: Steps on Holder stopped in a timed routine: index 5 outside numbers (size 0)"));
}

TEST_F(CoreTest, DelayedCallsAndTimedRemovalRunOnGameTime) {
  GameObject* o = e.createObject("o");
  auto* p = o->AddComponent<Probe>();
  GameObject* doomed = e.createObject("doomed");
  // Due at 0.5 s: 29 frames give 0.483 s, too early, and 31 give 0.517 s. The removal set for 1.0
  // s is still pending then and is done after 61 frames, at 1.017 s.
  p->Invoke("Ping", 0.5f);
  e.destroy(doomed, 1.0f);
  frames(29);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "p:Ping"), 0);
  frames(2);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "p:Ping"), 1);
  EXPECT_NE(e.find("doomed"), nullptr);
  frames(30);
  EXPECT_EQ(e.find("doomed"), nullptr);
  // No frame runs after this call, so the error must be reported when the call is made, not when
  // it falls due.
  p->Invoke("NoSuchOp", 0.1f);
  EXPECT_TRUE(Log::get().contains("error: Probe on o: no operation NoSuchOp to call later"));
}

TEST_F(CoreTest, FindSeesActiveObjectsInSceneOrder) {
  GameObject* a = e.createObject("A");
  GameObject* b = e.createObject("B", &a->transform());
  b->tag = "Enemy1";
  GameObject* c = e.createObject("B");
  c->tag = "Enemy1";
  EXPECT_EQ(e.find("B"), b);
  EXPECT_EQ(e.find("A/B"), b);
  EXPECT_EQ(e.findAllWithTag("Enemy1"), (std::vector<GameObject*>{b, c}));
  // B under A keeps its own active flag but is hidden through its parent, so the search by name
  // moves on to the other B.
  a->SetActive(false);
  EXPECT_EQ(e.find("B"), c);
  EXPECT_EQ(e.find("A/B"), nullptr);
  EXPECT_EQ(e.findPath("A/B"), b) << "paths reach inactive objects";
  EXPECT_EQ(e.findWithTag("Enemy1"), c);
}

// Turning 90 degrees about Y takes +Z to +X, so the child's local (0, 0, 2) becomes (2, 0, 0), and
// the parent's position moves it to (3, 0, 0). The inverse brings back the local z of 2.
TEST_F(CoreTest, TransformsComposeThroughTheHierarchy) {
  GameObject* a = e.createObject("A");
  GameObject* b = e.createObject("B", &a->transform());
  a->transform().setPosition({1, 0, 0});
  a->transform().setEulerAngles({0, 90, 0});
  b->transform().setLocalPosition({0, 0, 2});
  glm::vec3 p = b->transform().position();
  EXPECT_NEAR(p.x, 3, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  glm::vec3 back = a->transform().InverseTransformPoint(p);
  EXPECT_NEAR(back.z, 2, 1e-5);
  // With true the child keeps its place and rotation in the world when it leaves its parent, so it
  // stays at x = 3 and still faces +X.
  b->transform().SetParent(nullptr, true);
  EXPECT_NEAR(b->transform().position().x, 3, 1e-5);
  EXPECT_NEAR(b->transform().forward().x, 1, 1e-5);
}

TEST_F(CoreTest, HooksThatCallTheirBaseStayInTheirFramePass) {
  auto* c = e.createObject("Caller")->AddComponent<CallsBase>();
  frames(5, 0.02);
  // One call per frame, so calling the base neither drops the component from the pass nor runs its
  // hook twice.
  EXPECT_EQ(c->updates, 5);
  EXPECT_EQ(c->late, 5);
  EXPECT_EQ(c->fixed, 4) << "the first fixed step comes before Start";
  EXPECT_EQ(errors(), 0u);
}

TEST_F(CoreTest, FramePassesHoldOnlyTypesThatOverrideTheHook) {
  // The set of hooks is known at compile time, so a wrong one fails the build. Probe has just
  // kUpdate, although it overrides Awake, Start and others, because those are not frame passes.
  static_assert(hooksOf<StartsOnly>() == 0);
  static_assert(hooksOf<CallsBase>() == (Component::kUpdate | Component::kFixed | Component::kLate));
  static_assert(hooksOf<InheritsUpdate>() == hooksOf<CallsBase>(), "an override in a base class counts");
  static_assert(hooksOf<Probe>() == Component::kUpdate);
  // The same answer must be found on live components, both for one that was given no pass and for
  // one that inherits its overrides.
  auto* quiet = e.createObject("Quiet")->AddComponent<StartsOnly>();
  EXPECT_FALSE(quiet->hasHook(Component::kUpdate));
  EXPECT_FALSE(quiet->hasHook(Component::kAnimMove));
  EXPECT_TRUE(e.createObject("Heir")->AddComponent<InheritsUpdate>()->hasHook(Component::kUpdate));
  // A content-made component gets the hooks its type was registered with.
  EXPECT_EQ(Registry::get().find("Probe")->hooks, hooksOf<Probe>());
}

TEST_F(CoreTest, ANameOrATypeRegistersOnce) {
  // Runs one registration and returns the text of the logic_error it throws, or "no error" if it
  // is accepted, so a missing refusal shows up as a plain text mismatch.
  auto message = [](auto add) {
    try {
      add();
    } catch (const std::logic_error& err) {
      return std::string(err.what());
    }
    return std::string("no error");
  };
  // Probe is already registered by SetUp. The three calls differ in what clashes: the same name
  // and type, the same name for another type, and the same type under another name.
  EXPECT_EQ(message([] { Registry::get().add<Probe>("Probe"); }), "component type name \"Probe\" registered twice");
  EXPECT_EQ(message([] { Registry::get().add<Impostor>("Probe"); }),
            "component type name \"Probe\" registered twice, for two different types");
  EXPECT_EQ(message([] { Registry::get().add<Probe>("Probe2"); }),
            "component type \"Probe\" registered again as \"Probe2\"");
  // Checked by name and by type, since a half-done registration could remain in either lookup.
  EXPECT_EQ(Registry::get().find("Probe2"), nullptr) << "a refused registration leaves nothing behind";
  EXPECT_EQ(Registry::get().find(typeid(Impostor)), nullptr);
}

// ---- content ----

class ContentTest : public CoreTest {
 protected:
  // Each test gets a folder named after itself, emptied first so that files from an earlier run
  // cannot affect it. The build list is set in code: index 0 is A and index 1 is B.
  void SetUp() override {
    CoreTest::SetUp();
    dir = std::string(HT_TEST_TMP) + "/core-content/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/scenes");
    std::filesystem::create_directories(dir + "/templates");
    e.setContentDir(dir);
    e.setBuildList({"A", "B"});
  }
  // The folder must already exist. The temporary stream closes at the end of the statement, so the
  // text is on disk before a load follows.
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir + "/" + rel) << text; }
  // Returns an empty text when the scene loads, which fails the caller's checks. The scene file is
  // overwritten each time, so many cases can share one engine.
  std::string loadError(const std::string& scene) {
    write("scenes/A.json", scene);
    try {
      e.loadSceneNow(0);
    } catch (const ContentError& err) {
      return err.text();
    }
    return "";
  }
  std::string dir;
};

// Reaches through one of its content-set fields in Update; the code may
// first assign the field, as game code does in Start.
class Reacher : public Component {
 public:
  static void describe(TypeBuilder<Reacher>& t) {
    t.field("target", &Reacher::target).field("targets", &Reacher::targets).field("prefab", &Reacher::prefab);
  }
  Ref<GameObject> target;
  List<Ref<GameObject>> targets;
  TemplateRef prefab;
  // start may be left empty, but reach must be set before the first frame, since calling an empty
  // std::function throws.
  std::function<void(Reacher&)> start, reach;
  void Start() override {
    if (start) start(*this);
  }
  void Update() override { reach(*this); }
};

// fields is a piece of JSON pasted into the component, and expect is the end of the error line,
// after "stopped in Update: ".
struct LabelCase {
  const char* name;
  const char* fields;  // the component's fields in the scene
  std::function<void(Reacher&)> start, reach;
  const char* expect;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class ReferenceLabelTest : public ContentTest, public ::testing::WithParamInterface<LabelCase> {};

// Gone is removed during the test, while Templ stays and is also the name of a template, so one
// scene serves object, array and template fields alike.
TEST_P(ReferenceLabelTest, AMissingContentReferenceNamesItsField) {
  // The test body runs once per case, but the type may be added just once in a process.
  static const bool registered = (Registry::get().add<Reacher>("Reacher"), true);
  (void)registered;
  const LabelCase& c = GetParam();
  write("scenes/A.json", std::string(R"({"objects": [{"name": "Gone"}, {"name": "Templ"},
    {"name": "Holder", "components": [{"type": "Reacher", )") + c.fields + "}]}]}");
  write("templates/Templ.json", R"({"object": {"name": "Templ"}})");
  e.loadSceneNow(0);
  auto* r = e.findPath("Holder")->GetComponent<Reacher>();
  // Set after the load and before the first frame, in time for Start.
  r->start = c.start;
  r->reach = c.reach;
  // Gone still exists during the first frame, so a case's start function can look it up and assign
  // it; the reference turns empty at the end of that frame and the second Update fails on it.
  e.destroy(e.findPath("Gone"));
  frames(2);  // the removal lands at the end of the first
  EXPECT_TRUE(Log::get().contains(std::string("error: Reacher on Holder stopped in Update: ") + c.expect))
      << Log::get().captured().back();
}

// The cases that assign in code give the field an unnamed value, and the error must still name the
// field: the label belongs to the field, not to what is put in it. An array element is reported
// under the array's name.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReferenceLabelTest,
    ::testing::Values(
        LabelCase{"ObjectAsLoaded", R"("target": "Gone")", nullptr, [](Reacher& r) { r.target->SetActive(false); },
                  "missing object reference target"},
        LabelCase{"ObjectAssignedInCode", R"("target": "Templ")",
                  [](Reacher& r) { r.target = Engine::current().findPath("Gone"); },
                  [](Reacher& r) { r.target->SetActive(false); }, "missing object reference target"},
        LabelCase{"ArrayElement", R"("targets": ["Templ", "Gone"])", nullptr,
                  [](Reacher& r) { r.targets[1]->SetActive(false); }, "missing object reference targets"},
        LabelCase{"ArrayAssignedInCode", R"("targets": ["Templ"])",
                  [](Reacher& r) { r.targets = List<Ref<GameObject>>{Engine::current().findPath("Gone")}; },
                  [](Reacher& r) { r.targets[0]->SetActive(false); }, "missing object reference targets"},
        LabelCase{"ArrayIndex", R"("targets": [])", nullptr, [](Reacher& r) { r.targets[3]->SetActive(false); },
                  "index 3 outside targets (size 0)"},
        LabelCase{"TemplateCleared", R"("prefab": "Templ")", [](Reacher& r) { r.prefab = TemplateRef(); },
                  [](Reacher& r) { Instantiate(r.prefab, {}, glm::quat(1, 0, 0, 0)); },
                  "missing template reference prefab"}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST_F(ContentTest, ScenesBuildObjectsComponentsAndReferences) {
  write("templates/Bomb.json", R"({"object": {"name": "Bomb", "components": [{"type": "Probe", "label": "bomb", "other": "Bomb/Fuse"}],
                                   "children": [{"name": "Fuse"}]}})");
  // Root refers to Other, which comes later in the file, so paths can be resolved only once all
  // the objects exist.
  write("scenes/A.json", R"({"objects": [
    {"name": "Root", "tag": "Player", "layer": 8, "position": [1, 2, 3], "components": [
      {"type": "Probe", "label": "root", "other": "Root/Kid", "items": ["Root/Kid", "Other"], "spawn": "Bomb"}],
     "children": [{"name": "Kid", "active": false}]},
    {"name": "Other", "keep": true}
  ]})");
  try {
    e.loadSceneNow(0);
  } catch (const ContentError& err) {
    FAIL() << err.text();
  }
  GameObject* root = e.findPath("Root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->tag, "Player");
  EXPECT_EQ(root->layer, 8);
  auto* p = root->GetComponent<Probe>();
  EXPECT_EQ(p->other.get(), e.findPath("Root/Kid"));
  EXPECT_EQ(p->items[1].get(), e.findPath("Other"));
  EXPECT_TRUE(Log::get().contains("trace: scene loaded 0 A"));
  // The quaternion lists w first, so this is no rotation.
  GameObject* bomb = Instantiate(p->spawn, {0, 5, 0}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(bomb->GetComponent<Probe>()->other.get(), &bomb->transform().Find("Fuse")->gameObject())
      << "paths in a template lead to the copy's own objects";
  EXPECT_TRUE(Log::get().contains("trace: spawned Bomb"));

  // Scene B is written only now, so loading A does not need the other scenes of the build list to
  // exist.
  write("scenes/B.json", R"({"objects": [{"name": "Fresh"}]})");
  // Unlike loadSceneNow this is a request that the next frame carries out. Root goes with the old
  // scene, while Other stays because of its keep flag.
  e.loadScene(1);
  frames(1);
  EXPECT_EQ(e.sceneIndex(), 1);
  EXPECT_EQ(e.findPath("Root"), nullptr);
  EXPECT_NE(e.findPath("Other"), nullptr) << "kept across the load";
  // Neither load can be done: the index is past 1 and the name is not in the list. Each logs an
  // error, leaves the current scene alone and queues nothing.
  e.loadScene(7);
  e.loadScene("Nowhere");
  EXPECT_TRUE(Log::get().contains("error: cannot load scene 7: the build has scenes 0 to 1"));
  EXPECT_TRUE(Log::get().contains("error: cannot load scene \"Nowhere\": no scene of that name in the build"));
  EXPECT_FALSE(e.loadPending());
}

TEST_F(ContentTest, ContentErrorsNameFileLineAndColumn) {
  // expect is searched for inside the error text. Positions count from 1 and point at the key: in
  // the first case column 33 is the opening quote of "type", not of its value.
  struct Case {
    std::string scene, expect;
  } cases[] = {
      {"{\"objects\": [\n  {\"name\": \"A\", \"components\": [{\"type\": \"Nope\"}]}]}", ":2:33: unknown component type \"Nope\""},
      {"{\"objects\": [\n  {\"name\": \"A\", \"components\": [\n    {\"type\": \"Probe\", \"colour\": 1}]}]}",
       ":3:23: Probe has no field \"colour\""},
      {"{\"objects\": [{\"name\": \"A\",\n \"components\": [{\"type\": \"Probe\", \"label\": 5}]}]}",
       ":2:35: expected a text, found a number"},
      {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Probe\",\n \"other\": \"A/Missing\"}]}]}",
       ":2:2: no object at path \"A/Missing\""},
      {"{\"objects\": [{\"name\": \"A\", \"layer\": 40}]}", ":1:28: a layer is a number from 0 to 31"},
      {"{\"objects\": [{\"name\": \"A\", \"spin\": 1}]}", ":1:28: unknown key \"spin\" in an object"},
      {"{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"Probe\", \"spawn\": \"Ghost\"}]}]}",
       "no template named \"Ghost\""},
      {"{\"objects\": [\n{\"name\": \"A\"\n", ":3:1: syntax error"},
  };
  // All the cases run on one engine, so each failed load must leave it fit for the next.
  for (const Case& c : cases) {
    std::string err = loadError(c.scene);
    EXPECT_EQ(err.rfind("content error: " + dir + "/scenes/A.json:", 0), 0u) << err;
    EXPECT_NE(err.find(c.expect), std::string::npos) << err << "\nwanted: " << c.expect;
  }
  EXPECT_EQ(e.sceneIndex(), -1) << "a failed load leaves nothing half-built";
  EXPECT_TRUE(e.allObjects().empty());
}

TEST_F(ContentTest, ButtonsScriptsAndDelayedCallsReachOperationsByName) {
  write("scenes/A.json", R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}]})");
  e.loadSceneNow(0);
  GameObject* a = e.findPath("A");
  // The last argument says whether a number is given. An empty result means the call was made;
  // otherwise the text says why it was not.
  EXPECT_EQ(callOperation(*a, "Probe", "Add", 4, true), "");
  EXPECT_EQ(a->GetComponent<Probe>()->added, 4);
  // The 0 is ignored here because the flag is false, so Add is refused instead of being called
  // with zero.
  EXPECT_EQ(callOperation(*a, "Probe", "Add", 0, false), "Probe.Add takes a whole number");
  EXPECT_EQ(callOperation(*a, "Probe", "Fly", 0, false), "Probe has no operation Fly");
}

}  // namespace
}  // namespace ht
