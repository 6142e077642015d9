// Bad content of every kind ends as one clear content error at the value that
// is wrong, never as a crash, an overflowed stack or a library's exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/game_types.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/register_platform.h"
#include "scenarios/run_game.h"
#include "test_support.h"

namespace ht {
namespace {

// '^' in a file's text marks where its error must point; it is taken out
// before the file is written.
constexpr char kMark = '^';

// Content for one file under the test folder. Only the first '^' in the text is taken as the mark
// and removed, so a text can point at one place and must not hold that character for another
// purpose.
struct File {
  std::string path;  // under the content folder
  std::string text;
};

// One row of the table. A row needs a mark in one of its files; if several had one, the last in
// order would win, because the test keeps the latest position it gets.
struct BadContent {
  std::string name;
  std::vector<File> files;   // scenes/A.json is the scene loaded
  // Made as directories, so a name such as templates/Box.json exists but cannot be read as a file.
  std::vector<std::string> folders;
  std::string message;       // the error message, or its start when it ends in "..."
};

// GoogleTest finds this by argument type and prints the case name instead of a dump of the
// struct's bytes.
void PrintTo(const BadContent& c, std::ostream* os) { *os << c.name; }

// `depth` objects each inside the one before; the object at level `markAt` is marked.
std::string chain(int depth, int markAt = 0) {
  // Levels count from 1, so the default 0 marks nothing. The result holds depth + 1 objects
  // because Leaf sits inside the last N, and each level opens both an object and an array, adding
  // two levels of JSON nesting. The text stays on one line.
  std::string s;
  for (int i = 1; i <= depth; ++i) s += std::string(i == markAt ? "^" : "") + "{\"name\": \"N\", \"children\": [";
  s += "{\"name\": \"Leaf\"}";
  for (int i = 0; i < depth; ++i) s += "]}";
  return s;
}
std::string scene(const std::string& objects) { return "{\"objects\": [" + objects + "]}"; }
std::string templ(const std::string& object) { return "{\"object\": " + object + "}"; }
File sceneA(const std::string& text) { return {"scenes/A.json", text}; }

// Where the mark stands depends on the step that fails. 1e400 does not fit a double, so parsing
// stops at the number itself; 1e39 fits a double but not a float, so the error comes when the
// field is set and points at its key. 18446744073709551615 is 2^64 - 1, which a plain cast to a
// 32-bit int would turn into -1, so the range has to be checked before narrowing.
std::vector<BadContent> badContent() {
  // Longer than the 255 units that common file systems allow in one name, so the lookup itself
  // fails rather than finding no file.
  const std::string longName(300, 'x');
  // The depth rows mark the first object past a limit. The scene wrapper adds two JSON levels, so
  // object i opens at level 2i + 1: object 512 opens at 1025, past 1024. Counting objects alone,
  // the 257th is the first past 256. In the template row Top is object 1 and the tower's level i
  // is object i + 1, so the mark stands at level 256.
  return {
      {"FloatTooBigForAnyNumber",
       {sceneA(R"({"objects": [{"name": "A", "position": [0, ^1e400, 0]}]})")}, {},
       "number out of range: 1e400"},
      {"NegativeOverflowDeepInsideAComment",
       {sceneA("{\"objects\": [{\"name\": \"A\",\n \"comment\": {\"a\": [[{\"b\": ^-1e400}]]}}]}")}, {},
       "number out of range: -1e400"},
      {"FloatFieldPastFloatRange",
       {sceneA(R"({"objects": [{"name": "A", "components": [{"type": "Camera", ^"fieldOfView": 1e39}]}]})")}, {},
       "number out of range: 1e+39"},
      {"IntegerPastEveryIntegerType",
       {sceneA(R"({"objects": [{"name": "A", ^"layer": 123456789012345678901234567890}]})")}, {},
       "expected a whole number (32-bit), found 1.2345678901234568e+29"},
      {"UnsignedThatWouldWrapIntoRange",
       {sceneA(R"({"objects": [{"name": "A", "components": [{"type": "Canvas", ^"sortOrder": 18446744073709551615}]}]})")},
       {}, "expected a whole number (32-bit), found 18446744073709551615"},
      {"TemplateNameLongerThanAFileName",
       {sceneA(R"({"objects": [{^"template": ")" + longName + "\"}]}")}, {},
       "cannot look for template \"" + longName + "\" (..."},
      {"TemplateNameWithAControlCharacter",
       {sceneA(R"({"objects": [{^"template": "a\u0001b"}]})")}, {},
       "bad template name \"a\\u0001b\": a plain file name without '/', '\\', '..' or control characters"},
      {"TemplateThatIsAFolder",
       {sceneA(R"({"objects": [{^"template": "Box"}]})")}, {"templates/Box.json"},
       "template \"Box\": ..."},
      {"TemplateContainingItself",
       {sceneA(scene(R"({"template": "Loop"})")),
        {"templates/Loop.json", templ(R"({"name": "L", "children": [{^"template": "Loop"}]})")}},
       {}, "template Loop -> Loop contains itself"},
      {"TemplatesContainingEachOther",
       {sceneA(scene(R"({"template": "Outer"})")),
        {"templates/Outer.json", templ(R"({"name": "O", "children": [{"template": "Inner"}]})")},
        {"templates/Inner.json", templ(R"({"name": "I", "children": [{"name": "Deep", "children": [{^"template": "Outer"}]}]})")}},
       {}, "template Outer -> Inner -> Outer contains itself"},
      {"ArraysAndObjectsNestedTooDeep",
       {sceneA(scene(chain(30000, 512)))}, {}, "arrays and objects nest deeper than 1024 levels"},
      {"ObjectsNestedTooDeep",
       {sceneA(scene(chain(300, 257)))}, {}, "objects nest deeper than 256 levels (counting the objects of template copies)"},
      {"ObjectsNestedTooDeepThroughATemplateCopy",
       {sceneA(scene(R"({"name": "Top", "children": [{"template": "Tower"}]})")),
        {"templates/Tower.json", templ(chain(300, 256))}},
       {}, "objects nest deeper than 256 levels..."},
      {"ControllerNumberOutOfRange",
       {sceneA(R"({"objects": [{"name": "A", "components": [{"type": "Animator", ^"controller": "Big"}]}]})"),
        {"anim/Big.json", R"({"layers": [{"states": [{"name": "S", "length": 1e400}]}]})"}},
       {}, "in anim/Big.json:1:49: number out of range: 1e400"},
      {"ControllerIntegerThatWouldWrap",
       {sceneA(R"({"objects": [{"name": "A", "components": [{"type": "Animator", ^"controller": "Wrap"}]}]})"),
        {"anim/Wrap.json",
         R"({"parameters": [{"name": "P", "type": "int", "default": 18446744073709551615}], "layers": [{"states": [{"name": "S"}]}]})"}},
       {}, "in anim/Wrap.json:1:46: expected a whole number (32-bit), found 18446744073709551615"},
      {"ControllerNameLongerThanAFileName",
       {sceneA(R"({"objects": [{"name": "A", "components": [{"type": "Animator", ^"controller": ")" + longName + "\"}]}]}")},
       {}, "cannot look for animation controller \"" + longName + "\" (..."},
  };
}

