// Posing 100 characters of 21 joints: two layers (the upper body masked),
// the base layer in a cross-fade. The animator's pose step against a
// hand-written loop that samples the same keys, blends the same poses and
// writes the same joints.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/controller_asset.h"
#include "platform/core/engine.h"
#include "ratio_report.h"

namespace {

using namespace ht;

// Poses kCharacters joint hierarchies from three generated clips, once with Animator::advance and
// once with handStep, and reports the ratio of the times. Crowd builds the same hierarchies for
// both and adds animators only when asked. After its single set-up frame the timed loops call the
// pose step directly and leave the engine's frame out. handStep has the controller's lengths, fade
// and weight written in as numbers and relies on the clip and channel order of makeSkeleton, so
// these must change together.
constexpr int kCharacters = 100;
constexpr int kJoints = 21;
constexpr int kKeys = 15;
// Index 3 is Joint4, the joint named by the mask in kController.
constexpr int kUpper = 3;  // joints from here on are the upper body
constexpr float kDt = 1.0f / 60;

// A chain of hips, spine and limbs; every joint has a translation and a
// rotation channel of kKeys keys, each clip its own wobble.
std::shared_ptr<SkeletonAsset> makeSkeleton() {
  auto s = std::make_shared<SkeletonAsset>();
  for (int j = 0; j < kJoints; ++j) {
    s->skeleton.names.push_back("Joint" + std::to_string(j + 1));
    // Index 9 hangs from 8, while 4, 8, 12, 16 and 20 hang from 3. A parent always comes before
    // its children, which Crowd needs when it links the transforms.
    s->skeleton.parent.push_back(j == 0 ? -1 : j < 4 || (j - 4) % 4 != 0 ? j - 1 : 3);  // four limbs of four under Joint4
    s->skeleton.rest.push_back({glm::vec3(0, 0.2f, 0)});
    s->skeleton.inverseBind.push_back(glm::mat4(1));
  }
  const char* names[] = {"Walk", "Run", "Punch"};
  // The order fixes the clip numbers handStep uses: 0 Walk, 1 Run, 2 Punch.
  for (int c = 0; c < 3; ++c) {
    Clip clip{names[c], 1.0f, {}};
    for (int j = 0; j < kJoints; ++j) {
      ClipChannel t, r;
      t.joint = r.joint = j;
      t.path = ClipChannel::Path::Translation;
      r.path = ClipChannel::Path::Rotation;
      for (int k = 0; k < kKeys; ++k) {
        // Keys are spread evenly from 0 to 1, with key 7 at 0.5. The division needs at least two
        // keys.
        const float time = static_cast<float>(k) / (kKeys - 1);
        const float a = std::sin(time * 6.28f + static_cast<float>(j + c));
        t.times.push_back(time);
        r.times.push_back(time);
        t.values.emplace_back(0.01f * a, 0.2f, 0.02f * a, 0);
        // angleAxis expects an axis of length 1. The clip number tilts the axis, so blended clips
        // really differ.
        const glm::quat q = glm::angleAxis(0.5f * a, glm::normalize(glm::vec3(1, static_cast<float>(c), 0.5f)));
        // Stored as x, y, z, w, whereas the glm::quat constructor in rot() takes w first.
        r.values.emplace_back(q.x, q.y, q.z, q.w);
      }
      // Translation goes in before rotation, which puts joint j at channels 2j and 2j + 1.
      clip.channels.push_back(std::move(t));
      clip.channels.push_back(std::move(r));
    }
    s->clips.push_back(std::move(clip));
  }
  return s;
}

// Walk fades into Run over a transition too long to end; the upper body
// punches at weight 0.7.
const char* kController = R"({
  "parameters": [{"name": "Run", "type": "bool", "default": true}],
  "layers": [
    {"name": "Base", "states": [{"name": "Walk", "loop": true, "clip": "Walk"},
                                {"name": "Run", "loop": true, "clip": "Run", "length": 0.8}],
     "transitions": [{"from": "Walk", "to": "Run", "when": [{"param": "Run", "is": true}], "duration": 100000}]},
    {"name": "Upper", "weight": 0.7, "mask": ["Joint4"],
     "states": [{"name": "Punch", "loop": true, "clip": "Punch", "length": 0.6}]}]
})";

struct Crowd {
  Engine e;
  std::shared_ptr<SkeletonAsset> skeleton = makeSkeleton();
  std::vector<std::vector<Transform*>> joints;
  std::vector<Animator*> animators;

  explicit Crowd(bool animated) {
    AnimControllerRef c(parseControllerAsset(kController, "bench/clips.json", "Clips"));
    for (int i = 0; i < kCharacters; ++i) {
      GameObject* o = e.createObject("hero");
      std::vector<Ref<Transform>> refs;
      std::vector<Transform*> js;
      for (int j = 0; j < kJoints; ++j) {
        GameObject* jo = e.createObject(skeleton->skeleton.names[static_cast<std::size_t>(j)]);
        const int p = skeleton->skeleton.parent[static_cast<std::size_t>(j)];
        // The first joint hangs from the character's own object, the others from a joint made
        // earlier in this loop.
        jo->transform().SetParent(p < 0 ? &o->transform() : js[static_cast<std::size_t>(p)], false);
        js.push_back(&jo->transform());
        refs.push_back(&jo->transform());
      }
      joints.push_back(js);
      if (animated) {
        Animator* a = o->AddComponent<Animator>();
        a->controller = c;
        // refs must be in the skeleton's joint order, since entry j stands for joint j.
        a->bindSkeleton(skeleton, refs);
        animators.push_back(a);
      }
    }
    e.frame(kDt);
  }
};

