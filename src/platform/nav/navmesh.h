#pragma once
// A navigation mesh on Recast and Detour: triangles in, a Detour mesh and a
// query out. Knows nothing of scene objects, so tests and benchmarks can build
// one from plain geometry.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace ht {

struct NavBuildSettings {
  float agentRadius = 0.4f;
  float agentHeight = 1.8f;
  float agentClimb = 0.4f;  // highest step walked up
  float agentSlope = 45;    // degrees; steeper ground is not walkable
  float cellSize = 0.5f;    // of the voxel grid, across
  float cellHeight = 0.2f;  // of the voxel grid, up
  // When set, only what lies inside this world box is built; a block cut
  // off at the top is no floor there.
  bool clip = false;
  glm::vec3 clipMin{0}, clipMax{0};
};

// World-space triangles, wound so their faces point out of the solid.
class NavGeometry {
 public:
  void addTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c);
  // A quad a-b-c-d; outward says which side is out, so any winding is taken.
  void addQuad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 outward);
  // A box of the given size around centre in the space of m (scale and rotation
  // allowed). One that m leaves square to the world axes is kept as a solid
  // block, filled column by column, which is far cheaper than its triangles.
  void addBox(const glm::mat4& m, glm::vec3 centre, glm::vec3 size);

  struct Block {
    glm::vec3 min, max;
  };
  const std::vector<Block>& blocks() const { return blocks_; }
  // A box (as addBox) whose ground is no ground: the world box around it is left out of the mesh.
  void addUnwalkable(const glm::mat4& m, glm::vec3 centre, glm::vec3 size);
  const std::vector<Block>& unwalkable() const { return unwalkable_; }

  const std::vector<float>& vertices() const { return verts_; }
  const std::vector<int>& triangles() const { return tris_; }
  int vertexCount() const { return static_cast<int>(verts_.size() / 3); }
  int triangleCount() const { return static_cast<int>(tris_.size() / 3); }
  bool empty() const { return tris_.empty() && blocks_.empty(); }
  // The world box around everything; false when empty.
  bool bounds(glm::vec3& min, glm::vec3& max) const;

 private:
  int vertex(glm::vec3 p);
  std::vector<float> verts_;
  std::vector<int> tris_;
  std::vector<Block> blocks_;
  std::vector<Block> unwalkable_;
};

class NavMesh {
 public:
  // Builds the mesh, or returns null and says why in error.
  static std::unique_ptr<NavMesh> build(const NavGeometry& geometry, const NavBuildSettings& settings,
                                        std::string& error);
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // The corners of the path from one point to another, both ends included.
  // False when either end is off the mesh or the path cannot reach the end.
  bool findPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& corners) const;
  // The nearest point of the mesh within the search box around p.
  bool nearest(glm::vec3 p, glm::vec3& onMesh, unsigned int* polyRef = nullptr) const;
  int polygonCount() const;

  // How far from a point a query looks for the mesh, as half the box's size.
  glm::vec3 searchExtents{1.3f, 1.35f, 1.3f};
  const NavBuildSettings& settings() const { return settings_; }

  dtNavMesh* detour() const { return mesh_; }
  dtNavMeshQuery* query() const { return query_; }
  const dtQueryFilter& filter() const { return *filter_; }

  static constexpr int kMaxPathPolys = 512;

 private:
  NavMesh() = default;
  NavBuildSettings settings_;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  std::unique_ptr<dtQueryFilter> filter_;
};

float pathLength(const std::vector<glm::vec3>& corners);

}  // namespace ht
