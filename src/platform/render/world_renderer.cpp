/*
 * Turns the scene into GPU work once a frame, and reads finished frames back to save as pictures.
 * SceneRenderer::draw walks the object tree, chooses a camera, derives the view and the sun's
 * shadow projection, groups shape instances by kind, gathers joint matrices and hands the result
 * to SceneGpu. The order matters: fitting the shadow map and sorting by depth both read view_,
 * which pickCamera and setupView fill in. The working lists are members refilled by each draw, so
 * their memory is reused. readFramePixels and writePng share no state with the renderer.
 */
#include "platform/render/world_renderer.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/gl/gl.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_gpu.h"
#include "platform/render/shaders.h"
#include "platform/model/rig.h"

namespace ht {

namespace {

using render::Instance;
using render::kMeshKinds;

glm::vec3 srgbToLinear(glm::vec3 c) {
  auto f = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return {f(c.x), f(c.y), f(c.z)};
}

// Walks the scene once a frame: shapes, cameras and the light, with world
// transforms accumulated down the tree rather than climbed up per object.
class SceneRenderer : public WorldRenderer {
 public:
  bool init(bool gles, std::string& err) {
    // Registration comes before the lookups, since as() compares components against the pointers
    // found here.
    registerRenderTypes();
    meshType_ = Registry::get().find(typeid(MeshRenderer));
    cameraType_ = Registry::get().find(typeid(Camera));
    lightType_ = Registry::get().find(typeid(Lighting));
    skinnedType_ = Registry::get().find(typeid(SkinnedMeshRenderer));
    return gpu_.init(gles, err);
  }

  void draw(Engine& engine, int width, int height) override {
    stats_ = {};
    if (width <= 0 || height <= 0) return;
    collect(engine);
    const Lighting& light = light_ ? *light_ : defaultLight_;
    Camera* cam = pickCamera(engine);
    if (!cam) {
      // The flag stays set until a camera is found again, so a scene without one logs once rather
      // than every frame.
      if (!warnedNoCamera_)
        Log::get().error("scene \"", engine.sceneName(), "\" has no active camera; nothing is drawn");
      warnedNoCamera_ = true;
      render::SceneGpu::clear(width, height, srgbToLinear(light.horizonColor));
      return;
    }
    warnedNoCamera_ = false;

    render::FrameSetup f;
    f.width = width;
    f.height = height;
    setupView(*cam, f);
    setupLight(light, f);
    arrange(f);
    skin(engine, f);
    // f points into skinned_ and palette_, so neither may change before render() returns.
    gpu_.upload(sorted_.data(), static_cast<int>(sorted_.size()));
    stats_ = gpu_.render(f);
  }

  RenderStats lastFrame() const override { return stats_; }

 private:
  struct Item {
    Instance inst;
    int bucket;  // kind, or kMeshKinds + kind when see-through
  };
  struct Node {
    GameObject* obj;
    glm::vec3 pos;
    glm::quat rot;
    glm::vec3 scale;
  };

  template <class T>
  static T* as(Component* c, const TypeInfo* type) {
    // Comparing type pointers spares a dynamic_cast per component. The match is exact: a component
    // reporting another type is refused, even one derived from T.
    if (c->typeInfo()) return c->typeInfo() == type ? static_cast<T*>(c) : nullptr;
    return dynamic_cast<T*>(c);
  }

