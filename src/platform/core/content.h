#pragma once
// Reads scenes, templates and the build list from JSON content files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/json_doc.h"
#include "platform/core/object.h"

namespace ht {

class Engine;

// A name that stays one file inside its content folder: no path separators,
// no "..", no control characters.
bool plainContentName(const std::string& n);

// Objects built from content but not yet handed to the engine. Dropping a
// batch drops every object in it without running any hook.
struct Batch {
  std::vector<std::unique_ptr<GameObject>> objects;
  std::vector<GameObject*> roots;
  std::vector<GameObject*> order;  // depth first, as written
};

class ContentLoader {
 public:
  // Objects nest at most this many levels deep, counting the objects that
  // template copies bring in.
  static constexpr int kMaxObjectDepth = 256;

  explicit ContentLoader(Engine& e) : engine_(e) {}
  std::vector<std::string> readBuildList(const std::string& path);
  Batch buildScene(const std::string& sceneName);
  std::shared_ptr<const struct Template> readTemplate(const std::string& name);
  // A template's tree (doc holds {"object": {...}}) or a scene's roots (doc holds {"objects": [...]}).
  Batch build(const JsonDoc& doc, const std::string& what);

 private:
  Engine& engine_;
};

}  // namespace ht