// A throwaway content folder with a build list of scenes A and B.
class ContentFolder : public ::testing::Test {
 protected:
  // Runs before each test, so the two registration calls must bear repetition when tests share a
  // process. Scene B is valid and empty, which leaves scene A as the one that the cases fill.
  void SetUp() override {
    registerPlatformTypes();
    registerGameTypes();
    dir_ = test::freshTestDir("content-errors");
    write({"build.json", R"({"scenes": ["A", "B"]})"});
    write({"scenes/B.json", R"({"objects": []})"});
    std::filesystem::create_directories(dir_ / "templates");
    std::filesystem::create_directories(dir_ / "anim");
  }
  // Writes the file without its mark; returns where the mark stood (0, 0 for none).
  std::pair<int, int> write(const File& f) const {
    std::filesystem::path p = dir_ / f.path;
    std::filesystem::create_directories(p.parent_path());
    std::string text = f.text;
    std::pair<int, int> at{0, 0};
    // The position is worked out after the mark is gone, so it matches the text the loader reads;
    // m is then the index of the character that followed the mark.
    if (std::size_t m = text.find(kMark); m != std::string::npos) {
      text.erase(m, 1);
      std::size_t lineStart = text.rfind('\n', m);
      at.first = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(m), '\n'));
      at.second = static_cast<int>(lineStart == std::string::npos ? m + 1 : m - lineStart);
    }
    // Binary mode keeps newlines as they are, and the temporary stream closes at the end of the
    // statement, so the file is complete before a load reads it.
    std::ofstream(p, std::ios::binary) << text;
    return at;
  }
  std::filesystem::path dir_;
  test::LogCapture log_;
};

class ContentErrorTest : public ContentFolder, public ::testing::WithParamInterface<BadContent> {};

