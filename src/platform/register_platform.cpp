/*
 * Adds the platform's touch, interface, audio, minimap, behaviour and navigation types to the
 * shared Registry by name, at most once per process.
 */
#include "platform/register_platform.h"

#include "platform/audio/audio.h"
#include "platform/bt/tree.h"
#include "platform/core/reflect.h"
#include "platform/minimap/minimap.h"
#include "platform/nav/nav.h"
#include "platform/touch/touch.h"
#include "platform/ui/ui.h"

namespace ht {

void registerPlatformTypes() {
  // A function-local static is initialised once, even when first calls run concurrently, so later
  // calls skip the lambda; its value only triggers that.
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<TouchControlRig>("TouchControlRig");
    r.add<TouchStick>("TouchStick");
    r.add<TouchLookArea>("TouchLookArea");
    r.add<TouchButton>("TouchButton");
    r.add<Canvas>("Canvas");
    r.add<Text>("Text");
    r.add<Image>("Image");
    r.add<Button>("Button");
    r.add<RectLayout>("RectLayout");
    r.add<VersionText>("VersionText");
    r.add<AudioSource>("AudioSource");
    r.add<MinimapController>("MinimapController");
    r.add<BehaviourAgent>("BehaviourAgent");
    registerNavTypes();
    return true;
  }();
  (void)once;
}

}  // namespace ht
