#include "platform/render/scene_gpu.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/shaders.h"

namespace ht::render {

namespace {

const void* offset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

SceneGpu::~SceneGpu() {
  if (!gl::loaded()) return;
  for (Mesh& m : meshes_) {
    gl::glDeleteVertexArrays(1, &m.vao);
    gl::glDeleteBuffers(1, &m.vbo);
    gl::glDeleteBuffers(1, &m.ibo);
  }
  for (Program* p : {&lit_, &depth_, &sky_})
    if (p->id) gl::glDeleteProgram(p->id);
  gl::glDeleteBuffers(1, &instances_);
  gl::glDeleteTextures(1, &shadowTex_);
  gl::glDeleteFramebuffers(1, &shadowFbo_);
  gl::glDeleteVertexArrays(1, &skyVao_);
}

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
  return p;
}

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

  gl::glGenBuffers(1, &instances_);
  for (int k = 0; k < kMeshKinds; ++k) {
    MeshData d = buildMesh(static_cast<MeshKind>(k));
    Mesh& m = meshes_[k];
    m.indices = static_cast<GLsizei>(d.indices.size());
    gl::glGenVertexArrays(1, &m.vao);
    gl::glBindVertexArray(m.vao);
    gl::glGenBuffers(1, &m.vbo);
    gl::glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    gl::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(MeshVertex)),
                     d.vertices.data(), GL_STATIC_DRAW);
    constexpr GLsizei vs = sizeof(MeshVertex);
    gl::glEnableVertexAttribArray(0);
    gl::glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vs, offset(offsetof(MeshVertex, pos)));
    gl::glEnableVertexAttribArray(1);
    gl::glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vs, offset(offsetof(MeshVertex, normal)));
    gl::glEnableVertexAttribArray(2);
    gl::glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, vs, offset(offsetof(MeshVertex, stretch)));
    gl::glGenBuffers(1, &m.ibo);
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    gl::glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint16_t)),
                     d.indices.data(), GL_STATIC_DRAW);
    for (GLuint a = 3; a <= 6; ++a) {
      gl::glEnableVertexAttribArray(a);
      gl::glVertexAttribDivisor(a, 1);
    }
  }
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
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl::glGenFramebuffers(1, &shadowFbo_);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  const GLenum none = GL_NONE;
  gl::glDrawBuffers(1, &none);
  gl::glReadBuffer(GL_NONE);
  GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    err = "the shadow map cannot be drawn into (framebuffer status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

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

void SceneGpu::drawKind(const Program& p, int kind, Range r, RenderStats& stats) {
  if (r.count <= 0) return;
  const Mesh& m = meshes_[kind];
  gl::glBindVertexArray(m.vao);
  // ES 3.0 has no base instance: the instance attributes start at the range.
  gl::glBindBuffer(GL_ARRAY_BUFFER, instances_);
  constexpr GLsizei is = sizeof(Instance);
  std::size_t base = static_cast<std::size_t>(r.first) * sizeof(Instance);
  gl::glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, is, offset(base + offsetof(Instance, pos)));
  gl::glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, is, offset(base + offsetof(Instance, scale)));
  gl::glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, is, offset(base + offsetof(Instance, rot)));
  gl::glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, is, offset(base + offsetof(Instance, color)));
  gl::glUniform1f(p.capsule, kind == static_cast<int>(MeshKind::Capsule) ? 1.0f : 0.0f);
  gl::glDrawElementsInstanced(GL_TRIANGLES, m.indices, GL_UNSIGNED_SHORT, nullptr, r.count);
  ++stats.draws;
  stats.triangles += static_cast<std::int64_t>(m.indices / 3) * r.count;
}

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
  gl::glDepthMask(GL_TRUE);
  gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  auto enc = [](float v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
  };
  gl::glClearColor(enc(c.x), enc(c.y), enc(c.z), 1);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

RenderStats SceneGpu::render(const FrameSetup& f) {
  RenderStats stats;
  bool anyOpaque = false;
  for (Range r : f.opaque) anyOpaque = anyOpaque || r.count > 0;

  gl::glDisable(GL_BLEND);
  gl::glDisable(GL_SCISSOR_TEST);
  gl::glEnable(GL_DEPTH_TEST);
  gl::glDepthFunc(GL_LEQUAL);
  gl::glDepthMask(GL_TRUE);

  // The sun's depth, from opaque shapes only. Both faces, since planes are
  // one-sided and still cast.
  gl::glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  gl::glViewport(0, 0, kShadowSize, kShadowSize);
  gl::glClear(GL_DEPTH_BUFFER_BIT);
  if (anyOpaque) {
    gl::glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl::glDisable(GL_CULL_FACE);
    gl::glEnable(GL_POLYGON_OFFSET_FILL);
    gl::glPolygonOffset(1.5f, 2.0f);
    gl::glUseProgram(depth_.id);
    gl::glUniformMatrix4fv(depth_.viewProj, 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
    for (int k = 0; k < kMeshKinds; ++k) drawKind(depth_, k, f.opaque[k], stats);
    gl::glDisable(GL_POLYGON_OFFSET_FILL);
    gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }

  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::glViewport(0, 0, f.width, f.height);
  gl::glClear(GL_DEPTH_BUFFER_BIT);

  // The sky covers every pixel, so the colour needs no clear.
  gl::glDisable(GL_DEPTH_TEST);
  gl::glDepthMask(GL_FALSE);
  gl::glUseProgram(sky_.id);
  setSky(sky_, f);
  glm::mat4 inv = glm::inverse(f.viewProj);
  gl::glUniformMatrix4fv(sky_.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  gl::glBindVertexArray(skyVao_);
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
  const float fog[2] = {f.fogStart, f.fogEnd > f.fogStart ? f.fogEnd : f.fogStart + 1e-3f};
  gl::glUniform2fv(lit_.fog, 1, fog);
  const glm::mat4 toTexture(glm::vec4(0.5f, 0, 0, 0), glm::vec4(0, 0.5f, 0, 0), glm::vec4(0, 0, 0.5f, 0),
                            glm::vec4(0.5f, 0.5f, 0.5f, 1));
  glm::mat4 shadowMatrix = toTexture * f.lightViewProj;
  gl::glUniformMatrix4fv(lit_.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMatrix));
  gl::glUniform1f(lit_.shadowTexel, f.shadowTexel);
  gl::glActiveTexture(GL_TEXTURE0);
  gl::glBindTexture(GL_TEXTURE_2D, shadowTex_);
  gl::glUniform1i(lit_.shadow, 0);
  for (int k = 0; k < kMeshKinds; ++k) drawKind(lit_, k, f.opaque[k], stats);

  // See-through shapes last, over everything solid, without hiding each other.
  gl::glEnable(GL_BLEND);
  gl::glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl::glDepthMask(GL_FALSE);
  for (int k = 0; k < kMeshKinds; ++k) drawKind(lit_, k, f.transparent[k], stats);
  gl::glDepthMask(GL_TRUE);
  gl::glDisable(GL_BLEND);
  gl::glDisable(GL_CULL_FACE);
  gl::glBindVertexArray(0);
  gl::glUseProgram(0);
  return stats;
}

}  // namespace ht::render
