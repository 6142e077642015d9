#pragma once
// What an enemy's tree asks of navigation and sight, as plain functions, and
// the tree nodes that wrap them:
//   actions    "MoveToPlayer", "MoveToPatrolPoint", "FacePlayer"
//   conditions "SeesPlayer", "PlayerWithin"
// Every node's `player` port is optional: unset, the first object tagged
// "Player" is the player.
#include <glm/glm.hpp>

namespace ht {

class GameObject;
class Transform;
class NavAgent;

namespace bt {
class Nodes;
}

enum class MoveStep { Running, Arrived, NoPath };

// Heads for point (asking for a path again only when it moved); speed above
// 0 replaces the agent's own. No path leaves the agent standing.
MoveStep moveTowards(NavAgent& agent, glm::vec3 point, float speed);

// Whether looker sees target: within range, inside the view cone (angle is
// the cone's full width in degrees, about the looker's forward), and a line
// from the looker's eye to the target's middle meets nothing on mask before
// the target. The looker's own colliders never block.
bool seesTarget(const GameObject& looker, const GameObject& target, float range, float angle, int mask,
                float eyeHeight, float targetHeight);

// Distance between the two positions, within distance.
bool within(const Transform& a, const Transform& b, float distance);

// Turns the object about the vertical axis towards point by at most
// angularSpeed * dt degrees; true once it faces it within tolerance.
bool faceTowards(Transform& t, glm::vec3 point, float angularSpeed, float dt, float tolerance);

// The player a node means: its port's object, else the first "Player".
GameObject* playerOr(GameObject* given);

void addNavNodes(bt::Nodes& n);

}  // namespace ht