  void collect(Engine& engine) {
    items_.clear();
    characters_.clear();
    cameras_.clear();
    light_ = nullptr;
    stack_.clear();
    // Goes depth first with an explicit stack. Roots and children are pushed in reverse so that
    // they pop in their listed order, which decides which Lighting wins and which camera is the
    // fallback.
    std::vector<GameObject*> roots = engine.roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
      stack_.push_back({*it, glm::vec3(0), glm::quat(1, 0, 0, 0), glm::vec3(1)});
    while (!stack_.empty()) {
      Node n = stack_.back();
      stack_.pop_back();
      GameObject* o = n.obj;
      // Children are pushed further down, so leaving here skips the whole subtree.
      if (!o->activeInHierarchy() || o->removing()) continue;
      const Transform& t = o->transform();
      // Applies the parent's scale, then rotation, then position: under an unrotated parent at x
      // 10 with scale 2, a child at local x 1 lands at 12. Scales multiply per axis, so a turned
      // child of an unevenly scaled parent is not sheared.
      glm::vec3 pos = n.pos + n.rot * (n.scale * t.localPosition());
      glm::quat rot = n.rot * t.localRotation();
      glm::vec3 scale = n.scale * t.localScale();
      for (const auto& up : o->components()) {
        Component* c = up.get();
        if (!c->isActiveAndEnabled()) continue;
        if (auto* mr = as<MeshRenderer>(c, meshType_)) {
          addShape(*mr, pos, rot, scale);
        } else if (auto* sk = as<SkinnedMeshRenderer>(c, skinnedType_)) {
          // skin() dereferences the model, so characters without one are left out here.
          if (sk->model) characters_.push_back(sk);
        } else if (auto* cam = as<Camera>(c, cameraType_)) {
          cameras_.push_back({cam, pos, rot});
        } else if (auto* l = as<Lighting>(c, lightType_)) {
          if (!light_) {
            light_ = l;
            sunForward_ = rot * glm::vec3(0, 0, 1);
          }
        }
      }
      const auto& kids = t.children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack_.push_back({&(*it)->gameObject(), pos, rot, scale});
    }
  }

  void addShape(const MeshRenderer& mr, glm::vec3 pos, glm::quat rot, glm::vec3 scale) {
    const render::MeshKind* kind = render::meshKindOf(mr.mesh);
    if (!kind) {
      // Index and gen together form the key, so a component is reported once and not every frame.
      if (warnedMesh_.insert((std::uint64_t{mr.handleId().index} << 32) | mr.handleId().gen).second)
        Log::get().error("MeshRenderer on \"", mr.gameObject().path(), "\": unknown mesh \"", mr.mesh,
                         "\" (box, sphere, capsule, cylinder or plane); it is not drawn");
      return;
    }
    glm::vec3 s = mr.size;
    glm::vec3 a = glm::abs(scale);
    glm::vec3 extent;
    switch (*kind) {
      case render::MeshKind::Box: extent = s * scale; break;
      case render::MeshKind::Sphere: extent = s.x * scale; break;
      case render::MeshKind::Capsule: {
        // Round like the collider: the widest horizontal scale sets the width.
        float d = s.x * std::max(a.x, a.z);
        // Size 1 by 2 under scale (1.5, 2, 0.5) gives diameter 1.5 and height 4.
        extent = {d, s.y * a.y, d};
        break;
      }
      case render::MeshKind::Cylinder: extent = glm::vec3(s.x, s.y, s.x) * scale; break;
      case render::MeshKind::Plane: extent = glm::vec3(s.x, 1, s.z) * scale; break;
    }
    Item it;
    it.inst = {{pos.x, pos.y, pos.z}, {extent.x, extent.y, extent.z}, {rot.x, rot.y, rot.z, rot.w},
               {mr.color.x, mr.color.y, mr.color.z, mr.color.w}};
    bool seeThrough = mr.color.w < 1.0f;
    if (seeThrough && mr.color.w <= 0.0f) return;
    it.bucket = static_cast<int>(*kind) + (seeThrough ? kMeshKinds : 0);
    items_.push_back(it);
  }

  // Each character's joint matrices from wherever its joint objects are now.
  void skin(Engine& engine, render::FrameSetup& f) {
    skinned_.clear();
    palette_.clear();
    for (SkinnedMeshRenderer* sk : characters_) {
      const auto& model = sk->model.shared();
      int n = static_cast<int>(model->anim.skeleton.size());
      if (n > render::kMaxSkinJoints) {
        if (warnedMesh_.insert((std::uint64_t{sk->handleId().index} << 32) | sk->handleId().gen).second)
          Log::get().error("SkinnedMeshRenderer on \"", sk->gameObject().path(), "\": models/", model->file, " has ", n,
                           " joints, more than the ", render::kMaxSkinJoints, " a character may have; it is not drawn");
        continue;
      }
      render::SkinnedItem it;
      it.model = model;
      it.texture = sk->texture;
      it.tint = sk->tint;
      // Read before appendSkinMatrices extends the palette, so it marks this character's first
      // matrix.
      it.firstJoint = static_cast<int>(palette_.size());
      it.jointCount = n;
      appendSkinMatrices(*sk, palette_);
      skinned_.push_back(std::move(it));
    }
    f.skinned = &skinned_;
    f.joints = &palette_;
    f.contentDir = engine.contentDir();
  }

