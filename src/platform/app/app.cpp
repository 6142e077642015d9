#include "platform/app/app.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"

extern char** environ;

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

App::~App() {
  // A browser launch may outlive us; only collect what already ended.
  reap();
}

App& App::current() {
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
  reap();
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

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::string arg(url);
  char prog[] = "xdg-open";
  char* argv[] = {prog, arg.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, prog, &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    Log::get().error("cannot start xdg-open: ", std::string(std::strerror(rc)));
    return false;
  }
  children_.push_back(static_cast<int>(pid));
  return true;
}

void App::reap() {
  std::erase_if(children_, [](int pid) {
    int status = 0;
    pid_t r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    return r != 0;  // done, or no longer ours
  });
}

void App::setFocus(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  Log::get().trace(focused ? "focus gained" : "focus lost");
  if (Engine* e = Engine::currentOrNull()) e->broadcastFocus(focused);
}

void App::setBackground(bool background) {
  if (background_ == background) return;
  if (background && onBackground) onBackground(true);
  background_ = background;
  Log::get().trace(background ? "background" : "foreground");
  Engine* e = Engine::currentOrNull();
  // A phone tells the app it goes away before it takes the focus, and gives
  // the focus back after it is in front again.
  if (background) {
    if (e) e->broadcastBackground(true);
    setFocus(false);
  } else {
    if (e) e->broadcastBackground(false);
    setFocus(true);
    if (onBackground) onBackground(false);
  }
}

void App::setPaused(bool paused) {
  if (paused_ != paused) Log::get().trace(paused ? "app paused" : "app resumed");
  paused_ = paused;
  // Also without a change: an engine made while the app was paused follows too.
  if (Engine* e = Engine::currentOrNull()) e->setPaused(paused);
}

}  // namespace ht
