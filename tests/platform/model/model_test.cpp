// Skinned models from glTF files: the shipped ninja as the game uses it, a
// skeleton-only file, and a table of broken files that must fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/content.h"
#include "platform/model/model.h"

namespace ht {
namespace {

// Scale is applied first, then rotation, then translation, as glTF defines a node's local
// transform.
glm::mat4 matrixOf(const JointPose& p) {
  return glm::translate(glm::mat4(1), p.t) * glm::mat4_cast(p.r) * glm::scale(glm::mat4(1), p.s);
}

// Turns each joint's local rest pose into model space by multiplying with its parent's matrix. One
// forward pass is enough only because a parent comes before its children, so g[parent] is already
// filled. A negative parent marks a root.
std::vector<glm::mat4> restGlobals(const Skeleton& s) {
  std::vector<glm::mat4> g(s.size());
  for (std::size_t i = 0; i < s.size(); ++i)
    g[i] = s.parent[i] < 0 ? matrixOf(s.rest[i]) : g[s.parent[i]] * matrixOf(s.rest[i]);
  return g;
}

TEST(NinjaModel, SkeletonClipAndShapeAreTheOnesTheGameUses) {
  auto m = loadModel(HT_CONTENT_DIR, "ninja.glb");
  const Skeleton& s = m->anim.skeleton;
  ASSERT_EQ(s.size(), 21u);
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_LT(s.parent[i], static_cast<int>(i)) << s.names[i];
  for (const char* name : {"Hips", "Spine", "Chest", "Neck", "Head", "LeftUpperArm", "LeftLowerArm", "LeftHand",
                           "RightUpperArm", "RightLowerArm", "RightHand", "Sword", "LeftUpperLeg", "LeftLowerLeg",
                           "LeftFoot", "LeftToes", "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToes"})
    EXPECT_GE(s.find(name), 0) << name;

  // One 300-frame timeline at 15 frames a second; the first frame at 0.
  ASSERT_EQ(m->anim.clips.size(), 1u);
  const Clip& take = m->anim.clips[0];
  EXPECT_EQ(take.name, "Take");
  // With 300 frames the last key sits 299 steps after the first, at 19.93 s, so the duration isn't
  // 300 / 15 = 20.
  EXPECT_NEAR(take.duration, 299.0f / 15.0f, 1e-3f);
  EXPECT_FALSE(take.channels.empty());
  for (const ClipChannel& c : take.channels) {
    EXPECT_EQ(c.times.front(), 0.0f);
    EXPECT_LE(c.times.back(), take.duration);
  }

  // Standing on y = 0, about 9.6 units tall, facing +z with the sword in the
  // right hand (+x in a left-handed world).
  EXPECT_NEAR(m->boundsMin.y, 0.0f, 0.05f);
  EXPECT_NEAR(m->restHeight(), 9.6f, 0.1f);
  auto g = restGlobals(s);
  // Column 3 of a joint's matrix is its origin in model space. find's result is used as an index
  // at once, so pass only names from the list checked above.
  auto at = [&](const char* n) { return glm::vec3(g[s.find(n)][3]); };
  EXPECT_GT(at("LeftToes").z, at("LeftFoot").z);
  EXPECT_GT(at("RightHand").x, 0.5f);
  EXPECT_LT(at("LeftHand").x, -0.5f);
  EXPECT_GT(at("Head").y, at("Chest").y);

  // Bind matrices undo the rest pose: the skin sits where the mesh was made.
  for (std::size_t i = 0; i < s.size(); ++i) {
    glm::mat4 id = g[i] * s.inverseBind[i];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(id[c][r], c == r ? 1.0f : 0.0f, 2e-3f) << s.names[i];
  }

  ASSERT_EQ(m->meshes.size(), 1u);  // both parts share the skin's one material
  const ModelMesh& mesh = m->meshes[0];
  EXPECT_EQ(mesh.indices.size() % 3, 0u);
  for (const ModelVertex& v : mesh.vertices)
    for (int k = 0; k < 4; ++k) ASSERT_LT(v.joints[k], 21);
  ASSERT_GE(mesh.material, 0);
  EXPECT_EQ(m->materials[mesh.material].imageFile, "nskinbl.jpg");
  // Outward normals: the chest's front faces +z.
  int front = 0, back = 0;
  for (const ModelVertex& v : mesh.vertices)
    if (v.pos.y > 6.5f && v.pos.y < 7.5f && std::abs(v.pos.x) < 0.3f) (v.pos.z > 0 ? front : back) += v.normal.z > 0;
  EXPECT_GT(front, 0);

  EXPECT_EQ(loadModel(HT_CONTENT_DIR, "ninja.glb"), m) << "loaded once, then cached";
}

// A small .gltf with two joints, one skinned triangle and a stepped clip, its
// buffer inline; cases break one thing each.
struct Gltf {
  nlohmann::json doc;
  std::vector<std::uint8_t> bin;

