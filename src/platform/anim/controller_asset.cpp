// Reading and checking controller assets. Every rule is checked here, once,
// so the runtime can trust indices and types without looking again.
// Sections: the model clip reader (top) · Parser: fields, parameters, root
// motion, states, conditions, transitions, layers, clips · loadControllerAsset ·
// the scene field.
#include "platform/anim/controller_asset.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/anim/animator.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/file_cache.h"
#include "platform/core/reflect.h"
#include "platform/model/model.h"
#include "platform/model/skeleton.h"

namespace ht {

namespace {

// Clips named by model file come from the model loader.
std::shared_ptr<const SkeletonAsset> readModelClips(const std::string& contentDir, const std::string& file) {
  // The returned pointer shares ownership of the whole model but points at its anim member, so
  // holding the clips keeps the model loaded. A null model gives a null result, which check()
  // reports as a missing clip.
  std::shared_ptr<const ModelAsset> m = loadModel(contentDir, file);
  return m ? std::shared_ptr<const SkeletonAsset>(m, &m->anim) : nullptr;
}

// Starts out as the model loader and can be replaced through setClipFileReader. When it is null,
// check() skips the load-time clip test and assets still parse.
ClipFileReader gClipReader = &readModelClips;

// Gives the type as it is spelled in the file, for the error texts of paramRef. The return after
// the switch covers a value outside the enum.
const char* typeWord(ParamType t) {
  switch (t) {
    case ParamType::Float:
      return "float";
    case ParamType::Bool:
      return "bool";
    case ParamType::Int:
      return "int";
  }
  return "?";
}

// Walks the document from the top down, one method per kind of object, and stops at the first
// mistake by throwing a ContentError. The ptr that each method receives is the JSON pointer of the
// value it reads, extended at each step down ("/layers/0/states/2/clip"), so that fail() can turn
// it into a line and column.
class Parser {
 public:
  // With a content folder and a clip reader installed, the clips of named
  // model files are checked at load.
  Parser(const JsonDoc& doc, std::string contentDir) : doc_(doc), contentDir_(std::move(contentDir)) {}

  // A ContentError raised by fail() passes through here unchanged. Only the JSON library's own
  // exceptions are caught and rewritten, and they are reported against the document root because
  // no pointer is at hand.
  std::shared_ptr<ControllerAsset> run(const std::string& name) {
    try {
      return read(name);
    } catch (const nlohmann::json::exception& e) {
      // Whatever the JSON library still throws is a content error of the file.
      fail("", e.what());
    }
  }

 private:
  // The order of the steps matters. Parameters must be complete before layers, since conditions,
  // blends and root motion store parameter indices, and the file-wide model and fps must be set
  // before the clips that fall back on them.
  std::shared_ptr<ControllerAsset> read(const std::string& name) {
    auto a = std::make_shared<ControllerAsset>();
    // Set before inherit() runs, which puts this name on its list of controllers being read in
    // order to detect circles.
    a->name = name;
    a->file = doc_.file;
    const Json& root = doc_.root;
    if (!root.is_object()) fail("", "expected a JSON object at the top of the file");
    keys(root, "", {"parametersOf", "parameters", "layers", "model", "fps", "bones"}, "an animation controller");
    // Inherited parameters come first and the file's own are appended after them, so a name that
    // appears in both is refused as a duplicate rather than overriding the inherited one.
    if (root.contains("parametersOf")) inherit(text(root, "parametersOf", "", "an animation controller"), *a);
    if (root.contains("parameters")) parameters(root["parameters"], *a);
    // Done once the list is final and before the first paramRef(), which finds parameters by name
    // through a.param().
    a->index();
    if (root.contains("model")) model_ = modelName(root, "");
    // The contains() test is needed because atLeast also checks the default: 0 is not greater than
    // 0, so without it every file lacking "fps" would be refused.
    if (root.contains("fps")) fps_ = atLeast(root, "fps", "", 0, 0, true);
    if (root.contains("bones")) a->bones = bones(root["bones"], "/bones");
    if (!root.contains("layers")) fail("", "an animation controller needs \"layers\"");
    const Json& ls = root["layers"];
    if (!ls.is_array() || ls.empty()) fail("/layers", "expected a non-empty array of layers");
    for (std::size_t i = 0; i < ls.size(); ++i)
      a->layers.push_back(layer(ls[i], "/layers/" + std::to_string(i), *a, i));
    // A blend is stored in s.clip too, so a layer made only of blends also sets the flag.
    for (const LayerDef& l : a->layers)
      for (const StateDef& s : l.states) a->hasClips = a->hasClips || s.clip.has_value();
    return a;
  }

  SourcePos pos(const std::string& ptr) const {
    auto [line, col] = doc_.where(ptr);
    return {line, col};
  }

  std::string modelName(const Json& obj, const std::string& ptr) const {
    const std::string& m = text(obj, "model", ptr, "a model");
    if (!plainContentName(m))
      fail(ptr + "/model", "a model is a file name under content/models/ without '/' or '..', found " + quoteText(m));
    return m;
  }

