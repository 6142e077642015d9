#pragma once
// An engine with a physics world, one fixed step per frame, the log captured,
// and a component that writes down every trigger and contact event it gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "test_support.h"

namespace ht::physics_test {

// Every event lands in one shared list, in delivery order.
inline std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

struct Recorder : Component {
  void OnTriggerEnter(Collider& c) override { add("trigger enter", c); }
  void OnTriggerExit(Collider& c) override { add("trigger exit", c); }
  void OnCollisionEnter(const Collision& c) override {
    add("contact enter", *c.collider);
    last = c;
  }
  void OnCollisionExit(const Collision& c) override { add("contact exit", *c.collider); }
  void add(const char* what, const Collider& other) {
    events().push_back(gameObject().name + " " + what + " " + other.gameObject().name);
  }
  Collision last;
};

class PhysicsTest : public ::testing::Test {
 protected:
  static constexpr float kStep = 0.02f;  // the engine's fixed step

  void SetUp() override {
    events().clear();
  }
  void TearDown() override { events().clear(); }

  // One frame is exactly one fixed step.
  void steps(int n) {
    for (int i = 0; i < n; ++i) e.frame(kStep);
  }

  GameObject* object(const std::string& name, glm::vec3 pos, int layer = 0, Transform* parent = nullptr) {
    GameObject* o = e.createObject(name, parent);
    o->layer = layer;
    o->transform().setPosition(pos);
    return o;
  }
  BoxCollider* box(const std::string& name, glm::vec3 pos, glm::vec3 size = glm::vec3(1), int layer = 0) {
    auto* c = object(name, pos, layer)->AddComponent<BoxCollider>();
    c->setSize(size);
    return c;
  }
  BoxCollider* trigger(const std::string& name, glm::vec3 pos, glm::vec3 size = glm::vec3(1), int layer = 0) {
    BoxCollider* c = box(name, pos, size, layer);
    c->setTrigger(true);
    return c;
  }
  // A dynamic ball of radius 0.5 and mass 1.
  Rigidbody* ball(const std::string& name, glm::vec3 pos, bool gravity = true, int layer = 0) {
    GameObject* o = object(name, pos, layer);
    auto* b = o->AddComponent<Rigidbody>();
    b->setUseGravity(gravity);
    o->AddComponent<SphereCollider>();
    return b;
  }
  Rigidbody* cube(const std::string& name, glm::vec3 pos, bool gravity = true, int layer = 0) {
    GameObject* o = object(name, pos, layer);
    auto* b = o->AddComponent<Rigidbody>();
    b->setUseGravity(gravity);
    o->AddComponent<BoxCollider>();
    return b;
  }
  static Recorder* record(GameObject* o) { return o->AddComponent<Recorder>(); }
  static Recorder* record(Component* c) { return record(&c->gameObject()); }

  int errors() const { return static_cast<int>(test::errorCount()); }
  std::string lastError() const { return test::lastErrorLine(); }

  test::LogCapture log_;
  test::WiredEngine e;
  PhysicsWorld world{e};
};

}  // namespace ht::physics_test
