// The shipped content's look: every scene a player sees has a camera and
// something to look at, solid bodies are drawn where they stand, and each
// character keeps its colour from the menu through the level to its ragdoll.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/ads_fixture.h"
#include "platform/core/content.h"
#include "platform/physics/physics.h"
#include "platform/render/renderer.h"
#include "platform/model/rig.h"
#include "platform/frame.h"
#include "progress/Preferences.h"

namespace ht {
namespace {

constexpr float kTol = 1e-3f;

bool near(glm::vec3 a, glm::vec3 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(kTol))); }
bool sameColor(glm::vec4 a, glm::vec4 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec4(kTol))); }
bool parallel(glm::vec3 a, glm::vec3 b) { return std::abs(std::abs(glm::dot(a, b)) - 1) < kTol; }

// A shape in world space: what a collider occupies, or what a renderer draws.
struct Shape {
  std::string mesh;
  glm::vec3 centre{0};
  glm::vec3 axis{0, 1, 0};  // capsule and cylinder length; box and plane up
  glm::vec3 size{0};        // as a MeshRenderer's size
};

Shape drawn(const MeshRenderer& r) {
  const Transform& t = r.gameObject().transform();
  return {r.mesh, t.position(), glm::normalize(t.TransformDirection({0, 1, 0})), r.size};
}

// The shapes a collider may be drawn as (a box floor may be drawn as its top face).
std::vector<Shape> expected(const Collider& c) {
  const Transform& t = c.gameObject().transform();
  const glm::vec3 up = glm::normalize(t.TransformDirection({0, 1, 0}));
  std::vector<Shape> out;
  if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
    out.push_back({"box", t.TransformPoint(c.center), up, b->size});
    out.push_back({"plane", t.TransformPoint(c.center + glm::vec3(0, b->size.y / 2, 0)), up, {b->size.x, 0, b->size.z}});
  } else if (auto* s = dynamic_cast<const SphereCollider*>(&c)) {
    const float d = 2 * s->radius;
    out.push_back({"sphere", t.TransformPoint(c.center), up, {d, d, d}});
  } else if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
    glm::vec3 dir(0);
    dir[std::clamp(k->direction, 0, 2)] = 1;
    const float d = 2 * k->radius;
    out.push_back({"capsule", t.TransformPoint(c.center), glm::normalize(t.TransformDirection(dir)), {d, k->height, d}});
  }
  return out;
}

bool matches(const Shape& want, const Shape& got) {
  if (want.mesh != got.mesh || !near(want.centre, got.centre) || !parallel(want.axis, got.axis)) return false;
  if (want.mesh == "sphere") return std::abs(want.size.x - got.size.x) < kTol;
  if (want.mesh == "capsule") return std::abs(want.size.x - got.size.x) < kTol && std::abs(want.size.y - got.size.y) < kTol;
  if (want.mesh == "plane") return std::abs(want.size.x - got.size.x) < kTol && std::abs(want.size.z - got.size.z) < kTol;
  return near(want.size, got.size);
}

// Renderers that may draw an object's collider: its own, and those of children
// that carry no collider of their own (pure looks).
std::vector<const MeshRenderer*> looksOf(const GameObject& o) {
  std::vector<const MeshRenderer*> out;
  for (const MeshRenderer* r : o.GetComponents<MeshRenderer>()) out.push_back(r);
  for (const Transform* c : o.transform().children())
    if (!c->gameObject().GetComponent<Collider>())
      for (const MeshRenderer* r : c->gameObject().GetComponents<MeshRenderer>()) out.push_back(r);
  return out;
}

// A character wearing a skinned model (on itself or a direct child, at the
// object or above it) is drawn by the skin, whatever its colliders' shapes.
bool wearsSkin(const GameObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent()) {
    if (t->gameObject().GetComponent<SkinnedMeshRenderer>()) return true;
    for (const Transform* c : t->children())
      if (c->gameObject().GetComponent<SkinnedMeshRenderer>()) return true;
  }
  return false;
}

// Solid colliders the player could see with no look drawn over them. Trigger
// volumes and the bikes' controllers are invisible by design, and the hero's
// own bones (layer 8) ride inside its body.
std::vector<std::string> undrawnBodies(const std::vector<GameObject*>& objects) {
  std::vector<std::string> out;
  for (const GameObject* o : objects) {
    if (o->layer == 8 || wearsSkin(*o)) continue;
    for (const Collider* c : o->GetComponents<Collider>()) {
      if (c->isTrigger || dynamic_cast<const CharacterController*>(c)) continue;
      const std::vector<Shape> want = expected(*c);
      bool found = false;
      for (const MeshRenderer* r : looksOf(*o))
        for (const Shape& w : want) found = found || matches(w, drawn(*r));
      if (!found) out.push_back(o->path());
    }
  }
  return out;
}

std::vector<GameObject*> tree(GameObject* root) {
  std::vector<GameObject*> out{root};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (Transform* c : out[i]->transform().children()) out.push_back(&c->gameObject());
  return out;
}

