// End-to-end: the player's settings, driven as a script or a player drives them,
// kept across runs, and their effects on what the game does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include <filesystem>

#include "audio_disk.h"
#include "scenarios/run_game.h"
#include "scenarios/screenshot.h"

using namespace ht::test;

namespace {

struct Row {
  const char* setting;
  const char* button;  // pressed once from a fresh install
  int expected;
};

// Every row of the panel, pressed once: the value moves as the row says, is
// saved under the setting's own key, and the next run starts from it.
TEST(Settings, EveryRowOfThePanelChangesItsSettingAndTheNextRunKeepsIt) {
  const Row rows[] = {
      {"musicVolume", "BtnDown", 50},   {"effectsVolume", "BtnDown", 90}, {"mouseSensitivity", "BtnUp", 110},
      {"mouseInvertY", "BtnUp", 1},     {"touchSensitivity", "BtnDown", 90}, {"touchInvertY", "BtnDown", 1},
      {"touchSize", "BtnUp", 110},      {"touchOpacity", "BtnDown", 90},  {"leftHanded", "BtnUp", 1},
      {"fullscreen", "BtnUp", 1},       {"vsync", "BtnUp", 0},            {"frameCap", "BtnUp", 30},
      {"shadows", "BtnUp", 0},          {"renderScale", "BtnDown", 90},   {"textSize", "BtnUp", 110},
  };
  std::string d = freshDir("settings-rows");
  std::string script = "frames 2\nclick Canvas/MainMenuPanel/BtnSettings\nframes 2\n";
  for (const Row& r : rows) {
    std::string name = r.setting;
    name[0] = static_cast<char>(std::toupper(name[0]));
    script += std::string("click Canvas/SettingsPanel/Row") + name + "/" + r.button + "\n";
  }
  script += "frames 2\nclick Canvas/SettingsPanel/BtnBack\nframes 2\n";
  GameRun run = runGame(d, "--trace --scene MainMenu", script);
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 2000);
  EXPECT_EQ(run.index("error: ", true), -1) << run.out.substr(0, 2000);
  EXPECT_GT(run.index("trace: shown Canvas/MainMenuPanel"), run.index("trace: shown Canvas/SettingsPanel"));
  const std::string prefs = readFile(d + "/data/prefs.json");
  for (const Row& r : rows)
    EXPECT_NE(prefs.find("\"settings." + std::string(r.setting) + "\": " + std::to_string(r.expected)),
              std::string::npos)
        << r.setting << " in " << prefs;

  // A new process shows what the last one saved, and a value a script gives wins over it.
  GameRun again = runGame(d, "--scene MainMenu",
                          "frames 1\nclick Canvas/MainMenuPanel/BtnSettings\nframes 2\n"
                          "setting musicVolume 0\nframes 2\nquit\n");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(readFile(d + "/data/prefs.json").find("\"settings.musicVolume\": 0"), std::string::npos);
  EXPECT_NE(readFile(d + "/data/prefs.json").find("\"settings.frameCap\": 30"), std::string::npos);
}

