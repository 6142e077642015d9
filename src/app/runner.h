#pragma once
// The command line and the run loop of herotrials.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run_limits.h"

namespace ht {

struct RunOptions {
  bool headless = false;
  int windowWidth = 1280;         // --window WxH
  int windowHeight = 720;
  bool windowGiven = false;
  bool gles = false;              // --gles: ask for OpenGL ES 3.0 first
  bool stats = false;             // --stats (windowed runs)
  bool dtGiven = false;           // --dt: a windowed run's frames are all exactly dt long
  std::string dataDir;            // empty: the platform's per-user folder
  std::string contentDir;         // empty: the built-in content folder
  std::optional<std::string> scene;
  double dt = kDefaultDt;
  std::optional<long long> frames;
  std::optional<double> seconds;
  std::string scriptFile;
  std::uint64_t seed = 0;
  std::string logFile;
  bool trace = false;
  bool offline = false;
  bool mute = false;  // a windowed run that opens no sound device
  std::vector<std::pair<std::string, std::string>> settings;  // --set KEY=VALUE
  bool bot = false;  // --bot: the player-bot plays the level
  bool help = false;
};

enum ExitCode { kExitDone = 0, kExitOther = 1, kExitUsage = 2, kExitContent = 3 };

// Returns an error text for bad arguments, empty when they are fine. Only
// fills the options: nothing is opened, read or set up.
std::string parseArgs(int argc, const char* const* argv, RunOptions& out);
const char* usageText();

// Runs the game; returns the exit status. Whatever the run made current
// (preferences, input, touch controls, app, engine) is cleared when it returns.
int run(const RunOptions& opts);

}  // namespace ht
