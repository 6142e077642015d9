// A damaged font is refused before stb_truetype reads it, with the same
// error line a missing one gets, and the run goes on without texts.
#include "platform/render/font_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "scenarios/run_game.h"

namespace ht {
namespace {

// Reads the raw bytes, white space included. A file that cannot be opened gives an empty vector,
// so the first test checks the size before it cuts pieces out of it.
std::vector<unsigned char> dejaVu() {
  std::ifstream in(std::string(HT_CONTENT_DIR) + "/fonts/DejaVuSans.ttf", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FontFile, DamagedFontsAreToldApartFromGoodOnes) {
  const std::vector<unsigned char> good = dejaVu();
  ASSERT_GT(good.size(), 1000u);
  EXPECT_EQ(render::fontProblem(good), "");
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* problem;
  };
  // A font file starts with a 12-byte header whose bytes 4 and 5 hold the number of tables, high
  // byte first. With both at 0xff it claims 65535 entries of 16 bytes each, over a megabyte, with
  // none behind them.
  std::vector<unsigned char> hugeDirectory(good.begin(), good.begin() + 12);
  hugeDirectory[4] = hugeDirectory[5] = 0xff;
  std::vector<unsigned char> farTable = good;
  // In a directory entry the offset follows a 4-byte tag and a 4-byte checksum, so byte 20 is its
  // highest byte, and 0x7f there means at least 2130706432.
  farTable[12 + 8] = 0x7f;  // the first table's offset, far past the end
  const Case cases[] = {
      {"empty", {}, "too short for a font (0 bytes)"},
      {"100 zero bytes", std::vector<unsigned char>(100, 0), "not a TrueType or OpenType font"},
      {"only the header", {good.begin(), good.begin() + 12}, "its table directory runs past the end of the file"},
      {"cut in the directory", {good.begin(), good.begin() + 100}, "its table directory runs past the end of the file"},
      {"cut in half", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, "runs past the end of the file"},
      {"one byte short", {good.begin(), good.end() - 1}, "runs past the end of the file"},
      {"65535 tables", hugeDirectory, "its table directory runs past the end of the file"},
      {"a table far away", farTable, "runs past the end of the file"},
  };
  for (const Case& c : cases)
    EXPECT_NE(render::fontProblem(c.bytes).find(c.problem), std::string::npos) << c.what << ": " << render::fontProblem(c.bytes);
}

TEST(FontFile, AWindowedRunWithADamagedFontGoesOnWithoutTexts) {
  namespace fs = std::filesystem;
  const std::string dir = test::freshDir("damaged-font");
  const std::string content = dir + "/content";
  fs::create_directories(content + "/fonts");
  // Links everything but the fonts folder, so the run sees the real content while the damaged
  // fonts lie in a folder of the test's own.
  for (const auto& e : fs::directory_iterator(HT_CONTENT_DIR))
    if (e.path().filename() != "fonts") fs::create_symlink(e.path(), content + "/" + e.path().filename().string());
  test::writeFile(content + "/fonts/DejaVuSans.ttf", std::string(100, '\0'));
  const std::vector<unsigned char> good = dejaVu();
  // 5000 bytes have room for the header and up to 311 directory entries, so this file is cut
  // within its tables rather than in its directory.
  test::writeFile(content + "/fonts/DejaVuSans-Bold.ttf", std::string(good.begin(), good.begin() + 5000));
  test::GameRun run = test::runGame(dir, "--content " + content + " --scene 1 --frames 3", "", true);
  EXPECT_EQ(run.status, 0) << run.err;
  // Two places report the regular font, each saying what is missing from the picture, and the run
  // still ends with status 0.
  EXPECT_TRUE(run.has("error: cannot read the font " + content + "/fonts/DejaVuSans.ttf; texts are not drawn")) << run.out;
  EXPECT_TRUE(run.has("error: cannot read the font " + content +
                      "/fonts/DejaVuSans.ttf; the minimap and adverts are drawn without texts"))
      << run.out;
}

}  // namespace
}  // namespace ht