  // Packs the arrays into bin in the order the bufferViews expect: positions at byte 0, weights at
  // 36, joints at 84, indices at 96, key times at 104 and key values at 112, 136 bytes in all. A
  // change in size or order here must be made in the JSON as well, and in the cases that write to
  // bin at fixed offsets.
  Gltf() {
    auto put = [&](const void* p, std::size_t n) {
      auto at = bin.size();
      bin.resize(at + n);
      std::memcpy(bin.data() + at, p, n);
    };
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Four slots per vertex, read together with j: vertex 0 follows joint 0, vertex 1 follows both
    // joints by half, and vertex 2 follows joint 1 through its second slot.
    const float w[12] = {1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0, 1, 0, 0};
    const std::uint8_t j[12] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    // The fourth index is padding: three take 6 bytes, and the 8 bytes put in keep the floats that
    // follow on a multiple of 4.
    const std::uint16_t idx[4] = {0, 1, 2, 0};
    const float times[2] = {0, 1};
    const float vals[6] = {0, 1, 0, 0, 1, 2};
    put(pos, 36);
    put(w, 48);
    put(j, 12);
    put(idx, 8);
    put(times, 8);
    put(vals, 24);
    doc = nlohmann::json::parse(R"({
      "asset": {"version": "2.0"},
      "scenes": [{"nodes": [0, 2]}],
      "nodes": [{"name": "A", "children": [1]}, {"name": "B", "translation": [0, 1, 0]}, {"mesh": 0, "skin": 0}],
      "skins": [{"joints": [0, 1]}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "WEIGHTS_0": 1, "JOINTS_0": 2}, "indices": 3}]}],
      "animations": [{"name": "Hop", "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}],
                      "samplers": [{"input": 4, "output": 5, "interpolation": "STEP"}]}],
      "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
        {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC4"},
        {"bufferView": 2, "componentType": 5121, "count": 3, "type": "VEC4"},
        {"bufferView": 3, "componentType": 5123, "count": 3, "type": "SCALAR"},
        {"bufferView": 4, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
        {"bufferView": 5, "componentType": 5126, "count": 2, "type": "VEC3"}
      ],
      "bufferViews": [
        {"buffer": 0, "byteOffset": 0, "byteLength": 36},
        {"buffer": 0, "byteOffset": 36, "byteLength": 48},
        {"buffer": 0, "byteOffset": 84, "byteLength": 12},
        {"buffer": 0, "byteOffset": 96, "byteLength": 6},
        {"buffer": 0, "byteOffset": 104, "byteLength": 8},
        {"buffer": 0, "byteOffset": 112, "byteLength": 24}
      ],
      "buffers": [{"byteLength": 136}]
    })");
  }

  // Gives the document as JSON with bin embedded as a base64 data URI, encoded at call time so
  // that edits to bin are included.
  std::string text() const {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (std::size_t i = 0; i < bin.size(); i += 3) {
      // Three bytes make a 24-bit number, cut into four 6-bit letters; missing bytes count as 0
      // and their letters become '='. For 136 bytes that is 45 full groups and one leftover byte,
      // so 184 characters ending in "==".
      std::uint32_t v = bin[i] << 16 | (i + 1 < bin.size() ? bin[i + 1] << 8 : 0) | (i + 2 < bin.size() ? bin[i + 2] : 0);
      b64 += k[v >> 18 & 63];
      b64 += k[v >> 12 & 63];
      b64 += i + 1 < bin.size() ? k[v >> 6 & 63] : '=';
      b64 += i + 2 < bin.size() ? k[v & 63] : '=';
    }
    nlohmann::json d = doc;
    d["buffers"][0]["uri"] = "data:application/octet-stream;base64," + b64;
    return d.dump();
  }
};

class ModelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, named after it. The name of a parameterized test contains a
    // slash before the case name, which gives a nested folder. Clearing it first keeps files of an
    // earlier run from being loaded.
    dir_ = std::filesystem::path(HT_TEST_TMP) / "models" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "models");
  }
  void write(const std::string& name, const std::string& text) {
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
    // statement, so the file is complete before loadModel opens it.
    std::ofstream(dir_ / "models" / name, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

TEST_F(ModelFiles, SkeletonAndClipsLoadWithoutAMesh) {
  Gltf g;
  g.doc["nodes"].erase(2);
  g.doc.erase("meshes");
  write("moves.gltf", g.text());
  auto m = loadModel(dir_.string(), "moves.gltf");
  EXPECT_TRUE(m->meshes.empty());
  ASSERT_EQ(m->anim.skeleton.size(), 2u);
  EXPECT_EQ(m->anim.skeleton.parent[1], 0);
  const Clip* hop = m->anim.clip("Hop");
  ASSERT_NE(hop, nullptr);
  EXPECT_EQ(hop->duration, 1.0f);
  ASSERT_EQ(hop->channels.size(), 1u);
  const ClipChannel& c = hop->channels[0];
  EXPECT_EQ(c.joint, 1);
  EXPECT_EQ(c.interp, ClipChannel::Interp::Step);
  // Mirrored into the left-handed world: z changes sign.
  EXPECT_EQ(c.values[1], glm::vec4(0, 1, -2, 0));
}

// Negating z mirrors the triangle and reverses its winding, so the loader swaps two corners to
// make up for it. The normal turns over in the same way, from +z in the file to -z.
TEST_F(ModelFiles, TriangleSkinnedToTwoJointsKeepsItsWeightsAndFacesOver) {
  write("tri.gltf", Gltf().text());
  auto m = loadModel(dir_.string(), "tri.gltf");
  ASSERT_EQ(m->meshes.size(), 1u);
  const ModelMesh& mesh = m->meshes[0];
  ASSERT_EQ(mesh.vertices.size(), 3u);
  EXPECT_EQ(mesh.vertices[1].weights[0], 0.5f);
  EXPECT_EQ(mesh.vertices[1].joints[1], 1);
  // Turned over with the mirror: 0, 2, 1.
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 2, 1}));
  // No normals in the file: made from the face, which points along the mirrored +z.
  EXPECT_NEAR(mesh.vertices[0].normal.z, -1.0f, 1e-5f);
}

struct BadModel {
  const char* name;
  const char* file;
  std::function<void(Gltf&)> spoil;  // null: the file text is `raw`
  // When this is null as well, no file is written, which is how the Missing case works.
  const char* raw;
  const char* says;
};
void PrintTo(const BadModel& c, std::ostream* os) { *os << c.name; }

class BadModels : public ModelFiles, public ::testing::WithParamInterface<BadModel> {};

TEST_P(BadModels, FailWithAContentErrorNamingTheFile) {
  const BadModel& c = GetParam();
  if (c.spoil) {
    Gltf g;
    c.spoil(g);
    write(c.file, g.text());
  } else if (c.raw) {
    write(c.file, c.raw);
  }
  try {
    loadModel(dir_.string(), c.file);
    FAIL() << "loaded";
  } catch (const ContentError& e) {
    EXPECT_NE(e.text().find(c.file), std::string::npos) << e.text();
    EXPECT_NE(e.message.find(c.says), std::string::npos) << e.text();
  }
}

// The offsets into bin follow the layout in Gltf. Joints start at 84 with 4 bytes per vertex, so
// 84 + 4 is the first joint of vertex 1, and 7 is past the skin's two joints. Indices start at 96
// with 2 bytes each, so 96 + 2 is the low byte of the second index. A count of 300 positions asks
// for 3600 bytes of a 36-byte view.
const BadModel kBadModels[] = {
        BadModel{"Missing", "gone.glb", nullptr, nullptr, "no such model"},
        BadModel{"NotGltf", "junk.glb", nullptr, "this is not a model", "not a readable glTF 2.0 model"},
        BadModel{"BadJson", "junk.gltf", nullptr, "{\"asset\": ", "not a readable glTF 2.0 model"},
        BadModel{"OtherFormat", "ninja.obj", nullptr, "v 0 0 0", "unsupported model format"},
        BadModel{"NoSkin", "a.gltf", [](Gltf& g) { g.doc.erase("skins"); g.doc["nodes"][2].erase("skin"); },
                 nullptr, "has no skin"},
        BadModel{"SkinJointMissing", "a.gltf", [](Gltf& g) { g.doc["skins"][0]["joints"][1] = 9; }, nullptr,
                 "names node 9, which does not exist"},
        BadModel{"AccessorPastItsBuffer", "a.gltf", [](Gltf& g) { g.doc["accessors"][0]["count"] = 300; }, nullptr,
                 "run past the end"},
        BadModel{"AccessorMissing", "a.gltf",
                 [](Gltf& g) { g.doc["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"] = 40; }, nullptr,
                 "accessor 40 does not exist"},
        BadModel{"VertexFollowsNoSuchJoint", "a.gltf", [](Gltf& g) { g.bin[84 + 4] = 7; }, nullptr,
                 "vertex 1 follows joint 7"},
        BadModel{"IndexPastTheVertices", "a.gltf", [](Gltf& g) { g.bin[96 + 2] = 9; }, nullptr, "past its 3 vertices"},
        BadModel{"KeyTimesBackwards", "a.gltf",
                 [](Gltf& g) {
                   const float t[2] = {1, 0};
                   std::memcpy(g.bin.data() + 104, t, 8);
                 },
                 nullptr, "key times go backwards"},
        BadModel{"NodeWithTwoParents", "a.gltf", [](Gltf& g) { g.doc["nodes"][2]["children"] = {1}; }, nullptr,
                 "more than one parent"},
        BadModel{"NoWeights", "a.gltf",
                 [](Gltf& g) { g.doc["meshes"][0]["primitives"][0]["attributes"].erase("JOINTS_0"); }, nullptr,
                 "every vertex must follow joints"},
        BadModel{"ImageOutsideTheFolder", "a.gltf",
                 [](Gltf& g) {
                   // The outer braces make an array of one object. Material, texture and image are
                   // linked by index 0, so the chain from the material to the file name is
                   // complete.
                   g.doc["images"] = {{{"uri", "../../secret.png"}}};
                   g.doc["textures"] = {{{"source", 0}}};
                   g.doc["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
                 },
                 nullptr, "plain file names"},
};

INSTANTIATE_TEST_SUITE_P(Model, BadModels, ::testing::ValuesIn(kBadModels),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelFiles, NameLeavingTheFolderIsRefused) {
  try {
    // The path would lead back into models, where this test has put no x.glb. Expecting "bad model
    // name" shows that the name itself is refused, not that the file is absent.
    loadModel(dir_.string(), "../models/x.glb");
    FAIL() << "loaded";
  } catch (const ContentError& e) {
    EXPECT_NE(e.message.find("bad model name"), std::string::npos) << e.text();
  }
}

}  // namespace
}  // namespace ht

