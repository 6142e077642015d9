// The glTF loader. Sections: mirroring and checked accessors (top) · node
// matrices and poses · Builder: skeleton, clips, meshes, materials, bounds ·
// parse · the file cache and loadModel.
#include "platform/model/model.h"

// Our JSON first, at default visibility: tinygltf would include it hidden.
#include <nlohmann/json.hpp>

#include "platform/core/content.h"
#include "platform/core/file_cache.h"
#include "platform/core/log.h"

// tinygltf only parses here; images stay encoded until a renderer wants them,
// so headless runs never decode a texture.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
#include <tiny_gltf.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

namespace ht {

namespace {

// Throws, so code after a failed check never runs and callers need no error return. The two zeros
// stand where no line or column is known.
[[noreturn]] void fail(const std::string& file, const std::string& message) {
  throw ContentError{"models/" + file, 0, 0, message};
}

// Mirroring through z: the left-handed twin of a right-handed value.
glm::vec3 mirror(glm::vec3 v) { return {v.x, v.y, -v.z}; }
// A mirror through z reverses turns about x and y but leaves turns about z alone, hence the two
// negated parts.
glm::quat mirror(glm::quat q) { return glm::quat(q.w, -q.x, -q.y, q.z); }
// The mirror is its own inverse, so mirror(a * b) equals mirror(a) * mirror(b). That lets skeleton
// multiply a chain of node matrices first and mirror the product once.
glm::mat4 mirror(const glm::mat4& m) {
  const glm::mat4 s = glm::scale(glm::mat4(1), glm::vec3(1, 1, -1));
  return s * m * s;
}

bool finite(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// Reads accessors with every index and length checked against the buffers.
class Accessors {
 public:
  // Keeps references to the model and the file name, so both must outlive this object.
  Accessors(const tinygltf::Model& m, const std::string& file) : m_(m), file_(file) {}

  // Floats, normalized integers scaled to [0,1] / [-1,1] as glTF says.
  std::vector<float> floats(int index, int comps, const std::string& what) const {
    // The result is flat, comps floats for each element: 10 positions give 30 floats. Callers
    // divide by comps to get the element count.
    std::vector<float> out;
    read(index, comps, what, true, [&](const unsigned char* p, int type, bool normalized) {
      for (int c = 0; c < comps; ++c) out.push_back(toFloat(p, type, c, normalized, what));
    });
    return out;
  }

  // Widens bytes and shorts to 32 bits, so joint slots and vertex indices come out alike whatever
  // width the file chose.
  std::vector<std::uint32_t> uints(int index, int comps, const std::string& what) const {
    std::vector<std::uint32_t> out;
    read(index, comps, what, false, [&](const unsigned char* p, int type, bool) {
      for (int c = 0; c < comps; ++c) {
        switch (type) {
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out.push_back(p[c]); break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t v;
            std::memcpy(&v, p + 2 * c, 2);
            out.push_back(v);
            break;
          }
          // Only unsigned int is left here, since read refuses floats and signed types for this
          // caller. memcpy is used because an element may lie at an unaligned address.
          default: {
            std::uint32_t v;
            std::memcpy(&v, p + 4 * c, 4);
            out.push_back(v);
          }
        }
      }
    });
    return out;
  }

  std::size_t count(int index) const { return static_cast<std::size_t>(m_.accessors[index].count); }

 private:
  // Runs every check before the first callback, then calls each once per element with a pointer to
  // its first byte, the component type and the normalized flag. asFloat decides which component
  // types are acceptable.
  template <class Each>
  void read(int index, int comps, const std::string& what, bool asFloat, Each each) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_.accessors.size())
      fail(file_, what + ": accessor " + std::to_string(index) + " does not exist (the file has " +
                      std::to_string(m_.accessors.size()) + ")");
    const tinygltf::Accessor& a = m_.accessors[index];
    const std::string name = what + " (accessor " + std::to_string(index) + ")";
    if (a.sparse.isSparse) fail(file_, name + ": sparse accessors are not supported");
    int have = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    if (have != comps)
      fail(file_, name + ": expected " + std::to_string(comps) + " components, found " + std::to_string(have));
    int type = a.componentType;
    // Size stays 0 for a type the caller cannot take, and the test after the switch turns that
    // into an error.
    int size = 0;
    switch (type) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: size = asFloat ? 4 : 0; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: size = asFloat ? 0 : 4; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: size = 1; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: size = 2; break;
      case TINYGLTF_COMPONENT_TYPE_BYTE: size = asFloat ? 1 : 0; break;
      case TINYGLTF_COMPONENT_TYPE_SHORT: size = asFloat ? 2 : 0; break;
      default: break;
    }
    // Integers are accepted as floats only when marked normalized; a plain integer accessor is
    // refused where floats are wanted.
    if (size == 0 || (asFloat && type != TINYGLTF_COMPONENT_TYPE_FLOAT && !a.normalized))
      fail(file_, name + ": unsupported component type " + std::to_string(type));
    const std::size_t n = a.count;
    if (a.bufferView < 0) {
      // No data means zeros.
      std::vector<unsigned char> zero(static_cast<std::size_t>(size) * comps, 0);
      // The same zeroed element is handed out n times. precheck has limited n by the bytes the
      // file and its buffers hold, which keeps this loop from running on a count made up in a tiny
      // file.
      for (std::size_t i = 0; i < n; ++i) each(zero.data(), type, a.normalized);
      return;
    }
    if (static_cast<std::size_t>(a.bufferView) >= m_.bufferViews.size())
      fail(file_, name + ": buffer view " + std::to_string(a.bufferView) + " does not exist");
    const tinygltf::BufferView& v = m_.bufferViews[a.bufferView];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= m_.buffers.size())
      fail(file_, name + ": buffer " + std::to_string(v.buffer) + " does not exist");
    const std::vector<unsigned char>& data = m_.buffers[v.buffer].data;
    const std::size_t elem = static_cast<std::size_t>(size) * comps;
    // A stride of 0 means tightly packed. Interleaved data has a larger one: 12-byte positions in
    // a 32-byte vertex step by 32.
    const std::size_t stride = v.byteStride ? v.byteStride : elem;
    if (stride < elem) fail(file_, name + ": byte stride " + std::to_string(stride) + " is shorter than an element");
    // Compares by subtraction because byteOffset + byteLength could wrap around and pass.
    if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset)
      fail(file_, name + ": buffer view " + std::to_string(a.bufferView) + " runs past the end of its buffer");
    const std::size_t start = a.byteOffset;
    // The last element needs only its own bytes, not a whole stride: 3 elements of 12 bytes at
    // stride 16 need 2 * 16 + 12 = 44 bytes. The division comes first so that the multiplication
    // after it cannot overflow, and n > 0 keeps n - 1 from wrapping.
    if (n > 0 && (start > v.byteLength || (n - 1) > (v.byteLength - start) / stride ||
                  (n - 1) * stride + elem > v.byteLength - start))
      fail(file_, name + ": " + std::to_string(n) + " elements run past the end of buffer view " +
                      std::to_string(a.bufferView));
    const unsigned char* base = data.data() + v.byteOffset + start;
    for (std::size_t i = 0; i < n; ++i) each(base + i * stride, type, a.normalized);
  }

  // Expects a type that read has let through; the default branch therefore handles signed shorts.
  // c picks the component within the element.
  float toFloat(const unsigned char* p, int type, int c, bool normalized, const std::string&) const {
    switch (type) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p + 4 * c, 4);
        return f;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[c] / 255.0f : p[c];
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        auto v = static_cast<std::int8_t>(p[c]);
        // Signed integers reach one step further down than up: -128 / 127 is about -1.008, so it
        // is held at -1.
        return normalized ? std::max(v / 127.0f, -1.0f) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * c, 2);
        return normalized ? v / 65535.0f : v;
      }
      default: {
        std::int16_t v;
        std::memcpy(&v, p + 2 * c, 2);
        return normalized ? std::max(v / 32767.0f, -1.0f) : v;
      }
    }
  }

  const tinygltf::Model& m_;
  const std::string& file_;
};

