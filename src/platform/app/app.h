#pragma once
// App services: quitting, opening links outside the game, network state and
// window focus.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ht {

enum class Reachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

class App {
 public:
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  static App& current();
  static void setCurrent(App* a);  // null restores the default

  void quit();
  bool quitRequested() const { return quitRequested_; }
  // The quit is taken back: the run goes on (a soak opening the game again).
  void cancelQuit() { quitRequested_ = false; }

  // Only http, https and market links without spaces or control characters;
  // anything else is refused with an error line. Launches a browser only when
  // launchExternal is set.
  bool openURL(std::string_view url);
  // Whether openURL would accept the text.
  static bool urlAllowed(std::string_view url);
  bool launchExternal = false;

  Reachability reachability() const { return online_ ? onlineKind_ : Reachability::NotReachable; }
  void setNetwork(bool online) { online_ = online; }
  // How the device reaches the network while online (a setting): carrier data or a local network.
  void setOnlineKind(Reachability r) {
    if (r != Reachability::NotReachable) onlineKind_ = r;
    else online_ = false;
  }

  // Only a change is reported, to the log and to every live component.
  void setFocus(bool focused);
  bool focused() const { return focused_; }

  // The app's own life on a phone (or a desktop window minimized and restored):
  // going to the background also loses the focus, and coming back gains it.
  // Only a change is reported, to the trace and to every live component; the
  // process may be killed while in the background, so `onBackground` runs
  // before anyone hears of it (the runner saves what must survive and silences
  // the sound), and on the way back after everyone has.
  void setBackground(bool background);
  bool inBackground() const { return background_; }
  std::function<void(bool background)> onBackground;

  // Paused while something else covers the app (a full-screen advert, the
  // advertiser's page): the engine runs no frames, so no game time passes.
  // A change shows in the trace; the current engine always follows.
  void setPaused(bool paused);
  bool paused() const { return paused_; }

 private:
  bool quitRequested_ = false;
  bool online_ = true;
  Reachability onlineKind_ = Reachability::ViaLocalAreaNetwork;
  bool focused_ = true;
  bool background_ = false;
  bool paused_ = false;
};

}  // namespace ht