  // Only the form is checked here, a non-empty text. Whether the skeleton has such a joint cannot
  // be known until the controller meets one.
  std::string jointName(const Json& j, const std::string& ptr) const {
    if (!j.is_string() || j.get_ref<const std::string&>().empty())
      fail(ptr, "expected a joint name, found " + jsonKind(j));
    return j.get<std::string>();
  }

  std::vector<std::string> jointNames(const Json& j, const std::string& ptr) const {
    if (!j.is_array()) fail(ptr, "expected an array of joint names, found " + jsonKind(j));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < j.size(); ++i) out.push_back(jointName(j[i], ptr + "/" + std::to_string(i)));
    return out;
  }

  // Every part is optional, and a part left out keeps its default in IKBonesDef. A limb that is
  // given must be complete, with its three joints ordered from the root of the limb to its end.
  IKBonesDef bones(const Json& j, const std::string& ptr) const {
    object(j, ptr, "the IK bones {\"LeftFoot\": [HIP, KNEE, FOOT], ..., \"body\", \"spine\", \"head\"}");
    keys(j, ptr, {"LeftFoot", "RightFoot", "LeftHand", "RightHand", "body", "spine", "head"}, "the IK bones");
    IKBonesDef b;
    b.at = pos(ptr);
    // The position in this array is the first index of b.limb, so LeftFoot is 0 and RightHand is
    // 3. Reordering the names would silently swap the limbs.
    static const char* const limbs[] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
    for (int g = 0; g < 4; ++g) {
      if (!j.contains(limbs[g])) continue;
      const std::string lp = ptr + "/" + limbs[g];
      std::vector<std::string> chain = jointNames(j[limbs[g]], lp);
      if (chain.size() != 3) fail(lp, "a limb is three joints: upper, middle and end (hip, knee, foot)");
      for (int k = 0; k < 3; ++k) b.limb[g][k] = chain[static_cast<std::size_t>(k)];
    }
    if (j.contains("body")) b.body = jointName(j["body"], ptr + "/body");
    if (j.contains("spine")) b.spine = jointNames(j["spine"], ptr + "/spine");
    if (j.contains("head")) b.head = jointName(j["head"], ptr + "/head");
    return b;
  }

  // A frame number of the asset's "fps", counted from 1.
  float frameTime(const Json& j, const std::string& ptr) const {
    // fps_ stays 0 when the file has no "fps", so frame ranges are refused here before the
    // division below.
    if (fps_ <= 0) fail(ptr, "clip frames need the frame rate: give \"fps\" at the top of the file");
    const float f = number(j, ptr);
    if (f < 1) fail(ptr, "frames count from 1");
    // At 30 fps, frame 1 is 0 s and frame 31 is (31 - 1) / 30 = 1 s. Fractional frame numbers are
    // accepted.
    return (f - 1) / fps_;
  }

  // Reads the three forms of a clip: a bare name, an object with range and speed, or a blend,
  // which is handed to blendTree. That method calls back here for each of its clips with child
  // set, which makes "at" required.
  ClipDef clip(const Json& j, const std::string& ptr, const StateDef& s, const std::string& layerModel,
               const ControllerAsset& a, bool child = false) const {
    ClipDef c;
    c.at = pos(ptr);
    // Taken from the state, so state() must have read its own "loop" before it reads the clip. The
    // object form can override it below.
    c.loop = s.loop;
    c.model = layerModel;
    // A child skips this branch, so a blend inside a blend ends up in the key check below and is
    // refused as an unknown key. This keeps the recursion one level deep.
    if (!child && j.is_object() && j.contains("blend")) return blendTree(j, ptr, s, layerModel, a);
    if (j.is_string()) {
      if (j.get_ref<const std::string&>().empty()) fail(ptr, "expected a clip name, found an empty text");
      c.name = j.get<std::string>();
    } else {
      object(j, ptr, "a clip name or {\"name\", \"frames\" | \"from\"/\"to\", \"speed\", \"loop\", \"model\"}");
      if (child) {
        keys(j, ptr, {"name", "model", "frames", "from", "to", "speed", "loop", "at"}, "a clip of a blend");
        if (!j.contains("at")) fail(ptr, "a clip of a blend needs its place \"at\" on the parameter");
        c.place = number(j["at"], ptr + "/at");
      } else {
        keys(j, ptr, {"name", "model", "frames", "from", "to", "speed", "loop"}, "a clip");
      }
      c.name = text(j, "name", ptr, "a clip");
      // The nearest model wins: the clip's own, then the layer's, then the one at the top of the
      // file.
      if (j.contains("model")) c.model = modelName(j, ptr);
      if (j.contains("frames")) {
        // Mixing the two ways is refused, even with a single "from", because the frame range would
        // otherwise hide the seconds without a word.
        if (j.contains("from") || j.contains("to"))
          fail(ptr + "/frames", "a clip gives its range as \"frames\" or as \"from\"/\"to\" seconds, not both");
        const Json& f = j["frames"];
        if (!f.is_array() || f.size() != 2) fail(ptr + "/frames", "expected [FIRST, LAST] frame numbers");
        c.from = frameTime(f[0], ptr + "/frames/0");
        c.to = frameTime(f[1], ptr + "/frames/1");
        // An equal first and last frame is allowed and gives a range of zero length, as for a
        // single held pose.
        if (c.to < c.from) fail(ptr + "/frames/1", "the last frame comes before the first");
      } else {
        c.from = atLeast(j, "from", ptr, 0, 0, false);
        // Without "to", c.to keeps the value ClipDef gives it, and the order test is skipped.
        if (j.contains("to")) {
          c.to = number(j["to"], ptr + "/to");
          if (c.to < c.from) fail(ptr + "/to", "\"to\" comes before \"from\"");
        }
      }
      c.speed = atLeast(j, "speed", ptr, 1, 0, false);
      c.loop = boolean(j, "loop", ptr, s.loop);
    }
    // Runs last, because it needs the final name, model and start of the range.
    check(c, ptr);
    return c;
  }

