#pragma once
// Content files as parsed JSON that still knows where each value stood, and
// the error that names a file, line and column.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ht {

using Json = nlohmann::json;

struct ContentError {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
  // "content error: FILE:LINE:COLUMN: message"
  std::string text() const;
};

// A text in JSON quotes with control characters escaped, for messages that
// show a name as the file wrote it.
std::string quoteText(const std::string& s);

// A parsed content file that still knows where each value stood.
struct JsonDoc {
  // Arrays and objects nest at most this deep in any content file; deeper is
  // refused while parsing, before anything walks the tree.
  static constexpr int kMaxNesting = 1024;
  // A value of the file, 0 being the top one.
  using Node = std::uint32_t;

  std::string file;
  std::string text;
  nlohmann::json root;

  // The value under key (an object key or an array index) of parent; parent
  // itself when there is none, so errors fall back to the nearest value.
  Node child(Node parent, std::string_view key) const;
  // The value at a JSON pointer ("/objects/0/name"), or its nearest parent.
  Node node(std::string_view pointer) const;
  // Line and column (1-based) of a value.
  std::pair<int, int> where(Node n) const;
  std::pair<int, int> where(const std::string& pointer) const { return where(node(pointer)); }
  std::pair<int, int> lineCol(std::size_t offset) const;

  // Throws ContentError for unreadable files and bad JSON. Comments are allowed.
  static std::shared_ptr<JsonDoc> readFile(const std::string& path);
  static std::shared_ptr<JsonDoc> parse(std::string text, std::string file);

  // Filled by the parser: byte offset of each value, and (parent, key) -> value.
  std::vector<std::size_t> offsets;
  std::unordered_map<std::string, Node> edges;
  static std::string edge(Node parent, std::string_view key);
};

}  // namespace ht
