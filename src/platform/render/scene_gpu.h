#pragma once
// The GPU side of drawing a scene: the unit shapes, the programs, one
// instance buffer and the sun's shadow map. It knows nothing of objects; the
// world renderer turns a scene into instances and a frame setup.
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gl/gl.h"
#include "platform/render/meshes.h"
#include "platform/model/model.h"
#include "platform/render/world_renderer.h"

namespace ht::render {

// One shape as the shaders read it. scale: the box's extents, or for a
// capsule (diameter, height, diameter).
struct Instance {
  float pos[3];
  float scale[3];
  float rot[4];    // x, y, z, w
  float color[4];  // sRGB, alpha
};

// Instances of one kind, in the uploaded buffer.
struct Range {
  int first = 0;
  int count = 0;
};

// One character's skinned model in a frame.
struct SkinnedItem {
  std::shared_ptr<const ModelAsset> model;
  std::string texture;  // an image in content/models/ in place of the model's own, or ""
  glm::vec4 tint{1};    // sRGB, alpha
  int firstJoint = 0;   // into FrameSetup::joints: joint world x inverse bind, skeleton order
  int jointCount = 0;   // at most kMaxSkinJoints
};

struct FrameSetup {
  int width = 0, height = 0;
  glm::mat4 viewProj{1};
  glm::vec3 cameraPos{0};
  glm::mat4 lightViewProj{1};  // world to the shadow map's clip space
  float shadowTexel = 0.05f;   // metres per shadow-map texel
  // Linear colours.
  glm::vec3 toSun{0, 1, 0};
  glm::vec3 sunColor{1};
  glm::vec3 skyTop{0.1f, 0.3f, 0.8f}, horizon{0.6f, 0.7f, 0.9f}, ground{0.2f, 0.2f, 0.2f};
  float ambient = 1;
  float fogStart = 40, fogEnd = 300;
  std::array<Range, kMeshKinds> opaque{}, transparent{};
  // Skinned characters, drawn solid with shadows; both may be null.
  const std::vector<SkinnedItem>* skinned = nullptr;
  const std::vector<glm::mat4>* joints = nullptr;
  std::string contentDir = ".";  // where models' images are found
};

class SceneGpu {
 public:
  SceneGpu() = default;
  SceneGpu(const SceneGpu&) = delete;
  SceneGpu& operator=(const SceneGpu&) = delete;
  ~SceneGpu();

  // False with the reason in `err` when a shader or the shadow map cannot be made.
  bool init(bool gles, std::string& err);
  // The frame's instances, in one upload.
  void upload(const Instance* data, int count);
  // Shadow pass, sky, opaque and transparent passes; one draw per kind with
  // instances in each pass. Returns what it drew.
  RenderStats render(const FrameSetup& f);
  // Clears the default framebuffer to one colour (linear).
  static void clear(int width, int height, glm::vec3 linear);

  static constexpr int kShadowSize = 2048;

 private:
  struct Mesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indices = 0;
  };
  struct Program {
    GLuint id = 0;
    GLint tint = -1, albedo = -1;
    GLint viewProj = -1, capsule = -1, cameraPos = -1, ambient = -1, fog = -1, shadowMatrix = -1, shadow = -1,
          shadowTexel = -1, skyTop = -1, horizon = -1, ground = -1, toSun = -1, sunColor = -1, invViewProj = -1;
  };
  void drawKind(const Program& p, int kind, Range r, RenderStats& stats);
  void setSky(const Program& p, const FrameSetup& f);
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indices = 0;
    int material = -1;
  };
  struct GpuModel {
    std::shared_ptr<const ModelAsset> keep;  // the key's address stays this model's
    std::vector<GpuMesh> meshes;
  };
  const GpuModel& gpuModel(const std::shared_ptr<const ModelAsset>& m);
  GLuint texture(const ModelAsset& m, int material, const std::string& override, const std::string& contentDir);
  void uploadJoints(const FrameSetup& f, RenderStats& stats);
  void drawSkinned(const Program& p, const FrameSetup& f, bool lit, RenderStats& stats);
  static Program locate(GLuint id);

  std::array<Mesh, kMeshKinds> meshes_{};
  Program lit_, depth_, sky_;
  GLuint instances_ = 0;
  GLsizeiptr instanceBytes_ = 0;
  GLuint shadowTex_ = 0, shadowFbo_ = 0, skyVao_ = 0;
  Program skinLit_, skinDepth_;
  std::unordered_map<const ModelAsset*, GpuModel> models_;
  std::unordered_map<std::string, GLuint> textures_;
  GLuint white_ = 0;
  GLuint jointUbo_ = 0;
  GLsizeiptr jointBytes_ = 0;
  GLsizeiptr jointSlot_ = 0;  // bytes per character, a multiple of the driver's offset alignment
};

}  // namespace ht::render
