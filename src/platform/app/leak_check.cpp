#include "platform/app/leak_check.h"

#include <atomic>

namespace {
std::atomic<bool> glLoaded{false};
}  // namespace

namespace ht {

void glDriversLoaded() { glLoaded = true; }

}  // namespace ht

#if defined(__SANITIZE_ADDRESS__)
#define HT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HT_LEAK_CHECKED 1
#endif
#endif

#ifdef HT_LEAK_CHECKED
// LeakSanitizer asks this just before it checks.
extern "C" int __lsan_is_turned_off() { return glLoaded ? 1 : 0; }
#endif