  // The result has no clip name of its own, only the parameters in blendBy and the children in
  // blend. It is not passed to check(), since clip() has already checked each child.
  ClipDef blendTree(const Json& j, const std::string& ptr, const StateDef& s, const std::string& layerModel,
                    const ControllerAsset& a) const {
    keys(j, ptr, {"blend", "clips"}, "a blend of clips");
    ClipDef c;
    c.at = pos(ptr);
    const Json& by = j["blend"];
    // One name or an array of names is accepted, and both end up as a list in blendBy. Null is not
    // allowed here, so every stored index points at a real float or int parameter.
    if (by.is_array()) {
      if (by.empty()) fail(ptr + "/blend", "expected one or more parameter names");
      for (std::size_t i = 0; i < by.size(); ++i)
        c.blendBy.push_back(
            paramRef(by[i], ptr + "/blend/" + std::to_string(i), a, false, {ParamType::Float, ParamType::Int}));
    } else {
      c.blendBy.push_back(paramRef(by, ptr + "/blend", a, false, {ParamType::Float, ParamType::Int}));
    }
    if (!j.contains("clips") || !j["clips"].is_array() || j["clips"].empty())
      fail(j.contains("clips") ? ptr + "/clips" : ptr, "a blend needs a non-empty array of \"clips\"");
    const Json& cs = j["clips"];
    for (std::size_t i = 0; i < cs.size(); ++i) {
      const std::string cp = ptr + "/clips/" + std::to_string(i);
      ClipDef k = clip(cs[i], cp, s, layerModel, a, true);
      // Equal places are refused as well: two clips both at 1.5 would leave a gap of zero between
      // neighbours, with no defined way to share the weight. With places 0, 2, 1 the error falls
      // on the third clip's "at".
      if (!c.blend.empty() && k.place <= c.blend.back().place)
        fail(cp + "/at", "the clips of a blend go in rising order of \"at\"");
      c.blend.push_back(std::move(k));
    }
    return c;
  }

  // The load-time half of the clip check, when the model file can be read
  // now; the rest waits for the skeleton the controller meets.
  void check(const ClipDef& c, const std::string& ptr) const {
    // The test needs a model name, a folder to read from and an installed reader. If one of them
    // is missing the clip is accepted as written.
    if (c.model.empty() || contentDir_.empty() || !gClipReader) return;
    std::shared_ptr<const SkeletonAsset> m;
    try {
      m = gClipReader(contentDir_, c.model);
    } catch (const ContentError& e) {
      fail(ptr, "cannot read the clips of " + quoteText(c.model) + ": " + e.text());
    }
    // A null asset from the reader is treated like an asset without the clip, so both end in the
    // same message.
    const Clip* k = m ? m->clip(c.name) : nullptr;
    if (!k) fail(ptr, "no clip " + quoteText(c.name) + " in " + quoteText(c.model));
    // The small tolerance absorbs rounding when the start was computed from a frame number. For a
    // clip of 1 s, a start of 1.00005 passes and 1.01 fails. Only the start is tested, so a range
    // that runs past the clip's end is not an error here.
    if (c.from > k->duration + 1e-4f)
      fail(ptr, "the clip " + quoteText(c.name) + " of " + quoteText(c.model) + " ends at " + numText(k->duration) +
                    " s, before the range starts");
  }

  // The way errors leave the parser. Being marked noreturn, it lets callers go on as if the check
  // had passed, and lets stateRef end without a return value.
  [[noreturn]] void fail(const std::string& ptr, const std::string& msg) const {
    auto [line, col] = doc_.where(ptr);
    throw ContentError{doc_.file, line, col, msg};
  }

  // Refuses a key that is not listed, so a misspelt optional key gives an error rather than its
  // default. "comment" is accepted in each object checked here, with a value of any kind. Callers
  // make sure j is an object first.
  void keys(const Json& j, const std::string& ptr, std::initializer_list<const char*> allowed, const char* what) const {
    for (auto& [k, v] : j.items()) {
      if (k == "comment") continue;
      bool ok = false;
      for (const char* a : allowed) ok = ok || k == a;
      if (!ok) fail(ptr + "/" + k, "unknown key \"" + k + "\" in " + what);
    }
  }

