#include "platform/port/host.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdlib>
#endif

namespace ht::port {

#ifdef __EMSCRIPTEN__

namespace {
struct Frames {
  std::function<bool()> step;
  std::function<int()> finish;
};

void oneFrame(void* arg) {
  auto* f = static_cast<Frames*>(arg);
  if (f->step()) return;
  emscripten_cancel_main_loop();
  std::exit(f->finish());
}
}  // namespace

int runFrames(std::function<bool()> step, std::function<int()> finish) {
  // Lives as long as the page: the frames run after this call has unwound.
  auto* f = new Frames{std::move(step), std::move(finish)};
  emscripten_set_main_loop_arg(oneFrame, f, 0, true);
  return 0;  // not reached
}

void savesChanged() {
  EM_ASM({
    if (Module['htSyncSaves']) Module['htSyncSaves']();
  });
}

#else

int runFrames(std::function<bool()> step, std::function<int()> finish) {
  while (step()) {
  }
  return finish();
}

void savesChanged() {}

#endif

}  // namespace ht::port
