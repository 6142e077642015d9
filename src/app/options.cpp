/*
 * Reads the arguments through a table in which each row checks and stores its own value, then
 * checks what only the whole set can show: options that exclude each other and the run's length.
 * Errors travel as text, empty meaning success, and the first one ends the parse with the options
 * only partly filled. The same rows, in the same order, give the help text. The "given" marks set
 * along the way let the run tell an explicit choice from a default when a recording's header
 * brings its own values.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>

#include "app/run_limits.h"
#include "app/runner.h"
#include "platform/core/version.h"
#include "platform/core/log.h"
#include "platform/port/number.h"

namespace ht {

const char* versionText() { return gameVersion(); }

namespace {

bool parseDouble(const std::string& s, double& out) {
  return port::readNumber(s, out);
}
// Succeeds only when the whole text is one number that fits I: "12x", "" and " 12" all fail. After
// a failure out may still have changed ("12x" leaves 12 in it), so callers must test the result
// before using it.
template <class I>
bool parseInt(const std::string& s, I& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string dtRangeText() { return "from " + numText(kMinDt) + " to " + numText(kMaxDt); }
std::string framesRangeText() { return "from 0 to " + std::to_string(kMaxRunFrames); }

std::string parseWindow(RunOptions& o, const std::string& v) {
  // Splits at the first x, so "1280x720" gives 1280 and 720, while "1280x720x2" fails because
  // "720x2" is not a whole number. Nothing is stored until both sides pass.
  std::size_t x = v.find('x');
  int w = 0, h = 0;
  if (x == std::string::npos || !parseInt(v.substr(0, x), w) || !parseInt(v.substr(x + 1), h) ||
      w < kMinWindowSide || h < kMinWindowSide || w > kMaxWindowSide || h > kMaxWindowSide)
    return "--window needs WIDTHxHEIGHT in pixels, each from " + std::to_string(kMinWindowSide) + " to " +
           std::to_string(kMaxWindowSide) + ", not \"" + v + "\"";
  o.windowWidth = w;
  o.windowHeight = h;
  o.windowGiven = true;
  return "";
}

std::string parseSafeArea(RunOptions& o, const std::string& v) {
  int edge[4] = {};
  std::size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    // The first three edges must each end at a comma; the fourth takes all the text that is left.
    // So "1,2,3" fails at the third edge for want of a comma, and "1,2,3,4,5" fails at the fourth,
    // which reads "4,5".
    const std::size_t comma = i < 3 ? v.find(',', from) : v.size();
    if (comma == std::string::npos || !parseInt(v.substr(from, comma - from), edge[i]) || edge[i] < 0 ||
        edge[i] > kMaxWindowSide)
      return "--safe-area needs LEFT,TOP,RIGHT,BOTTOM in pixels, each from 0 to " + std::to_string(kMaxWindowSide) +
             ", not \"" + v + "\"";
    from = comma + 1;
  }
  o.safeArea = SafeAreaInsets{edge[0], edge[1], edge[2], edge[3]};
  return "";
}

std::string parseDpi(RunOptions& o, const std::string& v) {
  double d = 0;
  if (!parseDouble(v, d) || d < 40 || d > 1000)
    return "--dpi needs the screen's dots per inch, from 40 to 1000, not \"" + v + "\"";
  o.dpi = d;
  return "";
}

// Flags and values in the order --help lists them.
const std::vector<OptionRow> kOptions = {
    {"--headless", nullptr, "run without a window or sound device (tests, scripted play)",
     [](RunOptions& o, const std::string&) { o.headless = true; return std::string(); }},
    {"--data-dir", "DIR", "folder of the saved progress and the logs (default: the user's save folder)",
     [](RunOptions& o, const std::string& v) {
       o.dataDir = v;
       return v.empty() ? std::string("--data-dir needs a folder") : std::string();
     }},
    {"--content", "DIR", "the game's content folder (default: HT_CONTENT, else the one installed with the game)",
     [](RunOptions& o, const std::string& v) { o.contentDir = v; return std::string(); }},
    {"--scene", "NAME|INDEX", "start in this scene of the build list instead of scene 0",
     [](RunOptions& o, const std::string& v) {
       if (v.empty()) return std::string("--scene needs a scene name or index");
       o.scene = v;
       return std::string();
     }},
    {"--dt", "SECONDS", "every frame exactly this long (default 1/60 headless; windowed runs follow the clock)",
     [](RunOptions& o, const std::string& v) {
       // The range is tested as a negated "inside", so a NaN, which compares false with
       // everything, is refused too.
       if (!parseDouble(v, o.dt) || !(o.dt >= kMinDt && o.dt <= kMaxDt))
         return "--dt needs a number of seconds " + dtRangeText() + ", not \"" + v + "\"";
       // Also switches a windowed run from following the clock to fixed steps.
       o.dtGiven = true;
       return std::string();
     }},
    {"--frames", "N", "stop after N frames",
     [](RunOptions& o, const std::string& v) {
       long long n = 0;
       // Zero is allowed: the run then sets up and ends before its first frame.
       if (!parseInt(v, n) || n < 0 || n > kMaxRunFrames)
         return "--frames needs a whole number of frames " + framesRangeText() + ", not \"" + v + "\"";
       o.frames = n;
       return std::string();
     }},
    {"--seconds", "S", "stop after S seconds of game frames",
     [](RunOptions& o, const std::string& v) {
       double s = 0;
       // Only the sign is checked here. Whether the duration is finite and fits the frame limit
       // depends partly on --dt, which may still follow, so runLengthError decides that.
       if (!parseDouble(v, s) || s < 0) return "--seconds needs a number of seconds, not \"" + v + "\"";
       o.seconds = s;
       return std::string();
     }},
    {"--script", "FILE", "play the commands of a script (docs/scripting.md)",
     [](RunOptions& o, const std::string& v) { o.scriptFile = v; return std::string(); }},
    {"--record", "FILE", "write the run's input to FILE as a script that plays the run again",
     [](RunOptions& o, const std::string& v) {
       o.recordFile = v;
       return v.empty() ? std::string("--record needs a file") : std::string();
     }},
    {"--seed", "N", "seed of the game's random numbers",
     [](RunOptions& o, const std::string& v) {
       if (!parseInt(v, o.seed)) return "--seed needs a whole number, not \"" + v + "\"";
       // Without this mark a script's recorded seed simply replaces the default; with it, a
       // different recorded seed is an error.
       o.seedGiven = true;
       return std::string();
     }},
    {"--log", "FILE|-", "write the whole log to FILE, or to the terminal with -",
     [](RunOptions& o, const std::string& v) {
       if (v.empty()) return std::string("--log needs a file, or - for the terminal");
       o.logFile = v;
       return std::string();
     }},
    {"--verbose", nullptr, "the whole log on the terminal (windowed runs keep it in the save folder otherwise)",
     [](RunOptions& o, const std::string&) { o.verbose = true; return std::string(); }},
    {"--trace", nullptr, "add the engine's events to the log",
     [](RunOptions& o, const std::string&) { o.trace = true; return std::string(); }},
    {"--offline", nullptr, "the network reads as unreachable",
     [](RunOptions& o, const std::string&) { o.offline = true; return std::string(); }},
    {"--mute", nullptr, "a windowed run that opens no sound device",
     [](RunOptions& o, const std::string&) { o.mute = true; return std::string(); }},
    {"--set", "KEY=VALUE", "change a setting of content/settings.json for this run",
     [](RunOptions& o, const std::string& v) {
       std::size_t eq = v.find('=');
       // Splits at the first equals sign, so "a=b=c" sets a to "b=c" and "a=" sets it to empty
       // text, but "=b" has no key and is refused. Repeated --set options add up, in the order
       // given.
       if (eq == std::string::npos || eq == 0) return "--set needs KEY=VALUE, not \"" + v + "\"";
       o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
       return std::string();
     }},
    {"--window", "WxH", "the window's size in pixels (default 1280x720)", parseWindow},
    {"--safe-area", "L,T,R,B", "keep the interface this many pixels clear of each edge (notches, corners)",
     parseSafeArea},
    {"--dpi", "N", "the screen's dots per inch, for the adverts' and buttons' real size (default: the display's)",
     parseDpi},
    {"--gles", nullptr, "ask for OpenGL ES 3.0 first",
     [](RunOptions& o, const std::string&) { o.gles = true; return std::string(); }},
    {"--stats", nullptr, "log frame rate and draw counts once a second (windowed runs)",
     [](RunOptions& o, const std::string&) { o.stats = true; return std::string(); }},
    {"--bot", nullptr, "the player-bot plays the challenge level; the run ends once the level's end panel shows",
     [](RunOptions& o, const std::string&) { o.bot = true; return std::string(); }},
    {"--version", nullptr, "print the version and stop",
     [](RunOptions& o, const std::string&) { o.version = true; return std::string(); }},
    {"--help", nullptr, "print this list and stop",
     [](RunOptions& o, const std::string&) { o.help = true; return std::string(); }},
};

}  // namespace

const std::vector<OptionRow>& optionTable() { return kOptions; }

// The order matters: framesFor divides by dt and expects it within the limits, so dt is checked
// first. For example, 2000 seconds at a dt of 0.0001 would be 20,000,000 frames, over the limit of
// 10,000,000, while the same duration at 1/60 is 120,000 and passes.
std::string runLengthError(const RunOptions& o) {
  if (!(o.dt >= kMinDt && o.dt <= kMaxDt)) return "--dt must be " + dtRangeText() + " seconds, not " + numText(o.dt);
  if (o.frames && (*o.frames < 0 || *o.frames > kMaxRunFrames))
    return "--frames must be " + framesRangeText() + ", not " + std::to_string(*o.frames);
  if (o.seconds && !(*o.seconds >= 0 && std::isfinite(*o.seconds)))
    return "--seconds must be a number of seconds of at least 0, not " + numText(*o.seconds);
  if (o.seconds && framesFor(*o.seconds, o.dt) < 0)
    return "--seconds " + numText(*o.seconds) + " at --dt " + numText(o.dt) + " is more than " +
           std::to_string(kMaxRunFrames) + " frames";
  return "";
}

const char* usageText() {
  // Built once, on the first call, and kept for the life of the program, so the returned pointer
  // stays valid.
  static const std::string text = [] {
    std::string t = std::string("Hero Trials ") + versionText() + "\nusage: herotrials [OPTION]...\n";
    std::vector<std::string> heads;
    std::size_t width = 0;
    // A first pass finds the widest heading, so the second can line up the help column. The widest
    // is "--safe-area L,T,R,B" with 19 characters; "--dpi N" has 7 and so gets 19 - 7 + 2 = 14
    // spaces.
    for (const OptionRow& s : kOptions) {
      heads.push_back(std::string(s.name) + (s.value ? std::string(" ") + s.value : ""));
      width = std::max(width, heads.back().size());
    }
    for (std::size_t i = 0; i < kOptions.size(); ++i)
      t += "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') + kOptions[i].help + "\n";
    return t;
  }();
  return text.c_str();
}

std::string parseArgs(int argc, const char* const* argv, RunOptions& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h") a = "--help";
    const OptionRow* row = nullptr;
    for (const OptionRow& s : kOptions)
      if (a == s.name) row = &s;
    // Names must match a row exactly, so "--dt=0.1" is an unknown argument.
    if (!row) return "unknown argument \"" + a + "\"";
    std::string v;
    if (row->value) {
      if (i + 1 >= argc) return a + " needs a value";
      // The next argument is taken whatever it looks like, which is what lets "--log -" and
      // negative numbers through. The extra step of i keeps it from being read as an option
      // itself.
      v = argv[++i];
    }
    if (std::string err = row->apply(o, v); !err.empty()) return err;
  }
  // These checks wait until every argument is read, so the order of options does not matter.
  // --help and --version get no exception: an error elsewhere on the line is reported instead of
  // them.
  if (o.frames && o.seconds) return "--frames and --seconds cannot be used together";
  if (o.headless && o.stats) return "--stats needs a windowed run (it reports what was drawn); leave out --headless";
  if (o.headless && o.windowGiven) return "--window cannot be used with --headless";
  if (o.headless && o.gles) return "--gles cannot be used with --headless";
  // --dt may come after --seconds, so the length is checked once both are known.
  return runLengthError(o);
}

}  // namespace ht
