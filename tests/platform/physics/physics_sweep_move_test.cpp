// A body moved by code through Rigidbody::SweepMove: walls stop it at any
// speed, it slides along them and steps onto low ledges, loose bodies do not
// block it, and a clear path is taken exactly.
#include <glm/gtc/quaternion.hpp>

#include "platform/physics/physics_fixture.h"

namespace ht::physics_test {
namespace {

constexpr float kRadius = 0.35f;

class SweepMoveTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  }
  // An upright capsule body with its feet at the object's origin, like a character's.
  Rigidbody* walker(glm::vec3 pos = {0, 0, 0}) {
    GameObject* o = object("Walker", pos);
    auto* c = o->AddComponent<CapsuleCollider>();
    c->radius = kRadius;
    c->height = 1.8f;
    c->setCenter({0, 0.9f, 0});
    auto* b = o->AddComponent<Rigidbody>();
    b->freezeRotation(true, true, true);
    steps(5);  // settled on the floor
    return b;
  }
  // `frames` moves of `motion`, each followed by one physics step; the flags of all.
  int walk(Rigidbody* b, glm::vec3 motion, int frames) {
    int flags = 0;
    for (int i = 0; i < frames; ++i) {
      flags |= b->SweepMove(motion);
      steps(1);
    }
    return flags;
  }
};

TEST_F(SweepMoveTest, AClearPathIsTakenExactlyAsAsked) {
  Rigidbody* b = walker();
  const glm::vec3 p0 = b->position();
  EXPECT_EQ(b->SweepMove({0.3f, 0, 0.4f}), CollidedNone);
  EXPECT_EQ(b->position(), p0 + glm::vec3(0.3f, 0, 0.4f)) << "the same as setPosition(position + motion)";
  EXPECT_EQ(b->transform().position(), b->position());
}

struct WallCase {
  const char* name;
  float thickness;
  float perFrame;
};
void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

class SweepMoveWallTest : public SweepMoveTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(SweepMoveWallTest, AWallStopsItInFrontWhateverTheSpeed) {
  const WallCase& c = GetParam();
  box("Wall", {0, 1.5f, 4}, {6, 3, c.thickness});
  Rigidbody* b = walker();
  const int flags = walk(b, {0, 0, c.perFrame}, static_cast<int>(8 / c.perFrame));
  EXPECT_TRUE(flags & CollidedSides);
  const float front = 4 - c.thickness / 2 - kRadius;
  EXPECT_LE(b->position().z, front + 1e-3f) << "not inside the wall";
  EXPECT_GT(b->position().z, front - 0.02f) << "right in front of it";
  EXPECT_NEAR(b->position().y, 0, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Walls, SweepMoveWallTest,
                         ::testing::Values(WallCase{"ThickWallAtWalkingPace", 1, 0.05f},
                                           WallCase{"ThinPaneAtWalkingPace", 0.05f, 0.05f},
                                           WallCase{"ThickWallAtASprint", 1, 0.6f},
                                           WallCase{"ThinPaneAtASprint", 0.05f, 0.6f},
                                           WallCase{"ThinPaneFasterThanTheBodyIsWide", 0.05f, 1.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepMoveTest, MovedIntoAWallAtAnAngleItSlidesAlongIt) {
  box("Wall", {2, 1.5f, 0}, {1, 3, 40});
  Rigidbody* b = walker();
  walk(b, {0.2f, 0, 0.2f}, 20);
  EXPECT_NEAR(b->position().x, 1.5f - kRadius, 0.02f) << "held at the wall";
  EXPECT_NEAR(b->position().z, 4, 0.05f) << "the motion along the wall is kept";
}

// A round bottom rides up an edge low enough to meet it at a walkable angle;
// a higher one, up to the step height, is stepped onto whatever the move's
// length; one above it stays a wall.
TEST_F(SweepMoveTest, ItStepsOntoLowLedgesButNotAHighOne) {
  struct Case {
    float height;
    float perFrame;
    bool onTop;
  };
  // A stair's 0.25 m rise is climbed however short each frame's move is; a
  // rise above the step height blocks however long it is.
  for (Case c : {Case{0.1f, 0.02f, true}, Case{0.2f, 0.1f, true}, Case{0.25f, 0.005f, true}, Case{0.25f, 0.01f, true},
                 Case{0.25f, 0.05f, true}, Case{0.25f, 0.2f, true}, Case{0.29f, 0.01f, true}, Case{0.35f, 0.01f, false},
                 Case{0.45f, 0.3f, false}, Case{0.6f, 0.1f, false}}) {
    SCOPED_TRACE(testing::Message() << "ledge " << c.height << ", " << c.perFrame << " a frame");
    GameObject* ledge = &box("Ledge", {0, c.height / 2, 3}, {6, c.height, 3})->gameObject();
    Rigidbody* b = walker();
    walk(b, {0, 0, c.perFrame}, static_cast<int>(2.5f / c.perFrame));
    if (c.onTop) {
      EXPECT_GT(b->position().z, 1.5f);
      EXPECT_NEAR(b->position().y, c.height, 0.03f);
    } else {
      EXPECT_NEAR(b->position().z, 1.5f - kRadius, 0.02f);
      EXPECT_NEAR(b->position().y, 0, 0.02f);
    }
    Destroy(ledge);
    Destroy(&b->gameObject());
    steps(1);
  }
}

TEST_F(SweepMoveTest, ALooseBodyInTheWayDoesNotBlockIt) {
  Rigidbody* ball = this->ball("Ball", {0, 0.5f, 1.2f});
  Rigidbody* b = walker();
  const glm::vec3 p0 = b->position();
  EXPECT_EQ(b->SweepMove({0, 0, 0.4f}), CollidedNone);
  EXPECT_NEAR(b->position().z, p0.z + 0.4f, 1e-5f);
  steps(5);
  EXPECT_GT(ball->position().z, 1.2f) << "the contact shoves it";
}

TEST_F(SweepMoveTest, ANonFiniteMotionIsAnErrorAndMovesNothing) {
  Rigidbody* b = walker();
  const glm::vec3 p0 = b->position();
  EXPECT_EQ(b->SweepMove({NAN, 0, 0}), CollidedNone);
  EXPECT_EQ(b->position(), p0);
  ASSERT_EQ(Log::get().captured().size(), 1u);
  EXPECT_EQ(Log::get().captured()[0].rfind("error: Rigidbody on Walker: SweepMove", 0), 0u) << Log::get().captured()[0];
}

}  // namespace
}  // namespace ht::physics_test