  // Takes the first tagged camera that collect() also gathered, so an inactive or disabled one
  // cannot win, and otherwise the first gathered. Null when there is none. view_ receives the
  // chosen pose for the later steps.
  Camera* pickCamera(Engine& engine) {
    view_ = {};
    for (GameObject* o : engine.findAllWithTag("MainCamera"))
      for (const auto& found : cameras_)
        if (&found.cam->gameObject() == o) {
          view_ = found;
          return found.cam;
        }
    if (cameras_.empty()) return nullptr;
    view_ = cameras_.front();
    return view_.cam;
  }

  void setupView(const Camera& cam, render::FrameSetup& f) {
    // These limits keep the projection usable: the tangent runs away as the angle nears 180
    // degrees, a near plane at 0 would flatten all depths to one value, and far equal to near
    // would divide by zero.
    float fov = std::clamp(cam.fieldOfView, 1.0f, 179.0f);
    float nearClip = std::max(cam.nearClip, 1e-3f);
    float farClip = std::max(cam.farClip, nearClip * 1.001f);
    float aspect = static_cast<float>(f.width) / static_cast<float>(f.height);
    glm::vec3 fwd = view_.rot * glm::vec3(0, 0, 1), up = view_.rot * glm::vec3(0, 1, 0);
    view_.fwd = fwd;
    // Left-handed, looking along +z, with clip depth from -1 to 1 as OpenGL has it by default.
    glm::mat4 view = glm::lookAtLH(view_.pos, view_.pos + fwd, up);
    glm::mat4 proj = glm::perspectiveLH_NO(glm::radians(fov), aspect, nearClip, farClip);
    f.viewProj = proj * view;
    f.cameraPos = view_.pos;
    view_.near = nearClip;
    view_.far = farClip;
    view_.tanHalfY = std::tan(glm::radians(fov) * 0.5f);
    view_.aspect = aspect;
  }

  void setupLight(const Lighting& l, render::FrameSetup& f) {
    glm::vec3 dir = light_ ? sunForward_ : glm::vec3(0.38f, -0.77f, 0.51f);
    dir = glm::length(dir) > 1e-6f ? glm::normalize(dir) : glm::vec3(0, -1, 0);
    f.toSun = -dir;
    f.sunColor = srgbToLinear(l.sunColor) * std::max(l.sunIntensity, 0.0f);
    f.skyTop = srgbToLinear(l.skyColor);
    f.horizon = srgbToLinear(l.horizonColor);
    f.ground = srgbToLinear(l.groundColor);
    f.ambient = std::max(l.ambientIntensity, 0.0f);
    f.fogStart = l.fogStart;
    f.fogEnd = l.fogEnd;

    // The shadow map covers a ball round the near part of the view; its size
    // depends only on the lens, so it does not swim as the camera turns, and
    // its centre moves in whole texels, so edges do not crawl as it walks.
    float reach = std::clamp(std::min(l.shadowDistance, view_.far), view_.near + 0.1f, 1000.0f);
    float halfY = reach * view_.tanHalfY, halfX = halfY * view_.aspect;
    float mid = reach * 0.5f;
    // Distance from the ball's centre to a far corner of the covered view. Reach 50, tanHalfY
    // 0.577 and aspect 16:9 give half sizes of 28.9 and 51.3 and a radius of 63.9, rounded up to
    // 64; the texel is then 128 / 2048 = 0.0625.
    float radius = std::sqrt(mid * mid + halfX * halfX + halfY * halfY);
    radius = std::ceil(radius);
    glm::vec3 centre = view_.pos + view_.fwd * mid;
    // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
    // sun switches to z.
    glm::vec3 lightUp = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // Built round the world origin and not the camera, so the texel grid stays fixed in the world
    // while the sun holds still.
    glm::mat4 lightView = glm::lookAtLH(glm::vec3(0), dir, lightUp);
    glm::vec3 c = glm::vec3(lightView * glm::vec4(centre, 1));
    float texel = 2 * radius / static_cast<float>(render::SceneGpu::kShadowSize);
    // With a texel of 0.0625, 10.03 snaps to 10.0.
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    // Casters up to 100 m towards the sun still throw into the ball.
    glm::mat4 proj = glm::orthoLH_NO(c.x - radius, c.x + radius, c.y - radius, c.y + radius, c.z - radius - 100.0f,
                                     c.z + radius);
    f.lightViewProj = proj * lightView;
    f.shadowTexel = texel;
  }