// Builds the case's folder, loads scene 0 and compares the error's file, line and column with the
// mark. For a bad controller the mark stays in the scene, at the key that names it, while the
// controller's own file and place appear inside the message.
TEST_P(ContentErrorTest, NamesTheFileThePlaceAndWhatIsWrong) {
  const BadContent& c = GetParam();
  std::string markedFile;
  std::pair<int, int> at{0, 0};
  for (const File& f : c.files) {
    auto here = write(f);
    // Lines count from 1, so a zero means this file had no mark.
    if (here.first) {
      markedFile = f.path;
      at = here;
    }
  }
  for (const std::string& f : c.folders) std::filesystem::create_directories(dir_ / f);
  ASSERT_FALSE(markedFile.empty()) << "each case marks where its error points";

  Engine e;
  e.setContentDir(dir_.string());
  e.loadBuildList();
  try {
    e.loadSceneNow(0);
    // FAIL returns from the test, so the checks after the catch run only when a ContentError was
    // thrown.
    FAIL() << "loaded without an error";
  } catch (const ContentError& err) {
    EXPECT_EQ(err.file, (dir_ / markedFile).string());
    EXPECT_EQ(std::make_pair(err.line, err.column), at) << err.text();
    // A message ending in "..." is compared as a prefix, for errors whose tail this table leaves
    // open.
    if (c.message.ends_with("..."))
      EXPECT_EQ(err.message.rfind(c.message.substr(0, c.message.size() - 3), 0), 0u) << err.message;
    else
      EXPECT_EQ(err.message, c.message);
  }
  EXPECT_EQ(e.sceneIndex(), -1) << "a failed load leaves nothing half-built";
  EXPECT_TRUE(e.allObjects().empty());
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ContentErrorTest, ::testing::ValuesIn(badContent()),
                         [](const ::testing::TestParamInfo<BadContent>& i) { return i.param.name; });

using ContentLimitsTest = ContentFolder;

// Top is object 1, the tower's N objects follow, and Leaf lands on the last level allowed. With a
// limit of 256 the chain has 254 N objects at levels 2 to 255 and Leaf at 256; one more would
// fail.
TEST_F(ContentLimitsTest, ContentJustInsideTheLimitsLoads) {
  // A full-depth tower made of a scene object and a template copy, and a
  // template that names itself in a field (a reference, not a copy of itself).
  write({"templates/Tower.json", templ(chain(ContentLoader::kMaxObjectDepth - 2))});
  write({"templates/Sparky.json",
         templ(R"({"name": "S", "components": [{"type": "collisionWithEnemyDetection", "Spark": "Sparky"}]})")});
  write(sceneA(scene(R"({"name": "Top", "children": [{"template": "Tower"}]}, {"template": "Sparky"})")));
  Engine e;
  e.setContentDir(dir_.string());
  e.loadBuildList();
  try {
    e.loadSceneNow(0);
  } catch (const ContentError& err) {
    FAIL() << err.text();
  }
  // The path starts with one N, and the loop adds the rest, so it names kMaxObjectDepth - 2 of
  // them.
  std::string path = "Top/N";
  for (int i = 1; i < ContentLoader::kMaxObjectDepth - 2; ++i) path += "/N";
  EXPECT_NE(e.findPath(path + "/Leaf"), nullptr);
  EXPECT_NE(e.findPath("S"), nullptr);
}

// Through the real binary: a content error is one line and exit status 3.
TEST_F(ContentLimitsTest, TheGameStopsWithStatusThreeOnBadContent) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"objects": [{"name": "A", "position": [0, 1e400, 0]}]})", "number out of range: 1e400"},
      {scene(chain(30000)), "arrays and objects nest deeper than 1024 levels"},
  };
  for (const auto& [text, message] : cases) {
    write(sceneA(text));
    test::GameRun r = test::runGame(dir_.string(), "--content " + dir_.string() + " --frames 1");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("content error: " + (dir_ / "scenes/A.json").string() + ":1:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    // Rules out a failure that reaches the program's general handler instead of being reported as
    // a content error.
    EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
  }
  // The scene from the last turn is still too deep, so this also shows that the settings error is
  // reported even with a bad scene behind it. The number starts at column 8 of the second line.
  write({"settings.json", "{\"store.page\": \"x\",\n \"n\": [1e400]}"});
  test::GameRun r = test::runGame(dir_.string(), "--content " + dir_.string() + " --frames 1");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("content error: " + (dir_ / "settings.json").string() + ":2:8: number out of range: 1e400"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace ht
