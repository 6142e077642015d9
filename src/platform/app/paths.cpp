/*
 * Finds the content folder, going from an explicit choice to the environment and then to guesses
 * around the executable. A folder named by the caller or by HT_CONTENT is returned unchecked; only
 * the guesses must hold a build.json.
 */
#include "platform/app/paths.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

namespace ht {

std::vector<std::string> contentCandidates(const std::string& exeDir) {
  // With no executable folder to start from, the guess is relative to the working directory.
  if (exeDir.empty()) return {"content"};
  return {exeDir + "content", exeDir + "../share/herotrials/content"};
}

std::string executableDir() {
  char* base = SDL_GetBasePath();
  if (!base) return "";
  std::string dir(base);
  SDL_free(base);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::optional<std::string> findContentDir(const std::string& given, std::string& err) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("HT_CONTENT"); env && env[0]) return std::string(env);
  const std::vector<std::string> where = contentCandidates(executableDir());
  std::error_code ec;
  for (const std::string& d : where)
    if (std::filesystem::is_regular_file(d + "/build.json", ec)) return std::filesystem::path(d).lexically_normal().string();
  err = "cannot find the game's content (looked in";
  for (const std::string& d : where) err += " " + d;
  err += "); name the folder with --content DIR or HT_CONTENT";
  return std::nullopt;
}

}  // namespace ht
