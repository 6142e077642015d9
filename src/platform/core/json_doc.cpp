/*
 * Parses content text into a JSON tree and records where its values stand, so that later errors
 * can name a line and column. The parser pulls characters through CountingIt, which keeps a
 * running offset, and reports each token to DocSax. DocSax first notes the token's position in the
 * document's offsets and edges, then passes the token on to the library's tree builder. Lookups
 * afterwards walk edges from node 0 and turn the stored offset into a line and column.
 */
#include "platform/core/json_doc.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ht {

std::string ContentError::text() const {
  return "content error: " + file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

std::string quoteText(const std::string& s) {
  // The replace handler swaps invalid UTF-8 for a substitute character; the default one would
  // throw while an error message is being built.
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- positions ----

namespace {

// An input iterator that tells how far the parser has read.
struct CountingIt {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* p;
  const char* base;
  // Points at one counter outside the iterator, because the parser works on its own copies and the
  // count must still reach DocSax.
  std::size_t* pos;
  reference operator*() const { return *p; }
  CountingIt& operator++() {
    ++p;
    *pos = static_cast<std::size_t>(p - base);
    return *this;
  }
  CountingIt operator++(int) {
    CountingIt t = *this;
    ++*this;
    return t;
  }
  bool operator==(const CountingIt& o) const { return p == o.p; }
  bool operator!=(const CountingIt& o) const { return p != o.p; }
};

// Builds the tree and, in the same pass, the position of every value: the
// offset of its key in an object, of the value itself in an array. Keeps the
// nesting within bounds and turns every parser complaint into a position.
class DocSax {
 public:
  DocSax(JsonDoc& doc, const std::size_t* pos) : doc_(doc), pos_(pos), dom_(doc.root, false) {}

  bool null() { return place(4) && dom_.null(); }
  bool boolean(bool b) { return place(b ? 4 : 5) && dom_.boolean(b); }
  bool number_integer(Json::number_integer_t v) { return place(1) && dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return place(1) && dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) {
    // The lexer has to read one character past a number to see it end, hence the extra 1 on top of
    // the token's length.
    return place(s.size() + 1) && dom_.number_float(v, s);
  }
  bool string(std::string& s) { return place(s.size() + 2) && dom_.string(s); }
  bool binary(Json::binary_t& b) { return place(1) && dom_.binary(b); }
  bool start_object(std::size_t n) { return open(false) && dom_.start_object(n); }
  bool start_array(std::size_t n) { return open(true) && dom_.start_array(n); }
  bool end_object() {
    frames_.pop_back();
    return dom_.end_object();
  }
  bool end_array() {
    frames_.pop_back();
    return dom_.end_array();
  }
  bool key(std::string& k) {
    Frame& f = frames_.back();
    f.key = k;
    // The offset has just passed the closing quote. For {"ab": 1} it is 5, and 5 - 2 - 2 = 1 is
    // the opening quote.
    f.keyAt = *pos_ >= k.size() + 2 ? *pos_ - k.size() - 2 : 0;
    return dom_.key(k);
  }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    std::string msg = e.what();
    // "[json.exception.parse_error.101] parse error at line 3, column 1: syntax error ..." -> "syntax error ..."
    if (std::size_t c = msg.find("column"); c != std::string::npos && msg.find(": ", c) != std::string::npos)
      msg = msg.substr(msg.find(": ", c) + 2);
    else if (msg.rfind("[json.exception.", 0) == 0 && msg.find("] ") != std::string::npos)
      msg = msg.substr(msg.find("] ") + 2);
    if (e.id == 406) {
      msg = "number out of range: " + token;
      // Moves from the token's end to its 1-based start: in [1e999] at is 6 and the token has 5
      // characters, giving 2, which becomes offset 1 below.
      at = at >= token.size() ? at - token.size() + 1 : 1;
    }
    fail(at > 0 ? at - 1 : 0, msg);
    return false;
  }

  bool failed() const { return failed_; }
  const ContentError& error() const { return error_; }

 private:
  struct Frame {
    bool array;
    JsonDoc::Node node;
    std::size_t index = 0;
    std::string key;
    std::size_t keyAt = 0;
  };

  void fail(std::size_t offset, std::string msg) {
    // The first failure is kept; a later one would not replace its position.
    if (failed_) return;
    failed_ = true;
    auto [line, col] = doc_.lineCol(offset);
    error_ = ContentError{doc_.file, line, col, std::move(msg)};
  }

  // Node ids are indexes into offsets, so entries may only be appended. The first value placed is
  // the top one and gets id 0.
  JsonDoc::Node add(std::size_t at) {
    auto id = static_cast<JsonDoc::Node>(doc_.offsets.size());
    doc_.offsets.push_back(at);
    return id;
  }
  bool place(std::size_t tokenLen) {
    placed_ = placeNode(tokenLen);
    return true;
  }
  JsonDoc::Node placeNode(std::size_t tokenLen) {
    if (frames_.empty()) return add(0);
    Frame& f = frames_.back();
    if (f.array) {
      JsonDoc::Node id = add(*pos_ >= tokenLen ? *pos_ - tokenLen : 0);
      // Array elements are keyed by their index in decimal, so "/objects/0" is looked up the same
      // way as an object key.
      doc_.edges[JsonDoc::edge(f.node, std::to_string(f.index++))] = id;
      return id;
    }
    JsonDoc::Node id = add(f.keyAt);
    doc_.edges[JsonDoc::edge(f.node, f.key)] = id;  // a repeated key: the last one counts, as in the tree
    return id;
  }
  bool open(bool array) {
    // Checked before the value is placed: level 1024 still opens, the next one is refused, and
    // returning false stops the parser.
    if (frames_.size() >= static_cast<std::size_t>(JsonDoc::kMaxNesting)) {
      fail(*pos_ > 0 ? *pos_ - 1 : 0,
           "arrays and objects nest deeper than " + std::to_string(JsonDoc::kMaxNesting) + " levels");
      return false;
    }
    place(1);
    // placed_ is the container's own node, set by the call above; its children hang their edges on
    // it.
    frames_.push_back({array, placed_, 0, {}, 0});
    return true;
  }

  JsonDoc& doc_;
  const std::size_t* pos_;
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::vector<Frame> frames_;
  JsonDoc::Node placed_ = 0;
  bool failed_ = false;
  ContentError error_;
};

}  // namespace

// The parent id takes a fixed number of raw bytes in front of the key, so two different pairs
// cannot give the same string, whatever the key holds.
std::string JsonDoc::edge(Node parent, std::string_view key) {
  std::string e(sizeof parent, '\0');
  std::memcpy(e.data(), &parent, sizeof parent);
  e += key;
  return e;
}

JsonDoc::Node JsonDoc::child(Node parent, std::string_view key) const {
  auto it = edges.find(edge(parent, key));
  return it == edges.end() ? parent : it->second;
}

// For "/objects/0/name" the loop looks up objects, then 0, then name, each under the node found
// before. The pointer must be empty or start with a slash; an empty one gives the top value.
JsonDoc::Node JsonDoc::node(std::string_view pointer) const {
  Node n = 0;
  while (!pointer.empty()) {
    pointer.remove_prefix(1);  // the '/'
    std::size_t slash = pointer.find('/');
    std::string_view key = pointer.substr(0, slash);
    auto it = edges.find(edge(n, key));
    if (it == edges.end()) return n;
    n = it->second;
    pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(slash);
  }
  return n;
}

std::pair<int, int> JsonDoc::where(Node n) const { return lineCol(n < offsets.size() ? offsets[n] : 0); }

std::pair<int, int> JsonDoc::lineCol(std::size_t offset) const {
  int line = 1, col = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}

std::shared_ptr<JsonDoc> JsonDoc::parse(std::string text, std::string file) {
  auto doc = std::make_shared<JsonDoc>();
  doc->file = std::move(file);
  doc->text = std::move(text);
  std::size_t pos = 0;
  // Taken only after the text has moved into the document, since the iterators point into that
  // buffer.
  const char* b = doc->text.data();
  DocSax sax(*doc, &pos);
  CountingIt first{b, b, &pos}, last{b + doc->text.size(), b, &pos};
  bool ok = false;
  try {
    // The last two arguments refuse anything but comments and white space after the top value, and
    // let comments be skipped.
    ok = nlohmann::json::sax_parse(first, last, &sax, nlohmann::json::input_format_t::json, true, true);
  } catch (const nlohmann::json::exception& e) {
    auto [line, col] = doc->lineCol(pos > 0 ? pos - 1 : 0);
    throw ContentError{doc->file, line, col, e.what()};
  }
  // Comes before the check of ok, because a failure noted by DocSax carries a position and a
  // message.
  if (sax.failed()) throw sax.error();
  if (!ok) throw ContentError{doc->file, 1, 1, "cannot parse the file"};
  return doc;
}

std::shared_ptr<JsonDoc> JsonDoc::readFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw ContentError{path, 0, 0, "is a folder, not a content file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError{path, 0, 0, "cannot read the file"};
  std::stringstream ss;
  ss << in.rdbuf();
  // An empty file gets past this check, as only the string stream is marked failed, and is then
  // refused by the parser.
  if (in.bad()) throw ContentError{path, 0, 0, "cannot read the file"};
  return parse(ss.str(), path);
}

}  // namespace ht
