// The CPU side of skinning 100 characters a frame: the joint matrices (joint
// world x inverse bind) the renderer uploads, read from the joint objects,
// against a hand-written loop over the same poses kept in plain arrays.
#include <benchmark/benchmark.h>

#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/renderer.h"
#include "platform/model/rig.h"
#include "ratio_report.h"

namespace {

using namespace ht;

constexpr int kCharacters = 100;

// The skins are raw pointers to components on objects created in this engine, so they are usable
// only while the crowd lives.
struct Crowd {
  Engine engine;
  std::vector<SkinnedMeshRenderer*> skins;
  Crowd() {
    registerRenderTypes();
    registerAnimationTypes();
    engine.makeCurrent();
    engine.setContentDir(HT_CONTENT_DIR);
    auto model = loadModel(HT_CONTENT_DIR, "ninja.glb");
    for (int i = 0; i < kCharacters; ++i) {
      GameObject* hero = engine.createObject("Hero");
      // Ten characters to a row, two units apart: character 37 stands at x = 14, z = 6.
      hero->transform().setPosition({static_cast<float>(i % 10) * 2.0f, 0, static_cast<float>(i / 10) * 2.0f});
      hero->AddComponent<Animator>();
      GameObject* body = engine.createObject("Body", &hero->transform());
      auto* s = body->AddComponent<SkinnedMeshRenderer>();
      s->model = ModelRef(model);
      skins.push_back(s);
    }
    // The joints are posed only after this frame, and no later frame runs, so both benchmarks read
    // the same fixed poses.
    engine.frame(1.0 / 60);
    // Every character in a pose of its own.
    for (int i = 0; i < kCharacters; ++i)
      for (const auto& j : skins[i]->joints())
        j->setLocalRotation(j->localRotation() * glm::angleAxis(0.01f * static_cast<float>(i), glm::vec3(1, 0, 0)));
  }
};

// Built on the first call, before either timed loop, and shared by both benchmarks.
Crowd& crowd() {
  static Crowd c;
  return c;
}

void BM_SkinMatrices100Characters(benchmark::State& state) {
  Crowd& c = crowd();
  std::vector<glm::mat4> palette;
  palette.reserve(kCharacters * 21);
  for (auto _ : state) {
    // Clearing keeps the reserved capacity, so the loop measures matrix work and not allocation.
    palette.clear();
    for (SkinnedMeshRenderer* s : c.skins) appendSkinMatrices(*s, palette);
    benchmark::DoNotOptimize(palette.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SkinMatrices100Characters);

// The same poses as plain numbers: parents, local TRS, bind matrices, the
// character's root matrix; one multiply chain per joint.
void BM_SkinMatrices100Characters_BaselineHandLoop(benchmark::State& state) {
  Crowd& c = crowd();
  struct Plain {
    glm::mat4 root;
    std::vector<int> parent;
    std::vector<glm::vec3> t, s;
    std::vector<glm::quat> r;
    const std::vector<glm::mat4>* bind;
  };
  std::vector<Plain> plain;
  for (SkinnedMeshRenderer* s : c.skins) {
    Plain p;
    const Transform& arm = *s->armature();
    p.root = glm::translate(glm::mat4(1), arm.position()) * glm::mat4_cast(arm.rotation()) *
             glm::scale(glm::mat4(1), arm.lossyScale());
    p.parent = s->model->anim.skeleton.parent;
    // Points into the shared model instead of copying; the static crowd's reference keeps the
    // model loaded.
    p.bind = &s->model->anim.skeleton.inverseBind;
    for (const auto& j : s->joints()) {
      p.t.push_back(j->localPosition());
      p.r.push_back(j->localRotation());
      p.s.push_back(j->localScale());
    }
    plain.push_back(std::move(p));
  }
  // Both arrays are written by index without growing, so a skeleton may have at most 21 joints.
  // The world array is scratch, overwritten for each character.
  std::vector<glm::mat4> palette(kCharacters * 21), world(21);
  for (auto _ : state) {
    std::size_t at = 0;
    for (const Plain& p : plain) {
      for (std::size_t i = 0; i < p.parent.size(); ++i) {
        glm::mat4 local = glm::mat4_cast(p.r[i]);
        // Scaling the three rotation columns and then setting the fourth gives translation x
        // rotation x scale without further matrix products.
        local[0] *= p.s[i].x;
        local[1] *= p.s[i].y;
        local[2] *= p.s[i].z;
        local[3] = glm::vec4(p.t[i], 1);
        // A parent must come before its children, since its world matrix is read from this same
        // pass. With parents -1, 0, 1 the third joint gets root x local 0 x local 1 x local 2.
        world[i] = (p.parent[i] < 0 ? p.root : world[p.parent[i]]) * local;
        palette[at++] = world[i] * (*p.bind)[i];
      }
    }
    benchmark::DoNotOptimize(palette.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SkinMatrices100Characters_BaselineHandLoop);

}  // namespace

int main(int argc, char** argv) {
  Log::get().setSink(nullptr);
  // The goal is only printed beside the ratio: 130 us against 100 us shows 1.300, and a missed
  // goal still exits with 0.
  return bench::runRatios(argc, argv,
                          {{"joint matrices of 100 characters vs hand loop", "BM_SkinMatrices100Characters",
                            "BM_SkinMatrices100Characters_BaselineHandLoop", 1.3}});
}