  const Json& object(const Json& j, const std::string& ptr, const char* what) const {
    if (!j.is_object()) fail(ptr, std::string("expected ") + what + ", found " + jsonKind(j));
    return j;
  }

  float number(const Json& j, const std::string& ptr) const {
    if (!j.is_number()) fail(ptr, "expected a number, found " + jsonKind(j));
    // A value that is too large for a float becomes infinite here, so 1e39 is valid JSON but is
    // refused by the next line.
    float v = j.get<float>();
    if (!std::isfinite(v)) fail(ptr, "number out of range: " + j.dump());
    return v;
  }
  float number(const Json& obj, const char* key, const std::string& ptr, float def) const {
    return obj.contains(key) ? number(obj[key], ptr + "/" + key) : def;
  }
  // The default goes through the same test as a written value, so callers must pass one that
  // satisfies the bound or test for the key first. With strict the bound itself is refused: for lo
  // = 0, a value of 0 fails when strict and passes otherwise.
  float atLeast(const Json& obj, const char* key, const std::string& ptr, float def, float lo, bool strict) const {
    float v = number(obj, key, ptr, def);
    if (strict ? !(v > lo) : !(v >= lo))
      fail(ptr + "/" + key,
           std::string("\"") + key + "\" must be " + (strict ? "greater than " : "at least ") + numText(lo));
    return v;
  }
  bool boolean(const Json& obj, const char* key, const std::string& ptr, bool def) const {
    if (!obj.contains(key)) return def;
    const Json& j = obj[key];
    if (!j.is_boolean()) fail(ptr + "/" + key, "expected true or false, found " + jsonKind(j));
    return j.get<bool>();
  }
  // A number written with a fraction is refused even when it is whole, so 2 passes and 2.0 does
  // not: the JSON library stores the latter as floating point.
  int integer(const Json& j, const std::string& ptr) const {
    // Unsigned first: a huge unsigned value read as signed would wrap into range.
    bool fits = j.is_number_unsigned() ? j.get<unsigned long long>() <= INT32_MAX
                                       : j.is_number_integer() && j.get<long long>() >= INT32_MIN &&
                                             j.get<long long>() <= INT32_MAX;
    if (!fits) fail(ptr, "expected a whole number (32-bit), found " + (j.is_number() ? j.dump() : jsonKind(j)));
    return static_cast<int>(j.get<long long>());
  }
  // Returns a reference into the document, not a copy, so it is valid only while the document
  // lives. A missing key is reported at the enclosing object, a bad value at the key itself.
  const std::string& text(const Json& obj, const char* key, const std::string& ptr, const char* what) const {
    if (!obj.contains(key)) fail(ptr, std::string(what) + " needs a \"" + key + "\"");
    const Json& j = obj[key];
    if (!j.is_string() || j.get_ref<const std::string&>().empty())
      fail(ptr + "/" + key, "expected a non-empty text, found " + jsonKind(j));
    return j.get_ref<const std::string&>();
  }

  // One character's controllers share the parameters its code writes: the
  // others take them from one asset rather than each keeping a copy.
  static constexpr std::size_t kMaxParameterLinks = 64;
  void inherit(const std::string& from, ControllerAsset& a) const {
    // Each linked controller is read by a Parser of its own, so the chain cannot be kept in a
    // member. Being static and per thread, this list is shared by the nested parsers of one load
    // and is not mixed with loads on other threads.
    static thread_local std::vector<std::string> reading;
    if (!plainContentName(from))
      fail("/parametersOf", "expected a plain controller name, found " + quoteText(from));
    // If A takes from B and B takes from A, then reading A puts "A" on the list and loads B, whose
    // own link to "A" is found here. Without the test the two would load each other endlessly.
    for (const std::string& n : reading)
      if (n == from) fail("/parametersOf", "controllers take their parameters from each other in a circle, through \"" + from + "\"");
    // Each link is a nested read, as a template in a template is: a long chain would overflow the stack.
    if (reading.size() >= kMaxParameterLinks)
      fail("/parametersOf", "controllers take their parameters through more than " + std::to_string(kMaxParameterLinks) +
                                " others, up to \"" + from + "\"");
    // Removes the name when inherit() leaves, also by an exception. A name left behind after a
    // failed load would make a later load look like a circle.
    struct Reading {
      explicit Reading(const std::string& n) { reading.push_back(n); }
      ~Reading() { reading.pop_back(); }
    } guard(a.name);
    std::shared_ptr<const ControllerAsset> base;
    try {
      base = loadControllerAsset(contentDir_.empty() ? std::string(".") : contentDir_, from);
    } catch (const ContentError& err) {
      // The error is placed at "parametersOf" in this file, while its text carries the position in
      // the other file. In a longer chain each level adds its own prefix.
      fail("/parametersOf", "in anim/" + from + ".json:" + std::to_string(err.line) + ":" + std::to_string(err.column) +
                                ": " + err.message);
    }
    // Replaces the whole list, so this must come before parameters(). Inherited parameters keep
    // the indices they have in the other asset.
    a.params = base->params;
  }

