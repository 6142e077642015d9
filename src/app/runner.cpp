#include "app/runner.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/game_types.h"
#include "app/script.h"
#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/app/settings.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/anim/animator.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/touch/touch.h"

#ifndef HT_CONTENT_DIR
#define HT_CONTENT_DIR "content"
#endif

namespace ht {

const char* usageText() {
  return "usage: herotrials [--headless] [--data-dir DIR] [--scene NAME|INDEX] [--dt SECONDS]\n"
         "                  [--frames N | --seconds S] [--script FILE] [--seed N] [--log FILE]\n"
         "                  [--trace] [--offline] [--content DIR] [--set KEY=VALUE] [--help]\n";
}

namespace {

bool parseDouble(const std::string& s, double& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}
template <class I>
bool parseInt(const std::string& s, I& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

void say(const std::string& text) {
  Log::get().line(text);
  Log::get().flush();
  std::fprintf(stderr, "herotrials: %s\n", text.c_str());
}

}  // namespace

std::string parseArgs(int argc, const char* const* argv, RunOptions& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) -> std::string {
      if (i + 1 >= argc) return a + " needs a value";
      out = argv[++i];
      return "";
    };
    std::string v, err;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--offline") {
      o.offline = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--data-dir") {
      if (!(err = value(o.dataDir)).empty()) return err;
      if (o.dataDir.empty()) return "--data-dir needs a folder";
    } else if (a == "--content") {
      if (!(err = value(o.contentDir)).empty()) return err;
    } else if (a == "--scene") {
      if (!(err = value(v)).empty()) return err;
      if (v.empty()) return "--scene needs a scene name or index";
      o.scene = v;
    } else if (a == "--dt") {
      if (!(err = value(v)).empty()) return err;
      if (!parseDouble(v, o.dt) || o.dt <= 0 || o.dt > 1) return "--dt needs a number of seconds above 0 and at most 1, not \"" + v + "\"";
    } else if (a == "--frames") {
      if (!(err = value(v)).empty()) return err;
      long long n = 0;
      if (!parseInt(v, n) || n < 0) return "--frames needs a whole number of frames, not \"" + v + "\"";
      o.frames = n;
    } else if (a == "--seconds") {
      if (!(err = value(v)).empty()) return err;
      double s = 0;
      if (!parseDouble(v, s) || s < 0) return "--seconds needs a number of seconds, not \"" + v + "\"";
      o.seconds = s;
    } else if (a == "--script") {
      if (!(err = value(o.scriptFile)).empty()) return err;
    } else if (a == "--seed") {
      if (!(err = value(v)).empty()) return err;
      if (!parseInt(v, o.seed)) return "--seed needs a whole number, not \"" + v + "\"";
    } else if (a == "--log") {
      if (!(err = value(o.logFile)).empty()) return err;
    } else if (a == "--set") {
      if (!(err = value(v)).empty()) return err;
      std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return "--set needs KEY=VALUE, not \"" + v + "\"";
      o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else {
      return "unknown argument \"" + a + "\"";
    }
  }
  if (o.frames && o.seconds) return "--frames and --seconds cannot be used together";
  return "";
}

