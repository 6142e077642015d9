/*
 * Draws a frame of the world with OpenGL: a depth pass from the sun, then the sky, solid shapes,
 * skinned models and last the see-through shapes, if asked into a smaller target that is stretched
 * over the window. init builds the programs, shape meshes and shadow map and has to succeed before
 * render. upload fills the instance buffer that the ranges in FrameSetup point into, so it goes
 * before the render that uses them. Model buffers and textures are made at first use and cached
 * until destruction. The methods lean on GL's current program and bindings, so the order of calls
 * matters.
 */
#include "platform/render/scene_gpu.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <stb_image.h>

#include <glm/gtc/type_ptr.hpp>

#include "platform/core/content.h"
#include "platform/core/log.h"
#include "platform/render/shaders.h"

namespace ht::render {

namespace {

// With a buffer bound, GL reads the pointer argument of an attribute call as a byte offset into
// that buffer, hence a number dressed as a pointer.
const void* offset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// A vertex array over fresh vertex and index buffers, left bound so the
// caller can point the attributes into the vertex buffer.
template <class V, class I>
void uploadArrays(GLuint& vao, GLuint& vbo, GLuint& ibo, const std::vector<V>& vertices, const std::vector<I>& indices) {
  gl::glGenVertexArrays(1, &vao);
  gl::glBindVertexArray(vao);
  gl::glGenBuffers(1, &vbo);
  gl::glBindBuffer(GL_ARRAY_BUFFER, vbo);
  gl::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(V)), vertices.data(),
                   GL_STATIC_DRAW);
  gl::glGenBuffers(1, &ibo);
  // The vertex array bound above records this binding, so a draw needs just the vertex array. The
  // GL_ARRAY_BUFFER binding is not recorded; glVertexAttribPointer picks it up at the moment it is
  // called, which is why vbo has to stay bound for the caller.
  gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  gl::glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(I)), indices.data(),
                   GL_STATIC_DRAW);
}

}  // namespace

// Needs the context that owns these objects to be current. Without loaded entry points there is
// nothing that could be called. Names that are still zero, as after an init that stopped early,
// are ignored by the delete calls for buffers, textures and vertex arrays.
SceneGpu::~SceneGpu() {
  if (!gl::loaded()) return;
  for (Mesh& m : meshes_) {
    gl::glDeleteVertexArrays(1, &m.vao);
    gl::glDeleteBuffers(1, &m.vbo);
    gl::glDeleteBuffers(1, &m.ibo);
  }
  for (Program* p : {&lit_, &depth_, &sky_, &skinLit_, &skinDepth_})
    if (p->id) gl::glDeleteProgram(p->id);
  for (auto& [key, model] : models_)
    for (GpuMesh& m : model.meshes) {
      gl::glDeleteVertexArrays(1, &m.vao);
      gl::glDeleteBuffers(1, &m.vbo);
      gl::glDeleteBuffers(1, &m.ibo);
    }
  // An image that could not be read is cached as white_ itself, perhaps under several keys, so it
  // is skipped here and deleted once below.
  for (auto& [key, tex] : textures_)
    if (tex != white_) gl::glDeleteTextures(1, &tex);
  gl::glDeleteTextures(1, &white_);
  gl::glDeleteBuffers(1, &jointUbo_);
  gl::glDeleteBuffers(1, &instances_);
  gl::glDeleteTextures(1, &shadowTex_);
  gl::glDeleteFramebuffers(1, &shadowFbo_);
  if (sceneFbo_) gl::glDeleteFramebuffers(1, &sceneFbo_);
  if (sceneColor_) gl::glDeleteRenderbuffers(1, &sceneColor_);
  if (sceneDepth_) gl::glDeleteRenderbuffers(1, &sceneDepth_);
  gl::glDeleteVertexArrays(1, &skyVao_);
}

