/*
 * Feeds raw bytes to the game's readers, one function for each, all taking a pointer and a size so
 * that a caller can run them again and again in one process. Readers that open files get the bytes
 * through a shared Sandbox folder, the preference store gets them from memory through OneFile, and
 * the rest take them as text. Nothing is compared or returned: an input passes when the call comes
 * back. Where a ContentError is expected it is swallowed, and any other exception reaches the
 * caller.
 */
#include "fuzz/fuzz_targets.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/game_types.h"
#include "app/script.h"
#include "platform/anim/animator.h"
#include "platform/app/settings.h"
#include "platform/bt/tree.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/model/model.h"

#ifndef HT_CONTENT_DIR
#define HT_CONTENT_DIR "content"
#endif

namespace ht::fuzz {

namespace fs = std::filesystem;

namespace {

// A content folder of this process's own: the game's files linked in, and the
// file under test written beside them, so references from it resolve.
struct Sandbox {
  std::string dir;
  Sandbox() {
    dir = (fs::temp_directory_path() / ("htfuzz-" + std::to_string(::getpid()))).string();
    // Process numbers are reused, and links left by a killed run would make create_symlink fail.
    fs::remove_all(dir);
    for (const auto& sub : fs::directory_iterator(HT_CONTENT_DIR)) {
      const fs::path to = fs::path(dir) / sub.path().filename();
      if (!sub.is_directory()) {
        // Folder entries come in no fixed order, so a plain file may turn up before any subfolder
        // has created dir.
        fs::create_directories(dir);
        // A relative target would be resolved from the folder of the link, hence absolute().
        fs::create_symlink(fs::absolute(sub.path()), to);
        continue;
      }
      // Subfolders are real folders holding links, so a test file written into one stays out of
      // the game's content.
      fs::create_directories(to);
      for (const auto& f : fs::directory_iterator(sub.path())) fs::create_symlink(fs::absolute(f.path()), to / f.path().filename());
    }
    // put() creates no folders, so these two must exist even if the content has none.
    fs::create_directories(fs::path(dir) / "scenes");
    fs::create_directories(fs::path(dir) / "templates");
    // The game's log would drown the fuzzer's own.
    Log::get().openFile("/dev/null");
    registerGameTypes();
  }
  ~Sandbox() {
    // The error_code form does not throw; an exception leaving a destructor would end the process.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Writes the file; a new time stamp every call, so no cache takes it for the last one.
  std::string put(const std::string& rel, const std::uint8_t* data, std::size_t size) {
    const std::string path = dir + "/" + rel;
    // If the name is one of the links, opening it for writing would overwrite the game's own file;
    // removing it drops just the link.
    fs::remove(path);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    static long long tick = 0;
    fs::last_write_time(path, fs::file_time_type(fs::file_time_type::duration(++tick)));
    return path;
  }
};

// Built at the first call and kept until exit, so the links are made once and not for each input.
Sandbox& box() {
  static Sandbox b;
  return b;
}

std::string text(const std::uint8_t* data, std::size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The file readers a bad file may stop: only their own clear errors are expected.
template <class F>
void expectingContentErrors(F&& f) {
  try {
    f();
  } catch (const ContentError&) {
  }
}

// Hands back exactly the bytes under test as prefs.json; writes go nowhere.
class OneFile : public FileOps {
 public:
  // Every path is answered with the same bytes, whichever file the store asks for.
  OneFile(const std::uint8_t* d, std::size_t n) : bytes_(text(d, n)) {}
  bool readFile(const std::string&, std::string& out) override {
    out = bytes_;
    return true;
  }
  bool exists(const std::string&) override { return true; }
  bool writeFile(const std::string&, std::string_view) override { return true; }
  bool fsyncFile(const std::string&) override { return true; }
  bool rename(const std::string&, const std::string&) override { return true; }
  bool fsyncDir(const std::string&) override { return true; }
  bool makeDirs(const std::string&) override { return true; }
  bool remove(const std::string&) override { return true; }

 private:
  std::string bytes_;
};

}  // namespace

// Tries the same bytes as a scene and as a template. Each has its own guard, so a refusal of the
// first does not skip the second, and a new Engine keeps objects from one input out of the next.
void scene(const std::uint8_t* data, std::size_t size) {
  Sandbox& b = box();
  b.put("scenes/fuzz.json", data, size);
  b.put("templates/fuzz.json", data, size);
  Engine engine;
  engine.setContentDir(b.dir);
  ContentLoader loader(engine);
  expectingContentErrors([&] { loader.buildScene("fuzz"); });
  expectingContentErrors([&] { loader.readTemplate("fuzz"); });
}

// The bytes go in as text and no file is written under the path given; the sandbox is there for
// what they refer to.
void controller(const std::uint8_t* data, std::size_t size) {
  Sandbox& b = box();
  expectingContentErrors([&] { parseControllerAsset(text(data, size), b.dir + "/anim/fuzz.json", "fuzz", b.dir); });
}

void tree(const std::uint8_t* data, std::size_t size) {
  expectingContentErrors([&] { bt::parseTree(text(data, size), "bt/fuzz.json", "fuzz"); });
}

void model(const std::uint8_t* data, std::size_t size) {
  Sandbox& b = box();
  // The size is tested first, because text() would read past the end of an input shorter than four
  // bytes. Three bytes therefore go to fuzz.gltf.
  const bool binary = size >= 4 && text(data, 4) == "glTF";
  const std::string file = binary ? "fuzz.glb" : "fuzz.gltf";
  b.put("models/" + file, data, size);
  expectingContentErrors([&] { loadModel(b.dir, file); });
}

void script(const std::uint8_t* data, std::size_t size) {
  std::string err;
  (void)Script::parse(text(data, size), err);
}

void prefs(const std::uint8_t* data, std::size_t size) {
  OneFile file(data, size);
  PrefStore store("/nonexistent", &file);
  store.load();
  // Asks for each value both as a number and as a string, whatever type the input gave it.
  for (const auto& [key, value] : store.values().items()) {
    (void)store.getInt(key);
    (void)store.getString(key);
  }
  store.save();
}

void settings(const std::uint8_t* data, std::size_t size) {
  Sandbox& b = box();
  const std::string path = b.put("settings.json", data, size);
  // A local object, so that no setting carries over to the next input.
  Settings s;
  (void)s.loadFile(path);
}

}  // namespace ht::fuzz