  // Appends to what is already in a.params, so indices follow the order of the file, after the
  // inherited parameters.
  void parameters(const Json& ps, ControllerAsset& a) const {
    if (!ps.is_array()) fail("/parameters", "expected an array of parameters, found " + jsonKind(ps));
    for (std::size_t i = 0; i < ps.size(); ++i) {
      const std::string ptr = "/parameters/" + std::to_string(i);
      const Json& p = object(ps[i], ptr, "a parameter {\"name\", \"type\"}");
      keys(p, ptr, {"name", "type", "default"}, "a parameter");
      ParamDef d;
      d.name = text(p, "name", ptr, "a parameter");
      const std::string& type = text(p, "type", ptr, "a parameter");
      if (type == "float")
        d.type = ParamType::Float;
      else if (type == "bool")
        d.type = ParamType::Bool;
      else if (type == "int")
        d.type = ParamType::Int;
      else
        fail(ptr + "/type", "unknown parameter type \"" + type + "\" (expected \"float\", \"bool\" or \"int\")");
      // The default must match the declared type, which is why the type is settled first. A float
      // accepts 1 or 1.5, an int only whole numbers, and a bool only true or false.
      if (p.contains("default")) {
        const Json& v = p["default"];
        const std::string vp = ptr + "/default";
        if (d.type == ParamType::Float) d.f = number(v, vp);
        if (d.type == ParamType::Int) d.i = integer(v, vp);
        if (d.type == ParamType::Bool) {
          if (!v.is_boolean()) fail(vp, "expected true or false, found " + jsonKind(v));
          d.b = v.get<bool>();
        }
      }
      // Also compares against inherited parameters, so a controller cannot redeclare one with
      // another type or default.
      for (const ParamDef& o : a.params)
        if (o.name == d.name) fail(ptr + "/name", "duplicate parameter \"" + d.name + "\"");
      a.params.push_back(std::move(d));
    }
  }

  // A parameter name that must exist with one of the given types; -1 for null when allowed.
  int paramRef(const Json& j, const std::string& ptr, const ControllerAsset& a, bool nullable,
               std::initializer_list<ParamType> types) const {
    // The -1 means that no parameter was named. Only callers that pass nullable can receive it,
    // the scales of a root motion; the others may use the result as an index directly.
    if (nullable && j.is_null()) return -1;
    if (!j.is_string())
      fail(ptr, "expected a parameter name" + std::string(nullable ? " or null" : "") + ", found " + jsonKind(j));
    const std::string& n = j.get_ref<const std::string&>();
    int i = a.param(n);
    if (i < 0) fail(ptr, "unknown parameter \"" + n + "\"");
    ParamType t = a.params[static_cast<std::size_t>(i)].type;
    bool ok = false;
    for (ParamType w : types) ok = ok || t == w;
    if (!ok) {
      // Builds the list of accepted types for the message, for example "float or int".
      std::string want;
      for (ParamType w : types) want += (want.empty() ? "" : " or ") + std::string(typeWord(w));
      fail(ptr, "parameter \"" + n + "\" is " + typeWord(t) + ", expected " + want);
    }
    return i;
  }

  // All keys are optional. Each axis of the velocity may name its own float or int parameter as a
  // scale, and null leaves that axis without one.
  RootMotionDef rootMotion(const Json& j, const std::string& ptr, const ControllerAsset& a) const {
    object(j, ptr, "a root motion {\"velocity\", \"scale\", \"turnRate\", \"turnScale\"}");
    keys(j, ptr, {"velocity", "scale", "turnRate", "turnScale"}, "a root motion");
    RootMotionDef rm;
    if (j.contains("velocity")) {
      const Json& v = j["velocity"];
      if (!v.is_array() || v.size() != 3) fail(ptr + "/velocity", "expected an array of 3 numbers");
      for (int k = 0; k < 3; ++k)
        rm.velocity[k] = number(v[static_cast<std::size_t>(k)], ptr + "/velocity/" + std::to_string(k));
    }
    if (j.contains("scale")) {
      const Json& s = j["scale"];
      if (!s.is_array() || s.size() != 3) fail(ptr + "/scale", "expected an array of 3 parameter names or nulls");
      for (int k = 0; k < 3; ++k)
        rm.scale[k] = paramRef(s[static_cast<std::size_t>(k)], ptr + "/scale/" + std::to_string(k), a, true,
                               {ParamType::Float, ParamType::Int});
    }
    rm.turnRate = number(j, "turnRate", ptr, 0);
    if (j.contains("turnScale"))
      rm.turnScale = paramRef(j["turnScale"], ptr + "/turnScale", a, true, {ParamType::Float, ParamType::Int});
    // Depends on the constants alone: a motion with scales but zero velocity and zero turn rate
    // cannot move anything, whatever the parameters hold.
    rm.moves = rm.velocity != glm::vec3(0) || rm.turnRate != 0;
    return rm;
  }

