// The run (the command line is app/options.cpp). Sections: RunContext:
// set-up of services, sound, scene and window · drawing, screenshots and
// stats · the loop · run().
#include "app/runner.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <SDL.h>

#include "app/game_types.h"
#include "app/recorder.h"
#include "app/options.h"
#include "app/run_limits.h"
#include "app/script.h"
#include "bot/PlayerBot.h"
#include "platform/adsdk/ad_layout.h"
#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/app/crash.h"
#include "platform/app/input_feed.h"
#include "platform/app/paths.h"
#include "platform/core/screen.h"
#include "platform/input/player_settings.h"
#include "platform/app/settings.h"
#include "platform/app/window.h"
#include "platform/audio/audio.h"
#include "platform/core/content.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"
#include "platform/port/host.h"
#include "platform/port/number.h"
#include "platform/anim/animator.h"
#include "platform/frame.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/render/ui_renderer.h"
#include "platform/render/overlays.h"
#include "platform/render/painter_2d.h"
#include "platform/render/world_renderer.h"
#include "platform/services.h"
#include "platform/touch/touch.h"
#include "platform/ui/pointer.h"

namespace ht {

namespace {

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

std::string logFolder(const std::string& dataDir) {
  return (dataDir.empty() ? PrefStore::defaultDir() : dataDir) + "/logs";
}

namespace {

// Everything one run sets up, made current while the run lives. However the
// run ends (a bad setting, a missing scene, a content error, an exception, or
// the last frame), the destructor takes every service down again, so no
// global is left pointing at one that is gone.
// Fingers that work the interface reach it as the pointer does, in the
// pointer's pixels (the drawable's, which may be finer than the window's).
class FingersOnInterface : public TouchControls::Interface {
 public:
  FingersOnInterface(UiPointer& pointer, TouchControls& touch) : pointer_(pointer), touch_(touch) {}
  void setEngine(const Engine* e) { engine_ = e; }
  bool takes(glm::vec2 p) override {
    const glm::vec2 q = toPointer(p);
    return engine_ && pointer_.takes(*engine_, q.x, q.y);
  }
  void down(glm::vec2 p) override {
    const glm::vec2 q = toPointer(p);
    pointer_.down(q.x, q.y);
  }
  void move(glm::vec2 p) override {
    const glm::vec2 q = toPointer(p);
    pointer_.move(q.x, q.y);
  }
  void up(glm::vec2 p) override {
    const glm::vec2 q = toPointer(p);
    pointer_.up(q.x, q.y);
  }

 private:
  glm::vec2 toPointer(glm::vec2 p) const {
    return {p.x * static_cast<float>(pointer_.width()) / static_cast<float>(touch_.screenWidth()),
            p.y * static_cast<float>(pointer_.height()) / static_cast<float>(touch_.screenHeight())};
  }
  UiPointer& pointer_;
  TouchControls& touch_;
  const Engine* engine_ = nullptr;
};

class RunContext {
 public:
  explicit RunContext(const RunOptions& opts) : opts_(opts) {}
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // Opens the log, reads the script and the settings, loads the preferences
  // and the first scene. The exit status when the run cannot start.
  std::optional<int> setup();
  // Plays frames until the run ends; returns its exit status.
  int loop();
  // The same in three parts, for a host that calls back once a frame (a
  // browser): beginLoop, then step until it returns false, then finishLoop.
  void beginLoop();
  bool step();
  int finishLoop();

 private:
  std::optional<int> applyHeader(const ScriptHeader& h);
  std::optional<int> setupRecording(int startScene);
  std::optional<int> setupServices();
  std::optional<int> setupScene();
  // The screen's density and the edges the interface keeps clear.
  void setupScreen();
  void setupSound();
  std::optional<int> setupWindow();
  // The engine's draw step: the scene into the window's back buffer.
  void drawFrame();
  // Writes the screenshots asked for from the frame just drawn; the exit status on a failure.
  std::optional<int> writeScreenshots(std::vector<ScreenshotRequest> shots);
  void logStats(double seconds, long long frames);

