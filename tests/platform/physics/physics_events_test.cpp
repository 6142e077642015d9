// Trigger and contact events, removal while touching, only the pairs someone
// listens to, and the layer matrix.
#include "platform/physics/physics_fixture.h"
#include "platform/physics/physics_impl.h"

namespace ht::physics_test {
namespace {

using Events = std::vector<std::string>;


// Listeners of one kind each; a private override counts, and so does one inherited.
struct TriggerExitOnly : Component {
 private:
  void OnTriggerExit(Collider&) override {}
};
struct ContactEnterOnly : Component {
  void OnCollisionEnter(const Collision&) override {}
};
struct RecorderKind : Recorder {};
struct Silent : Component {
  void Update() override {}
};

TEST(EventHooks, AComponentIsKnownByTheContactHooksItsClassOverrides) {
  struct Case {
    const char* what;
    std::unique_ptr<Component> c;
    std::uint8_t expected;
  };
  Case cases[] = {
      {"no contact hook", Component::make<Silent>(), 0},
      {"a collider", Component::make<BoxCollider>(), 0},
      {"one trigger hook, private", Component::make<TriggerExitOnly>(), Component::kTriggerHooks},
      {"one contact hook", Component::make<ContactEnterOnly>(), Component::kCollisionHooks},
      {"inherited", Component::make<RecorderKind>(), Component::kTriggerHooks | Component::kCollisionHooks},
      {"made some other way: assumed to listen", std::make_unique<Silent>(),
       Component::kTriggerHooks | Component::kCollisionHooks},
  };
  for (const Case& c : cases) EXPECT_EQ(c.c->eventHooks(), c.expected) << c.what;
}

TEST_F(PhysicsTest, OnlyPairsSomeoneListensToAreTracked) {
  auto tracked = [&] {
    Events out;
    for (const phys::Pair& p : world.impl().pairs)
      out.push_back(p.a->c->gameObject().name + (p.collision ? " touches " : " is in ") + p.b->c->gameObject().name);
    return out;
  };
  box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  trigger("Gate", {4, 0.5f, 0}, {3, 3, 3});
  Rigidbody* quiet = cube("Quiet", {0, 0.5f, 0});
  cube("Tuned", {4, 0.5f, 0})->gameObject().AddComponent<TriggerExitOnly>();
  // A body hears of its parts' contacts, so their pairs count.
  GameObject* cart = object("Cart", {-4, 1, 0});
  cart->AddComponent<Rigidbody>();
  record(cart);
  object("Wheel", {-4, 0.5f, 0}, 0, &cart->transform())->AddComponent<SphereCollider>();
  steps(10);
  EXPECT_EQ(tracked(), (Events{"Floor touches Wheel", "Gate is in Tuned"}))
      << "the quiet box and the tuned box's floor contact are not tracked";
  EXPECT_EQ(events(), (Events{"Cart contact enter Floor"}));
  events().clear();

  // The first listener of a pair already touching hears of it at the next step.
  record(quiet);
  steps(1);
  EXPECT_EQ(events(), (Events{"Quiet contact enter Floor"}));
}

TEST_F(PhysicsTest, ABodyPassingThroughATriggerGivesOneEnterAndOneExitToEachSide) {
  record(trigger("Gate", {3, 0, 0}));
  Rigidbody* b = ball("Ball", {0, 0, 0}, false);
  record(b);
  b->setVelocity({5, 0, 0});
  steps(25);
  EXPECT_EQ(events(), (Events{"Gate trigger enter Ball", "Ball trigger enter Gate"}));
  EXPECT_NEAR(b->velocity().x, 5, 1e-5f) << "a trigger does not stop anything";
  steps(30);
  EXPECT_EQ(events(), (Events{"Gate trigger enter Ball", "Ball trigger enter Gate", "Gate trigger exit Ball",
                              "Ball trigger exit Gate"}));
}

TEST_F(PhysicsTest, PairsWithoutABodyGiveNoEvents) {
  record(trigger("Zone", {0, 0, 0}, glm::vec3(4)));
  record(box("Wall", {0, 0, 0}));
  record(trigger("Other", {1, 0, 0}));
  steps(5);
  EXPECT_TRUE(events().empty());
}

TEST_F(PhysicsTest, AKinematicBodyAndAMoverAlsoSetOffTriggers) {
  record(trigger("Zone", {0, 0, 0}, glm::vec3(4)));
  Rigidbody* k = cube("Lift", {1.5f, 5, 1.5f});
  k->setKinematic(true);
  CharacterController* cc = object("Walker", {-5, 0, -1})->AddComponent<CharacterController>();
  record(cc);
  steps(2);
  EXPECT_TRUE(events().empty());
  k->transform().setPosition({1.5f, 0, 1.5f});
  cc->Move({5, 0, 0});
  steps(2);
  EXPECT_EQ(events(), (Events{"Zone trigger enter Lift", "Zone trigger enter Walker", "Walker trigger enter Zone"}));
  events().clear();
  cc->Move({5, 0, 0});
  steps(2);
  EXPECT_EQ(events(), (Events{"Zone trigger exit Walker", "Walker trigger exit Zone"}));
}

TEST_F(PhysicsTest, ATriggerMovingWithABodyFollowsIt) {
  record(box("Post", {0, 0, 0}));
  GameObject* root = object("Cart", {-5, 0, 0});
  auto* body = root->AddComponent<Rigidbody>();
  body->setUseGravity(false);
  root->AddComponent<SphereCollider>()->setCenter({0, 3, 0});
  GameObject* sensor = object("Sensor", {-5, 0, 0}, 0, &root->transform());
  sensor->AddComponent<BoxCollider>()->setTrigger(true);
  record(sensor);
  record(root);
  body->setVelocity({5, 0, 0});
  steps(80);
  // The sensor crosses the post; the body's own object hears it too.
  EXPECT_EQ(events(), (Events{"Post trigger enter Sensor", "Sensor trigger enter Post", "Cart trigger enter Post",
                              "Post trigger exit Sensor", "Sensor trigger exit Post", "Cart trigger exit Post"}));
}

TEST_F(PhysicsTest, DeactivatingGivesTheOtherSideAnExitAtOnceAndReactivatingAnEnter) {
  record(trigger("Zone", {0, 0, 0}, glm::vec3(4)));
  Rigidbody* b = ball("Ball", {0, 0, 0}, false);
  record(b);
  steps(2);
  events().clear();
  b->gameObject().SetActive(false);
  EXPECT_EQ(events(), (Events{"Zone trigger exit Ball"}));
  steps(3);
  EXPECT_EQ(events(), (Events{"Zone trigger exit Ball"}));
  b->gameObject().SetActive(true);
  steps(2);
  EXPECT_EQ(events(), (Events{"Zone trigger exit Ball", "Zone trigger enter Ball", "Ball trigger enter Zone"}));
}

TEST_F(PhysicsTest, RemovingAnObjectGivesTheSurvivorAnExitAndTheRemovedNothing) {
  record(trigger("Zone", {0, 0, 0}, glm::vec3(4)));
  Rigidbody* b = ball("Ball", {0, 0, 0}, false);
  record(b);
  steps(2);
  events().clear();
  e.destroy(&b->gameObject());
  EXPECT_TRUE(events().empty()) << "removal waits for the end of the frame";
  steps(1);
  EXPECT_EQ(events(), (Events{"Zone trigger exit Ball"}));
}

// Removes its own object, or the other one, when something enters.
struct Remover : Component {
  bool self = false;
  bool hide = false;
  void OnTriggerEnter(Collider& other) override {
    GameObject* target = self ? &gameObject() : &other.gameObject();
    if (hide)
      target->SetActive(false);
    else
      Engine::current().destroy(target);
  }
};

TEST_F(PhysicsTest, RemovalDuringACallbackIsSafe) {
  struct Case {
    const char* what;
    bool self, hide;
    Events expected;
  } cases[] = {
      {"the trigger destroys the body", false, false, {"Ring trigger enter Runner", "Ring trigger exit Runner"}},
      {"the trigger destroys itself", true, false, {"Ring trigger enter Runner", "Runner trigger enter Ring", "Runner trigger exit Ring"}},
      {"the trigger hides itself", true, true, {"Ring trigger enter Runner", "Runner trigger enter Ring", "Runner trigger exit Ring"}},
  };
  for (const Case& c : cases) {
    events().clear();
    BoxCollider* ring = trigger("Ring", {2, 0, 0});
    record(ring);
    auto* remover = ring->gameObject().AddComponent<Remover>();
    remover->self = c.self;
    remover->hide = c.hide;
    Rigidbody* b = ball("Runner", {0, 0, 0}, false);
    record(b);
    b->setVelocity({10, 0, 0});
    steps(30);
    EXPECT_EQ(events(), c.expected) << c.what;
    for (const char* n : {"Ring", "Runner"})
      if (GameObject* o = e.findPath(n)) e.destroy(o);
    steps(1);
  }
}

TEST_F(PhysicsTest, ContactsGiveEnterAndExitWithTheOtherSideAndItsPoints) {
  record(box("Floor", {0, -0.5f, 0}, {10, 1, 10}));
  Rigidbody* b = ball("Ball", {0, 1, 0});
  Recorder* rec = record(b);
  steps(40);
  EXPECT_EQ(events(), (Events{"Floor contact enter Ball", "Ball contact enter Floor"}));
  const Collision& c = rec->last;
  EXPECT_EQ(c.gameObject, e.find("Floor"));
  EXPECT_EQ(c.rigidbody, nullptr);
  ASSERT_FALSE(c.contacts.empty());
  EXPECT_NEAR(c.contacts[0].normal.y, 1, 1e-3f) << "pointing away from the floor";
  EXPECT_NEAR(c.contacts[0].point.y, 0, 0.05f);
  EXPECT_GT(c.relativeVelocity.y, 2) << "the floor comes up at the falling ball";
  events().clear();
  b->setUseGravity(false);
  b->setVelocity({0, 3, 0});
  steps(10);
  EXPECT_EQ(events(), (Events{"Floor contact exit Ball", "Ball contact exit Floor"}));
}

TEST_F(PhysicsTest, TwoKinematicOrStaticThingsNeverMakeContact) {
  record(box("Wall", {0, 0, 0}));
  Rigidbody* k = cube("Door", {0.5f, 0, 0});
  k->setKinematic(true);
  record(k);
  steps(5);
  EXPECT_TRUE(events().empty());
}

TEST_F(PhysicsTest, IgnoringALayerPairAtRunTimeLetsBodiesThrough) {
  box("Floor", {0, -0.5f, 0}, {10, 1, 10}, 9);
  Rigidbody* b = cube("Crate", {0, 0.5f, 0}, true, 8);
  steps(30);
  EXPECT_NEAR(b->transform().position().y, 0.5f, 0.02f) << "rests on the floor";
  Physics::IgnoreLayerCollision(8, 9);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8)) << "both ways";
  steps(30);
  EXPECT_LT(b->transform().position().y, -1) << "falls through";
}