int run(const RunOptions& opts) {
  Log& log = Log::get();
  if (!opts.logFile.empty() && !log.openFile(opts.logFile)) {
    std::fprintf(stderr, "herotrials: cannot write the log file %s\n", opts.logFile.c_str());
    return kExitUsage;
  }
  log.setTrace(opts.trace);

  if (!opts.headless) {
    // Until the windowed front end lands, a run without --headless says so plainly.
    say("the windowed front end is not built yet; run with --headless");
    return kExitUsage;
  }

  std::optional<Script> script;
  if (!opts.scriptFile.empty()) {
    std::ifstream in(opts.scriptFile);
    if (!in) {
      say("cannot read the script " + opts.scriptFile);
      return kExitUsage;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string err;
    script = Script::parse(ss.str(), err);
    if (!script) {
      say(err);
      return kExitUsage;
    }
  }

  const std::string content = opts.contentDir.empty() ? HT_CONTENT_DIR : opts.contentDir;
  Settings& settings = Settings::get();
  if (std::filesystem::exists(content + "/settings.json")) {
    std::string err = settings.loadFile(content + "/settings.json");
    if (!err.empty()) {
      say("content error: " + err);
      return kExitContent;
    }
  }
  for (auto& [k, v] : opts.settings) settings.set(k, v);
  const std::string fill = settings.text("ads.fill", "always");
  if (!ads::AdSdk::parseFill(fill)) {
    say("setting ads.fill must be always, never or a whole number N of at least 1, not \"" + fill + "\"");
    return kExitUsage;
  }

  Random::seed(opts.seed);

  PrefStore prefs(opts.dataDir.empty() ? PrefStore::defaultDir() : opts.dataDir);
  prefs.load();
  PrefStore::setCurrent(&prefs);

  InputState input;
  InputState::setCurrent(&input);
  TouchControls touch;
  TouchControls::setCurrent(&touch);
  App app;
  App::setCurrent(&app);
  // "network" setting: lan (default), carrier or none; --offline wins.
  const std::string net = settings.text("network", "lan");
  if (net == "carrier")
    app.setOnlineKind(Reachability::ViaCarrierDataNetwork);
  else if (net == "none")
    app.setOnlineKind(Reachability::NotReachable);
  else if (net != "lan") {
    say("setting network must be lan, carrier or none, not \"" + net + "\"");
    return kExitUsage;
  }
  if (opts.offline) app.setNetwork(false);

  // A headless run's real time is its frames times dt, so advert loads and
  // closes land on the same frame in every run.
  double realTime = 0;
  ads::AdSdk& adsdk = ads::AdSdk::get();
  adsdk.reset();
  adsdk.setClock([&realTime] { return realTime; });
  adsdk.configure(settings);
  struct AdSdkRelease {
    ~AdSdkRelease() { ads::AdSdk::get().reset(); }
  } adsdkRelease;

  registerGameTypes();
  Engine engine;
  PhysicsWorld physics(engine);
  if (std::string err = applyPhysicsSettings(settings); !err.empty()) {
    say(err);
    PrefStore::setCurrent(nullptr);
    return kExitUsage;
  }
  installAnimationPass(engine);
  engine.setContentDir(content);
  engine.hooks.sampleInput = [&] {
    input.beginFrame();
    touch.beginFrame();
  };

  int start = 0;
  try {
    engine.loadBuildList();
    if (opts.scene) {
      int idx = -1;
      if (!parseInt(*opts.scene, idx)) {
        const auto& names = engine.buildList();
        for (std::size_t i = 0; i < names.size(); ++i)
          if (names[i] == *opts.scene) idx = static_cast<int>(i);
      }
      if (idx < 0 || static_cast<std::size_t>(idx) >= engine.buildList().size()) {
        say("--scene: no scene \"" + *opts.scene + "\" in the build");
        PrefStore::setCurrent(nullptr);
        return kExitUsage;
      }
      start = idx;
    }
    engine.loadSceneNow(start);
  } catch (const ContentError& e) {
    say(e.text());
    PrefStore::setCurrent(nullptr);
    return kExitContent;
  }

  std::optional<ScriptPlayer> player;
  if (script) player.emplace(std::move(*script), engine, input, touch, app);

  long long limit = -1;
  if (opts.frames) limit = *opts.frames;
  if (opts.seconds) limit = static_cast<long long>(std::ceil(*opts.seconds / opts.dt - 1e-9));

  int status = kExitDone;
  for (long long n = 0; limit < 0 || n < limit; ++n) {
    if (player && !player->beforeFrame(opts.dt)) {
      if (player->error()) {
        say(*player->error());
        status = kExitUsage;
      }
      if (player->quitRequested()) app.quit();
      break;
    }
    adsdk.pump();
    engine.frame(opts.dt);
    realTime += opts.dt;
    log.flush();
    if (engine.contentFailure) {
      status = kExitContent;
      std::fprintf(stderr, "herotrials: %s\n", engine.contentFailure->c_str());
      break;
    }
    if (app.quitRequested()) break;
  }
  log.flush();
  PrefStore::setCurrent(nullptr);
  InputState::setCurrent(nullptr);
  TouchControls::setCurrent(nullptr);
  App::setCurrent(nullptr);
  return status;
}

}  // namespace ht