// A full matrix takes precedence over separate translation, rotation and scale. A part that is
// absent, or has the wrong number of values, stays at its identity.
glm::mat4 localMatrix(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    glm::mat4 m;
    // glTF and glm both store matrices by column, so the 16 values copy over in order.
    for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(n.matrix[i]);
    return m;
  }
  glm::vec3 t(0), s(1);
  glm::quat r(1, 0, 0, 0);
  if (n.translation.size() == 3) t = {n.translation[0], n.translation[1], n.translation[2]};
  // glTF writes a quaternion as x, y, z, w while this glm constructor takes w first.
  if (n.rotation.size() == 4)
    r = glm::normalize(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                 static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
  if (n.scale.size() == 3) s = {n.scale[0], n.scale[1], n.scale[2]};
  // Scale applies first, then rotation, then translation, as glTF defines a node's transform.
  return glm::translate(glm::mat4(1), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1), s);
}

// Splits a matrix into the translation, rotation and scale that clips can drive; skew and
// perspective are dropped. If glm cannot decompose it, a default pose is returned instead of a
// half-filled one.
JointPose poseOf(const glm::mat4& m) {
  JointPose p;
  glm::vec3 skew;
  glm::vec4 persp;
  if (!glm::decompose(m, p.s, p.r, p.t, skew, persp)) return JointPose{};
  p.r = glm::normalize(p.r);
  return p;
}

// tinygltf hands over an image in a buffer view unchecked; those bytes are
// copied after loading, within the buffer (Builder::materials), never here.
bool imageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                int size, void*) {
  // Keeps the still encoded bytes of an image that has no buffer view, such as one embedded as a
  // data URI. Returning true lets the load go on as if the image had been decoded.
  if (image->bufferView < 0 && size > 0) image->image.assign(bytes, bytes + size);
  return true;
}

// Turns a parsed glTF model into out, one step per method, and the steps depend on each other.
// hierarchy fills parent, which skeleton walks; skeleton fills jointOfNode for clips and
// skinToJoint for meshes; bounds reads the finished meshes. Joints are numbered in three ways
// here: by node, by slot in the skin's list, and by position in the skeleton, and only the last
// leaves the builder. The references must stay valid for as long as the builder is used.
struct Builder {
  const tinygltf::Model& m;
  const std::string& file;
  Accessors acc;
  ModelAsset& out;
  std::vector<int> parent;      // per node, -1 for a scene root
  std::vector<int> jointOfNode;  // skeleton index per node, -1 when not a joint
  std::vector<int> skinToJoint;  // skin joint slot -> skeleton index