TEST_F(PhysicsTest, CollidingAgainAtRunTimeCatchesABodyAlreadyInside) {
  box("Floor", {0, -0.5f, 0}, {10, 1, 10}, 9);
  Physics::IgnoreLayerCollision(8, 9);
  Rigidbody* b = cube("Crate", {0, 1, 0}, true, 8);
  record(b);
  for (int i = 0; i < 100 && b->transform().position().y > 0.3f; ++i) steps(1);
  ASSERT_LT(b->transform().position().y, 0.3f) << "sinking into the floor";
  Physics::IgnoreLayerCollision(8, 9, false);
  steps(60);
  EXPECT_GT(b->transform().position().y, 0.45f) << "pushed back out and resting";
  EXPECT_EQ(events(), (Events{"Crate contact enter Floor"}));
}

TEST_F(PhysicsTest, ChangingAnObjectsLayerCountsFromTheNextStep) {
  Physics::IgnoreLayerCollision(8, 9);
  box("Floor", {0, -0.5f, 0}, {10, 1, 10}, 9);
  Rigidbody* b = cube("Crate", {0, 0.5f, 0}, true, 0);
  steps(30);
  EXPECT_NEAR(b->transform().position().y, 0.5f, 0.02f);
  b->gameObject().layer = 8;
  steps(30);
  EXPECT_LT(b->transform().position().y, -1);
}

TEST_F(PhysicsTest, TheLayerMatrixBelongsToTheWorld) {
  Physics::IgnoreLayerCollision(3, 4);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(3, 4));
  Engine other;
  PhysicsWorld fresh(other);
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 4)) << "a new world starts with every pair colliding";
  Physics::IgnoreLayerCollision(40, 1);
  EXPECT_EQ(lastError(), "error: Physics.IgnoreLayerCollision: layers are 0 to 31, got 40 and 1; ignored");
}

}  // namespace
}  // namespace ht::physics_test
