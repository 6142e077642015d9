#pragma once
// A joint holds this object's body to another body: a cone-twist (shoulders,
// hips, neck) or a hinge (elbows, knees). It lives while both bodies are in
// the world and rests while neither of them is dynamic, so the joints of an
// animated, kinematic skeleton cost nothing and pull at nothing.
#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ht {

class Rigidbody;
namespace phys {
struct JointRec;  // complete only inside physics
}  // namespace phys

enum class JointType { ConeTwist, Hinge };
// "ConeTwist" or "Hinge" in content.
void readField(const Json& j, JointType& v, LoadContext& ctx);

class Joint : public Component {
 public:
  static void describe(TypeBuilder<Joint>& t);

  Ref<Rigidbody> connectedBody{Label{"connectedBody"}};
  JointType jointType = JointType::ConeTwist;
  // In this object's own frame: where the joint sits, the twist axis (cone)
  // or the turning axis (hinge), and the axis the first swing limit turns about.
  glm::vec3 anchor{0};
  glm::vec3 axis{1, 0, 0};
  glm::vec3 swingAxis{0, 1, 0};
  // Degrees. Cone: half-angles of the swing cone and the twist either way.
  float swing1 = 30, swing2 = 30, twist = 20;
  // Degrees. Hinge: the turn allowed either side of the pose it was made in.
  float lowAngle = -90, highAngle = 0;

  // Whether Bullet holds the bodies now (both in the world, one dynamic).
  bool active() const;
  // Where the joint sits on each side now, in world space: apart only when the
  // joint gives way.
  glm::vec3 worldAnchor() const;
  glm::vec3 connectedWorldAnchor() const;

  void OnEnable() override;
  void OnDisable() override;
  ~Joint() override;

  phys::JointRec* internal = nullptr;  // null while in no world
};

}  // namespace ht
