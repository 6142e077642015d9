/*
 * Builds the vertices and triangles of five simple shapes centred on the origin, with positions
 * from -0.5 to 0.5. buildMesh picks the shape function, which fills a Builder of its own and
 * returns the mesh by value, so calls share nothing. Vertices are added first, and the indices
 * that add() returns are then joined by tri and quad. Sphere and capsule share latLong and differ
 * only in the rings they pass.
 */
#include "platform/render/meshes.h"

#include <cmath>

#include <glm/glm.hpp>

namespace ht::render {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Builder {
  MeshData m;
  std::uint16_t add(glm::vec3 p, glm::vec3 n, float stretch = 0) {
    m.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, stretch});
    // Indices are 16 bits, so a mesh can address at most 65536 vertices; the largest here, the
    // capsule, has 18 rings of 25, or 450.
    return static_cast<std::uint16_t>(m.vertices.size() - 1);
  }
  // Where the vertex sits once a capsule's caps part, so the straight band
  // between them is not taken for a collapsed one.
  glm::vec3 pos(std::uint16_t i) const {
    const auto& v = m.vertices[i];
    return {v.pos[0], v.pos[1] + 0.5f * v.stretch, v.pos[2]};
  }
  glm::vec3 normal(std::uint16_t i) const {
    const auto& v = m.vertices[i];
    return {v.normal[0], v.normal[1], v.normal[2]};
  }
  // Every triangle winds so its geometric normal agrees with its vertex
  // normals; the caller need not care about the order it passes.
  void tri(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    glm::vec3 g = glm::cross(pos(b) - pos(a), pos(c) - pos(a));
    if (glm::dot(g, g) < 1e-14f) return;  // the poles' collapsed corners
    // Swapping two corners reverses the winding, so front faces come out counter-clockwise seen
    // from the side the normals point to.
    if (glm::dot(g, normal(a) + normal(b) + normal(c)) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  void quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    tri(a, b, c);
    tri(a, c, d);
  }
};

MeshData box() {
  Builder b;
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-1.0f, 1.0f}) {
      // u and v span the face across its normal: for axis 2 the normal is z, u is x and v is y.
      // Each face has its own four vertices, which keeps the edges hard.
      glm::vec3 n(0), u(0), v(0);
      n[axis] = side;
      u[(axis + 1) % 3] = 1;
      v[(axis + 2) % 3] = 1;
      glm::vec3 c = n * 0.5f;
      auto i0 = b.add(c - 0.5f * u - 0.5f * v, n), i1 = b.add(c + 0.5f * u - 0.5f * v, n);
      auto i2 = b.add(c + 0.5f * u + 0.5f * v, n), i3 = b.add(c - 0.5f * u + 0.5f * v, n);
      b.quad(i0, i1, i2, i3);
    }
  return b.m;
}

// Rings from the top pole down; each ring is (latitude, stretch).
MeshData latLong(const std::vector<std::pair<float, float>>& rings, int segments) {
  Builder b;
  for (auto [lat, stretch] : rings)
    for (int s = 0; s <= segments; ++s) {
      // The last column repeats the position of the first, so the quad at the seam can use s + 1
      // without wrapping; 24 segments make rows of 25 vertices.
      float lon = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      glm::vec3 n(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
      b.add(0.5f * n, n, stretch);
    }
  const int row = segments + 1;
  for (int r = 0; r + 1 < static_cast<int>(rings.size()); ++r)
    for (int s = 0; s < segments; ++s) {
      auto at = [&](int rr, int ss) { return static_cast<std::uint16_t>(rr * row + ss); };
      b.quad(at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1));
    }
  return b.m;
}

MeshData sphere() {
  std::vector<std::pair<float, float>> rings;
  const int n = 16;
  for (int i = 0; i <= n; ++i) rings.emplace_back(kPi / 2 - kPi * static_cast<float>(i) / n, 0.0f);
  return latLong(rings, 24);
}

// Two half spheres; the band between the two copies of the equator becomes
// the straight part once the caps stretch apart.
MeshData capsule() {
  std::vector<std::pair<float, float>> rings;
  const int half = 8;
  // Both loops emit the equator, once with stretch 1 and once with -1. The stored positions
  // coincide, but pos() puts them at y 0.5 and -0.5, so tri keeps the band between them.
  for (int i = 0; i <= half; ++i) rings.emplace_back(kPi / 2 - kPi / 2 * static_cast<float>(i) / half, 1.0f);
  for (int i = 0; i <= half; ++i) rings.emplace_back(-kPi / 2 * static_cast<float>(i) / half, -1.0f);
  return latLong(rings, 24);
}

MeshData cylinder() {
  Builder b;
  const int segments = 24;
  std::vector<std::uint16_t> top, bottom;
  auto topCentre = b.add({0, 0.5f, 0}, {0, 1, 0});
  auto bottomCentre = b.add({0, -0.5f, 0}, {0, -1, 0});
  for (int s = 0; s <= segments; ++s) {
    float lon = 2 * kPi * static_cast<float>(s) / segments;
    glm::vec3 n(std::sin(lon), 0, std::cos(lon));
    glm::vec3 rim = 0.5f * n;
    top.push_back(b.add(rim + glm::vec3(0, 0.5f, 0), {0, 1, 0}));
    bottom.push_back(b.add(rim - glm::vec3(0, 0.5f, 0), {0, -1, 0}));
    b.add(rim + glm::vec3(0, 0.5f, 0), n);
    b.add(rim - glm::vec3(0, 0.5f, 0), n);
  }
  for (int s = 0; s < segments; ++s) {
    b.tri(topCentre, top[s], top[s + 1]);
    b.tri(bottomCentre, bottom[s], bottom[s + 1]);
    // Each step adds four vertices in a fixed order: top rim, bottom rim, side top, side bottom.
    // With top[0] at 2, the side pair is 4 and 5, so the order of the add calls above must not
    // change.
    auto sideTop = static_cast<std::uint16_t>(top[s] + 2), sideBottom = static_cast<std::uint16_t>(top[s] + 3);
    auto nextTop = static_cast<std::uint16_t>(top[s + 1] + 2), nextBottom = static_cast<std::uint16_t>(top[s + 1] + 3);
    b.quad(sideTop, sideBottom, nextBottom, nextTop);
  }
  return b.m;
}

MeshData plane() {
  Builder b;
  glm::vec3 n(0, 1, 0);
  b.quad(b.add({-0.5f, 0, -0.5f}, n), b.add({0.5f, 0, -0.5f}, n), b.add({0.5f, 0, 0.5f}, n),
         b.add({-0.5f, 0, 0.5f}, n));
  return b.m;
}

}  // namespace

MeshData buildMesh(MeshKind kind) {
  switch (kind) {
    case MeshKind::Box: return box();
    case MeshKind::Sphere: return sphere();
    case MeshKind::Capsule: return capsule();
    case MeshKind::Cylinder: return cylinder();
    case MeshKind::Plane: return plane();
  }
  return {};
}

}  // namespace ht::render