  // Groups the items by bucket in one buffer, see-through ones far to near.
  void arrange(render::FrameSetup& f) {
    // A counting sort: counts 3, 0, 2 give starts 0, 3, 3. Opaque buckets come first, and a copy
    // of the starts serves as the write positions while items are placed.
    std::array<int, 2 * kMeshKinds> count{}, start{};
    for (const Item& it : items_) ++count[it.bucket];
    int at = 0;
    for (int b = 0; b < 2 * kMeshKinds; ++b) {
      start[b] = at;
      at += count[b];
    }
    for (int k = 0; k < kMeshKinds; ++k) {
      f.opaque[k] = {start[k], count[k]};
      f.transparent[k] = {start[kMeshKinds + k], count[kMeshKinds + k]};
    }
    sorted_.resize(items_.size());
    std::array<int, 2 * kMeshKinds> next = start;
    bool anySeeThrough = false;
    for (const Item& it : items_) {
      sorted_[next[it.bucket]++] = it.inst;
      anySeeThrough = anySeeThrough || it.bucket >= kMeshKinds;
    }
    if (!anySeeThrough) return;
    glm::vec3 eye = view_.pos, fwd = view_.fwd;
    // Depth along the view direction, since blending needs the farthest drawn first. Sorting stays
    // inside a kind's range because a kind goes out as one draw.
    auto depth = [eye, fwd](const Instance& i) {
      return glm::dot(glm::vec3(i.pos[0], i.pos[1], i.pos[2]) - eye, fwd);
    };
    for (int k = 0; k < kMeshKinds; ++k) {
      auto first = sorted_.begin() + f.transparent[k].first;
      std::sort(first, first + f.transparent[k].count,
                [&](const Instance& a, const Instance& b) { return depth(a) > depth(b); });
    }
  }

  struct SeenCamera {
    Camera* cam = nullptr;
    glm::vec3 pos{0};
    glm::quat rot{1, 0, 0, 0};
    glm::vec3 fwd{0, 0, 1};
    float near = 0.1f, far = 500, tanHalfY = 0.577f, aspect = 1;
  };

  render::SceneGpu gpu_;
  const TypeInfo* meshType_ = nullptr;
  const TypeInfo* cameraType_ = nullptr;
  const TypeInfo* lightType_ = nullptr;
  const TypeInfo* skinnedType_ = nullptr;
  std::vector<SkinnedMeshRenderer*> characters_;
  std::vector<render::SkinnedItem> skinned_;
  std::vector<glm::mat4> palette_;
  std::vector<Node> stack_;
  std::vector<Item> items_;
  std::vector<Instance> sorted_;
  std::vector<SeenCamera> cameras_;
  SeenCamera view_;
  // Null when no active Lighting was found; draw() then takes defaultLight_ and setupLight a fixed
  // direction.
  Lighting* light_ = nullptr;
  Lighting defaultLight_;
  glm::vec3 sunForward_{0, 0, 1};
  std::unordered_set<std::uint64_t> warnedMesh_;
  bool warnedNoCamera_ = false;
  RenderStats stats_;
};

}  // namespace

std::unique_ptr<WorldRenderer> WorldRenderer::create(bool gles, std::string& err) {
  if (!gl::loaded()) {
    err = "no OpenGL context";
    return nullptr;
  }
  auto r = std::make_unique<SceneRenderer>();
  if (!r->init(gles, err)) return nullptr;
  return r;
}

// Reads the framebuffer currently bound for reading as packed RGBA, top row first. Without a GL
// context the picture comes back zero-filled at its full size.
std::vector<std::uint8_t> readFramePixels(int width, int height) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
  if (!gl::loaded() || width <= 0 || height <= 0) return px;
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL's rows run bottom up.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // With height 5, rows 0 and 1 trade places with 4 and 3, and row 2 stays.
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(px.begin() + y * row, px.begin() + (y + 1) * row, px.begin() + (height - 1 - y) * row);
  return px;
}

// Expects packed RGBA with the top row first, as readFramePixels returns it. A buffer too short
// for the size is refused before the encoder would read past its end; the tail of a longer one is
// ignored.
bool writePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height,
              std::string& err) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
    err = "no picture to write";
    return false;
  }
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
    err = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace ht