  Builder(const tinygltf::Model& model, const std::string& f, ModelAsset& o)
      : m(model), file(f), acc(model, f), out(o) {}

  // Inverts the child lists into parent and refuses anything but a forest. Later loops that climb
  // with p = parent[p] have no guard of their own and would never end on a cycle.
  void hierarchy() {
    const std::size_t n = m.nodes.size();
    parent.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i)
      for (int c : m.nodes[i].children) {
        if (c < 0 || static_cast<std::size_t>(c) >= n)
          fail(file, "node " + std::to_string(i) + " has a child " + std::to_string(c) + " that does not exist");
        if (static_cast<std::size_t>(c) == i) fail(file, "node " + std::to_string(c) + " is its own child");
        if (parent[c] != -1) fail(file, "node " + std::to_string(c) + " has more than one parent");
        parent[c] = static_cast<int>(i);
      }
    // One parent each leaves cycles as the only way to never reach a root. Each
    // node is walked up once: a walk stops at a node already known to reach one.
    enum : char { Unknown, Walking, Rooted };
    std::vector<char> state(n, Unknown);
    std::vector<int> path;
    for (std::size_t i = 0; i < n; ++i) {
      int p = static_cast<int>(i);
      // Climbs until it meets a root or a node seen before, so the total work grows with the
      // number of nodes, not with the depth of each.
      while (p != -1 && state[p] == Unknown) {
        state[p] = Walking;
        path.push_back(p);
        p = parent[p];
      }
      // Meeting a Walking node means this very walk has come back to itself. With nodes 0 and 1 as
      // each other's parent, the walk from 0 marks 0 and 1, then finds 0 still Walking.
      if (p != -1 && state[p] == Walking) fail(file, "the node hierarchy has a cycle through node " + std::to_string(p));
      for (int q : path) state[q] = Rooted;
      path.clear();
    }
  }

  // Orders the joints of the first skin so that parents precede children, then fills names,
  // parents, rest poses and inverse bind matrices in that order. Other skins are not read.
  void skeleton() {
    if (m.skins.empty()) fail(file, "the model has no skin (a skinned model needs one, with its joints)");
    const tinygltf::Skin& skin = m.skins[0];
    if (skin.joints.empty()) fail(file, "the skin has no joints");
    const std::size_t n = m.nodes.size();
    std::vector<int> slotOfNode(n, -1);
    for (std::size_t k = 0; k < skin.joints.size(); ++k) {
      int j = skin.joints[k];
      if (j < 0 || static_cast<std::size_t>(j) >= n)
        fail(file, "skin joint " + std::to_string(k) + " names node " + std::to_string(j) + ", which does not exist");
      if (slotOfNode[j] != -1) fail(file, "node " + std::to_string(j) + " is listed twice as a skin joint");
      slotOfNode[j] = static_cast<int>(k);
    }
    // meshes stores a skeleton index in one byte per influence, so every index has to fit in it.
    if (skin.joints.size() > 255) fail(file, "the skin has more than 255 joints");
    // Parents first: order by the number of joints above, then as the skin lists them.
    const std::size_t jn = skin.joints.size();
    // Per skin slot: how many joints lie above it, and the slot of the nearest one. The climb goes
    // from the bottom up, so the first joint met is the nearest.
    std::vector<int> depth(jn, 0), jointParentSlot(jn, -1);
    for (std::size_t k = 0; k < jn; ++k) {
      for (int p = parent[skin.joints[k]]; p != -1; p = parent[p])
        if (slotOfNode[p] != -1) {
          if (jointParentSlot[k] == -1) jointParentSlot[k] = slotOfNode[p];
          ++depth[k];
        }
    }
    std::vector<int> order(jn);
    for (std::size_t k = 0; k < jn; ++k) order[k] = static_cast<int>(k);
    // A parent's depth is always smaller than its child's, so sorting by depth puts it first.
    // Stability keeps the skin's own order among joints of equal depth.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return depth[a] < depth[b]; });
    skinToJoint.assign(jn, -1);
    // order leads from skeleton index to slot, skinToJoint back again. For slots arm, hand, root
    // with depths 1, 2, 0, order is {2, 0, 1} and skinToJoint is {1, 2, 0}.
    for (std::size_t i = 0; i < jn; ++i) skinToJoint[order[i]] = static_cast<int>(i);
    jointOfNode.assign(n, -1);
    for (std::size_t k = 0; k < jn; ++k) jointOfNode[skin.joints[k]] = skinToJoint[k];

    std::vector<float> ibm;
    if (skin.inverseBindMatrices >= 0) {
      ibm = acc.floats(skin.inverseBindMatrices, 16, "the skin's inverse bind matrices");
      // Surplus matrices are accepted and ignored. When the skin names no accessor at all, ibm
      // stays empty and every joint keeps the identity set below.
      if (ibm.size() < 16 * jn)
        fail(file, "the skin has " + std::to_string(jn) + " joints but " + std::to_string(ibm.size() / 16) +
                       " inverse bind matrices");
      if (!finite(ibm)) fail(file, "the skin's inverse bind matrices are not all finite numbers");
    }
    Skeleton& s = out.anim.skeleton;
    s.names.resize(jn);
    s.parent.resize(jn);
    s.rest.resize(jn);
    s.inverseBind.assign(jn, glm::mat4(1));
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < jn; ++i) {
      const int slot = order[i];
      const int node = skin.joints[slot];
      std::string name = m.nodes[node].name.empty() ? "joint" + std::to_string(slot) : m.nodes[node].name;
      // Repeated names get a number: three nodes called "arm" become "arm", "arm.1" and "arm.2".
      if (int& count = seen[name]; count++ > 0) name += "." + std::to_string(count - 1);
      s.names[i] = name;
      // The parent's index is smaller than i because of the sort, so a single forward pass can
      // build world matrices.
      s.parent[i] = jointParentSlot[slot] == -1 ? -1 : skinToJoint[jointParentSlot[slot]];
      // Nodes between a joint and the joint above it (or the scene root) fold
      // into its rest pose.
      glm::mat4 local = localMatrix(m.nodes[node]);
      // Each ancestor multiplies from the left, as it applies after what lies below it. The climb
      // stops at the next joint, whose own rest pose covers the remainder.
      for (int p = parent[node]; p != -1 && slotOfNode[p] == -1; p = parent[p]) local = localMatrix(m.nodes[p]) * local;
      s.rest[i] = poseOf(mirror(local));
      if (!ibm.empty()) {
        glm::mat4 b;
        // The matrices are listed by skin slot, so slot is used here rather than i; i would pair
        // joints with the wrong matrices once the sort has moved any.
        std::memcpy(glm::value_ptr(b), ibm.data() + 16 * slot, sizeof b);
        s.inverseBind[i] = mirror(b);
      }
    }
  }

  // Copies each animation as a clip, keeping only channels that move a skeleton joint. Needs
  // jointOfNode from skeleton. A clip left without channels is still added, so clips keep the
  // file's numbering.
  void clips() {
    for (std::size_t a = 0; a < m.animations.size(); ++a) {
      const tinygltf::Animation& an = m.animations[a];
      Clip clip;
      // Unnamed animations are called after their position: "Take" for the first, "Take1" for the
      // second.
      clip.name = an.name.empty() ? (a == 0 ? std::string("Take") : "Take" + std::to_string(a)) : an.name;
      for (std::size_t c = 0; c < an.channels.size(); ++c) {
        const tinygltf::AnimationChannel& ch = an.channels[c];
        const std::string what = "clip \"" + clip.name + "\" channel " + std::to_string(c);
        if (ch.target_node < 0 || static_cast<std::size_t>(ch.target_node) >= m.nodes.size())
          fail(file, what + " targets node " + std::to_string(ch.target_node) + ", which does not exist");
        ClipChannel out;
        out.joint = jointOfNode[ch.target_node];
        int comps = 3;
        if (ch.target_path == "translation") {
          out.path = ClipChannel::Path::Translation;
        } else if (ch.target_path == "rotation") {
          out.path = ClipChannel::Path::Rotation;
          comps = 4;
        } else if (ch.target_path == "scale") {
          out.path = ClipChannel::Path::Scale;
        } else {
          continue;  // morph weights: nothing of ours follows them
        }
        if (out.joint < 0) continue;  // a node no vertex follows
        if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= an.samplers.size())
          fail(file, what + " uses sampler " + std::to_string(ch.sampler) + ", which does not exist");
        const tinygltf::AnimationSampler& sm = an.samplers[ch.sampler];
        // How many values the sampler stores for each key: one, or three for a cubic spline.
        int per = 1;
        if (sm.interpolation == "STEP") {
          out.interp = ClipChannel::Interp::Step;
        } else if (sm.interpolation == "CUBICSPLINE") {
          per = 3;  // tangents dropped: the keys themselves, played linearly
        } else if (sm.interpolation != "LINEAR" && !sm.interpolation.empty()) {
          fail(file, what + ": unknown interpolation \"" + sm.interpolation + "\"");
        }
        out.times = acc.floats(sm.input, 1, what + " key times");
        std::vector<float> v = acc.floats(sm.output, comps, what + " key values");
        if (out.times.empty()) fail(file, what + " has no keys");
        // Five rotation keys of a cubic spline need 5 * 4 * 3 = 60 floats. The loop below indexes
        // v by key without further checks.
        if (v.size() != out.times.size() * comps * per)
          fail(file, what + " has " + std::to_string(out.times.size()) + " key times but " +
                         std::to_string(v.size() / comps) + " values" +
                         (per == 3 ? " (a cubic spline has 3 a key: in-tangent, value, out-tangent; " +
                                         std::to_string(out.times.size() * 3) + " here)"
                                   : std::string()));
        // Comes before the order check because a comparison with NaN is false and would let it
        // through there.
        if (!finite(out.times) || !finite(v)) fail(file, what + " has a key that is not a finite number");
        // Two keys at the same time are allowed; only a step back is refused.
        for (std::size_t k = 1; k < out.times.size(); ++k)
          if (out.times[k] < out.times[k - 1]) fail(file, what + ": key times go backwards at key " + std::to_string(k));
        out.values.resize(out.times.size());
        for (std::size_t k = 0; k < out.times.size(); ++k) {
          // Skips the in-tangent of a cubic key. For key 2 of a translation the value starts at
          // float (2 * 3 + 1) * 3 = 21.
          const float* x = v.data() + (k * per + (per == 3 ? 1 : 0)) * comps;
          if (comps == 4) {
            glm::quat q(x[3], x[0], x[1], x[2]);
            float len = glm::length(q);
            // Normalizes before mirroring; a quaternion of almost no length gives no direction to
            // turn, so it becomes the identity instead of dividing by nearly zero.
            q = len > 1e-12f ? mirror(q / len) : glm::quat(1, 0, 0, 0);
            out.values[k] = {q.x, q.y, q.z, q.w};
          } else {
            glm::vec3 t(x[0], x[1], x[2]);
            // Scale is left alone: mirroring it would turn a z scale of 1 into -1.
            if (out.path == ClipChannel::Path::Translation) t = mirror(t);
            out.values[k] = glm::vec4(t, 0);
          }
        }
        // The length is the latest last key among the channels kept, so skipped channels do not
        // prolong the clip.
        clip.duration = std::max(clip.duration, out.times.back());
        clip.channels.push_back(std::move(out));
      }
      out.anim.clips.push_back(std::move(clip));
    }
  }

  // Merges the triangles of every node that uses the first skin into one mesh per material. The
  // node's own transform is not applied, since glTF places skinned vertices through their joints
  // alone. A mesh used by two such nodes is added twice. Needs skeleton to have run, for
  // skinToJoint and for the certainty that a skin exists.
  void meshes() {
    const std::size_t jn = m.skins[0].joints.size();
    // From material index, with -1 for none, to a position in out.meshes. Positions stay right
    // when that vector grows, where pointers would not.
    std::map<int, std::size_t> byMaterial;
    for (std::size_t ni = 0; ni < m.nodes.size(); ++ni) {
      const tinygltf::Node& node = m.nodes[ni];
      if (node.mesh < 0 || node.skin != 0) continue;
      if (static_cast<std::size_t>(node.mesh) >= m.meshes.size())
        fail(file, "node " + std::to_string(ni) + " names mesh " + std::to_string(node.mesh) + ", which does not exist");
      const tinygltf::Mesh& mesh = m.meshes[node.mesh];
      for (std::size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
        const tinygltf::Primitive& p = mesh.primitives[pi];
        const std::string what = "mesh " + std::to_string(node.mesh) + " primitive " + std::to_string(pi);
        // A mode of -1 is one left unstated, which glTF reads as triangles.
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1)
          fail(file, what + ": only triangle lists are supported (mode " + std::to_string(p.mode) + ")");
        auto attr = [&](const char* name) {
          auto it = p.attributes.find(name);
          return it == p.attributes.end() ? -1 : it->second;
        };
        if (attr("POSITION") < 0) fail(file, what + " has no POSITION");
        if (attr("JOINTS_0") < 0 || attr("WEIGHTS_0") < 0)
          fail(file, what + " has no JOINTS_0 and WEIGHTS_0: every vertex must follow joints");
        std::vector<float> pos = acc.floats(attr("POSITION"), 3, what + " POSITION");
        const std::size_t vn = pos.size() / 3;
        // Passes the values through once their count matches the positions, so the vertex loop can
        // index all attributes with the same i.
        auto sized = [&](std::vector<float> v, int comps, const char* name) {
          if (v.size() != vn * comps)
            fail(file, what + " " + name + " has " + std::to_string(v.size() / comps) + " values for " +
                           std::to_string(vn) + " vertices");
          return v;
        };
        std::vector<float> nor = attr("NORMAL") < 0 ? std::vector<float>{}
                                                    : sized(acc.floats(attr("NORMAL"), 3, what + " NORMAL"), 3, "NORMAL");
        std::vector<float> uv = attr("TEXCOORD_0") < 0
                                    ? std::vector<float>(vn * 2, 0.0f)
                                    : sized(acc.floats(attr("TEXCOORD_0"), 2, what + " TEXCOORD_0"), 2, "TEXCOORD_0");
        std::vector<float> wts = sized(acc.floats(attr("WEIGHTS_0"), 4, what + " WEIGHTS_0"), 4, "WEIGHTS_0");
        std::vector<std::uint32_t> jts = acc.uints(attr("JOINTS_0"), 4, what + " JOINTS_0");
        if (jts.size() != vn * 4) fail(file, what + " JOINTS_0 does not match its vertices");
        if (!finite(pos) || !finite(nor) || !finite(uv) || !finite(wts))
          fail(file, what + " has a vertex value that is not a finite number");
        std::vector<std::uint32_t> idx;
        if (p.indices >= 0) {
          idx = acc.uints(p.indices, 1, what + " indices");
        } else {
          idx.resize(vn);
          for (std::size_t i = 0; i < vn; ++i) idx[i] = static_cast<std::uint32_t>(i);
        }
        // The smoothing and winding loops both read indices three at a time.
        if (idx.size() % 3) fail(file, what + " has " + std::to_string(idx.size()) + " indices, not whole triangles");
        for (std::size_t i = 0; i < idx.size(); ++i)
          if (idx[i] >= vn)
            fail(file, what + " index " + std::to_string(i) + " is " + std::to_string(idx[i]) + ", past its " +
                           std::to_string(vn) + " vertices");
        // Has to wait until the indices are range-checked, as smoothNormals looks positions up by
        // them unchecked.
        if (nor.empty()) nor = smoothNormals(pos, idx);

        if (p.material >= static_cast<int>(m.materials.size()))
          fail(file, what + " names material " + std::to_string(p.material) + ", which does not exist");
        const int mat = p.material < 0 ? -1 : p.material;
        // The current size is the position the new mesh is about to take. If the material is
        // already known, nothing is inserted and it points at the earlier mesh.
        auto [it, added] = byMaterial.try_emplace(mat, out.meshes.size());
        if (added) {
          out.meshes.emplace_back();
          out.meshes.back().material = mat;
        }
        ModelMesh& dst = out.meshes[it->second];
        // Vertices of earlier primitives come before these, so every index of this primitive is
        // shifted by this amount.
        const auto first = static_cast<std::uint32_t>(dst.vertices.size());
        if (dst.vertices.size() + vn > 0xFFFFFFF0u) fail(file, what + ": too many vertices");
        for (std::size_t i = 0; i < vn; ++i) {
          ModelVertex v;
          v.pos = mirror(glm::vec3(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]));
          glm::vec3 nn(nor[3 * i], nor[3 * i + 1], nor[3 * i + 2]);
          // A normal of almost no length cannot be normalized without producing NaN, so it points
          // up instead.
          v.normal = glm::dot(nn, nn) > 1e-20f ? mirror(glm::normalize(nn)) : glm::vec3(0, 1, 0);
          v.uv = {uv[2 * i], uv[2 * i + 1]};
          float sum = 0;
          for (int k = 0; k < 4; ++k) {
            float w = std::max(wts[4 * i + k], 0.0f);
            std::uint32_t j = jts[4 * i + k];
            // The joint slot is checked only where its weight counts. Unused influences may hold
            // any number; they are stored as joint 0 with weight 0.
            if (w > 0 && j >= jn)
              fail(file, what + " vertex " + std::to_string(i) + " follows joint " + std::to_string(j) +
                             " of a skin with " + std::to_string(jn));
            v.joints[k] = static_cast<std::uint8_t>(w > 0 ? skinToJoint[j] : 0);
            v.weights[k] = w > 0 ? w : 0;
            sum += v.weights[k];
          }
          // Scales the weights to a sum of 1, which also makes up for negative ones dropped above:
          // 0.5 and 0.3 become 0.625 and 0.375.
          if (sum > 1e-6f) {
            for (float& w : v.weights) w /= sum;
          } else {
            v.weights[0] = 1;  // unweighted: rides the first joint
          }
          dst.vertices.push_back(v);
        }
        // Mirrored triangles wind the other way round: turn them back over.
        for (std::size_t i = 0; i < idx.size(); i += 3) {
          // Swaps the last two corners and adds the offset: with first at 100, the triangle 0, 1,
          // 2 is stored as 100, 102, 101.
          dst.indices.push_back(first + idx[i]);
          dst.indices.push_back(first + idx[i + 2]);
          dst.indices.push_back(first + idx[i + 1]);
        }
      }
    }
  }

  // Area-weighted normals shared by every vertex at the same place, so seams
  // in the texture do not show as creases in the light.
  static std::vector<float> smoothNormals(const std::vector<float>& pos, const std::vector<std::uint32_t>& idx) {
    // Works on the file's unmirrored positions and winding; meshes mirrors the result along with
    // normals read from a file. Expects finite positions and indices within range.
    const std::size_t vn = pos.size() / 3;
    auto at = [&](std::uint32_t i) { return glm::vec3(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]); };
    // Maps each exact position to the first vertex found there, and group sends every vertex to
    // that one. If vertices 0 and 7 coincide, group[7] is 0 and both read the same sum.
    std::map<std::tuple<float, float, float>, std::uint32_t> place;
    std::vector<std::uint32_t> group(vn);
    for (std::uint32_t i = 0; i < vn; ++i)
      group[i] = place.try_emplace({pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]}, i).first->second;
    std::vector<glm::vec3> sum(vn, glm::vec3(0));
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
      glm::vec3 a = at(idx[t]), b = at(idx[t + 1]), c = at(idx[t + 2]);
      // Left unnormalized on purpose: its length is twice the triangle's area, so adding it up
      // weights large faces more.
      glm::vec3 n = glm::cross(b - a, c - a);
      for (int k = 0; k < 3; ++k) sum[group[idx[t + k]]] += n;
    }
    std::vector<float> out(vn * 3);
    for (std::size_t i = 0; i < vn; ++i) {
      glm::vec3 n = sum[group[i]];
      // A vertex used by no triangle, or only by ones without area, has a sum of about zero and
      // gets the up direction.
      n = glm::dot(n, n) > 1e-30f ? glm::normalize(n) : glm::vec3(0, 1, 0);
      out[3 * i] = n.x;
      out[3 * i + 1] = n.y;
      out[3 * i + 2] = n.z;
    }
    return out;
  }

  // Adds exactly one entry per material of the file, textured or not, because the meshes refer to
  // materials by the file's index. The picture ends up either as encoded bytes in imageData or as
  // a name in imageFile.
  void materials() {
    for (std::size_t i = 0; i < m.materials.size(); ++i) {
      const tinygltf::Material& mt = m.materials[i];
      ModelMaterial o;
      o.name = mt.name;
      const auto& f = mt.pbrMetallicRoughness.baseColorFactor;
      if (f.size() == 4) o.baseColor = {f[0], f[1], f[2], f[3]};
      int tex = mt.pbrMetallicRoughness.baseColorTexture.index;
      if (tex >= 0) {
        if (static_cast<std::size_t>(tex) >= m.textures.size())
          fail(file, "material " + std::to_string(i) + " names texture " + std::to_string(tex) + ", which does not exist");
        int src = m.textures[tex].source;
        if (src >= 0) {
          if (static_cast<std::size_t>(src) >= m.images.size())
            fail(file, "texture " + std::to_string(tex) + " names image " + std::to_string(src) + ", which does not exist");
          const tinygltf::Image& im = m.images[src];
          if (im.bufferView >= 0) {
            // precheck has already refused an image whose buffer view or buffer does not exist, so
            // both are indexed directly. The byte range is compared again, this time with the
            // bytes actually loaded.
            const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(im.bufferView)];
            const std::vector<unsigned char>& data = m.buffers[static_cast<std::size_t>(v.buffer)].data;
            if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset)
              fail(file, "image " + std::to_string(src) + ": buffer view " + std::to_string(im.bufferView) +
                             " runs past the end of its buffer");
            o.imageData.assign(data.begin() + static_cast<long>(v.byteOffset),
                               data.begin() + static_cast<long>(v.byteOffset + v.byteLength));
          } else if (!im.image.empty()) {
            // These are the bytes imageBytes kept during loading.
            o.imageData = im.image;
          } else if (!im.uri.empty()) {
            if (!plainContentName(im.uri))
              fail(file, "image " + std::to_string(src) + " is " + quoteText(im.uri) +
                             ": images beside a model are plain file names in content/models/");
            o.imageFile = im.uri;
          }
        }
      }
      out.materials.push_back(std::move(o));
    }
  }

  // Boxes the vertices as stored, before any pose moves them. Without any vertices the bounds keep
  // their initial values.
  void bounds() {
    bool any = false;
    for (const ModelMesh& mesh : out.meshes)
      for (const ModelVertex& v : mesh.vertices) {
        // The first vertex sets both corners; growing from a preset corner would pull that point
        // into the box.
        out.boundsMin = any ? glm::min(out.boundsMin, v.pos) : v.pos;
        out.boundsMax = any ? glm::max(out.boundsMax, v.pos) : v.pos;
        any = true;
      }
  }
};