// ---- the hand-written loop ----

glm::vec4 key(const ClipChannel& c, float t) {
  // Finds the first key later than t, so hi - 1 and hi enclose it. With 15 keys, t = 0.25 lies 3.5
  // steps in: hi is 4 and k is 0.5.
  const std::size_t hi = static_cast<std::size_t>(std::upper_bound(c.times.begin(), c.times.end(), t) - c.times.begin());
  // Times outside the keys take the nearest end value, which also keeps hi - 1 and hi within the
  // arrays. The channel must have at least one key.
  if (hi == 0) return c.values.front();
  if (hi >= c.times.size()) return c.values.back();
  const float k = (t - c.times[hi - 1]) / (c.times[hi] - c.times[hi - 1]);
  return c.values[hi - 1] + (c.values[hi] - c.values[hi - 1]) * k;
}
glm::quat rot(const ClipChannel& c, float t) {
  const std::size_t hi = static_cast<std::size_t>(std::upper_bound(c.times.begin(), c.times.end(), t) - c.times.begin());
  const auto q = [&](std::size_t i) { return glm::quat(c.values[i].w, c.values[i].x, c.values[i].y, c.values[i].z); };
  if (hi == 0) return q(0);
  if (hi >= c.times.size()) return q(c.times.size() - 1);
  return glm::slerp(q(hi - 1), q(hi), (t - c.times[hi - 1]) / (c.times[hi] - c.times[hi - 1]));
}
glm::quat nlerp(glm::quat a, glm::quat b, float w) {
  // q and -q are the same rotation. Flipping one makes the blend take the short way and keeps the
  // sum from shrinking towards zero before it is normalised.
  if (glm::dot(a, b) < 0) b = -b;
  return glm::normalize(a * (1 - w) + b * w);
}

struct Hand {
  // walk, run and punch count loops played and elapsed counts seconds. They are doubles because
  // they keep growing over a long run.
  double walk = 0, run = 0, punch = 0, elapsed = 0;
};

void handStep(Hand& h, const SkeletonAsset& s, const std::vector<Transform*>& js) {
  h.walk += kDt;
  // Run lasts 0.8 s, so a step adds about 0.021 and a loop takes 48 steps.
  h.run += kDt / 0.8;
  h.punch += kDt / 0.6;
  h.elapsed += kDt;
  // The fade barely moves, reaching only 0.036 after an hour of simulated time, so the loop has
  // two base clips to blend.
  const float p = static_cast<float>(h.elapsed / 100000.0);
  // Keeps the part after the point, so 2.25 loops become 0.25. As the clips are one second long,
  // this is also the key time.
  const float tw = static_cast<float>(h.walk - std::floor(h.walk));
  const float tr = static_cast<float>(h.run - std::floor(h.run));
  const float tp = static_cast<float>(h.punch - std::floor(h.punch));
  const Clip &walk = s.clips[0], &run = s.clips[1], &punch = s.clips[2];
  for (int j = 0; j < kJoints; ++j) {
    const std::size_t t = static_cast<std::size_t>(2 * j), r = t + 1;
    glm::vec3 pos = glm::mix(glm::vec3(key(walk.channels[t], tw)), glm::vec3(key(run.channels[t], tr)), p);
    glm::quat q = nlerp(rot(walk.channels[r], tw), rot(run.channels[r], tr), p);
    // Comes after the base blend, because the upper layer covers 0.7 of the finished base pose and
    // leaves 0.3 of it.
    if (j >= kUpper) {
      pos = glm::mix(pos, glm::vec3(key(punch.channels[t], tp)), 0.7f);
      q = nlerp(q, rot(punch.channels[r], tp), 0.7f);
    }
    js[static_cast<std::size_t>(j)]->setLocalPosition(pos);
    js[static_cast<std::size_t>(j)]->setLocalRotation(q);
  }
}

void BM_Pose100Characters(benchmark::State& state) {
  Crowd crowd(true);
  for (auto _ : state)
    for (Animator* a : crowd.animators) a->advance(kDt);
}
BENCHMARK(BM_Pose100Characters);

void BM_Pose100Characters_BaselineHandWritten(benchmark::State& state) {
  Crowd crowd(false);
  // Kept outside the timed loop so that each character's clocks run on from one iteration to the
  // next.
  std::vector<Hand> hands(kCharacters);
  for (auto _ : state)
    for (int i = 0; i < kCharacters; ++i)
      handStep(hands[static_cast<std::size_t>(i)], *crowd.skeleton, crowd.joints[static_cast<std::size_t>(i)]);
}
BENCHMARK(BM_Pose100Characters_BaselineHandWritten);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered benchmarks, with the animator's first and the baseline
  // second.
  return bench::runRatios(argc, argv,
                          {{"posing 100 characters (animator / hand-written)", "BM_Pose100Characters",
                            "BM_Pose100Characters_BaselineHandWritten", 1.5}});
}
