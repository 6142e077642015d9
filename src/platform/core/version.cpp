#include "platform/core/version.h"

#ifndef HT_VERSION
#define HT_VERSION "0.0.0"
#endif

namespace ht {
const char* gameVersion() { return HT_VERSION; }
}  // namespace ht
