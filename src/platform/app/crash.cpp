#include "platform/app/crash.h"

// A browser has no backtrace of its own; there the report says what stopped the game only.
#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define HT_BACKTRACE 1
#endif
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/core/log.h"

namespace ht {

namespace {

// Fixed storage: a signal handler may neither allocate nor lock.
char g_path[4096];
char g_tell[4200];
std::string g_pathText;
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE};

void put(int fd, const char* s) {
  std::size_t n = std::strlen(s);
  while (n > 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void onFatal(int sig) {
  // A second fault while reporting ends at once.
  for (int s : kSignals) ::signal(s, SIG_DFL);
  Log::get().emergencyFlush();
  const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    put(fd, "herotrials crashed: ");
    put(fd, strsignal(sig));
    put(fd, "\nbacktrace:\n");
#ifdef HT_BACKTRACE
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
#endif
    ::close(fd);
  }
  put(STDERR_FILENO, g_tell);
  ::raise(sig);
}

}  // namespace

void installCrashHandler(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  g_pathText = (std::filesystem::path(folder) / "crash.txt").string();
  std::strncpy(g_path, g_pathText.c_str(), sizeof g_path - 1);
  const std::string tell = "herotrials: the game crashed; a report for its makers is in " + g_pathText + "\n";
  std::strncpy(g_tell, tell.c_str(), sizeof g_tell - 1);
  // backtrace() loads its unwinder on first use; do that now, not inside the handler.
#ifdef HT_BACKTRACE
  void* warm[1];
  ::backtrace(warm, 1);
#endif
  for (int s : kSignals) ::signal(s, onFatal);
}

namespace {
volatile sig_atomic_t g_stop = 0;
void onStop(int) { g_stop = 1; }
}  // namespace

void watchStopSignals() {
  struct sigaction sa{};
  sa.sa_handler = onStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool stopSignalled() { return g_stop != 0; }

const std::string& crashReportPath() { return g_pathText; }

}  // namespace ht
