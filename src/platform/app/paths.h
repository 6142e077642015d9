#pragma once
// Where the game's files are: its content, wherever the game was built or
// installed, and the user's save folder.
#include <optional>
#include <string>
#include <vector>

namespace ht {

// The folders searched for content when neither --content nor HT_CONTENT
// names one, nearest first: next to the executable (a build folder), then
// the share folder beside its bin folder (an installed copy).
std::vector<std::string> contentCandidates(const std::string& exeDir);

// The content folder: `given` (--content) if not empty, else the HT_CONTENT
// environment variable, else the first candidate holding a build list. None
// found: nullopt, and err says where it looked.
std::optional<std::string> findContentDir(const std::string& given, std::string& err);

// The executable's folder with a trailing slash, or empty when the platform cannot tell.
std::string executableDir();

}  // namespace ht