// One struct serves all five programs: a uniform that a program lacks gets location -1, and GL
// ignores uniform calls to -1.
SceneGpu::Program SceneGpu::locate(GLuint id) {
  Program p;
  p.id = id;
  auto at = [id](const char* n) { return gl::glGetUniformLocation(id, n); };
  p.viewProj = at("uViewProj");
  p.capsule = at("uCapsule");
  p.cameraPos = at("uCameraPos");
  p.ambient = at("uAmbient");
  p.fog = at("uFog");
  p.shadowMatrix = at("uShadowMatrix");
  p.shadow = at("uShadow");
  p.shadowTexel = at("uShadowTexel");
  p.skyTop = at("uSkyTop");
  p.horizon = at("uHorizon");
  p.ground = at("uGround");
  p.toSun = at("uToSun");
  p.sunColor = at("uSunColor");
  p.invViewProj = at("uInvViewProj");
  p.tint = at("uTint");
  p.albedo = at("uAlbedo");
  // Every skinned program reads its joints from binding point 1.
  GLuint block = gl::glGetUniformBlockIndex(id, "Joints");
  // A program without an active Joints block gives GL_INVALID_INDEX and is left alone. The 1 has
  // to match the binding point used in drawSkinned.
  if (block != GL_INVALID_INDEX) gl::glUniformBlockBinding(id, block, 1);
  return p;
}

// Stops at the first failure with the reason in err. A program is stored in its member as soon as
// it is built, so the destructor also frees those made before a later step failed.
bool SceneGpu::init(bool gles, std::string& err) {
  const std::string common = kCommon;
  GLuint lit = buildProgram(gles, "shape", common + kMeshVertex, common + kSky + kMeshFragment, err);
  if (!lit) return false;
  lit_ = locate(lit);
  GLuint depth = buildProgram(gles, "shadow", common + kMeshVertex, common + kDepthFragment, err);
  if (!depth) return false;
  depth_ = locate(depth);
  GLuint sky = buildProgram(gles, "sky", common + kSkyVertex, common + kSky + kSkyFragment, err);
  if (!sky) return false;
  sky_ = locate(sky);
  // The same fragment source as the plain shapes, switched by TEXTURED. The define stands in front
  // so that all the text after it sees it.
  GLuint skinLit = buildProgram(gles, "skinned", common + kSkinnedVertex,
                                std::string("#define TEXTURED 1\n") + common + kSky + kMeshFragment, err);
  if (!skinLit) return false;
  skinLit_ = locate(skinLit);
  GLuint skinDepth = buildProgram(gles, "skinned shadow", common + kSkinnedVertex, common + kDepthFragment, err);
  if (!skinDepth) return false;
  skinDepth_ = locate(skinDepth);

  GLint align = 256;
  gl::glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
  const GLsizeiptr block = kMaxSkinJoints * static_cast<GLsizeiptr>(sizeof(glm::mat4));
  // A query that fails leaves the 256 from above; a result of zero or less is replaced too, since
  // it is divided by next.
  align = align > 0 ? align : 256;
  // glBindBufferRange accepts offsets in multiples of the alignment, so a slot is the joint block
  // rounded up to one. A block of 8000 bytes with alignment 256 would take 8255 / 256 = 32 steps,
  // or 8192 bytes.
  jointSlot_ = (block + align - 1) / align * align;
  gl::glGenBuffers(1, &jointUbo_);
  const std::uint8_t white[4] = {255, 255, 255, 255};
  gl::glGenTextures(1, &white_);
  gl::glBindTexture(GL_TEXTURE_2D, white_);
  gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps; this texture has one level and would count as
  // incomplete without a plain filter.
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  gl::glGenBuffers(1, &instances_);
  for (int k = 0; k < kMeshKinds; ++k) {
    MeshData d = buildMesh(static_cast<MeshKind>(k));
    Mesh& m = meshes_[k];
    m.indices = static_cast<GLsizei>(d.indices.size());
    uploadArrays(m.vao, m.vbo, m.ibo, d.vertices, d.indices);
    constexpr GLsizei vs = sizeof(MeshVertex);
    gl::glEnableVertexAttribArray(0);
    gl::glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vs, offset(offsetof(MeshVertex, pos)));
    gl::glEnableVertexAttribArray(1);
    gl::glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vs, offset(offsetof(MeshVertex, normal)));
    gl::glEnableVertexAttribArray(2);
    gl::glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, vs, offset(offsetof(MeshVertex, stretch)));
    // Locations 3 to 6 hold the instance data and step once per instance instead of once per
    // vertex. Their pointers are left to drawKind, because they depend on the range being drawn.
    for (GLuint a = 3; a <= 6; ++a) {
      gl::glEnableVertexAttribArray(a);
      gl::glVertexAttribDivisor(a, 1);
    }
  }
  // Unbound so that later buffer work cannot change the last mesh's vertex array by accident.
  gl::glBindVertexArray(0);
  // The core profile draws nothing without a vertex array, even one the
  // shader never reads.
  gl::glGenVertexArrays(1, &skyVao_);

  gl::glGenTextures(1, &shadowTex_);
  gl::glBindTexture(GL_TEXTURE_2D, shadowTex_);
  gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, nullptr);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Sampling compares a reference depth with the stored one and gives the outcome, 1 where the
  // reference is not farther away. With the linear filter above, the driver may blend the outcomes
  // of neighbouring texels, which softens shadow edges.
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl::glGenFramebuffers(1, &shadowFbo_);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  const GLenum none = GL_NONE;
  // The framebuffer has depth and no colour, so drawing and reading of colour are switched off.
  // Both settings belong to this framebuffer and leave the window's alone.
  gl::glDrawBuffers(1, &none);
  gl::glReadBuffer(GL_NONE);
  GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Back to the window before the status is tested, so the failing path does not leave the shadow
  // map bound.
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    err = "the shadow map cannot be drawn into (framebuffer status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

