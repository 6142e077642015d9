// End-to-end: a tap at the centre of the box `uirect` reports for a button
// does exactly what `click` on that button does, in a window of any shape
// and in a headless run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scenarios/run_game.h"

using namespace ht::test;

namespace {

struct Screen {
  const char* name;
  const char* args;  // window or headless
  bool windowed;
};
void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

constexpr const char* kPlay = "Canvas/MainMenuPanel/BtnPlay";

// Everything but the uirect lines, which only the tapping run asks for.
std::vector<std::string> withoutRects(const GameRun& r) {
  std::vector<std::string> out;
  for (auto& l : r.lines())
    if (l.rfind("uirect: ", 0) != 0) out.push_back(l);
  return out;
}

class TapLikeClick : public testing::TestWithParam<Screen> {};

TEST_P(TapLikeClick, TapOnTheButtonsBoxRunsItsClickList) {
  const Screen& s = GetParam();
  const std::string base = std::string("--trace --dt 0.0166667 --scene MainMenu ") + s.args;

  const std::string d = freshDir(std::string("tap-rect-") + s.name);
  GameRun probe = runGame(d, base, std::string("frames 2\nuirect ") + kPlay + "\n", s.windowed);
  ASSERT_EQ(probe.status, 0) << probe.err;
  ASSERT_GE(probe.index(std::string("uirect: ") + kPlay + " ", true), 0) << probe.out;
  const auto [x, y, w, h] = rectOf(probe, kPlay);
  ASSERT_FALSE(HasFailure()) << "the rect's four numbers";
  EXPECT_GT(w, 0);

  // The tap goes down after frame 2 and up after frame 3: the click lands where `click` after frame 3 does.
  const std::string dt = freshDir(std::string("tap-") + s.name);
  GameRun tapped = runGame(dt, base,
                           "frames 2\ntap " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) +
                               "\nframes 4\n",
                           s.windowed);
  const std::string dc = freshDir(std::string("click-") + s.name);
  GameRun clicked = runGame(dc, base, std::string("frames 3\nclick ") + kPlay + "\nframes 3\n", s.windowed);
  ASSERT_EQ(tapped.status, 0) << tapped.err;
  ASSERT_EQ(clicked.status, 0) << clicked.err;
  ASSERT_GE(clicked.index("trace: hidden Canvas/MainMenuPanel"), 0) << "Play leaves the main menu";
  EXPECT_EQ(withoutRects(tapped), withoutRects(clicked));

  // A finger is a tap too: down on the button, up a frame later over it.
  const std::string df = freshDir(std::string("finger-") + s.name);
  GameRun fingered = runGame(df, base,
                             "frames 2\ntouch down 1 " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) +
                                 "\nframes 1\ntouch up 1\nframes 3\n",
                             s.windowed);
  ASSERT_EQ(fingered.status, 0) << fingered.err;
  EXPECT_EQ(withoutRects(fingered), withoutRects(clicked));
  // Lifted beside the button, the press is let go without a click.
  GameRun slid = runGame(df, base,
                         "frames 2\ntouch down 1 " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) +
                             "\nframes 1\ntouch up 1 " + std::to_string(x - 20) + " " + std::to_string(y + h / 2) +
                             "\nframes 3\n",
                         s.windowed);
  ASSERT_EQ(slid.status, 0) << slid.err;
  EXPECT_LT(slid.index("trace: hidden Canvas/MainMenuPanel"), 0);

  // Beside the button, or on it once it is hidden, nothing is pressed.
  const std::string dm = freshDir(std::string("tap-miss-") + s.name);
  GameRun missed = runGame(dm, base,
                           "frames 2\ntap " + std::to_string(x - 20) + " " + std::to_string(y + h / 2) +
                               "\nframes 4\nuirect " + kPlay + "\n",
                           s.windowed);
  ASSERT_EQ(missed.status, 0) << missed.err;
  EXPECT_LT(missed.index("trace: hidden Canvas/MainMenuPanel"), 0);
  EXPECT_EQ(tapped.index(std::string("uirect: ") + kPlay + " hidden"), -1);
  EXPECT_GE(missed.index(std::string("uirect: ") + kPlay + " ", true), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, TapLikeClick,
                         testing::Values(Screen{"Headless", "", false}, Screen{"Window16x9", "--window 640x360", true},
                                         Screen{"Window20x9", "--window 800x360", true},
                                         Screen{"Phone", "--window 390x844", true},
                                         Screen{"HeadlessNotch", "--safe-area 120,0,40,30", false},
                                         Screen{"TallWindowNotch", "--window 360x640 --safe-area 0,48,0,24", true}),
                         [](const testing::TestParamInfo<Screen>& i) { return std::string(i.param.name); });

TEST(UiRect, HiddenElementsAndBadCommandsAreReported) {
  const std::string d = freshDir("uirect-hidden");
  GameRun r = runGame(d, "--scene MainMenu", "frames 1\nuirect Canvas/HelpPanel/BtnBack\nuirect Canvas/MainMenuPanel\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.has("uirect: Canvas/HelpPanel/BtnBack hidden"));
  EXPECT_TRUE(r.has("uirect: Canvas/MainMenuPanel 0 0 1280 720")) << "headless runs use the 1280x720 reference screen";

  GameRun bad = runGame(d, "--scene MainMenu", "tap 10\n");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("script:1:"), std::string::npos) << bad.err;
  GameRun missing = runGame(d, "--scene MainMenu", "uirect Nowhere/AtAll\n");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("script:1: no object matches \"Nowhere/AtAll\""), std::string::npos) << missing.err;
}

// The interface gives way to what it must not be under: the safe area at
// once, the banner's strip from the moment the banner shows.
TEST(UiRect, TheInterfaceKeepsClearOfTheSafeAreaAndTheBanner) {
  struct Case {
    const char* name;
    const char* args;
    const char* before;  // the menu panel's box before the banner loads, and after
    const char* after;
  };
  const Case cases[] = {
      {"Plain", "", "0 0 1280 720", "0 100 1280 620"},
      {"Notch", "--safe-area 60,0,60,0", "60 0 1160 720", "60 100 1160 620"},
      {"TallNotch", "--safe-area 0,130,0,0", "0 130 1280 590", "0 130 1280 590"},
      {"Dense", "--dpi 320", "0 0 1280 720", "0 200 1280 520"},
  };
  for (const Case& c : cases) {
    const std::string d = freshDir(std::string("uirect-room-") + c.name);
    GameRun r = runGame(d, std::string("--scene MainMenu ") + c.args,
                        "frames 1\nuirect Canvas/MainMenuPanel\nwait 2\nuirect Canvas/MainMenuPanel\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.has(std::string("uirect: Canvas/MainMenuPanel ") + c.before)) << c.name << "\n" << r.out;
    EXPECT_TRUE(r.has(std::string("uirect: Canvas/MainMenuPanel ") + c.after)) << c.name << "\n" << r.out;
  }
}

}  // namespace
