#pragma once
// The parsed form of content/anim/NAME.json. Names are resolved to indices
// at load time so the per-frame work never compares strings.
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

namespace ht {

struct SkeletonAsset;

// Reads the clips of a model file (content/models/FILE); throws ContentError.
// The model loader's by default; tests put their own in.
using ClipFileReader = std::shared_ptr<const SkeletonAsset> (*)(const std::string& contentDir,
                                                                 const std::string& file);
void setClipFileReader(ClipFileReader r);
ClipFileReader clipFileReader();

enum class ParamType : std::uint8_t { Float, Bool, Int };

struct ParamDef {
  std::string name;
  ParamType type = ParamType::Float;
  float f = 0;
  int i = 0;
  bool b = false;
};

struct Condition {
  enum Op : std::uint8_t { Is, Greater, Less, Equals, NotEqual };
  int param = 0;
  Op op = Is;
  bool b = false;
  float x = 0;  // Greater / Less
  int n = 0;    // Equals / NotEqual
};

struct RootMotionDef {
  glm::vec3 velocity{0};        // local units per second
  int scale[3] = {-1, -1, -1};  // float parameter per axis, -1 = unscaled
  float turnRate = 0;           // degrees per second about the object's up axis
  int turnScale = -1;
  bool moves = false;  // any velocity or turn at all
};

// Where a content error about a name is reported.
struct SourcePos {
  int line = 0, column = 0;
};

// A state's clip: a time range of a named clip of a model file.
struct ClipDef {
  std::string model;  // file under content/models/; empty: the bound skeleton's own clips
  std::string name;
  float from = 0;
  float to = -1;  // seconds; below 0: the clip's end
  float speed = 1;  // clip cycles per state cycle
  bool loop = false;
  SourcePos at;  // of the "clip" key
  // A blend of clips by a parameter (the length of several, as a vector):
  // children sorted by `at`, the two around the value mixed.
  std::vector<int> blendBy;
  std::vector<ClipDef> blend;
  float place = 0;  // a child's place on the parameter
};

// Something a state does once each time its clock passes a moment of its
// cycle: spawns a template at a joint (a hit volume at a fist), or calls a
// bindable operation of a component on the animator's object.
struct AnimEventDef {
  float at = 0;           // normalized time within one cycle, 0..1
  std::string spawn;      // template name, or empty
  std::string joint;      // where the copy appears; empty: the object itself
  glm::vec3 offset{0};    // from there, along the object's own axes
  float life = 0;         // seconds until the copy is removed; 0: it stays
  std::string callType;   // "HeroSounds" of "HeroSounds.Slash", or empty
  std::string callOp;
  SourcePos pos;          // of the event in the asset, for errors met at run time
};

struct StateDef {
  std::string name;
  std::vector<std::string> tags;
  float length = 1;
  bool loop = false;
  float speed = 1;
  RootMotionDef rootMotion;
  std::optional<ClipDef> clip;  // none: the state keeps the pose it finds
  std::vector<AnimEventDef> events;  // by rising `at`
};

// Which joints the IK pass moves, by name; empty names are not moved.
struct IKBonesDef {
  std::string limb[4][3];  // per AvatarIKGoal: upper, middle, end (hip, knee, foot)
  std::string body;        // moved by the body position
  std::vector<std::string> spine;  // share the body part of a look-at, root first
  std::string head;
  SourcePos at;
};

struct TransitionDef {
  int to = 0;
  std::vector<Condition> when;
  std::optional<float> exitTime;
  float duration = 0.1f;
};

struct LayerDef {
  std::string name;
  float weight = 1;
  bool ik = false;
  int defaultState = 0;
  std::vector<std::string> mask;  // joints (with what hangs below them) this layer poses; empty: all
  SourcePos maskAt;
  std::vector<StateDef> states;
  std::vector<std::vector<TransitionDef>> from;  // per source state, in file order
  std::vector<TransitionDef> any;
};

struct ControllerAsset {
  std::string name;  // "HeroBase"
  std::string file;  // the path it was read from
  std::vector<ParamDef> params;
  std::vector<LayerDef> layers;
  IKBonesDef bones;
  bool hasClips = false;
  // Unknown names already reported, so each is logged once per asset.
  mutable std::set<std::string, std::less<>> reported;

  // Parameters are looked up by name several times per character per frame:
  // a small open-addressed table with a cheap hash beats a general map here.
  int param(std::string_view n) const {
    if (slots_.empty()) return -1;
    for (std::uint32_t h = hash(n) & mask_;; h = (h + 1) & mask_) {
      const int i = slots_[h];
      if (i < 0) return -1;
      const std::string& p = params[static_cast<std::size_t>(i)].name;
      if (p.size() == n.size() && same(p.data(), n.data(), n.size())) return i;
    }
  }
  // Call after params is complete.
  void index() {
    std::uint32_t size = 8;
    while (size < params.size() * 2) size *= 2;
    mask_ = size - 1;
    slots_.assign(size, -1);
    for (std::size_t i = 0; i < params.size(); ++i) {
      std::uint32_t h = hash(params[i].name) & mask_;
      while (slots_[h] >= 0) h = (h + 1) & mask_;
      slots_[h] = static_cast<int>(i);
    }
  }

  // Names are a few letters: a plain loop beats a call to memcmp.
  static bool same(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

 private:
  static std::uint32_t hash(std::string_view s) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
  }
  std::vector<int> slots_;
  std::uint32_t mask_ = 0;
};

}  // namespace ht
