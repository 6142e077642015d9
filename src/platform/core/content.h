#pragma once
// Reads scenes, templates and the build list from JSON content files.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/object.h"

namespace ht {

class Engine;

struct ContentError {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
  // "content error: FILE:LINE:COLUMN: message"
  std::string text() const;
};

// A parsed content file that still knows where each value stood.
struct JsonDoc {
  std::string file;
  std::string text;
  nlohmann::json root;
  std::unordered_map<std::string, std::size_t> offsets;  // JSON pointer → byte offset
  // Line and column (1-based) of the value at a pointer, or of its nearest parent.
  std::pair<int, int> where(const std::string& pointer) const;
  std::pair<int, int> lineCol(std::size_t offset) const;

  // Throws ContentError for unreadable files and bad JSON. Comments are allowed.
  static std::shared_ptr<JsonDoc> readFile(const std::string& path);
  static std::shared_ptr<JsonDoc> parse(std::string text, std::string file);
};

// Objects built from content but not yet handed to the engine. Dropping a
// batch drops every object in it without running any hook.
struct Batch {
  std::vector<std::unique_ptr<GameObject>> objects;
  std::vector<GameObject*> roots;
  std::vector<GameObject*> order;  // depth first, as written
};

class ContentLoader {
 public:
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