// Replaces the whole content of the instance buffer, so ranges from an earlier upload no longer
// hold. Growth adds half again: 1000 bytes needed reserve 1500, and a later 1400 fits without
// growing. With a count of zero, data is not read.
void SceneGpu::upload(const Instance* data, int count) {
  gl::glBindBuffer(GL_ARRAY_BUFFER, instances_);
  auto bytes = static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(Instance));
  if (bytes > instanceBytes_) {
    instanceBytes_ = bytes + bytes / 2;
    gl::glBufferData(GL_ARRAY_BUFFER, instanceBytes_, nullptr, GL_STREAM_DRAW);
  } else {
    // Orphaning lets the driver hand out fresh memory instead of waiting for
    // the last frame's draws.
    gl::glBufferData(GL_ARRAY_BUFFER, instanceBytes_, nullptr, GL_STREAM_DRAW);
  }
  if (bytes > 0) gl::glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
}

// Draws instances r.first to r.first + r.count - 1 of one shape. p has to be the program in use
// already, because glUniform1f writes to the current one, and the range has to lie within the last
// upload.
void SceneGpu::drawKind(const Program& p, int kind, Range r, RenderStats& stats) {
  if (r.count <= 0) return;
  const Mesh& m = meshes_[kind];
  gl::glBindVertexArray(m.vao);
  // ES 3.0 has no base instance: the instance attributes start at the range.
  gl::glBindBuffer(GL_ARRAY_BUFFER, instances_);
  constexpr GLsizei is = sizeof(Instance);
  // A range starting at 10 moves the attribute pointers ten instances into the buffer, so the
  // shader's instance 0 reads the eleventh entry. The calls below store this in the mesh's own
  // vertex array, which is why it is bound first and why the pointers are set anew for a draw.
  std::size_t base = static_cast<std::size_t>(r.first) * sizeof(Instance);
  gl::glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, is, offset(base + offsetof(Instance, pos)));
  gl::glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, is, offset(base + offsetof(Instance, scale)));
  gl::glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, is, offset(base + offsetof(Instance, rot)));
  gl::glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, is, offset(base + offsetof(Instance, color)));
  // Set for the other shapes too, since the value stays in the program and would carry over from a
  // capsule drawn before.
  gl::glUniform1f(p.capsule, kind == static_cast<int>(MeshKind::Capsule) ? 1.0f : 0.0f);
  gl::glDrawElementsInstanced(GL_TRIANGLES, m.indices, GL_UNSIGNED_SHORT, nullptr, r.count);
  ++stats.draws;
  stats.triangles += static_cast<std::int64_t>(m.indices / 3) * r.count;
}

