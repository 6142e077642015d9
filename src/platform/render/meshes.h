#pragma once
// The unit shapes every MeshRenderer draws, built once on the CPU. Each vertex
// is a position, a normal and a stretch: the capsule's caps move apart by its
// height (+1 top cap, -1 bottom cap, 0 for every other shape).
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ht::render {

enum class MeshKind : int { Box = 0, Sphere, Capsule, Cylinder, Plane };
inline constexpr int kMeshKinds = 5;

// Null for a name no renderer knows.
inline const MeshKind* meshKindOf(std::string_view name) {
  static constexpr std::array<MeshKind, kMeshKinds> kinds{MeshKind::Box, MeshKind::Sphere, MeshKind::Capsule,
                                                          MeshKind::Cylinder, MeshKind::Plane};
  static constexpr std::array<std::string_view, kMeshKinds> names{"box", "sphere", "capsule", "cylinder", "plane"};
  for (int i = 0; i < kMeshKinds; ++i)
    if (names[i] == name) return &kinds[i];
  return nullptr;
}

struct MeshVertex {
  float pos[3];
  float normal[3];
  float stretch;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;
};

// Box: unit cube. Sphere: unit diameter. Capsule: unit diameter, caps meeting
// at y = 0. Cylinder: unit diameter and height. Plane: unit square at y = 0,
// facing +Y. All centred on the origin; outward faces wind the same way.
MeshData buildMesh(MeshKind kind);

}  // namespace ht::render
