// Joints between bodies: the component, and the Bullet constraints the world
// makes for them while both bodies are there.
#include <algorithm>
#include <numbers>

#include "platform/core/log.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics_impl.h"

namespace ht {

using namespace phys;

namespace {

float radians(float deg) { return deg * std::numbers::pi_v<float> / 180.0f; }

// An orthonormal frame whose first column is `first` and whose second lies
// along `second` as far as it is not along `first`.
glm::mat3 basis(glm::vec3 first, glm::vec3 second) {
  glm::vec3 x = glm::length(first) > 1e-6f ? glm::normalize(first) : glm::vec3(1, 0, 0);
  glm::vec3 y = second - x * glm::dot(second, x);
  if (glm::length(y) < 1e-4f) y = std::abs(x.y) < 0.9f ? glm::vec3(0, 1, 0) - x * x.y : glm::vec3(1, 0, 0) - x * x.x;
  y = glm::normalize(y);
  return glm::mat3(x, y, glm::cross(x, y));
}

btTransform objectFrame(const Transform& t) { return toBt(t.position(), t.rotation()); }

}  // namespace

void readField(const Json& j, JointType& v, LoadContext& ctx) {
  std::string s;
  readField(j, s, ctx);
  if (s == "ConeTwist")
    v = JointType::ConeTwist;
  else if (s == "Hinge")
    v = JointType::Hinge;
  else
    ctx.fail("expected a joint type: \"ConeTwist\" or \"Hinge\", got \"" + s + "\"");
}

void Joint::describe(TypeBuilder<Joint>& t) {
  t.field("connectedBody", &Joint::connectedBody)
      .field("jointType", &Joint::jointType)
      .field("anchor", &Joint::anchor)
      .field("axis", &Joint::axis)
      .field("swingAxis", &Joint::swingAxis)
      .field("swing1", &Joint::swing1)
      .field("swing2", &Joint::swing2)
      .field("twist", &Joint::twist)
      .field("lowAngle", &Joint::lowAngle)
      .field("highAngle", &Joint::highAngle);
}

void Joint::OnEnable() {
  if (PhysicsWorld* w = PhysicsWorld::current()) w->impl().addJoint(this);
}
void Joint::OnDisable() {
  if (JointRec* r = internal) r->w->removeJoint(this);
}
Joint::~Joint() {
  if (JointRec* r = internal) r->w->removeJoint(this);
}

bool Joint::active() const {
  const JointRec* r = internal;
  return r && r->c && r->c->isEnabled();
}

glm::vec3 Joint::worldAnchor() const {
  return transform().position() + transform().rotation() * anchor;
}

glm::vec3 Joint::connectedWorldAnchor() const {
  const JointRec* r = internal;
  if (!r || !r->b) return worldAnchor();
  const Transform& t = r->b->rb->transform();
  return t.position() + t.rotation() * toGlm(r->frameB.getOrigin());
}

void PhysicsWorld::Impl::addJoint(Joint* j) {
  if (j->internal) return;
  auto rec = std::make_unique<JointRec>();
  rec->j = j;
  rec->w = this;
  j->internal = rec.get();
  joints.push_back(std::move(rec));
  link(*joints.back());
  if (!joints.back()->c) ++pendingJoints;
}

void PhysicsWorld::Impl::removeJoint(Joint* j) {
  JointRec* r = j->internal;
  if (!r) return;
  if (!r->c) --pendingJoints;
  unlink(*r);
  j->internal = nullptr;
  std::erase_if(joints, [r](const auto& p) { return p.get() == r; });
}

void PhysicsWorld::Impl::linkJoints() {
  pendingJoints = 0;
  for (auto& r : joints) {
    if (!r->c) link(*r);
    if (!r->c) ++pendingJoints;
  }
}

void PhysicsWorld::Impl::unlinkJoints(BodyRec& b) {
  for (auto& r : joints)
    if (r->c && (r->a == &b || r->b == &b)) {
      unlink(*r);
      ++pendingJoints;
    }
}

void PhysicsWorld::Impl::updateJoints(BodyRec& b) {
  for (auto& r : joints)
    if (r->c && (r->a == &b || r->b == &b)) setFrames(*r);
}

// The frames come from the pose the two bodies stand in when they first meet:
// that pose is the joint's rest, where its limits are measured from, and it
// stays the rest when a body leaves the world and comes back.
void PhysicsWorld::Impl::link(JointRec& r) {
  Joint& j = *r.j;
  if (!j.isActiveAndEnabled()) return;
  Rigidbody* own = j.gameObject().GetComponent<Rigidbody>();
  Rigidbody* other = j.connectedBody.get();
  auto* a = own ? own->internal : nullptr;
  auto* b = other ? other->internal : nullptr;
  if (!a || !b || a == b || a->w != this || b->w != this) return;
  if (!r.framed) {
    const Transform& ta = own->transform();
    const Transform& tb = other->transform();
    const glm::vec3 pos = ta.position() + ta.rotation() * j.anchor;
    const glm::mat3 k = basis(ta.rotation() * j.axis, ta.rotation() * j.swingAxis);
    // Bullet's hinge turns about the frame's Z axis; its cone twists about X
    // and takes the first swing limit about Z.
    const glm::mat3 m = j.jointType == JointType::Hinge ? glm::mat3(k[1], k[2], k[0]) : glm::mat3(k[0], -k[2], k[1]);
    const glm::quat q = glm::normalize(glm::quat_cast(m));
    if (!finite(pos) || !finite(q)) return;
    const btTransform world = toBt(pos, q);
    r.frameA = objectFrame(ta).inverse() * world;
    r.frameB = objectFrame(tb).inverse() * world;
    r.framed = true;
  }
  r.a = a;
  r.b = b;
  btRigidBody& ba = *a->body;
  btRigidBody& bb = *b->body;
  if (j.jointType == JointType::Hinge) {
    auto h = std::make_unique<btHingeConstraint>(ba, bb, r.frameA, r.frameB);
    h->setLimit(radians(j.lowAngle), radians(j.highAngle));
    r.c = std::move(h);
  } else {
    auto c = std::make_unique<btConeTwistConstraint>(ba, bb, r.frameA, r.frameB);
    c->setLimit(radians(j.swing1), radians(j.swing2), radians(j.twist));
    r.c = std::move(c);
  }
  // Joined bodies overlap at the joint by design.
  world.addConstraint(r.c.get(), true);
  setFrames(r);
}

void PhysicsWorld::Impl::unlink(JointRec& r) {
  if (r.c) world.removeConstraint(r.c.get());
  r.c.reset();
  r.a = r.b = nullptr;
}

// Bullet holds frames about each body's centre of mass; ours are about the
// object's origin. A joint of two bodies that are not dynamic rests.
void PhysicsWorld::Impl::setFrames(JointRec& r) {
  const btTransform fa = btTransform(btQuaternion::getIdentity(), toBt(-r.a->com)) * r.frameA;
  const btTransform fb = btTransform(btQuaternion::getIdentity(), toBt(-r.b->com)) * r.frameB;
  if (auto* h = dynamic_cast<btHingeConstraint*>(r.c.get())) {
    btTransform x = fa, y = fb;
    h->setFrames(x, y);
  } else if (auto* c = dynamic_cast<btConeTwistConstraint*>(r.c.get())) {
    c->setFrames(fa, fb);
  }
  r.c->setEnabled(!r.a->kinematic || !r.b->kinematic);
}

}  // namespace ht