// Returns the model's buffers, uploading them the first time the model is seen. Changes made to a
// model's meshes after that do not reach the GPU. A first call also leaves vertex array 0 bound,
// so the caller binds its own afterwards.
const SceneGpu::GpuModel& SceneGpu::gpuModel(const std::shared_ptr<const ModelAsset>& model) {
  auto [it, added] = models_.try_emplace(model.get());
  GpuModel& g = it->second;
  if (!added) return g;
  // The cache is keyed by address. Holding the model keeps that address from being reused by
  // another one, which would then be drawn with the wrong meshes.
  g.keep = model;
  for (const ModelMesh& mesh : model->meshes) {
    GpuMesh m;
    m.material = mesh.material;
    m.indices = static_cast<GLsizei>(mesh.indices.size());
    uploadArrays(m.vao, m.vbo, m.ibo, mesh.vertices, mesh.indices);
    constexpr GLsizei vs = sizeof(ModelVertex);
    gl::glEnableVertexAttribArray(0);
    gl::glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vs, offset(offsetof(ModelVertex, pos)));
    gl::glEnableVertexAttribArray(1);
    gl::glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vs, offset(offsetof(ModelVertex, normal)));
    gl::glEnableVertexAttribArray(2);
    gl::glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, vs, offset(offsetof(ModelVertex, uv)));
    gl::glEnableVertexAttribArray(3);
    // The integer form of the call hands the four bytes to the shader as whole numbers, fit to
    // index the joint matrices; the plain form would turn them into floats.
    gl::glVertexAttribIPointer(3, 4, GL_UNSIGNED_BYTE, vs, offset(offsetof(ModelVertex, joints)));
    gl::glEnableVertexAttribArray(4);
    gl::glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, vs, offset(offsetof(ModelVertex, weights)));
    g.meshes.push_back(m);
  }
  gl::glBindVertexArray(0);
  return g;
}

// Picks the image in this order: the override, the one embedded in the material, the material's
// file, else plain white. An upload binds the new texture to the active unit, so the caller
// selects the unit first.
GLuint SceneGpu::texture(const ModelAsset& m, int material, const std::string& override, const std::string& dir) {
  // A material number outside the model's list, such as -1, counts as no material; an override
  // still applies.
  const ModelMaterial* mat =
      material >= 0 && static_cast<std::size_t>(material) < m.materials.size() ? &m.materials[material] : nullptr;
  std::string file = !override.empty() ? override : (mat ? mat->imageFile : std::string());
  const bool embedded = override.empty() && mat && !mat->imageData.empty();
  if (file.empty() && !embedded) return white_;
  // Embedded images have no file of their own, so the key joins model and material: material 2 of
  // crate.glb becomes crate.glb#2.
  std::string key = embedded ? m.file + "#" + std::to_string(material) : file;
  if (auto it = textures_.find(key); it != textures_.end()) return it->second;
  int w = 0, h = 0, n = 0;
  unsigned char* px = nullptr;
  std::string where = embedded ? "the image inside models/" + key : "models/" + file;
  if (embedded) {
    // The final 4 asks for RGBA whatever the image holds, which matches the upload format below; n
    // receives the image's own channel count and goes unused.
    px = stbi_load_from_memory(mat->imageData.data(), static_cast<int>(mat->imageData.size()), &w, &h, &n, 4);
  } else if (plainContentName(file)) {
    // Reached for names that plainContentName accepts; for others px stays null and the message
    // below says why.
    px = stbi_load((dir + "/models/" + file).c_str(), &w, &h, &n, 4);
  }
  GLuint tex = white_;
  if (!px) {
    // Once per image: the model still shows, in its tint.
    Log::get().error("cannot read the model image ", where, ": ",
                     plainContentName(file) || embedded ? stbi_failure_reason() : "not a plain file name");
  } else {
    gl::glGenTextures(1, &tex);
    gl::glBindTexture(GL_TEXTURE_2D, tex);
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // sRGB storage: the shader samples linear colour.
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    gl::glGenerateMipmap(GL_TEXTURE_2D);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    stbi_image_free(px);
  }
  // A failure is stored as well, as white_, so the next call finds the key and neither reads nor
  // reports the image again.
  textures_[key] = tex;
  return tex;
}

// Copies the joint matrices of the skinned items into one buffer, item i into slot i. Skipped
// items still take up their slot, so drawSkinned can find the right one by index alone: with slots
// of 8192 bytes, item 3 starts at 24576.
void SceneGpu::uploadJoints(const FrameSetup& f, RenderStats& stats) {
  const auto& items = *f.skinned;
  GLsizeiptr need = jointSlot_ * static_cast<GLsizeiptr>(items.size());
  gl::glBindBuffer(GL_UNIFORM_BUFFER, jointUbo_);
  if (need > jointBytes_) jointBytes_ = need + need / 2;
  // Orphaned each frame, like the instances: last frame's draws keep theirs.
  gl::glBufferData(GL_UNIFORM_BUFFER, jointBytes_, nullptr, GL_STREAM_DRAW);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SkinnedItem& it = items[i];
    int n = std::min(it.jointCount, kMaxSkinJoints);
    // Keeps the copy below from reading outside f.joints.
    if (n <= 0 || it.firstJoint < 0 || static_cast<std::size_t>(it.firstJoint + n) > f.joints->size()) continue;
    gl::glBufferSubData(GL_UNIFORM_BUFFER, jointSlot_ * static_cast<GLsizeiptr>(i),
                        n * static_cast<GLsizeiptr>(sizeof(glm::mat4)), glm::value_ptr((*f.joints)[it.firstJoint]));
    ++stats.jointUploads;
  }
  gl::glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// Draws the skinned items' meshes with p, which has to be in use with its matrices set, and after