class ShippedLookTest : public test::AdsTest {
 protected:
  void SetUp() override {
    AdsTest::SetUp();
    Preferences::ResetForTests();
    wireFrame(e_);
    e_.setContentDir(HT_CONTENT_DIR);
    e_.loadBuildList();
  }
  void TearDown() override {
    Preferences::ResetForTests();
    AdsTest::TearDown();
  }
  void loadScene(const std::string& name) {
    const auto& list = e_.buildList();
    const auto it = std::find(list.begin(), list.end(), name);
    ASSERT_NE(it, list.end()) << name;
    try {
      e_.loadSceneNow(static_cast<int>(it - list.begin()));
    } catch (const ContentError& err) {
      FAIL() << err.text();
    }
  }
  GameObject* spawn(const std::string& templ) {
    try {
      return e_.spawn(*e_.templ(templ), {0, 0, 0}, glm::quat(1, 0, 0, 0));
    } catch (const ContentError& err) {
      ADD_FAILURE() << err.text();
      return nullptr;
    }
  }
  // A shape's colour, or a skinned model's skin and tint.
  struct Look {
    std::string skin;
    glm::vec4 color{0};
    bool operator==(const Look& o) const { return skin == o.skin && sameColor(color, o.color); }
  };
  Look lookAt(const std::string& path) {
    GameObject* o = e_.findPath(path);
    if (o && o->GetComponent<MeshRenderer>()) return {"", o->GetComponent<MeshRenderer>()->color};
    if (o && o->GetComponent<SkinnedMeshRenderer>()) {
      auto* s = o->GetComponent<SkinnedMeshRenderer>();
      return {s->texture, s->tint};
    }
    ADD_FAILURE() << "no renderer at " << path;
    return {};
  }
  glm::vec4 colorAt(const std::string& path) { return lookAt(path).color; }
  PhysicsWorld physics_{e_};
};

struct SceneCase {
  std::string name;
  std::size_t looks;  // at least this many renderers, hidden ones included
};
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class SceneLookTest : public ShippedLookTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(SceneLookTest, HasACameraAndSomethingToLookAtWithEveryBodyDrawn) {
  loadScene(GetParam().name);
  GameObject* cam = e_.findWithTag("MainCamera");
  ASSERT_NE(cam, nullptr) << "nothing tagged MainCamera";
  EXPECT_NE(cam->GetComponent<Camera>(), nullptr) << cam->path();
  EXPECT_GE(e_.findObjectsOfType<MeshRenderer>(true).size(), GetParam().looks);
  EXPECT_EQ(undrawnBodies(e_.allObjects()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Shipped, SceneLookTest,
                         ::testing::Values(SceneCase{"Loading", 10}, SceneCase{"MainMenu", 10},
                                           SceneCase{"Challenge", 200}, SceneCase{"FreeMode", 30}),
                         test::CaseName{});

TEST_F(ShippedLookTest, EveryCharacterTemplateIsDrawnWithAHead) {
  for (const char* name : {"Hero1", "Hero2", "Hero3", "EnemyRagdoll1", "EnemyRagdoll2", "EnemyRagdoll3", "EnemyRagdoll4",
                           "EnemyRagdoll5", "RagdollCharacter1", "RagdollCharacter2", "RagdollCharacter3"}) {
    GameObject* o = spawn(name);
    ASSERT_NE(o, nullptr) << name;
    const std::vector<GameObject*> parts = tree(o);
    EXPECT_EQ(undrawnBodies(parts), std::vector<std::string>{}) << name;
    const bool head = std::any_of(parts.begin(), parts.end(), [](GameObject* p) {
      auto* r = p->GetComponent<MeshRenderer>();
      auto* skin = p->GetComponent<SkinnedMeshRenderer>();
      return (p->name == "head" && r && r->mesh == "sphere") ||
             (skin && skin->model && skin->model->anim.skeleton.find("Head") >= 0);
    });
    EXPECT_TRUE(head) << name << " has no head drawn";
  }
}

// A target swaps for the ragdoll of its tag when it is hit, a hero for its own
// ragdoll when it falls; the menu shows the hero the player will get.
TEST_F(ShippedLookTest, CharactersKeepTheirColourFromMenuToLevelToRagdoll) {
  loadScene("MainMenu");
  std::vector<Look> menu;
  for (int n = 1; n <= 3; ++n) menu.push_back(lookAt("Stage/Characters/Char" + std::to_string(n) + "/Body"));

  loadScene("Challenge");
  for (int n = 1; n <= 3; ++n) {
    const std::string hero = "Characters/Character" + std::to_string(n);
    const Look body = lookAt(hero + "/Body");
    EXPECT_TRUE(body == menu[n - 1]) << hero << " differs from the menu's Char" << n;
    GameObject* ragdoll = spawn("RagdollCharacter" + std::to_string(n));
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_TRUE(body == lookAt(ragdoll->path() + "/Body")) << hero;
    for (int m = 1; m < n; ++m) EXPECT_FALSE(body == menu[m - 1]) << "heroes " << m << " and " << n;
  }

  std::vector<glm::vec4> kinds;
  for (int n = 1; n <= 5; ++n) {
    GameObject* ragdoll = spawn("EnemyRagdoll" + std::to_string(n));
    ASSERT_NE(ragdoll, nullptr);
    kinds.push_back(colorAt(ragdoll->path() + "/Body"));
    for (int m = 1; m < n; ++m) EXPECT_FALSE(sameColor(kinds[n - 1], kinds[m - 1])) << "enemies " << m << " and " << n;
  }
  int targets = 0;
  for (GameObject* o : e_.allObjects()) {
    if (o->tag.size() != 6 || o->tag.rfind("Enemy", 0) != 0) continue;
    const int kind = o->tag[5] - '0';
    ASSERT_TRUE(kind >= 1 && kind <= 5) << o->tag;
    EXPECT_TRUE(sameColor(colorAt(o->path() + "/Body"), kinds[kind - 1])) << o->path();
    ++targets;
  }
  EXPECT_EQ(targets, 55) << "one to ten targets over the ten levels";
}

}  // namespace
}  // namespace ht
