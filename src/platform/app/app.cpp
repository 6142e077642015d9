#include "platform/app/app.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ht {

namespace {
App*& installed() {
  static App* a = nullptr;
  return a;
}

bool hasScheme(std::string_view url, std::string_view scheme) {
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}
}  // namespace

App& App::current() {
  // Callers get a working App even when none is installed.
  static App fallback;
  App* a = installed();
  return a ? *a : fallback;
}
void App::setCurrent(App* a) { installed() = a; }

void App::quit() {
  if (quitRequested_) return;
  quitRequested_ = true;
  Log::get().trace("quit");
}

bool App::urlAllowed(std::string_view url) {
  std::size_t prefix = 0;
  for (std::string_view s : {"http://", "https://", "market://"})
    if (hasScheme(url, s)) prefix = s.size();
  if (prefix == 0 || url.size() == prefix) return false;
  // Spaces and control characters could smuggle extra words or lines to the opener.
  return std::none_of(url.begin(), url.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

bool App::openURL(std::string_view url) {
  if (!urlAllowed(url)) {
    std::string shown;
    for (char c : url) {
      auto u = static_cast<unsigned char>(c);
      shown += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    Log::get().error("refusing to open URL ", shown);
    return false;
  }
  Log::get().trace("url ", url);
  if (!launchExternal) return true;

  // SDL knows each platform's opener: xdg-open on Linux (started apart from us,
  // the URL as one argument, no shell), a new tab in a browser.
  const std::string arg(url);
  if (SDL_OpenURL(arg.c_str()) != 0) {
    Log::get().error("cannot open URL ", url, ": ", std::string(SDL_GetError()));
    return false;
  }
  return true;
}

void App::setFocus(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  Log::get().trace(focused ? "focus gained" : "focus lost");
  if (Engine* e = Engine::currentOrNull()) e->broadcastFocus(focused);
}

void App::setPaused(bool paused) {
  if (paused_ != paused) Log::get().trace(paused ? "app paused" : "app resumed");
  paused_ = paused;
  // Also without a change: an engine made while the app was paused follows too.
  if (Engine* e = Engine::currentOrNull()) e->setPaused(paused);
}

}  // namespace ht