TEST(Settings, BadSettingsInAScriptOrTheSaveFileAreNamed) {
  struct Case {
    const char* script;
    const char* message;
  };
  for (const Case& c : {Case{"setting loudness 3\n", "script:1: no setting \"loudness\""},
                        Case{"frames 1\nsetting frameCap 45\n", "script:2: setting frameCap takes 0, 30 or 60, not 45"},
                        Case{"setting textSize 99\n", "script:1: setting textSize takes from 100 to 150, not 99"},
                        Case{"bind Escape Q\n", "script:1: key Escape cannot be moved"}}) {
    SCOPED_TRACE(c.script);
    std::string d = freshDir("settings-bad");
    GameRun run = runGame(d, "--scene MainMenu", c.script);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A saved value out of range is reported and read as the default; nothing else is lost.
  std::string d = freshDir("settings-bad-file");
  writeFile(d + "/data/prefs.json", R"({"coins": 7, "settings.touchSize": 400, "settings.key.Z": "Nope"})");
  GameRun run = runGame(d, "--scene MainMenu", "frames 1\nsetting musicVolume 10\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.has("error: saved setting settings.touchSize must be from 80 to 140, not 400; using 100"));
  EXPECT_TRUE(run.has("error: saved setting settings.key.Z names no key the game knows: \"Nope\""));
  EXPECT_NE(readFile(d + "/data/prefs.json").find("\"coins\": 7"), std::string::npos);
}

// The on-screen controls for a left hand are the right hand's, mirrored, and
// as large as the player asks; a finger works them where they are drawn.
TEST(Settings, LeftHandedControlsAreMirroredAndSizedAndWorkWhereTheyAre) {
  std::string d = freshDir("settings-left-hand");
  writeFile(d + "/data/prefs.json", kLevelOnePrefs);
  GameRun run = runGame(d, "--scene Challenge",
                        "frames 3\nuirect TouchControls/MoveStick\nuirect TouchControls/JumpButton\n"
                        "setting leftHanded 1\nsetting touchSize 140\nframes 1\n"
                        "uirect TouchControls/MoveStick\nuirect TouchControls/JumpButton\n"
                        // the stick's centre on the right now: full forward from there
                        "touch down 1 1088 540\ntouch move 1 1088 386\nframes 2\nwhere Characters/Character1\n"
                        "wait 1\nwhere Characters/Character1\ntouch up 1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* control : {"TouchControls/MoveStick", "TouchControls/JumpButton"}) {
    SCOPED_TRACE(control);
    const auto right = rectOf(run, control, 0), left = rectOf(run, control, 1);
    const float cx = right[0] + right[2] / 2, cy = right[1] + right[3] / 2;
    EXPECT_NEAR(left[0] + left[2] / 2, 1280 - cx, 1) << "mirrored across the screen";
    EXPECT_NEAR(left[1] + left[3] / 2, cy, 1);
    EXPECT_NEAR(left[2], right[2] * 1.4f, 1);
    EXPECT_NEAR(left[3], right[3] * 1.4f, 1);
  }
  auto p = positions(run, "Characters/Character1");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_GT(std::hypot(p[1][0] - p[0][0], p[1][2] - p[0][2]), 1.0f) << "the mirrored stick walks the hero";
}

// A key the player moved works the action from its new place, and the old
// key does nothing; the panel's key page binds the next key pressed.
TEST(Settings, AMovedKeyWorksItsActionAndTheOldKeyNoLonger) {
  struct Case {
    const char* name;
    const char* bind;
    const char* press;
    bool flies;
  };
  for (const Case& c : {Case{"Default", "", "Z", true}, Case{"MovedToF", "bind Z F\n", "F", true},
                        Case{"OldKey", "bind Z F\n", "Z", false}}) {
    SCOPED_TRACE(c.name);
    std::string d = freshDir(std::string("settings-key-") + c.name);
    writeFile(d + "/data/prefs.json", R"({"itemselected": 1})");
    GameRun run = runGame(d, "--trace --scene FreeMode",
                          std::string("frames 10\n") + c.bind + "press " + c.press + "\nwait 1\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.has("trace: anim Characters/Character1 controller HeroFly"), c.flies);
  }
  // Through the panel: choose the row, then press the key.
  std::string d = freshDir("settings-key-panel");
  GameRun run = runGame(d, "--scene MainMenu",
                        "frames 2\nclick Canvas/MainMenuPanel/BtnSettings\nframes 1\n"
                        "click Canvas/SettingsPanel/BtnKeys\nframes 1\n"
                        "click Canvas/SettingsPanel/KeysPage/KeyZ/BtnKey\nframes 2\npress F\nframes 2\n"
                        "press Escape\nframes 2\npress Escape\nframes 2\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string prefs = readFile(d + "/data/prefs.json");
  EXPECT_NE(prefs.find("\"settings.key.Z\": \"F\""), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("\"settings.key.F\""), std::string::npos) << "F's own action moved to Z, not lost";
}

// Windowed at real time, with sound recorded by SDL's disk driver: the same
// level at music and effect volumes from a table, measured.
TEST(Settings, TheVolumesSetWhatTheRecordingHoldsOfTheMusicAndTheEffects) {
  struct Case {
    int music, effects;
    const char* first;  // the script's first lines
  };
  const Case cases[] = {{0, 100, ""}, {0, 20, ""}, {100, 0, ""}, {0, 0, ""},
                        // the music pauses with the game
                        {100, 0, "frames 2\npress Escape\n"}};
  constexpr int kCases = sizeof cases / sizeof cases[0];
  double level[kCases] = {}, energy[kCases] = {}, late[kCases] = {};
  for (int i = 0; i < kCases; ++i) {
    const Case& c = cases[i];
    const std::string d = freshDir("settings-volume-" + std::to_string(i));
    writeFile(d + "/data/prefs.json", kLevelOnePrefs);
    const std::string raw = d + "/out.raw";
    const GameRun run = runGame(d, "--window 320x180 --scene Challenge",
                                "setting musicVolume " + std::to_string(c.music) + "\nsetting effectsVolume " +
                                    std::to_string(c.effects) + "\n" + c.first +
                                    "frames 30\nspawn ColorBomb at #Enemy1\nwait 1.5\n",
                                true, raw);
    ASSERT_EQ(run.status, 0) << run.err;
    const Recording whole = measure(raw);
    level[i] = whole.meanSquare;
    energy[i] = whole.energy();
    // The last half second (16-bit stereo at 44.1 kHz), long after any pause at the start.
    const std::size_t size = std::filesystem::file_size(raw), tail = 44100 * 4 / 2;
    late[i] = measure(raw, size > tail ? size - tail : 0).meanSquare;
  }
  EXPECT_GT(level[0], 1e-4) << "the bomb at full volume";
  // 20 % of the amplitude is 4 % of the power; the mix leaves some slack. The
  // energy, not the mean: a slow machine records more quiet after the bomb.
  EXPECT_LT(energy[1], energy[0] * 0.1) << energy[1] << " vs " << energy[0];
  EXPECT_GT(level[1], 0);
  EXPECT_GT(level[2], 1e-5) << "the level's music alone";
  EXPECT_EQ(level[3], 0) << "nothing at all with both at 0";
  EXPECT_GT(late[2], 1e-5);
  EXPECT_EQ(late[4], 0) << "paused, the music stands still";
}

}  // namespace

namespace {

// The mean frame time of the whole run, from the last "stats:" line.
double frameMs(const GameRun& run) {
  double ms = 0;
  for (auto& l : run.lines())
    if (auto at = l.find("frame_ms "); l.rfind("stats:", 0) == 0 && at != std::string::npos)
      ms = std::stod(l.substr(at + 9));
  return ms;
}

// The cap paces frames by the wall clock: never shorter than the cap's frame.
TEST(Settings, TheFrameCapSetsTheShortestFrameTimeInStats) {
  for (int cap : {30, 60}) {
    SCOPED_TRACE(cap);
    std::string d = freshDir("settings-cap-" + std::to_string(cap));
    GameRun run = runGame(d, "--window 320x180 --stats --scene MainMenu --seconds 1.5",
                          "setting frameCap " + std::to_string(cap) + "\nwait 10\n", true);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GE(frameMs(run), 1000.0 / cap - 1.5) << run.out.substr(0, 400);
  }
}

// The box around the near-white pixels (the menus' letters) of a screenshot
// within r grown by `around` on each side: x0, y0, x1, y1; empty when none.
std::array<int, 4> inkBox(const std::string& png, const std::array<float, 4>& r, int around) {
  const Image im = load(png);
  const int w = im.w, h = im.h;
  std::array<int, 4> box{w, h, -1, -1};
  if (!im.px) {
    ADD_FAILURE() << "no screenshot " << png;
    return box;
  }
  const int x0 = std::max(0, static_cast<int>(r[0]) - around), x1 = std::min(w, static_cast<int>(r[0] + r[2]) + around);
  const int y0 = std::max(0, static_cast<int>(r[1]) - around), y1 = std::min(h, static_cast<int>(r[1] + r[3]) + around);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = im.at(x, y);
      if (std::min({p[0], p[1], p[2]}) < 235) continue;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
  return box;
}

// The text size enlarges what is drawn: a title with room grows by about half,
// a tile's label too wide for that stays inside its tile.
TEST(Settings, TheTextSizeEnlargesTheDrawnTextsInsideTheirBoxes) {
  const std::string d = freshDir("settings-text-size");
  writeFile(d + "/data/prefs.json", R"({"rateUs": 1, "levelUnlock": 1})");
  GameRun run = runGame(d, "--offline --window 1280x720 --dt 0.0166667 --scene MainMenu",
                        "frames 10\nuirect Canvas/MainMenuPanel/Title\nscreenshot " + d + "/title100.png\nframes 2\n"
                        "setting textSize 150\nframes 2\nscreenshot " + d + "/title150.png\nframes 2\n"
                        "click Canvas/MainMenuPanel/BtnPlay\nframes 2\nclick Canvas/CharacterPanel/BtnPlay\nframes 2\n"
                        "click Canvas/GameTypePanel/BtnChallengeMode\nframes 10\n"
                        "uirect Canvas/LevelSelectionPanel/Locked9\nscreenshot " + d + "/tile150.png\nframes 2\n",
                        true);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::array<float, 4> title = rectOf(run, "Canvas/MainMenuPanel/Title");
  const std::array<int, 4> small = inkBox(d + "/title100.png", title, 40), large = inkBox(d + "/title150.png", title, 40);
  ASSERT_GT(small[2], small[0]) << "the title is drawn";
  const float grown = static_cast<float>(large[2] - large[0]) / static_cast<float>(small[2] - small[0]);
  EXPECT_GT(grown, 1.4f) << "the title is " << small[2] - small[0] << " px wide at 100 %, " << large[2] - large[0]
                         << " at 150 %";
  EXPECT_LT(grown, 1.6f);

  const std::array<float, 4> tile = rectOf(run, "Canvas/LevelSelectionPanel/Locked9");
  const std::array<int, 4> label = inkBox(d + "/tile150.png", tile, 30);
  ASSERT_GT(label[2], label[0]) << "the tile's label is drawn";
  EXPECT_GE(label[0], tile[0]) << "the label spills out of its tile on the left";
  EXPECT_LE(label[2], tile[0] + tile[2]) << "the label spills out of its tile on the right";
  EXPECT_GT(label[2] - label[0], tile[2] * 0.8f) << "the label takes the tile's width";
}

}  // namespace

namespace {

// A gamepad through the menus and a level, as the script's pad plays it: the
// d-pad walks the focus over the buttons on screen, A presses, B is the back
// key; in play Start pauses and the d-pad's right is the bomb.
TEST(Gamepad, DrivesTheMenusAndALevel) {
  std::string d = freshDir("gamepad-menus");
  GameRun menu = runGame(d, "--trace --scene MainMenu",
                         "frames 2\npad dpdown press\nframes 1\npad dpdown press\nframes 1\npad a press\nframes 2\n"
                         "pad b press\nframes 2\npad dpdown press\nframes 1\npad a press\nframes 2\n");
  ASSERT_EQ(menu.status, 0) << menu.err;
  const int help = menu.index("trace: shown Canvas/HelpPanel");
  ASSERT_GE(help, 0) << "down twice from nothing: Play, then Help";
  EXPECT_GT(menu.index("Escape"), help) << "B is the back key";
  EXPECT_GT(menu.index("trace: hidden Canvas/HelpPanel"), help) << "the focus found the help panel's Back";

  std::string l = freshDir("gamepad-level");
  writeFile(l + "/data/prefs.json", kLevelOnePrefs);
  GameRun level = runGame(l, "--trace --scene Challenge",
                          "frames 5\npad dpright press\nwait 1\npad start press\nframes 2\n"
                          "pad dpdown press\nframes 1\npad dpdown press\nframes 1\npad a press\nframes 2\n");
  ASSERT_EQ(level.status, 0) << level.err;
  const int bomb = level.index("trace: spawned ColorBomb", true);
  const int paused = level.index("trace: time scale 0");
  ASSERT_GE(bomb, 0) << "the d-pad's right is the bomb";
  ASSERT_GT(paused, bomb);
  EXPECT_GT(level.index("trace: hidden CanvasGamePLay/PausePanel"), paused) << "Settings, then Resume, pressed";
}

}  // namespace