namespace ht {
namespace {

// A plain sampler of "Take": each channel's keys, linear, at time t.
std::vector<glm::vec3> jointPositionsAt(const ModelAsset& m, float t) {
  const Skeleton& s = m.anim.skeleton;
  // Joints and paths without a channel keep their rest value.
  std::vector<JointPose> pose = s.rest;
  for (const ClipChannel& c : m.anim.clips[0].channels) {
    // k ends on the last key at or before t. Before the first key it stays 0, and after the last
    // key that key's value is held.
    std::size_t k = 0;
    while (k + 1 < c.times.size() && c.times[k + 1] <= t) ++k;
    glm::vec4 v = c.values[k];
    if (k + 1 < c.times.size() && t > c.times[k]) {
      float u = (t - c.times[k]) / (c.times[k + 1] - c.times[k]);
      glm::vec4 b = c.values[k + 1];
      // b and -b are the same rotation; the one nearer to v avoids blending the long way round.
      if (c.path == ClipChannel::Path::Rotation && glm::dot(v, b) < 0) b = -b;
      v = glm::mix(v, b, u);
    }
    JointPose& p = pose[c.joint];
    if (c.path == ClipChannel::Path::Translation) p.t = glm::vec3(v);
    // Values are stored x, y, z, w, while the glm constructor takes w first. A blend of two
    // different rotations is shorter than 1, so it is normalized.
    if (c.path == ClipChannel::Path::Rotation) p.r = glm::normalize(glm::quat(v.w, v.x, v.y, v.z));
    if (c.path == ClipChannel::Path::Scale) p.s = glm::vec3(v);
  }
  Skeleton posed = s;
  // Putting the pose in as the rest pose lets restGlobals do the work.
  posed.rest = pose;
  std::vector<glm::vec3> out;
  for (const glm::mat4& g : restGlobals(posed)) out.push_back(glm::vec3(g[3]));
  return out;
}

// Frame F of the author's list (1-based) at (F - 1) / 15 s: the moves land
// where the list says, the right way round.
TEST(NinjaModel, TakePlaysTheMovesAtTheirFrames) {
  auto m = loadModel(HT_CONTENT_DIR, "ninja.glb");
  const Skeleton& s = m->anim.skeleton;
  // Frame 200, for example, is at 199 / 15 = 13.27 s.
  auto at = [&](int frame) { return jointPositionsAt(*m, static_cast<float>(frame - 1) / 15.0f); };
  const int head = s.find("Head"), hips = s.find("Hips");
  auto idle = at(200), fellBack = at(173), fellForward = at(182), jumped = at(98);
  EXPECT_GT(idle[head].y, 7.0f);
  EXPECT_LT(fellBack[head].y, 2.5f);
  EXPECT_LT(fellForward[head].y, 2.5f);
  // Height alone shows only that the ninja is down; head against hips shows which way it fell.
  EXPECT_LT(fellBack[head].z, fellBack[hips].z) << "death 1 falls back (-z)";
  EXPECT_GT(fellForward[head].z, fellForward[hips].z) << "death 2 falls forward (+z)";
  EXPECT_GT(jumped[hips].y, idle[hips].y + 1.0f) << "the jump leaves the ground";
}

}  // namespace
}  // namespace ht
