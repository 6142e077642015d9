/*
 * Checks a font's bytes before stb_truetype parses them: the header and table directory, then the
 * tables stb needs, then the character map's subtable offsets. Each step reads within bounds the
 * earlier ones proved, so their order matters; the first failure returns its reason.
 */
#include "platform/render/font_file.h"

#include <cstdint>
#include <cstring>

namespace ht::render {

namespace {

// Font files are big-endian. Each byte is widened before its shift, since a top byte of 0x80 or
// more would overflow an int.
std::uint32_t u32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

struct Table {
  std::uint64_t offset = 0, length = 0;
  bool found = false;
};

}  // namespace

std::string fontProblem(const std::vector<unsigned char>& f) {
  const std::uint64_t size = f.size();
  if (size < 12) return "too short for a font (" + std::to_string(size) + " bytes)";
  const std::uint32_t version = u32(f.data());
  if (version != 0x00010000 && version != 0x74727565 /* true */ && version != 0x4F54544F /* OTTO */)
    return "not a TrueType or OpenType font";
  const std::uint64_t tables = u16(f.data() + 4);
  if (12 + 16 * tables > size) return "its table directory runs past the end of the file";
  // The tables stb reads, with the least length its reads need.
  struct Need {
    const char* tag;
    std::uint64_t least;
    Table t;
  } needs[] = {{"cmap", 4, {}}, {"head", 54, {}}, {"hhea", 36, {}}, {"hmtx", 4, {}},
               {"maxp", 6, {}}, {"loca", 0, {}},  {"glyf", 0, {}},  {"CFF ", 0, {}}};
  for (std::uint64_t i = 0; i < tables; ++i) {
    const unsigned char* r = f.data() + 12 + 16 * i;
    const std::uint64_t off = u32(r + 8), len = u32(r + 12);
    // Both come from 32-bit fields but are held in 64 bits, so the sum cannot wrap.
    if (off + len > size) return "its table " + std::string(reinterpret_cast<const char*>(r), 4) + " runs past the end of the file";
    for (Need& n : needs)
      if (std::memcmp(r, n.tag, 4) == 0) n.t = {off, len, true};
  }
  // These five are required; loca with glyf, or CFF alone, is judged below.
  for (int i = 0; i < 5; ++i)
    if (!needs[i].t.found || needs[i].t.length < needs[i].least)
      return std::string("its ") + needs[i].tag + " table is missing or short";
  const bool outlines = (needs[5].t.found && needs[6].t.found) || needs[7].t.found;
  if (!outlines) return "it has no glyph outlines";
  // The character map's subtables, which stb follows to find the glyphs.
  const Table& cmap = needs[0].t;
  const std::uint64_t subtables = u16(f.data() + cmap.offset + 2);
  if (4 + 8 * subtables > cmap.length) return "its cmap table runs past its end";
  for (std::uint64_t i = 0; i < subtables; ++i) {
    // The offset counts from the table's start. For i = 1 its field lies 16 bytes in: 4 of header,
    // 8 of the first record, 4 of ids.
    const std::uint64_t at = cmap.offset + u32(f.data() + cmap.offset + 4 + 8 * i + 4);
    if (at + 4 > size) return "its cmap table points past the end of the file";
  }
  return "";
}

}  // namespace ht::render
