#pragma once
// The command line and the run loop of herotrials.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run_limits.h"

namespace ht {

// Pixels of the window kept clear of the interface at each edge.
struct SafeAreaInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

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
  bool verbose = false;           // --verbose: the whole log on the terminal
  std::optional<SafeAreaInsets> safeArea;  // --safe-area; otherwise what the platform reports
  std::optional<double> dpi;      // --dpi; otherwise what the display reports
  bool help = false;
  bool version = false;
};

enum ExitCode { kExitDone = 0, kExitOther = 1, kExitUsage = 2, kExitContent = 3 };

// Returns an error text for bad arguments, empty when they are fine. Only
// fills the options: nothing is opened, read or set up. The options are
// those of app/options.h's table.
std::string parseArgs(int argc, const char* const* argv, RunOptions& out);
const char* usageText();

// The folder of the log files and crash reports: "logs" in the save folder
// (the data folder given, or the user's).
std::string logFolder(const std::string& dataDir);
inline constexpr int kLogRunsKept = 5;

// Runs the game; returns the exit status. Whatever the run made current
// (preferences, input, touch controls, app, engine) is cleared when it returns.
int run(const RunOptions& opts);

}  // namespace ht
