#pragma once
// stb_truetype trusts every offset in a font file, so a damaged file would be
// read out of bounds: a font is checked before stb sees it.
#include <string>
#include <vector>

namespace ht::render {

// Why the TrueType/OpenType file cannot be used, or empty when its table
// directory and the tables stb reads all lie within it.
std::string fontProblem(const std::vector<unsigned char>& ttf);

}  // namespace ht::render