  StateDef state(const Json& j, const std::string& ptr, const ControllerAsset& a, const std::string& model) const {
    object(j, ptr, "a state {\"name\", ...}");
    keys(j, ptr, {"name", "tags", "length", "loop", "speed", "rootMotion", "clip", "events"}, "a state");
    StateDef s;
    s.name = text(j, "name", ptr, "a state");
    // stateRef tests for "any" before it looks at the states, so a state with this name could
    // never be reached by a transition.
    if (s.name == "any")
      fail(ptr + "/name", "\"any\" names every state in a transition; a state cannot be called that");
    if (j.contains("tags")) {
      const Json& t = j["tags"];
      if (!t.is_array()) fail(ptr + "/tags", "expected an array of texts, found " + jsonKind(t));
      for (std::size_t i = 0; i < t.size(); ++i) {
        if (!t[i].is_string()) fail(ptr + "/tags/" + std::to_string(i), "expected a text, found " + jsonKind(t[i]));
        s.tags.push_back(t[i].get<std::string>());
      }
    }
    // Strictly above zero, with 1 when left out, so the length can be divided by. Speed below may
    // be 0.
    s.length = atLeast(j, "length", ptr, 1, 0, true);
    s.loop = boolean(j, "loop", ptr, false);
    s.speed = atLeast(j, "speed", ptr, 1, 0, false);
    if (j.contains("rootMotion")) s.rootMotion = rootMotion(j["rootMotion"], ptr + "/rootMotion", a);
    // Comes after "loop" is read, because the clip takes s.loop as its default.
    if (j.contains("clip")) s.clip = clip(j["clip"], ptr + "/clip", s, model, a);
    if (j.contains("events")) s.events = events(j["events"], ptr + "/events");
    return s;
  }

  std::vector<AnimEventDef> events(const Json& es, const std::string& ptr) const {
    if (!es.is_array()) fail(ptr, "expected an array of events, found " + jsonKind(es));
    std::vector<AnimEventDef> out;
    for (std::size_t i = 0; i < es.size(); ++i) {
      const std::string ep = ptr + "/" + std::to_string(i);
      const Json& e = object(es[i], ep, "an event {\"at\", \"spawn\" | \"call\"}");
      keys(e, ep, {"at", "spawn", "joint", "offset", "life", "call"}, "an event");
      AnimEventDef d;
      d.pos = pos(ep);
      if (!e.contains("at")) fail(ep, "an event needs an \"at\"");
      d.at = number(e["at"], ep + "/at");
      if (d.at < 0 || d.at > 1) fail(ep + "/at", "an event's \"at\" is a normalized time from 0 to 1");
      // The two sides are equal when both keys are present or both are missing, so this one test
      // refuses both cases.
      if (e.contains("spawn") == e.contains("call")) fail(ep, "an event either spawns a template or calls an operation");
      if (e.contains("spawn")) {
        d.spawn = text(e, "spawn", ep, "an event");
        if (!plainContentName(d.spawn)) fail(ep + "/spawn", "expected a plain template name, found " + quoteText(d.spawn));
        if (e.contains("joint")) d.joint = text(e, "joint", ep, "an event");
        if (e.contains("offset")) {
          const Json& o = e["offset"];
          if (!o.is_array() || o.size() != 3) fail(ep + "/offset", "expected an array of 3 numbers");
          for (int k = 0; k < 3; ++k)
            d.offset[k] = number(o[static_cast<std::size_t>(k)], ep + "/offset/" + std::to_string(k));
        }
        d.life = atLeast(e, "life", ep, 0, 0, false);
      } else {
        if (e.contains("joint") || e.contains("offset") || e.contains("life"))
          fail(ep, "\"joint\", \"offset\" and \"life\" belong to an event that spawns");
        const std::string& c = text(e, "call", ep, "an event");
        const std::size_t dot = c.find('.');
        // Demands exactly one dot with text on both sides. "Door.open" splits into "Door" and
        // "open", while ".open", "Door." and "A.b.c" are refused.
        if (dot == std::string::npos || dot == 0 || dot + 1 == c.size() || c.find('.', dot + 1) != std::string::npos)
          fail(ep + "/call", "expected Component.operation, found " + quoteText(c));
        d.callType = c.substr(0, dot);
        d.callOp = c.substr(dot + 1);
      }
      out.push_back(std::move(d));
    }
    // The result is ordered by time whatever order the file uses. The sort is stable, so events at
    // the same time keep their order in the file.
    std::stable_sort(out.begin(), out.end(), [](const AnimEventDef& x, const AnimEventDef& y) { return x.at < y.at; });
    return out;
  }