// uploadJoints has filled the slots for this frame. With lit false, as in the shadow pass, tint
// and texture are left out, since depth needs neither.
void SceneGpu::drawSkinned(const Program& p, const FrameSetup& f, bool lit, RenderStats& stats) {
  const auto& items = *f.skinned;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SkinnedItem& it = items[i];
    if (!it.model || it.jointCount <= 0 || it.jointCount > kMaxSkinJoints) continue;
    gl::glBindBufferRange(GL_UNIFORM_BUFFER, 1, jointUbo_, jointSlot_ * static_cast<GLsizeiptr>(i), jointSlot_);
    if (lit) gl::glUniform4fv(p.tint, 1, glm::value_ptr(it.tint));
    const GpuModel& g = gpuModel(it.model);
    for (const GpuMesh& m : g.meshes) {
      if (m.indices <= 0) continue;
      if (lit) {
        // Unit 1 is made active before texture() runs, because a first-time load binds its image
        // to the active unit; on unit 0 it would push out the shadow map.
        gl::glActiveTexture(GL_TEXTURE1);
        gl::glBindTexture(GL_TEXTURE_2D, texture(*it.model, m.material, it.texture, f.contentDir));
        gl::glActiveTexture(GL_TEXTURE0);
      }
      gl::glBindVertexArray(m.vao);
      // Model indices are read as 32-bit, those of the built-in shapes as 16-bit; the type has to
      // match the data uploaded with the mesh.
      gl::glDrawElements(GL_TRIANGLES, m.indices, GL_UNSIGNED_INT, nullptr);
      ++stats.draws;
      if (lit) ++stats.skinnedDraws;
      stats.triangles += m.indices / 3;
    }
  }
}

// Writes to the program in use, which therefore has to be p. Uniform values belong to a program,
// so render repeats this for the sky, the shapes and the skinned models.
void SceneGpu::setSky(const Program& p, const FrameSetup& f) {
  gl::glUniform3fv(p.skyTop, 1, glm::value_ptr(f.skyTop));
  gl::glUniform3fv(p.horizon, 1, glm::value_ptr(f.horizon));
  gl::glUniform3fv(p.ground, 1, glm::value_ptr(f.ground));
  gl::glUniform3fv(p.toSun, 1, glm::value_ptr(f.toSun));
  gl::glUniform3fv(p.sunColor, 1, glm::value_ptr(f.sunColor));
}

void SceneGpu::clear(int width, int height, glm::vec3 c) {
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::glViewport(0, 0, width, height);
  // glClear obeys the write masks, so a mask left off by earlier drawing would keep old depth or
  // colour on screen.
  gl::glDepthMask(GL_TRUE);
  gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Turns a linear channel into the sRGB value to store, held within 0 to 1 first: linear 0.5
  // becomes about 0.735. The straight piece near black is part of the sRGB curve.
  auto enc = [](float v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
  };
  gl::glClearColor(enc(c.x), enc(c.y), enc(c.z), 1);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Makes the smaller target exactly w by h, reusing it while the size stays the same. The GL names
// are made once; a new size just gives them new storage. Afterwards the window is bound again, so
// the caller has to bind sceneFbo_ itself.
bool SceneGpu::sceneTarget(int w, int h) {
  if (sceneFbo_ && w == sceneW_ && h == sceneH_) return true;
  if (!sceneFbo_) {
    gl::glGenFramebuffers(1, &sceneFbo_);
    gl::glGenRenderbuffers(1, &sceneColor_);
    gl::glGenRenderbuffers(1, &sceneDepth_);
  }
  gl::glBindRenderbuffer(GL_RENDERBUFFER, sceneColor_);
  gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  gl::glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
  gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColor_);
  gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
  const bool ok = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // A failed size is remembered as 0 by 0, which no request from render matches, as it asks for at
  // least 1 by 1; the next call tries again.
  sceneW_ = ok ? w : 0;
  sceneH_ = ok ? h : 0;
  return ok;
}

