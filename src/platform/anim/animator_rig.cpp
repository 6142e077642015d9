// The animator's side of the rig: binding the controller's clips, masks and
// IK bones to the skeleton it was handed, posing the joint objects from the
// layers' clips, and the IK bones.
#include <algorithm>
#include <cmath>

#include "platform/anim/animator_runtime.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/math/math.h"

namespace ht {

// Only stores the rig and voids the binding. Clearing the asset makes the comparison in poseJoints
// fail, which matters when the new joints belong to the same skeleton and have the same count,
// since that comparison would not notice the swap.
void Animator::bindSkeleton(std::shared_ptr<const SkeletonAsset> s, std::vector<Ref<Transform>> joints) {
  skeleton_ = std::move(s);
  joints_ = std::move(joints);
  rt_->rig.asset = nullptr;  // bound again on the next pose
  rt_->rig.joints.forget();
}

// ---- poses ----

bool Animator::bindClip(const ClipDef& c, BoundClip& b) {
  // Binds one clip definition, or recursively a tree of blends, and returns false when nothing in
  // it can be played. Each failure is reported through reportOnce and leaves the rest of the
  // controller working.
  const ControllerAsset& a = *rt_->asset;
  if (!c.blend.empty()) {
    b.blendBy = c.blendBy;
    for (const ClipDef& k : c.blend) {
      BoundClip child;
      // A child that cannot be found is left out; the others still blend.
      if (!bindClip(k, child)) continue;
      // Child and place are pushed together so that index i means the same in both lists, even
      // after a child was left out. With places 0, 1, 2 and the middle child missing, a value of 1
      // mixes the outer two half and half.
      b.blend.push_back(std::move(child));
      b.places.push_back(k.place);
    }
    return !b.blend.empty();
  }
  std::shared_ptr<const SkeletonAsset> src;
  // A definition without a model name takes its clip from the character's own skeleton asset.
  if (c.model.empty()) {
    src = skeleton_;
  } else if (const ClipFileReader read = clipFileReader(); !read) {
    reportOnce(a, "reader", where(a, c.at) + "no model reader to read " + quoteText(c.model));
    return false;
  } else {
    Engine* e = engine_ ? engine_ : Engine::currentOrNull();
    try {
      src = read(e ? e->contentDir() : std::string("."), c.model);
    } catch (const ContentError& err) {
      reportOnce(a, "model/" + c.model,
                 where(a, c.at) + "cannot read the clips of " + quoteText(c.model) + ": " + err.text());
      return false;
    }
  }
  const Clip* k = src ? src->clip(c.name) : nullptr;
  if (!k) {
    reportOnce(a, "clip/" + c.model + "/" + c.name,
               where(a, c.at) + "no clip " + quoteText(c.name) +
                   (c.model.empty() ? std::string(" in the model of ") + gameObject().path() : " in " + quoteText(c.model)));
    return false;
  }
  const Skeleton& sk = skeleton_->skeleton;
  b.clip = k;
  // Both ends are held within the clip, and a negative end means the clip's own end: from 0.5 to
  // -1 in a clip of 2 seconds plays 0.5 to 2.
  b.from = std::min(c.from, k->duration);
  b.to = c.to < 0 ? k->duration : std::min(c.to, k->duration);
  b.speed = c.speed;
  b.loop = c.loop;
  // Channels find their joints by name, so a clip file of its own may pose
  // any skeleton with the same joint names.
  const Skeleton& from = src->skeleton;
  b.target.reserve(k->channels.size());
  for (const ClipChannel& ch : k->channels) {
    int j = -1;
    if (ch.joint >= 0 && static_cast<std::size_t>(ch.joint) < from.size())
      j = src.get() == skeleton_.get() ? ch.joint : sk.find(from.names[static_cast<std::size_t>(ch.joint)]);
    // One entry per channel, in channel order; -1 marks a channel with no joint on this skeleton.
    b.target.push_back(j >= 0 && static_cast<std::size_t>(j) < sk.size() ? j : -1);
  }
  // The clip pointer was looked up in this asset, so the binding holds on to it.
  b.source = std::move(src);
  return true;
}

// Rebuilds the whole binding for the current asset and skeleton, both of which must be set;
// poseJoints checks that first.
void Animator::bindPose() {
  Runtime& r = *rt_;
  Runtime::Rig& g = r.rig;
  const ControllerAsset& a = *r.asset;
  const Skeleton& sk = skeleton_->skeleton;
  // The reset also drops the base and written poses, so the next pose starts from what the joints
  // hold.
  g = Runtime::Rig{};
  // These three are what poseJoints compares. They are set even if no clip can be bound, so a
  // failed binding is not tried again each frame.
  g.asset = r.asset.get();
  g.skeleton = skeleton_.get();
  g.jointCount = joints_.size();
  const std::size_t n = sk.size();
  if (joints_.size() != n)
    reportOnce(a, "joints", "Animator on " + gameObject().path() + ": the skeleton has " + std::to_string(n) +
                                " joints but " + std::to_string(joints_.size()) + " joint objects were bound");

  g.clips.resize(a.layers.size());
  g.masks.resize(a.layers.size());
  for (std::size_t li = 0; li < a.layers.size(); ++li) {
    const LayerDef& ld = a.layers[li];
    g.clips[li].resize(ld.states.size());
    for (std::size_t si = 0; si < ld.states.size(); ++si) {
      const StateDef& st = ld.states[si];
      if (st.clip && bindClip(*st.clip, g.clips[li][si])) g.posed = true;
    }
    if (!ld.mask.empty()) {
      std::vector<float>& m = g.masks[li];
      // A layer with a mask starts with every joint off, so a mask whose names are all unknown
      // moves nothing, while a layer without a mask keeps an empty list and moves the whole body.
      m.assign(n, 0.0f);
      for (const std::string& name : ld.mask) {
        const int j = sk.find(name);
        if (j < 0) {
          reportOnce(a, "mask/" + name, where(a, ld.maskAt) + "no joint " + quoteText(name) + " in the skeleton of " +
                                            gameObject().path() + " for the mask of layer " + quoteText(ld.name));
          continue;
        }
        m[static_cast<std::size_t>(j)] = 1;
      }
      // Parents come before children: one pass carries a masked joint to all below it.
      for (std::size_t j = 0; j < n && j < sk.parent.size(); ++j) {
        // With parents -1, 0, 1 and only joint 1 named, the mask becomes 0, 1, 1.
        const int p = sk.parent[j];
        if (p >= 0 && static_cast<std::size_t>(p) < j && m[static_cast<std::size_t>(p)] > 0) m[j] = 1;
      }
    }
  }

  const IKBonesDef& bd = a.bones;
  auto bone = [&](const std::string& name) {
    // An unnamed bone is simply not used and is not reported.
    if (name.empty()) return -1;
    const int j = sk.find(name);
    if (j < 0)
      reportOnce(a, "bone/" + name, where(a, bd.at) + "no joint " + quoteText(name) + " in the skeleton of " +
                                        gameObject().path() + " for the IK bones");
    return j;
  };
  for (int l = 0; l < 4; ++l) {
    int chain[3];
    bool whole = true;
    // The lookup stands before the && so that every missing joint of the limb gets reported, not
    // just the first. A limb is stored only when all three are found, which is why testing its
    // first joint is enough below.
    for (int k = 0; k < 3; ++k) whole = (chain[k] = bone(bd.limb[l][k])) >= 0 && whole;
    if (whole)
      for (int k = 0; k < 3; ++k) g.limb[l][k] = chain[k];
  }
  g.body = bone(bd.body);
  g.head = bone(bd.head);
  for (const std::string& name : bd.spine)
    if (const int j = bone(name); j >= 0) g.spine.push_back(j);
  g.ik = g.body >= 0 || g.head >= 0 || !g.spine.empty() || g.limb[0][0] >= 0 || g.limb[1][0] >= 0 ||
         g.limb[2][0] >= 0 || g.limb[3][0] >= 0;
}

// Poses `out` at normalized time nt. All children of a blend are sampled at the same nt, so they
// keep in step whatever their lengths.
void Animator::sampleBound(const BoundClip& c, double nt, Pose& out) {
  if (c.clip) return sampleClip(*c.clip, c.target, clipTime(nt, c.from, c.to, c.speed, c.loop), out);
  float v = 0;
  if (c.blendBy.size() == 1) {
    v = rt_->params[static_cast<std::size_t>(c.blendBy[0])].f;
  } else {
    // Several parameters blend by their combined length: 3 and 4 give 5.
    for (int p : c.blendBy) v += rt_->params[static_cast<std::size_t>(p)].f * rt_->params[static_cast<std::size_t>(p)].f;
    v = std::sqrt(v);
  }
  const std::vector<float>& at = c.places;
  // Finds the first place not below v, which needs the places in ascending order.
  std::size_t hi = 0;
  while (hi < at.size() && at[hi] < v) ++hi;
  // At or before the first place, or past the last, the end child plays alone.
  if (hi == 0 || hi == at.size()) return sampleBound(c.blend[hi == 0 ? 0 : at.size() - 1], nt, out);
  // Children may be blends too, so each mix takes a buffer of its own.
  Pose other = out;
  // `other` was copied before this call changes `out`, so both children start from the same pose.
  sampleBound(c.blend[hi - 1], nt, out);
  sampleBound(c.blend[hi], nt, other);
  // With places 0, 2, 6 and v = 3 the weight is (3 - 2) / (6 - 2) = 0.25 towards the child at 6.
  // The search leaves at[hi - 1] < v <= at[hi], so the divisor is above zero even with duplicate
  // places.
  blendPose(out, other, (v - at[hi - 1]) / (at[hi] - at[hi - 1]));
}

namespace {
// Exact comparison on purpose: the slightest change to a joint counts as a move from outside.
bool same(const JointPose& a, const JointPose& b) { return a.t == b.t && a.r == b.r && a.s == b.s; }
}  // namespace

void Animator::poseJoints() {
  Runtime& r = *rt_;
  if (!skeleton_ || !r.asset) return;
  Runtime::Rig& g = r.rig;
  // Must come before the joint pointers are fetched, because bindPose resets the rig that caches
  // them.
  if (g.asset != r.asset.get() || g.skeleton != skeleton_.get() || g.jointCount != joints_.size()) bindPose();
  const std::size_t n = std::min(joints_.size(), skeleton_->skeleton.size());
  const std::vector<Transform*>& joints = g.joints.of(joints_, n);
  if (!g.posed && !g.ik) return;

  // Start from the pose the joints hold, so a state without a clip keeps it.
  // A joint still as this animator left it starts from last frame's base
  // layer instead: upper layers and IK goals then do not pile up frame on
  // frame, while a joint that code or a body moved stays moved.
  const Skeleton& sk = skeleton_->skeleton;
  readJointPoses(joints, sk, g.pose);
  // False on the first pose after a binding, when there is no earlier frame to compare with.
  const bool mine = g.written.size() == n && g.base.size() == n;
  bool any = false;
  for (std::size_t j = 0; j < n; ++j) {
    JointPose& p = g.pose[j];
    if (mine && same(p, g.written[j])) {
      // A joint still holding an upper layer's result has to be written back to its base, even if
      // no layer poses anything this frame.
      any = any || !same(p, g.base[j]);
      p = g.base[j];
    }
  }
  auto sample = [&](const BoundClip& c, double nt, Pose& out) { sampleBound(c, nt, out); };
  auto layer = [&](std::size_t li) {
    const Runtime::Layer& l = r.layers[li];
    // The base layer plays at full weight whatever its stored weight says.
    const float w = li == 0 ? 1.0f : math::clamp01(l.weight);
    if (w <= 0) return;
    const BoundClip& cur = g.clips[li][static_cast<std::size_t>(l.state)];
    const BoundClip* nx = l.next >= 0 ? &g.clips[li][static_cast<std::size_t>(l.next)] : nullptr;
    if (!cur.live() && !(nx && nx->live())) return;
    // Starting from the result of the layers below lets joints that this state does not pose keep
    // it.
    g.a = g.pose;
    if (cur.live()) sample(cur, l.time, g.a);
    if (nx) {
      g.b = g.pose;
      if (nx->live()) sample(*nx, l.nextTime, g.b);
      // 0.1 s into a transition of 0.4 s gives a quarter of the next state. A next state without a
      // clip fades towards the pose of the layers below.
      blendPose(g.a, g.b, static_cast<float>(std::min(1.0, l.elapsed / l.duration)));
    }
    blendPose(g.pose, g.a, w, g.masks[li].empty() ? nullptr : &g.masks[li]);
    any = true;
  };
  for (std::size_t li = 0; li < r.layers.size(); ++li) {
    if (g.posed) layer(li);
    // Saved before the upper layers are mixed in, as the starting pose for the next frame.
    if (li == 0) g.base = g.pose;
  }
  if (any) writeJointPoses(joints, g.pose);
  g.written = g.pose;
}

// Applies one layer's IK requests to the joints as they now stand. The body moves first, since the
// limbs then read their positions from where it left them.
void Animator::boneIK(const IKRecord& rec) {
  Runtime::Rig& g = rt_->rig;
  auto joint = [&](int j) -> Transform* {
    const std::vector<Transform*>& joints = g.joints.last();
    // Bones that were not bound have index -1 and come out null, so their step is skipped.
    return j >= 0 && static_cast<std::size_t>(j) < joints.size() ? joints[static_cast<std::size_t>(j)] : nullptr;
  };
  const Transform& self = transform();
  if (rec.bodyPositionSet)
    if (Transform* b = joint(g.body)) {
      // The request is measured from a point 1 unit above the object, and only the difference
      // moves the joint: with the object at height 2, a request of 2.8 lowers the body by 0.2 and
      // keeps its animated sway.
      const glm::vec3 offset = rec.bodyPosition - (self.position() + glm::vec3(0, 1, 0));
      if (math::isFinite(offset)) b->setPosition(b->position() + offset);
    }
  for (int l = 0; l < 4; ++l) {
    const float w = rec.goalWeight[l];
    Transform *hip = joint(g.limb[l][0]), *knee = joint(g.limb[l][1]), *foot = joint(g.limb[l][2]);
    if (w <= 0 || !hip || !knee || !foot || !math::isFinite(rec.goalPosition[l])) continue;
    const glm::vec3 end = foot->position();
    // The weight moves the goal, not the result: 0.5 aims half way between the animated end of the
    // limb and the requested point.
    const glm::vec3 goal = end + (rec.goalPosition[l] - end) * w;
    // Knees bend forward, elbows back.
    const glm::vec3 hint = l < 2 ? self.forward() : -self.forward();
    TwoBoneResult s;
    if (!solveTwoBone(hip->position(), knee->position(), end, goal, hint, s)) continue;
    // Read before the hip turns, because that turn would carry the knee along and change its world
    // rotation.
    const glm::quat kneeRot = knee->rotation();
    hip->setRotation(glm::normalize(s.rootDelta * hip->rotation()));
    knee->setRotation(glm::normalize(s.midDelta * kneeRot));
  }
  if (rec.lookAtSet && rec.lookAtWeight > 0 && math::isFinite(rec.lookAtPosition)) {
    // A clamp of 0 lets a joint turn all the way round, 1 not at all.
    const float maxAngle = (1 - rec.lookAtClamp) * glm::pi<float>();
    glm::vec3 facing = self.forward();
    if (!g.spine.empty()) {
      Transform* base = joint(g.spine.front());
      if (base) {
        const glm::quat whole = turnTowards(facing, rec.lookAtPosition - base->position(), maxAngle,
                                            rec.lookAtWeight * rec.lookAtBody);
        // Each spine joint takes its share; the turns add up along the chain.
        const glm::quat part = glm::slerp(math::identity(), whole, 1.0f / static_cast<float>(g.spine.size()));
        // Each rotation is read after the joints before it have turned, so for three joints in a
        // chain and a turn of 30 degrees each adds 10 and the last ends up 30 round.
        for (int j : g.spine)
          if (Transform* t = joint(j)) t->setRotation(glm::normalize(part * t->rotation()));
        // The head then turns only by what the spine has left over.
        facing = whole * facing;
      }
    }
    if (Transform* h = joint(g.head)) {
      const glm::quat q =
          turnTowards(facing, rec.lookAtPosition - h->position(), maxAngle, rec.lookAtWeight * rec.lookAtHead);
      h->setRotation(glm::normalize(q * h->rotation()));
    }
  }
}

}  // namespace ht