  // A copy: in a browser the caller's is gone while frames run, and a
  // recording's header fills in what the command line left out.
  RunOptions opts_;
  // The start a recording's header asks for, checked against --scene once the build is known.
  std::optional<int> headerScene_;
  std::optional<std::string> headerPrefs_;
  std::optional<Recorder> recorder_;
  std::string content_;  // the content folder, found once
  bool ownsLogFile_ = false;
  bool logIsFile_ = false;  // the log went to the save folder's file; the terminal has errors only
  bool ownsMixer_ = false;
  std::optional<Script> script_;
  std::optional<PrefStore> prefs_;
  std::optional<InputState> input_;
  std::optional<TouchControls> touch_;
  UiPointer pointer_;
  std::optional<FingersOnInterface> fingers_;
  std::optional<App> app_;
  std::optional<InputFeed> feed_;
  // A headless run's real time is its frames times dt, so advert loads and
  // closes land on the same frame in every run.
  double realTime_ = 0;
  std::optional<Engine> engine_;
  std::optional<PhysicsWorld> physics_;
  std::optional<ScriptPlayer> player_;
  std::optional<PlayerBot> bot_;
  bool botWatches_ = false;  // a replay of a bot's run: the bot plays along without input
  // The screen a recording last wrote (its header's, then each resize).
  std::pair<int, int> recordedScreen_{0, 0};
  void noteScreen(int w, int h) {
    if (!recorder_ || recordedScreen_ == std::pair{w, h}) return;
    recordedScreen_ = {w, h};
    recorder_->command("resize " + std::to_string(w) + " " + std::to_string(h));
  }
  bool restartOnQuit_ = false;  // setting quit=restart
  double headlessFps_ = 0;      // setting headless.fps: at most this many headless frames a second
  // Windowed runs only. The renderer goes before the window: it holds GL objects of its context.
  std::unique_ptr<GameWindow> window_;
  std::unique_ptr<WorldRenderer> renderer_;
  std::unique_ptr<UiRenderer> uiRenderer_;
  std::unique_ptr<render::Painter2d> painter_;
  int drawnWidth_ = 0, drawnHeight_ = 0;
  bool drewFrame_ = false;
  // The frame loop's state between steps.
  bool realTimeRun_ = false;
  long long limit_ = -1, frames_ = 0, statsFrames_ = 0;
  double tick_ = 0;
  std::uint64_t loopStart_ = 0, lastTick_ = 0, statsFrom_ = 0;
  // Sleeps in naps until `seconds` have passed since the counter read `from`,
  // `now` being the latest read; returns the read that ended the wait. The
  // browser paces frames itself, so there it returns `now` at once.
  std::uint64_t waitUntil([[maybe_unused]] std::uint64_t from, std::uint64_t now, [[maybe_unused]] double seconds,
                          [[maybe_unused]] std::chrono::microseconds nap) const {
#ifndef __EMSCRIPTEN__
    while (static_cast<double>(now - from) * tick_ < seconds) {
      std::this_thread::sleep_for(nap);
      now = SDL_GetPerformanceCounter();
    }
#endif
    return now;
  }
  int status_ = kExitDone;
  bool quitHere_ = false;  // the run itself quit (a script's quit, the window closed)
};

RunContext::~RunContext() {
  player_.reset();
  bot_.reset();
  // The scene goes first, while everything its objects might reach stands.
  physics_.reset();
  engine_.reset();
  painter_.reset();
  uiRenderer_.reset();
  renderer_.reset();
  window_.reset();
  resetServices();  // the adverts' reset also drops the clock that reads realTime_
  if (ownsMixer_) Audio::get().closeMixer();
  Log& log = Log::get();
  log.flush();
  log.setEcho(nullptr);
  if (ownsLogFile_) log.close();
  log.setTrace(false);
}

// In a browser the console is the player's log; no file is kept with the saves.
#ifdef __EMSCRIPTEN__
constexpr bool kBrowser = true;
#else
constexpr bool kBrowser = false;
#endif

std::optional<int> RunContext::setup() {
  Log& log = Log::get();
  if (!opts_.logFile.empty() && opts_.logFile != "-") {
    if (!log.openFile(opts_.logFile)) {
      std::fprintf(stderr, "herotrials: cannot write the log file %s\n", opts_.logFile.c_str());
      return kExitUsage;
    }
    ownsLogFile_ = true;
  } else if (opts_.logFile.empty() && !opts_.headless && !opts_.verbose && !kBrowser) {
    // A player's terminal hears only what went wrong; the whole log is kept
    // with the saves, the last few runs of it, for a report.
    const std::string folder = logFolder(opts_.dataDir);
    if (std::string path = log.openRotated(folder, "herotrials", kLogRunsKept); !path.empty()) {
      ownsLogFile_ = true;
      logIsFile_ = true;
      log.setEcho(stderr);
    } else {
      std::fprintf(stderr, "herotrials: cannot write a log in %s; the log goes to the terminal\n", folder.c_str());
    }
  }
  log.setTrace(opts_.trace);

  // Options built by hand, not by parseArgs, get the same limits.
  if (std::string err = runLengthError(opts_); !err.empty()) {
    say(err);
    return kExitUsage;
  }

  {
    std::string err;
    std::optional<std::string> found = findContentDir(opts_.contentDir, err);
    if (!found) {
      say(err);
      return kExitContent;
    }
    content_ = *found;
  }

  if (!opts_.scriptFile.empty()) {
    std::ifstream in(opts_.scriptFile);
    if (!in) {
      say("cannot read the script " + opts_.scriptFile);
      return kExitUsage;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string err;
    script_ = Script::parse(ss.str(), err, opts_.dt);
    if (!script_) {
      say(err);
      return kExitUsage;
    }
    if (opts_.headless) {
      if (std::string e = script_->headlessError(); !e.empty()) {
        say(e);
        return kExitUsage;
      }
    }
    if (auto status = applyHeader(script_->header)) return status;
  }
  // A recorded run must replay frame for frame, so its frames are all exactly dt long.
  if (!opts_.recordFile.empty()) opts_.dtGiven = true;

  if (!opts_.headless)
    if (auto status = setupWindow()) return status;
  if (auto status = setupServices()) return status;
  setupSound();
  if (auto status = setupScene()) return status;
  if (script_) {
    player_.emplace(std::move(*script_), *engine_, *feed_);
    player_->onResize = [this](int w, int h) {
      if (window_) {
        window_->setSize(w, h);  // the frame's size check records it
        return;
      }
      touch_->setScreen(w, h);
      pointer_.setScreen(w, h);
      noteScreen(w, h);
    };
  }
  // A replay of the bot's run has its input already: the bot only watches, even with --bot.
  if (botWatches_)
    bot_.emplace(*engine_, nullptr);
  else if (opts_.bot)
    bot_.emplace(*engine_, &*feed_);
  if (!opts_.recordFile.empty())
    if (auto status = setupRecording(engine_->sceneIndex())) return status;
  return std::nullopt;
}

// A recording's header states how its run began; the command line may repeat
// a value but not contradict it, or the replay would silently play another run.
std::optional<int> RunContext::applyHeader(const ScriptHeader& h) {
  auto clash = [&](const std::string& option, const std::string& given, const std::string& recorded) {
    say("the script " + opts_.scriptFile + " was recorded with " + option + " " + recorded + ", not " + given);
    return kExitUsage;
  };
  if (h.seed) {
    if (opts_.seedGiven && opts_.seed != *h.seed)
      return clash("--seed", std::to_string(opts_.seed), std::to_string(*h.seed));
    opts_.seed = *h.seed;
  }
  if (h.dt) {
    if (opts_.dtGiven && opts_.dt != *h.dt) return clash("--dt", numText(opts_.dt), numText(*h.dt));
    opts_.dt = *h.dt;
    opts_.dtGiven = true;
  }
  if (h.window) {
    if (opts_.windowGiven && (opts_.windowWidth != h.window->first || opts_.windowHeight != h.window->second))
      return clash("--window", std::to_string(opts_.windowWidth) + "x" + std::to_string(opts_.windowHeight),
                   std::to_string(h.window->first) + "x" + std::to_string(h.window->second));
    opts_.windowWidth = h.window->first;
    opts_.windowHeight = h.window->second;
  }
  if (std::string err = runLengthError(opts_); !err.empty()) {
    say(err);
    return kExitUsage;
  }
  headerScene_ = h.scene;
  if (h.offline) opts_.offline = true;
  botWatches_ = h.bot;
  // The command line's --set come after, so they win.
  opts_.settings.insert(opts_.settings.begin(), h.settings.begin(), h.settings.end());
  headerPrefs_ = h.prefs;
  return std::nullopt;
}

std::optional<int> RunContext::setupRecording(int startScene) {
  ScriptHeader h;
  h.seed = opts_.seed;
  h.scene = startScene;
  // Taps and touches are window pixels: the replay needs the screen they were made on.
  h.window = {opts_.windowWidth, opts_.windowHeight};
  recordedScreen_ = *h.window;
  h.dt = opts_.dt;
  h.offline = opts_.offline;
  h.bot = opts_.bot || botWatches_;
  h.settings = opts_.settings;
  h.prefs = prefs_->startValues();
  std::string err;
  if (!recorder_.emplace().open(opts_.recordFile, h, err)) {
    say(err);
    return kExitUsage;
  }
  feed_->setListener(&*recorder_);
  if (player_) player_->setRecorder(&*recorder_);
  return std::nullopt;
}

std::optional<int> RunContext::setupServices() {
  Audio::get().reset();
  Settings& settings = Settings::get();
  settings.clear();
  const std::string& content = content_;
  // An unreadable content folder (a path too long, a file) is the loader's to report.
  std::error_code ec;
  if (std::filesystem::exists(content + "/settings.json", ec)) {
    std::string err = settings.loadFile(content + "/settings.json");
    if (!err.empty()) {
      say("content error: " + err);
      return kExitContent;
    }
  }
  for (auto& [k, v] : opts_.settings) settings.set(k, v);
  const std::string onQuit = settings.text("quit", "end");
  if (onQuit != "end" && onQuit != "restart") {
    say("setting quit must be end or restart, not \"" + onQuit + "\"");
    return kExitUsage;
  }
  restartOnQuit_ = onQuit == "restart";
  headlessFps_ = settings.number("headless.fps", -1);
  if (settings.text("headless.fps", "").empty()) headlessFps_ = 0;
  if (!(headlessFps_ >= 0 && headlessFps_ <= 1e6)) {
    say("setting headless.fps must be a number of frames a second from 0 (as fast as it can) to 1000000, not \"" +
        settings.text("headless.fps", "") + "\"");
    return kExitUsage;
  }
  const std::string fill = settings.text("ads.fill", "always");
  if (!ads::AdSdk::parseFill(fill)) {
    say("setting ads.fill must be always, never or a whole number N of at least 1, not \"" + fill + "\"");
    return kExitUsage;
  }

  Random::seed(opts_.seed);

  prefs_.emplace(opts_.dataDir.empty() ? PrefStore::defaultDir() : opts_.dataDir);
  // A replay starts from the record its run started from, whatever the folder holds now.
  if (headerPrefs_) {
    if (std::string err = prefs_->loadRecord(*headerPrefs_); !err.empty()) {
      say("the script " + opts_.scriptFile + " holds a bad preference record: " + err);
      return kExitUsage;
    }
  } else {
    prefs_->load();
  }
  PrefStore::setCurrent(&*prefs_);

  InputState::setCurrent(&input_.emplace());
  TouchControls::setCurrent(&touch_.emplace());
  {
    PrefStore& p = *prefs_;
    PlayerSettings::get().load({[&p](const std::string& k) { return p.hasKey(k); },
                                [&p](const std::string& k, int f) { return p.getInt(k, f); },
                                [&p](const std::string& k) { return p.getString(k); },
                                [&p](const std::string& k, int v) { p.setInt(k, v); },
                                [&p](const std::string& k, const std::string& v) { p.setString(k, v); },
                                [&p] { p.save(); },
                                [](const std::string& m) { Log::get().error(m); }});
  }
  // A headless replay of a windowed run taps and touches the screen that run had.
  if (opts_.headless && (opts_.windowWidth != kUiRefWidth || opts_.windowHeight != kUiRefHeight)) {
    touch_->setScreen(opts_.windowWidth, opts_.windowHeight);
    pointer_.setScreen(opts_.windowWidth, opts_.windowHeight);
  }
  UiPointer::setCurrent(&pointer_);
  touch_->setInterface(&fingers_.emplace(pointer_, *touch_));
  // The adverts are drawn over the interface, so they see the pointer first.
  pointer_.setOverlay({[](float x, float y, int w, int h) { return ads::AdSdk::get().tap(x, y, w, h); },
                       [] { return ads::AdSdk::get().fullScreenShowing(); }});
  App& app = app_.emplace();
  App::setCurrent(&app);
  feed_.emplace(*input_, *touch_, app);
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
  if (opts_.offline) app.setNetwork(false);
  // A phone may end an app in the background without a word: what is saved is
  // written out before it goes, and nothing is heard while it is away.
  app.onBackground = [this](bool background) {
    if (background) {
      prefs_->save();
      Log::get().flush();
    }
    Audio::get().setSuspended(background);
  };

  setupScreen();

  ads::AdSdk& adsdk = ads::AdSdk::get();
  adsdk.reset();
  adsdk.setClock([this] { return realTime_; });
  adsdk.configure(settings);
  return std::nullopt;
}

// Windowed runs are heard unless muted; headless ones never open a device. No
// device is no reason to stop: the game goes on silent.
void RunContext::setupSound() {
  if (opts_.headless || opts_.mute) return;
  const std::string& content = content_;
  std::string err;
  if (Audio::get().openMixer(content + "/sounds", err))
    ownsMixer_ = true;
  else
    Log::get().error(err, "; playing without sound");
}

void RunContext::setupScreen() {
  double dpi = opts_.dpi.value_or(160);
#if defined(__ANDROID__) || defined(__IPHONEOS__)
  // A phone reports its real density; a desktop screen is one pixel a dp.
  float reported = 0;
  if (!opts_.dpi && window_ && SDL_GetDisplayDPI(0, &reported, nullptr, nullptr) == 0 && reported > 0) dpi = reported;
#endif
  float perPoint = 1;  // a high-density desktop window has more pixels than points
  if (window_) perPoint = window_->pixelsPerPoint();
  setScreenDensity(static_cast<float>(dpi / 160.0) * perPoint);
  // SDL 2 has no safe-area query of its own; --safe-area stands in for a notch.
  const SafeAreaInsets safe = opts_.safeArea.value_or(SafeAreaInsets{});
  setScreenInsetsSource([safe](int w, int h) {
    const ScreenInsets ads = ads::reservedByBanners(w, h);
    return ScreenInsets{std::max(ads.left, static_cast<float>(safe.left)), std::max(ads.top, static_cast<float>(safe.top)),
                        std::max(ads.right, static_cast<float>(safe.right)),
                        std::max(ads.bottom, static_cast<float>(safe.bottom))};
  });
}

std::optional<int> RunContext::setupScene() {
  registerGameTypes();
  Engine& engine = engine_.emplace();
  fingers_->setEngine(&engine);
  physics_.emplace(engine);
  if (std::string err = applyPhysicsSettings(Settings::get()); !err.empty()) {
    say(err);
    return kExitUsage;
  }
  RunSteps steps;
  steps.input = [this] {
    input_->beginFrame();
    touch_->beginFrame();
  };
  if (window_) steps.draw = [this] { drawFrame(); };
  if (ownsMixer_) steps.endOfFrame = [&engine] { Audio::get().update(engine); };
  wireFrame(engine, std::move(steps));
  engine.setContentDir(content_);

  int start = 0;
  try {
    engine.loadBuildList();
    if (opts_.scene) {
      int idx = -1;
      if (!parseInt(*opts_.scene, idx)) {
        const auto& names = engine.buildList();
        for (std::size_t i = 0; i < names.size(); ++i)
          if (names[i] == *opts_.scene) idx = static_cast<int>(i);
      }
      if (idx < 0 || static_cast<std::size_t>(idx) >= engine.buildList().size()) {
        say("--scene: no scene \"" + *opts_.scene + "\" in the build");
        return kExitUsage;
      }
      start = idx;
      if (headerScene_ && *headerScene_ != start) {
        say("the script " + opts_.scriptFile + " was recorded with --scene " + std::to_string(*headerScene_) +
            ", not " + *opts_.scene);
        return kExitUsage;
      }
    } else if (headerScene_) {
      if (static_cast<std::size_t>(*headerScene_) >= engine.buildList().size()) {
        say("the script " + opts_.scriptFile + " starts in scene " + std::to_string(*headerScene_) +
            ", which is not in the build");
        return kExitUsage;
      }
      start = *headerScene_;
    }
    engine.loadSceneNow(start);
  } catch (const ContentError& e) {
    say(e.text());
    return kExitContent;
  }
  return std::nullopt;
}

std::optional<int> RunContext::setupWindow() {
  WindowOptions wo;
  wo.width = opts_.windowWidth;
  wo.height = opts_.windowHeight;
  wo.title = std::string("Hero Trials ") + versionText();
  const char* env = std::getenv("HT_GLES");
  wo.gles = opts_.gles || (env && std::string(env) == "1");
  std::string err;
  window_ = GameWindow::open(wo, err);
  if (!window_) {
    say(err);
    return kExitOther;
  }
  renderer_ = WorldRenderer::create(window_->gles(), err);
  if (!renderer_) {
    say("cannot draw in the window: " + err);
    return kExitOther;
  }
  const std::string& content = content_;
  uiRenderer_ = UiRenderer::create(window_->gles(), content, err);
  if (!uiRenderer_) {
    say("cannot draw the interface: " + err);
    return kExitOther;
  }
  painter_ = render::Painter2d::create(window_->gles(), content + "/fonts/DejaVuSans.ttf", err);
  if (!painter_) {
    say("cannot draw the minimap and adverts: " + err);
    return kExitOther;
  }
  const std::string opened = "window " + std::to_string(opts_.windowWidth) + "x" +
                             std::to_string(opts_.windowHeight) + ", " + window_->contextText();
  if (logIsFile_)
    Log::get().line(opened);
  else
    std::fprintf(stderr, "herotrials: %s\n", opened.c_str());
  return std::nullopt;
}

void RunContext::drawFrame() {
  window_->drawableSize(drawnWidth_, drawnHeight_);
  renderer_->draw(*engine_, drawnWidth_, drawnHeight_);
  uiRenderer_->draw(*engine_, drawnWidth_, drawnHeight_, &pointer_);
  // Over the world and the game's canvases: the minimap, then the adverts on top.
  painter_->begin(drawnWidth_, drawnHeight_);
  render::drawMinimap(*painter_, *engine_, drawnWidth_, drawnHeight_);
  render::drawAdverts(*painter_, drawnWidth_, drawnHeight_);
  painter_->end();
  drewFrame_ = true;
}

std::optional<int> RunContext::writeScreenshots(std::vector<ScreenshotRequest> shots) {
  if (shots.empty()) return std::nullopt;
  const std::vector<std::uint8_t> px = readFramePixels(drawnWidth_, drawnHeight_);
  for (const ScreenshotRequest& s : shots) {
    std::string err;
    if (!writePng(s.file, px, drawnWidth_, drawnHeight_, err)) {
      say("script:" + std::to_string(s.line) + ": screenshot: " + err);
      return kExitUsage;
    }
  }
  return std::nullopt;
}

void RunContext::logStats(double seconds, long long frames) {
  if (frames <= 0 || seconds <= 0) return;
  const RenderStats r = renderer_->lastFrame();
  char text[160];
  std::snprintf(text, sizeof text, "stats: fps %.1f frame_ms %.2f draws %d triangles %lld",
                static_cast<double>(frames) / seconds, seconds * 1000.0 / static_cast<double>(frames), r.draws,
                static_cast<long long>(r.triangles));
  Log::get().line(text);
}

void RunContext::beginLoop() {
  // A windowed run without --dt follows the clock; everything else steps exactly dt.
  realTimeRun_ = window_ && !opts_.dtGiven;
  limit_ = -1;
  if (opts_.frames) limit_ = *opts_.frames;
  if (opts_.seconds && !realTimeRun_) limit_ = framesFor(*opts_.seconds, opts_.dt);
  tick_ = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
  loopStart_ = lastTick_ = statsFrom_ = SDL_GetPerformanceCounter();
}

bool RunContext::step() {
  if (limit_ >= 0 && frames_ >= limit_) return false;
  Log& log = Log::get();
  Engine& engine = *engine_;
  App& app = *app_;
  if (stopSignalled()) {
    // Asked to stop from outside (a terminal's Ctrl+C, a session ending): as a closed window.
    quitHere_ = true;
    app.quit();
    return false;
  }
  double dt = opts_.dt;
  if (window_) {
    // Closing the window is the same quit as the game's own.
    if (!window_->pumpEvents(*feed_)) {
      quitHere_ = true;
      app.quit();
      return false;
    }
    window_->applySettings();
    int ww = 0, wh = 0;
    window_->size(ww, wh);
    noteScreen(ww, wh);
    std::uint64_t now = SDL_GetPerformanceCounter();
    // The player's frame cap paces every windowed run by the wall clock, --dt or not.
    if (const int cap = PlayerSettings::get().value("frameCap"); cap > 0)
      now = waitUntil(lastTick_, now, 1.0 / cap - 0.0005, std::chrono::microseconds(200));
    if (realTimeRun_) {
      // Without a vsync that blocks (some drivers have none) a frame can be
      // shorter than the shortest game frame; wait for it rather than let game time outrun the clock.
      now = waitUntil(lastTick_, now, kMinDt, std::chrono::microseconds(50));
      dt = std::clamp(static_cast<double>(now - lastTick_) * tick_, kMinDt, kMaxRealDt);
    }
    lastTick_ = now;
    if (realTimeRun_ && opts_.seconds && realTime_ >= *opts_.seconds - 1e-9) return false;
  } else if (headlessFps_ > 0) {
    // A soak paced to a rate the wall clock can keep, so its minutes hold a known amount of play.
    waitUntil(loopStart_, SDL_GetPerformanceCounter(), static_cast<double>(frames_) / headlessFps_,
              std::chrono::microseconds(200));
  }
  if (player_ && !player_->beforeFrame(dt)) {
    if (player_->error()) {
      say(*player_->error());
      status_ = kExitUsage;
    }
    if (player_->quitRequested()) {
      quitHere_ = true;
      app.quit();
    }
    return false;
  }
  // The bot's input enters where a script's does, after it, so both can play at once.
  if (bot_) {
    if (bot_->finished()) return false;
    bot_->beforeFrame(dt);
  }
  if (window_) {
    int w = 0, h = 0;
    window_->drawableSize(w, h);
    pointer_.setScreen(w, h);
  }
  // Presses and releases on the interface act before the frame, as a script's
  // click does; so does a tap on an advert's close button, whose events the
  // pump then delivers as it does those of "ad close".
  if (recorder_) recorder_->beginFrame();
  pointer_.update(engine);
  ads::AdSdk::get().pump();
  // Music steps back while a full-screen advert speaks.
  Audio::get().setDucked(ads::AdSdk::get().fullScreenShowing());
  drewFrame_ = false;
  engine.frame(dt);
  realTime_ += dt;
  ++frames_;
  if (window_) {
    // A paused app runs no frame step; the still scene is shown all the same.
    if (!drewFrame_) drawFrame();
    if (player_)
      if (auto bad = writeScreenshots(player_->takeScreenshots())) {
        status_ = *bad;
        return false;
      }
    window_->swap();
    // A paused level (its pause panel up) gives the pointer back for the panel's buttons.
    window_->updatePointerCapture(TouchControlRig::levelPlays() && !app.paused(), *feed_);
    if (opts_.stats) {
      ++statsFrames_;
      const std::uint64_t now = SDL_GetPerformanceCounter();
      const double since = static_cast<double>(now - statsFrom_) * tick_;
      if (since >= 1.0) {
        logStats(since, statsFrames_);
        statsFrom_ = now;
        statsFrames_ = 0;
      }
    }
  }
  log.flush();
  if (engine.contentFailure) {
    status_ = kExitContent;
    std::fprintf(stderr, "herotrials: %s\n", engine.contentFailure->c_str());
    return false;
  }
  if (app.quitRequested() && restartOnQuit_ && !quitHere_) {
    // A long soak outlives the game's own Exit: the player opens it again.
    app.cancelQuit();
    Log::get().trace("restart");
    engine.loadScene(0);
  }
  return !app.quitRequested();
}

int RunContext::finishLoop() {
  if (window_ && status_ == kExitDone) {
    // Screenshots asked for by the last commands, with no frame after them: the scene as it stands.
    if (player_) {
      std::vector<ScreenshotRequest> shots = player_->takeScreenshots();
      if (!shots.empty()) {
        drawFrame();
        if (auto bad = writeScreenshots(std::move(shots))) status_ = *bad;
      }
    }
  }
  if (window_ && opts_.stats)
    logStats(static_cast<double>(SDL_GetPerformanceCounter() - loopStart_) * tick_, frames_);
  if (recorder_)
    if (std::string err = recorder_->finish(quitHere_); !err.empty()) {
      say(err);
      if (status_ == kExitDone) status_ = kExitOther;
    }
  Log& log = Log::get();
  log.flush();
  // The log file could not take every line (already told on stderr): the run did not do what it was asked.
  if (!log.writeError().empty() && status_ == kExitDone) status_ = kExitOther;
  return status_;
}

int RunContext::loop() {
  beginLoop();
  while (step()) {
  }
  return finishLoop();
}

}  // namespace

int run(const RunOptions& opts) {
  // On the heap: in a browser the frames run from callbacks after this call has gone.
  auto context = std::make_unique<RunContext>(opts);
  if (auto status = context->setup()) return *status;
  if (opts.headless) return context->loop();
  RunContext& c = *context;
  c.beginLoop();
  return port::runFrames([&c] { return c.step(); }, [&c] { return c.finishLoop(); });
}

}  // namespace ht