  // Exactly one test is allowed per condition, and the test decides which parameter types fit:
  // "is" takes a bool, "greater" and "less" a float or int, "equals" and "notEqual" only an int.
  Condition condition(const Json& j, const std::string& ptr, const ControllerAsset& a) const {
    object(j, ptr, "a condition {\"param\": NAME, \"is\" | \"greater\" | \"less\" | \"equals\" | \"notEqual\": VALUE}");
    keys(j, ptr, {"param", "is", "greater", "less", "equals", "notEqual"}, "a condition");
    Condition c;
    if (!j.contains("param")) fail(ptr, "a condition needs a \"param\"");
    // The position of a name here is cast to Condition::Op below, so this order must match the
    // enum. A new test has to be added at the same place in both, and the loop's count of 5
    // raised.
    static const char* const ops[] = {"is", "greater", "less", "equals", "notEqual"};
    int found = -1;
    for (int k = 0; k < 5; ++k)
      if (j.contains(ops[k])) {
        if (found >= 0)
          fail(ptr + "/" + ops[k],
               std::string("a condition has one test; found \"") + ops[found] + "\" and \"" + ops[k] + "\"");
        found = k;
      }
    if (found < 0) fail(ptr, "a condition needs one of \"is\", \"greater\", \"less\", \"equals\", \"notEqual\"");
    c.op = static_cast<Condition::Op>(found);
    const std::string vp = ptr + "/" + ops[found];
    const Json& v = j[ops[found]];
    switch (c.op) {
      case Condition::Is:
        c.param = paramRef(j["param"], ptr + "/param", a, false, {ParamType::Bool});
        if (!v.is_boolean()) fail(vp, "expected true or false, found " + jsonKind(v));
        c.b = v.get<bool>();
        break;
      case Condition::Greater:
      case Condition::Less:
        c.param = paramRef(j["param"], ptr + "/param", a, false, {ParamType::Float, ParamType::Int});
        c.x = number(v, vp);
        break;
      case Condition::Equals:
      case Condition::NotEqual:
        // Floats are left out on purpose of the exact tests: a value that is computed or damped
        // rarely lands on an exact number.
        c.param = paramRef(j["param"], ptr + "/param", a, false, {ParamType::Int});
        c.n = integer(v, vp);
        break;
    }
    return c;
  }

  // Returns the index of a state in the layer, or -1 for "any", which is accepted only as a
  // source. It searches l.states, so all states of the layer must be read before its transitions.
  int stateRef(const Json& tr, const char* key, const std::string& ptr, const LayerDef& l, bool allowAny) const {
    const std::string& n = text(tr, key, ptr, "a transition");
    if (n == "any") {
      if (!allowAny) fail(ptr + "/" + key, "a transition cannot lead to \"any\"");
      return -1;
    }
    for (std::size_t i = 0; i < l.states.size(); ++i)
      if (l.states[i].name == n) return static_cast<int>(i);
    fail(ptr + "/" + key, "unknown state \"" + n + "\" in a transition");
  }

  // States are read before the default and the transitions, which refer to them by name. A
  // transition may therefore lead to a state listed later in the file.
  LayerDef layer(const Json& j, const std::string& ptr, const ControllerAsset& a, std::size_t index) const {
    object(j, ptr, "a layer {\"name\", \"states\", ...}");
    keys(j, ptr, {"name", "weight", "ik", "default", "states", "transitions", "model", "mask"}, "a layer");
    LayerDef l;
    l.name = j.contains("name") ? text(j, "name", ptr, "a layer") : "Layer " + std::to_string(index);
    l.weight = number(j, "weight", ptr, 1);
    if (l.weight < 0 || l.weight > 1) fail(ptr + "/weight", "a layer weight is from 0 to 1");
    // The base layer counts in full whatever the file says. A weight written there is still
    // checked for its range first.
    if (index == 0) l.weight = 1;
    l.ik = boolean(j, "ik", ptr, false);
    const std::string model = j.contains("model") ? modelName(j, ptr) : model_;
    if (j.contains("mask")) {
      l.mask = jointNames(j["mask"], ptr + "/mask");
      l.maskAt = pos(ptr + "/mask");
    }
    if (!j.contains("states") || !j["states"].is_array() || j["states"].empty())
      fail(j.contains("states") ? ptr + "/states" : ptr, "a layer needs a non-empty array of \"states\"");
    const Json& ss = j["states"];
    for (std::size_t i = 0; i < ss.size(); ++i) {
      const std::string sp = ptr + "/states/" + std::to_string(i);
      StateDef s = state(ss[i], sp, a, model);
      for (const StateDef& o : l.states)
        if (o.name == s.name) fail(sp + "/name", "duplicate state name \"" + s.name + "\"");
      l.states.push_back(std::move(s));
    }
    if (j.contains("default")) {
      const std::string& d = text(j, "default", ptr, "a layer");
      // Set to -1 to tell whether the name was found. Without a "default" key the value from
      // LayerDef stands.
      l.defaultState = -1;
      for (std::size_t i = 0; i < l.states.size(); ++i)
        if (l.states[i].name == d) l.defaultState = static_cast<int>(i);
      if (l.defaultState < 0) fail(ptr + "/default", "the default state \"" + d + "\" is not a state of this layer");
    }
    // One list per state, sized even when there are no transitions, so that from can be indexed by
    // any state of the layer.
    l.from.resize(l.states.size());
    if (j.contains("transitions")) {
      const Json& ts = j["transitions"];
      if (!ts.is_array()) fail(ptr + "/transitions", "expected an array of transitions, found " + jsonKind(ts));
      for (std::size_t i = 0; i < ts.size(); ++i) {
        const std::string tp = ptr + "/transitions/" + std::to_string(i);
        const Json& t = object(ts[i], tp, "a transition {\"from\", \"to\", ...}");
        keys(t, tp, {"from", "to", "when", "exitTime", "duration"}, "a transition");
        TransitionDef d;
        int from = stateRef(t, "from", tp, l, true);
        d.to = stateRef(t, "to", tp, l, false);
        if (t.contains("when")) {
          const Json& w = t["when"];
          if (!w.is_array()) fail(tp + "/when", "expected an array of conditions, found " + jsonKind(w));
          for (std::size_t k = 0; k < w.size(); ++k)
            d.when.push_back(condition(w[k], tp + "/when/" + std::to_string(k), a));
        }
        if (t.contains("exitTime")) d.exitTime = atLeast(t, "exitTime", tp, 0, 0, false);
        // A transition without a duration takes 0.1, and an explicit 0 is accepted.
        d.duration = atLeast(t, "duration", tp, 0.1f, 0, false);
        // Transitions from "any" are kept in one list of the layer rather than copied to each
        // state. Within each list they keep the order of the file.
        if (from < 0)
          l.any.push_back(std::move(d));
        else
          l.from[static_cast<std::size_t>(from)].push_back(std::move(d));
      }
    }
    return l;
  }

