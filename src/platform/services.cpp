/*
 * Clears process-wide state in one call: whatever a run installed by pointer goes back to null,
 * and the services reached through `get()` are reset or cleared in place. Screen density is a
 * plain number, so it returns to 1.
 */
#include "platform/services.h"

#include "platform/adsdk/adsdk.h"
#include "platform/app/app.h"
#include "platform/app/settings.h"
#include "platform/audio/audio.h"
#include "platform/core/routine.h"
#include "platform/core/screen.h"
#include "platform/input/input.h"
#include "platform/input/player_settings.h"
#include "platform/prefs/prefs.h"
#include "platform/touch/touch.h"
#include "platform/ui/pointer.h"

namespace ht {

void resetServices() {
  Scheduler::setCurrent(nullptr);
  setScreenInsetsSource(nullptr);
  setScreenDensity(1);
  ads::AdSdk::get().reset();
  App::setCurrent(nullptr);
  TouchControls::setCurrent(nullptr);
  UiPointer::setCurrent(nullptr);
  InputState::setCurrent(nullptr);
  PlayerSettings::get().reset();
  PrefStore::setCurrent(nullptr);
  Audio::get().reset();
  Settings::get().clear();
}

}  // namespace ht
