/*
 * Checks how App filters and opens URLs, quits, and passes on network, focus and pause changes,
 * largely by counting the lines it logs. A repeated call that changes nothing has to leave the
 * count of its trace line at one. Tests that need components or frames get an Engine from blank(),
 * which App reaches without being handed it. The launch test is the one that turns launchExternal
 * on, with PATH pointing at its own script first.
 */
#include "platform/app/app.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/reflect.h"
#include "platform/platform_scene.h"

namespace ht {
namespace {

namespace fs = std::filesystem;

using AppTest = testing_platform::SceneTest;

// True when this process has a child that was never collected.
bool anyChild() {
  // With WNOHANG, waitpid gives 0 for a child still running and a pid for one that has exited, and
  // both count as a child here. Only -1 with ECHILD means there is none. An exited child is
  // collected by this very call, so a second call would no longer see it.
  int status = 0;
  return waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

TEST_F(AppTest, UrlSchemeFilter) {
  struct Case {
    std::string url;
    bool ok;
  };
  // The scheme matches in any letter case, but must start the string and be followed by "://" and
  // something more. A space or control character refuses the URL wherever it stands.
  const Case cases[] = {
      {"http://example.com", true},
      {"https://example.com/a?b=c&d=e", true},
      {"market://details?id=com.example.game", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"Market://details?id=x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://x y", false},
      {"http://a\nb", false},
      {"http://a\tb", false},
      {"http://a\x7f", false},
      {"ftp://x", false},
      {"", false},
      {"http://", false},
      {"https:/x", false},
      {" https://x", false},
      {"httpsx://x", false},
  };
  App app;  // launchExternal stays off: nothing may be started
  for (const Case& c : cases) {
    // The counts below are per URL, so lines from the previous case must go first.
    Log::get().clearCaptured();
    EXPECT_EQ(app.openURL(c.url), c.ok) << c.url;
    EXPECT_EQ(App::urlAllowed(c.url), c.ok) << c.url;
    if (c.ok) {
      EXPECT_EQ(logged("trace: url " + c.url), 1u) << c.url;
      EXPECT_EQ(errors(), 0u) << c.url;
    } else {
      // ASSERT stops the test here on an empty log, before the next line indexes element 0.
      ASSERT_EQ(Log::get().captured().size(), 1u) << c.url;
      EXPECT_TRUE(Log::get().captured()[0].starts_with("error: refusing to open URL ")) << c.url;
    }
  }
  EXPECT_FALSE(anyChild());
}

TEST_F(AppTest, RefusedUrlIsLoggedOnOneLine) {
  App app;
  // The newline is logged as '?', so the text after it cannot pass for a log entry of its own.
  EXPECT_FALSE(app.openURL("http://a\nerror: forged"));
  EXPECT_EQ(logged("error: refusing to open URL http://a?error: forged"), 1u);
}

// A stand-in opener on PATH that writes its arguments to a file, one per line.
TEST_F(AppTest, LaunchPassesTheUrlAsOneArgumentWithoutAShell) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  const fs::path out = dir_ / "args.txt";
  // Quoting "$@" keeps each argument whole, so a URL split in two would show up as two lines.
  write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer from getenv.
  const std::string saved = oldPath ? oldPath : "";
  setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);

  App app;
  app.launchExternal = true;
  // A shell would expand the $(...) and the backquotes; ${IFS} yields a blank without putting a
  // refused space in the URL.
  const std::string url = "https://example.com/?a=1&b=$(touch${IFS}pwned);c=`id`";
  EXPECT_FALSE(app.openURL("file:///etc/passwd"));
  EXPECT_FALSE(anyChild()) << "a refused URL starts nothing";
  EXPECT_TRUE(app.openURL(url));
  EXPECT_FALSE(anyChild()) << "the opener runs apart from the game, leaving nothing to collect";
  setenv("PATH", saved.c_str(), 1);