  // Only a reference, so the caller must keep the document alive until run() returns.
  const JsonDoc& doc_;
  std::string contentDir_;
  std::string model_;
  // Stays 0 when the file gives no "fps", which frameTime takes as no frame rate.
  float fps_ = 0;
};

}  // namespace

void setClipFileReader(ClipFileReader r) { gClipReader = r; }
ClipFileReader clipFileReader() { return gClipReader; }

// Parses text already in memory and makes a new asset on each call, without the cache. contentDir
// is used for the clip check and for "parametersOf"; when it is empty, the clip check is skipped
// and inherited parameters are looked for under the current folder.
std::shared_ptr<const ControllerAsset> parseControllerAsset(const std::string& text, const std::string& file,
                                                            const std::string& name, const std::string& contentDir) {
  auto doc = JsonDoc::parse(text, file);
  return Parser(*doc, contentDir).run(name);
}

std::shared_ptr<const ControllerAsset> loadControllerAsset(const std::string& contentDir, const std::string& name) {
  // Tested before the name becomes part of a path, so it cannot lead out of the anim folder. No
  // file has been opened yet, hence the position 0, 0.
  if (!plainContentName(name))
    throw ContentError{contentDir + "/anim", 0, 0,
                       "bad animation controller name " + quoteText(name) +
                           ": a plain file name without '/', '\\', '..' or control characters"};
  const std::string path = contentDir + "/anim/" + name + ".json";
  // One cache for the whole process, keyed by the full path, so the same name under two content
  // folders gives two entries.
  static FileCache<ControllerAsset> cache;
  return cache.get(path, [&] {
    auto doc = JsonDoc::readFile(path);
    return Parser(*doc, contentDir).run(name);
  });
}

// Reads the scene field that names a controller. Null clears the reference, and every failure goes
// through ctx.fail, so it is reported against the scene's field rather than only against the
// asset.
void readField(const Json& j, AnimControllerRef& v, LoadContext& ctx) {
  if (j.is_null()) {
    v = AnimControllerRef();
    return;
  }
  if (!j.is_string()) ctx.fail("expected an animation controller name, found " + jsonKind(j));
  const std::string& name = j.get_ref<const std::string&>();
  if (!plainContentName(name)) ctx.fail("an animation controller name is a plain file name without '/' or '..' (nor '\\' or control "
             "characters), found " + quoteText(name));
  // Without a running engine the current folder serves as the content folder.
  Engine* e = Engine::currentOrNull();
  const std::string dir = e ? e->contentDir() : std::string(".");
  const std::string path = dir + "/anim/" + name + ".json";
  std::error_code ec;
  bool there = std::filesystem::is_regular_file(path, ec);
  // A missing file is not treated as a failure of the lookup, so that it reaches the clearer "no
  // animation controller named" message below. Other errors, such as a denied folder, are reported
  // with the system's text.
  if (ec && ec != std::errc::no_such_file_or_directory)
    ctx.fail("cannot look for animation controller \"" + name + "\" (" + path + "): " + ec.message());
  if (!there) ctx.fail("no animation controller named \"" + name + "\" (looked for " + path + ")");
  std::shared_ptr<const ControllerAsset> a;
  try {
    a = loadControllerAsset(dir, name);
  } catch (const ContentError& err) {
    // The position inside the asset goes into the text, because ctx.fail speaks for the scene
    // being loaded.
    ctx.fail("in anim/" + name + ".json:" + std::to_string(err.line) + ":" + std::to_string(err.column) + ": " +
             err.message);
  }
  v = AnimControllerRef(std::move(a));
}

}  // namespace ht