// The caller must make sure that four bytes exist from at onwards.
std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;  // glTF is little-endian, as every machine we build for
}

// tinygltf's JSON reader recurses and it trusts the sizes it reads, so the
// file is looked over first: nesting, buffer paths, counts, buffer views of
// images, and node transforms that a float cannot hold.
void precheck(const std::string& bytes, bool binary, const std::string& file) {
  std::string_view json(bytes);
  if (binary) {
    if (bytes.compare(0, 4, "glTF") != 0) return;  // not GLB at all: tinygltf says so
    // 12 bytes of file header and 8 of chunk header come before the JSON. Both reads below and the
    // subtraction from the size depend on this check.
    if (bytes.size() < 20) fail(file, "too short for a GLB file (" + std::to_string(bytes.size()) + " bytes)");
    const std::uint32_t length = le32(bytes, 12);
    if (le32(bytes, 16) != 0x4E4F534A) fail(file, "a GLB file starts with its JSON chunk");
    if (length > bytes.size() - 20) fail(file, "its JSON chunk runs past the end of the file");
    json = json.substr(20, length);
  }
  // Counts brackets in a flat loop, ahead of the parse below, so deep nesting is refused before
  // any recursive reader sees it.
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (quoted) {
      // Skips the escaped character, so \" does not end the string. Brackets inside strings are
      // not counted.
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '{' || c == '[') {
      if (++depth > JsonDoc::kMaxNesting)
        fail(file, "its JSON nests deeper than " + std::to_string(JsonDoc::kMaxNesting) + " levels");
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  // With exceptions turned off, broken JSON gives a value that is not an object, and the next line
  // returns.
  const nlohmann::json j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (!j.is_object()) return;  // tinygltf says what is wrong with it
  // A key that is missing or not an array reads as an empty list, so the loops below need no
  // special case. The empty list is static because a reference to it is returned.
  auto list = [&](const char* key) -> const nlohmann::json& {
    static const nlohmann::json none = nlohmann::json::array();
    auto it = j.find(key);
    return it != j.end() && it->is_array() ? *it : none;
  };
  // Reads as double, so a huge or negative number in the file can be compared as it stands instead
  // of wrapping in an integer.
  auto number = [](const nlohmann::json& o, const char* key, double fallback) {
    auto it = o.find(key);
    return it != o.end() && it->is_number() ? it->get<double>() : fallback;
  };
  // Sizes a file of this length can mean: its own bytes and the buffers it declares.
  double bytesHeld = static_cast<double>(bytes.size());
  const nlohmann::json& buffers = list("buffers");
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    if (!buffers[i].is_object()) continue;
    const double length = number(buffers[i], "byteLength", 0);
    if (!(length >= 0 && length <= INT32_MAX))
      fail(file, "buffer " + std::to_string(i) + " has a byteLength of " + numText(length) + ", outside 0 to " +
                     std::to_string(INT32_MAX));
    bytesHeld += length;
    auto uri = buffers[i].find("uri");
    if (uri != buffers[i].end() && uri->is_string()) {
      const std::string& u = uri->get_ref<const std::string&>();
      // A data URI carries its bytes itself; any other URI has to be a plain file name, which
      // rules out paths leading elsewhere.
      if (u.rfind("data:", 0) != 0 && !plainContentName(u))
        fail(file, "buffer " + std::to_string(i) + " is " + quoteText(u) +
                       ": buffers beside a model are plain file names in content/models/");
    }
  }
  const nlohmann::json& views = list("bufferViews");
  const nlohmann::json& images = list("images");
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!images[i].is_object()) continue;
    const double v = number(images[i], "bufferView", -1);
    // No buffer view: the image comes from a URI.
    if (v < 0) continue;
    if (v >= static_cast<double>(views.size()) || !views[static_cast<std::size_t>(v)].is_object())
      fail(file, "image " + std::to_string(i) + " names buffer view " + numText(v) + ", which does not exist");
    const nlohmann::json& view = views[static_cast<std::size_t>(v)];
    const double b = number(view, "buffer", -1);
    if (!(b >= 0 && b < static_cast<double>(buffers.size())) || !buffers[static_cast<std::size_t>(b)].is_object())
      fail(file, "image " + std::to_string(i) + ": buffer view " + numText(v) + " names no buffer");
    const double offset = number(view, "byteOffset", 0), length = number(view, "byteLength", 0);
    // Checks against the length the buffer declares; Builder::materials checks against the loaded
    // bytes later.
    if (!(offset >= 0 && length >= 0 && offset + length <= number(buffers[static_cast<std::size_t>(b)], "byteLength", 0)))
      fail(file, "image " + std::to_string(i) + ": buffer view " + numText(v) + " runs past the end of its buffer");
  }
  const nlohmann::json& accessors = list("accessors");
  for (std::size_t i = 0; i < accessors.size(); ++i) {
    if (!accessors[i].is_object()) continue;
    const double count = number(accessors[i], "count", 0);
    // An element takes at least one byte, so a larger count cannot be real. This also covers
    // accessors without a buffer view, for which Accessors::read makes up zeros.
    if (!(count >= 0 && count <= bytesHeld))
      fail(file, "accessor " + std::to_string(i) + " counts " + numText(count) + " elements, more than the " +
                     numText(bytesHeld) + " bytes of the file and its buffers could hold");
  }
  const nlohmann::json& nodes = list("nodes");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].is_object()) continue;
    for (const char* key : {"translation", "rotation", "scale", "matrix"}) {
      auto it = nodes[i].find(key);
      if (it == nodes[i].end() || !it->is_array()) continue;
      for (const nlohmann::json& x : *it)
        if (x.is_number() && !(std::fabs(x.get<double>()) <= std::numeric_limits<float>::max()))
          fail(file, "node " + std::to_string(i) + " has a " + key + " of " + numText(x.get<double>()) +
                         ", beyond what a float holds");
    }
  }
}

