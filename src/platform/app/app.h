#pragma once
// App services: quitting, opening links outside the game, network state and
// window focus.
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
  bool paused_ = false;
};

}  // namespace ht