  // The opener is detached, so its output comes when it comes.
  std::string got;
  // Waits at most 500 x 20 ms, about 10 seconds. The redirect creates the file before anything is
  // printed, so the loop looks for a newline and not for the file.
  for (int i = 0; i < 500 && got.find('\n') == std::string::npos; ++i) {
    usleep(20000);
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    got = ss.str();
  }
  EXPECT_EQ(got, url + "\n");
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(AppTest, QuitTracesOnce) {
  App app;
  EXPECT_FALSE(app.quitRequested());
  app.quit();
  app.quit();
  EXPECT_TRUE(app.quitRequested());
  EXPECT_EQ(logged("trace: quit"), 1u);
}

TEST_F(AppTest, NetworkReachability) {
  App app;
  EXPECT_EQ(app.reachability(), Reachability::ViaLocalAreaNetwork);
  app.setNetwork(false);
  EXPECT_EQ(app.reachability(), Reachability::NotReachable);
  app.setNetwork(true);
  EXPECT_EQ(app.reachability(), Reachability::ViaLocalAreaNetwork);
}

TEST_F(AppTest, CurrentCanBeReplaced) {
  App mine;
  App::setCurrent(&mine);
  App::current().quit();
  // Reset before mine goes out of scope, or current() would refer to a destroyed App.
  App::setCurrent(nullptr);
  EXPECT_TRUE(mine.quitRequested());
  EXPECT_NE(&App::current(), &mine);
}

class FocusProbe : public Component {
 public:
  void OnApplicationFocus(bool f) override {
    ++calls;
    last = f;
  }
  int calls = 0;
  bool last = true;
};

TEST_F(AppTest, FocusChangesReachComponentsOncePerChange) {
  Engine& e = blank();
  auto* live = e.createObject("Live")->AddComponent<FocusProbe>();
  GameObject* hiddenObj = e.createObject("Hidden");
  auto* hidden = hiddenObj->AddComponent<FocusProbe>();
  hiddenObj->SetActive(false);
  App app;
  EXPECT_TRUE(app.focused());

  struct Step {
    bool focus;
    int calls;
    bool last;
  };
  // App starts focused, so the first true makes no call. The first false brings calls to 1, its
  // repeat leaves it there, and the next true makes it 2.
  const Step steps[] = {{true, 0, true}, {false, 1, false}, {false, 1, false}, {true, 2, true}, {true, 2, true}};
  for (const Step& s : steps) {
    app.setFocus(s.focus);
    EXPECT_EQ(app.focused(), s.focus);
    EXPECT_EQ(live->calls, s.calls);
    EXPECT_EQ(live->last, s.last);
  }
  EXPECT_EQ(hidden->calls, 0) << "only live components hear about focus";
  EXPECT_EQ(logged("trace: focus lost"), 1u);
  EXPECT_EQ(logged("trace: focus gained"), 1u);
}

TEST_F(AppTest, FocusWithoutAnEngine) {
  // With an engine current, setFocus would not be tested on the path this case is about.
  if (Engine::currentOrNull()) GTEST_SKIP() << "another engine is current";
  App app;
  app.setFocus(false);
  EXPECT_FALSE(app.focused());
  EXPECT_EQ(logged("trace: focus lost"), 1u);
}

TEST_F(AppTest, PauseTracesEachChangeAndHoldsTheCurrentEngine) {
  Engine& e = blank();
  App app;
  const long long before = e.time.frameCount;
  app.setPaused(true);
  app.setPaused(true);
  EXPECT_TRUE(app.paused());
  EXPECT_TRUE(e.paused());
  e.frame(1.0 / 60);
  EXPECT_EQ(e.time.frameCount, before);
  app.setPaused(false);
  app.setPaused(false);
  EXPECT_FALSE(e.paused());
  e.frame(1.0 / 60);
  // Exactly one more: the frame asked for during the pause is dropped, not made up after resuming.
  EXPECT_EQ(e.time.frameCount, before + 1);
  EXPECT_EQ(logged("trace: app paused"), 1u);
  EXPECT_EQ(logged("trace: app resumed"), 1u);
}

}  // namespace
}  // namespace ht
