#pragma once
// Skinned models from glTF 2.0 files (.glb, or .gltf with its buffers) under
// content/models/: meshes with four joint weights per vertex, their materials,
// one skin and its clips. Plain data; the GPU side lives in the world renderer.
//
// glTF is right-handed and our world is left-handed, so the loader mirrors
// every position, rotation and matrix through z (and turns the triangles over
// to keep their outward side): the model keeps its shape and its left hand
// stays its left hand.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/model/skeleton.h"

namespace ht {

struct ModelVertex {
  glm::vec3 pos{0};
  glm::vec3 normal{0, 1, 0};
  glm::vec2 uv{0};
  std::uint8_t joints[4] = {0, 0, 0, 0};  // skeleton joint indices
  float weights[4] = {1, 0, 0, 0};        // sum to 1
};

struct ModelMaterial {
  std::string name;
  glm::vec4 baseColor{1};  // linear, as glTF writes it
  // The base-colour image: a file beside the model (imageFile) or encoded
  // bytes carried in the model (imageData, PNG or JPEG); neither when untextured.
  std::string imageFile;
  std::vector<std::uint8_t> imageData;
};

// Triangles of one material, all primitives of that material merged.
struct ModelMesh {
  int material = -1;  // index into materials, -1 for none
  std::vector<ModelVertex> vertices;
  std::vector<std::uint32_t> indices;
};

struct ModelAsset {
  std::string file;  // as named under content/models/
  SkeletonAsset anim;
  std::vector<ModelMesh> meshes;
  std::vector<ModelMaterial> materials;
  // The rest pose's extent in model units (every vertex at bind time).
  glm::vec3 boundsMin{0}, boundsMax{0};
  float restHeight() const { return boundsMax.y - boundsMin.y; }
};

// Loads content/models/FILE (cached until the file changes). Throws
// ContentError naming the file for a missing, malformed or unsupported model;
// nothing in the file can make it read out of bounds.
std::shared_ptr<const ModelAsset> loadModel(const std::string& contentDir, const std::string& file);

}  // namespace ht