// Reads the file once, lets precheck look over the bytes, hands the same bytes to tinygltf, then
// runs the builder. Any failure leaves by exception, so a half-built asset is never returned.
std::shared_ptr<const ModelAsset> parse(const std::string& path, const std::string& file) {
  tinygltf::TinyGLTF loader;
  // Has to be set before loading, since tinygltf calls it while it reads the images.
  loader.SetImageLoader(imageBytes, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  std::string ext = std::filesystem::path(file).extension().string();
  // Lets ".GLB" count as ".glb". The unsigned char parameter matters because tolower is undefined
  // for negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext != ".glb" && ext != ".gltf")
    fail(file, "unsupported model format \"" + ext + "\": a glTF 2.0 file, .glb or .gltf");
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in && !in.eof()) fail(file, "cannot read " + path);
  }
  // tinygltf takes the length as an unsigned int, so a larger size would be cut short by the casts
  // below.
  if (bytes.size() > UINT32_MAX) fail(file, "larger than 4 GB");
  precheck(bytes, ext == ".glb", file);
  // The folder in which tinygltf looks for buffer files named by the model.
  const std::string base = std::filesystem::path(path).parent_path().string();
  bool ok = false;
  if (ext == ".glb")
    ok = loader.LoadBinaryFromMemory(&model, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()), base);
  else
    ok = loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), base);
  if (!ok) {
    std::string why = err.empty() ? warn : err;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    // Only the first line of tinygltf's message is kept, so the error stays on one line.
    if (auto nl = why.find('\n'); nl != std::string::npos) why = why.substr(0, nl);
    fail(file, "not a readable glTF 2.0 model: " + (why.empty() ? std::string("unknown reason") : why));
  }
  auto asset = std::make_shared<ModelAsset>();
  asset->file = file;
  Builder b(model, file, *asset);
  b.hierarchy();
  b.skeleton();
  b.clips();
  b.materials();
  b.meshes();
  b.bounds();
  return asset;
}

}  // namespace

// Returns the asset for a model file, shared and read-only, through a cache keyed by path. The
// name is checked before it becomes part of a path, and the file's existence before the cache is
// asked, so a missing file is reported even if it was loaded earlier.
std::shared_ptr<const ModelAsset> loadModel(const std::string& contentDir, const std::string& file) {
  if (!plainContentName(file) || file.empty())
    throw ContentError{contentDir + "/models", 0, 0,
                       "bad model name " + quoteText(file) + ": a plain file name in content/models/"};
  const std::string path = contentDir + "/models/" + file;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) fail(file, "no such model (looked for " + path + ")");
  // One cache for the whole process; parse runs only when the cache calls the function it is
  // given.
  static FileCache<ModelAsset> cache;
  return cache.get(path, [&] { return parse(path, file); });
}

}  // namespace ht
