// One frame of 1,000 mixed shapes through the world renderer, against a
// hand-written loop that fills the same instance buffer from a ready list and
// issues the same draws. Both run on the same offscreen context; the GPU's
// work is finished outside the timed part, so the figure is CPU time.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/register_platform.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_gpu.h"
#include "platform/render/world_renderer.h"
#include "ratio_report.h"

namespace {

using namespace ht;

constexpr int kW = 640, kH = 360, kShapes = 1000;
// Shape i takes kKinds[i % 5], 200 shapes to a kind. The hand loop also uses this order to index
// its draw ranges.
const char* const kKinds[] = {"box", "sphere", "capsule", "cylinder", "plane"};

// The hidden window and GL context both benchmarks draw with. gl stays null when SDL, the window,
// the context or the function loading fails, and the benchmarks test it before they draw.
struct Context {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  Context() {
    // SDL picks its video driver inside SDL_Init, so this has to come first; the 1 replaces a
    // value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    // These requests count only for a window and context made after them: OpenGL ES 3.0 with a
    // 24-bit depth buffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) gl = SDL_GL_CreateContext(window);
    std::string err;
    // Loading needs a current context, which SDL_GL_CreateContext leaves behind, so it is not
    // tried when there is none.
    if (!gl || !gl::load(err)) gl = nullptr;
  }
};

Context& context() {
  static Context c;
  return c;
}

struct Scene {
  Engine engine;
  std::vector<MeshRenderer*> shapes;
  Scene() {
    registerPlatformTypes();
    engine.makeCurrent();
    GameObject* cam = engine.createObject("Camera");
    cam->tag = "MainCamera";
    cam->transform().setPosition({0, 8, -25});
    cam->transform().setRotation(math::euler(15, 0, 0));
    cam->AddComponent<Camera>();
    for (int i = 0; i < kShapes; ++i) {
      GameObject* o = engine.createObject("shape");
      // 25 across, 8 high, 5 deep: shape 437 lands at x = 12 - 12 = 0, y = 17 % 8 = 1, z = 2 * 4 =
      // 8. As 25 is a multiple of 5, each x column holds a single kind.
      o->transform().setPosition({static_cast<float>(i % 25) - 12, static_cast<float>(i / 25 % 8),
                                  static_cast<float>(i / 200) * 4});
      o->transform().setRotation(math::euler(0, static_cast<float>(i * 7), 0));
      auto* mr = o->AddComponent<MeshRenderer>();
      mr->mesh = kKinds[i % 5];
      mr->color = {0.2f + 0.1f * static_cast<float>(i % 7), 0.5f, 0.3f, 1};
      shapes.push_back(mr);
    }
    engine.frame(1.0 / 60);
  }
};

void BM_Render1000Shapes(benchmark::State& state) {
  if (!context().gl) return state.SkipWithError("no offscreen GL context");
  Scene scene;
  std::string err;
  auto renderer = WorldRenderer::create(true, err);
  if (!renderer) return state.SkipWithError(err.c_str());
  for (auto _ : state) {
    renderer->draw(scene.engine, kW, kH);
    // Waiting here with the clock stopped keeps one frame's GPU backlog from stalling the next
    // timed draw.
    state.PauseTiming();
    gl::glFinish();
    state.ResumeTiming();
  }
  state.counters["draws"] = renderer->lastFrame().draws;
}
// The ratio divides times given in each benchmark's own unit, so this one and the baseline must
// keep the same unit.
BENCHMARK(BM_Render1000Shapes)->Unit(benchmark::kMicrosecond);

// The least any renderer must do: read each shape's transform, size and
// colour into a list already grouped by kind, upload it, draw each kind.
void BM_Render1000Shapes_BaselineHandLoop(benchmark::State& state) {
  if (!context().gl) return state.SkipWithError("no offscreen GL context");
  Scene scene;
  render::SceneGpu gpu;
  std::string err;
  if (!gpu.init(true, err)) return state.SkipWithError(err.c_str());
  std::vector<MeshRenderer*> byKind;
  render::FrameSetup f;
  f.width = kW;
  f.height = kH;
  for (int k = 0; k < 5; ++k) {
    // first and count mark a run of byKind: kind 2 gets first 400 and count 200. The instances are
    // written in the same order, so the ranges hold for the uploaded buffer too.
    f.opaque[k].first = static_cast<int>(byKind.size());
    for (MeshRenderer* mr : scene.shapes)
      if (mr->mesh == kKinds[k]) byKind.push_back(mr);
    f.opaque[k].count = static_cast<int>(byKind.size()) - f.opaque[k].first;
  }
  Transform& cam = scene.engine.findWithTag("MainCamera")->transform();
  f.cameraPos = cam.position();
  f.viewProj = glm::perspectiveLH_NO(glm::radians(60.0f), static_cast<float>(kW) / kH, 0.1f, 500.0f) *
               glm::lookAtLH(cam.position(), cam.position() + cam.forward(), cam.up());
  // The light looks from the origin along a downward slant; the near plane of -140 takes in what
  // lies behind that point, towards the light.
  f.lightViewProj = glm::orthoLH_NO(-40.0f, 40.0f, -40.0f, 40.0f, -140.0f, 40.0f) *
                    glm::lookAtLH(glm::vec3(0), glm::vec3(0.38f, -0.77f, 0.51f), glm::vec3(0, 1, 0));
  std::vector<render::Instance> instances(byKind.size());
  int draws = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < byKind.size(); ++i) {
      const MeshRenderer& mr = *byKind[i];
      const Transform& t = mr.gameObject().transform();
      glm::vec3 p = t.position(), s = mr.size * t.lossyScale();
      glm::quat q = t.rotation();
      instances[i] = {{p.x, p.y, p.z}, {s.x, s.y, s.z}, {q.x, q.y, q.z, q.w},
                      {mr.color.x, mr.color.y, mr.color.z, mr.color.w}};
    }
    gpu.upload(instances.data(), static_cast<int>(instances.size()));
    draws = gpu.render(f).draws;
    state.PauseTiming();
    gl::glFinish();
    state.ResumeTiming();
  }
  state.counters["draws"] = draws;
}
BENCHMARK(BM_Render1000Shapes_BaselineHandLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  Log::get().setSink(nullptr);
  // Both names must match the benchmark functions, since the reporter keeps times by function
  // name. If either was filtered out or skipped with an error, no ratio is printed; a missed goal
  // does not change the exit code.
  return bench::runRatios(argc, argv,
                          {{"renderer frame of 1000 shapes vs hand loop", "BM_Render1000Shapes",
                            "BM_Render1000Shapes_BaselineHandLoop", 1.5}});
}