// Draws the frame described by f and leaves the window bound with blending, culling and the
// program switched off. Returned counts include the shadow pass, so a solid shape adds its
// triangles twice when shadows are on.
RenderStats SceneGpu::render(const FrameSetup& f) {
  RenderStats stats;
  const bool anySkinned = f.skinned && f.joints && !f.skinned->empty();
  bool anyOpaque = anySkinned;
  for (Range r : f.opaque) anyOpaque = anyOpaque || r.count > 0;
  // Once per frame, ahead of both passes that read the joints, so shadow and picture show the same
  // pose.
  if (anySkinned) uploadJoints(f, stats);

  // Sets the state the passes rely on rather than trusting what was drawn before. The scissor test
  // and the depth mask matter for the clears too: either could leave part of the shadow map stale.
  gl::glDisable(GL_BLEND);
  gl::glDisable(GL_SCISSOR_TEST);
  gl::glEnable(GL_DEPTH_TEST);
  gl::glDepthFunc(GL_LEQUAL);
  gl::glDepthMask(GL_TRUE);

  // The sun's depth, from opaque shapes only. Both faces, since planes are
  // one-sided and still cast.
  // A smaller map (low shadows) is a corner of the same texture; none leaves it all lit.
  const int shadowSize = std::clamp(f.shadowSize, 0, kShadowSize);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  gl::glClear(GL_DEPTH_BUFFER_BIT);  // all of it, viewport or not: no stale depth from a larger map
  gl::glViewport(0, 0, std::max(shadowSize, 1), std::max(shadowSize, 1));
  if (anyOpaque && shadowSize > 0) {
    gl::glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl::glDisable(GL_CULL_FACE);
    gl::glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth away from the sun, more on slanted faces, so that rounding does not
    // make a lit surface shade itself.
    gl::glPolygonOffset(1.5f, 2.0f);
    gl::glUseProgram(depth_.id);
    gl::glUniformMatrix4fv(depth_.viewProj, 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
    for (int k = 0; k < kMeshKinds; ++k) drawKind(depth_, k, f.opaque[k], stats);
    if (anySkinned) {
      gl::glUseProgram(skinDepth_.id);
      gl::glUniformMatrix4fv(skinDepth_.viewProj, 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
      drawSkinned(skinDepth_, f, false, stats);
    }
    gl::glDisable(GL_POLYGON_OFFSET_FILL);
    gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }

  // Below full scale the world goes to a smaller picture, stretched over the window at the end.
  const float scale = std::clamp(f.renderScale, 0.25f, 1.0f);
  // A window of 1366 by 768 at scale 0.75 gives 1025 by 576, as 1024.5 rounds up. The floor of 1
  // covers a window without area.
  const int drawW = std::max(1, static_cast<int>(std::lround(static_cast<float>(f.width) * scale)));
  const int drawH = std::max(1, static_cast<int>(std::lround(static_cast<float>(f.height) * scale)));
  // If the smaller target cannot be made, scaled is false and the world goes straight to the
  // window at full size.
  const bool scaled = scale < 1.0f && sceneTarget(drawW, drawH);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, scaled ? sceneFbo_ : 0);
  gl::glViewport(0, 0, scaled ? drawW : f.width, scaled ? drawH : f.height);
  gl::glClear(GL_DEPTH_BUFFER_BIT);

  // The sky covers every pixel, so the colour needs no clear.
  gl::glDisable(GL_DEPTH_TEST);
  gl::glDepthMask(GL_FALSE);
  gl::glUseProgram(sky_.id);
  setSky(sky_, f);
  // The inverse leads from points on screen back into the world, so the sky can follow the
  // camera's view without any geometry.
  glm::mat4 inv = glm::inverse(f.viewProj);
  gl::glUniformMatrix4fv(sky_.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  gl::glBindVertexArray(skyVao_);
  // Three vertices without attributes: the shader has to place one large triangle by vertex
  // number.
  gl::glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.draws;
  stats.triangles += 1;

  gl::glEnable(GL_DEPTH_TEST);
  gl::glDepthMask(GL_TRUE);
  // Outward faces wind clockwise on screen in a left-handed view.
  gl::glEnable(GL_CULL_FACE);
  gl::glFrontFace(GL_CW);
  gl::glCullFace(GL_BACK);
  gl::glUseProgram(lit_.id);
  setSky(lit_, f);
  gl::glUniformMatrix4fv(lit_.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
  gl::glUniform3fv(lit_.cameraPos, 1, glm::value_ptr(f.cameraPos));
  gl::glUniform1f(lit_.ambient, f.ambient);
  // Keeps the end beyond the start so the fog has a width: a start of 40 with an end of 30 is sent
  // as 40 and 40.001.
  const float fog[2] = {f.fogStart, f.fogEnd > f.fogStart ? f.fogEnd : f.fogStart + 1e-3f};
  gl::glUniform2fv(lit_.fog, 1, fog);
  // Maps the sun's clip space, -1 to 1, onto the corner of the texture that was drawn. With a map
  // half of kShadowSize, part is 0.5 and x becomes 0.25x + 0.25, so it runs from 0 to 0.5; depth
  // keeps the full 0 to 1. The matrix is given by columns, the last being the shift.
  const float part = static_cast<float>(std::max(shadowSize, 1)) / static_cast<float>(kShadowSize);
  const glm::mat4 toTexture(glm::vec4(0.5f * part, 0, 0, 0), glm::vec4(0, 0.5f * part, 0, 0), glm::vec4(0, 0, 0.5f, 0),
                            glm::vec4(0.5f * part, 0.5f * part, 0.5f, 1));
  glm::mat4 shadowMatrix = toTexture * f.lightViewProj;
  gl::glUniformMatrix4fv(lit_.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMatrix));
  gl::glUniform1f(lit_.shadowTexel, f.shadowTexel);
  gl::glActiveTexture(GL_TEXTURE0);
  gl::glBindTexture(GL_TEXTURE_2D, shadowTex_);
  gl::glUniform1i(lit_.shadow, 0);
  for (int k = 0; k < kMeshKinds; ++k) drawKind(lit_, k, f.opaque[k], stats);
  if (anySkinned) {
    gl::glUseProgram(skinLit_.id);
    setSky(skinLit_, f);
    gl::glUniformMatrix4fv(skinLit_.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    gl::glUniform3fv(skinLit_.cameraPos, 1, glm::value_ptr(f.cameraPos));
    gl::glUniform1f(skinLit_.ambient, f.ambient);
    gl::glUniform2fv(skinLit_.fog, 1, fog);
    gl::glUniformMatrix4fv(skinLit_.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMatrix));
    gl::glUniform1f(skinLit_.shadowTexel, f.shadowTexel);
    gl::glUniform1i(skinLit_.shadow, 0);
    // A sampler takes a unit number, not a texture name. The two need different units, as GL
    // refuses to draw when samplers of different types share one.
    gl::glUniform1i(skinLit_.albedo, 1);
    drawSkinned(skinLit_, f, true, stats);
    // drawKind sets uniforms on the program in use, and the see-through shapes below are drawn
    // with lit_, whose other uniforms are still set.
    gl::glUseProgram(lit_.id);
  }

  // See-through shapes last, over everything solid, without hiding each other.
  gl::glEnable(GL_BLEND);
  // Alpha has its own factors so that a solid target stays solid: alpha 0.5 over 1 gives 0.5 + 0.5
  // = 1, where the colour factors would give 0.75.
  gl::glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl::glDepthMask(GL_FALSE);
  // Nothing is sorted here: shapes blend kind by kind, and within a kind in the order they were
  // uploaded. The depth test stays on, so solid things in front still hide them.
  for (int k = 0; k < kMeshKinds; ++k) drawKind(lit_, k, f.transparent[k], stats);
  gl::glDepthMask(GL_TRUE);
  gl::glDisable(GL_BLEND);
  gl::glDisable(GL_CULL_FACE);
  gl::glBindVertexArray(0);
  gl::glUseProgram(0);
  if (scaled) {
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
    gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Copies colour alone, since GL allows no linear filter for depth; after a scaled frame the
    // window's depth buffer does not hold the world.
    gl::glBlitFramebuffer(0, 0, drawW, drawH, 0, 0, f.width, f.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The blit ignores the viewport, but what is drawn on the window next would otherwise be
    // squeezed into the smaller one.
    gl::glViewport(0, 0, f.width, f.height);
  }
  return stats;
}

}  // namespace ht::render
