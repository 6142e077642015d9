#include "progress/register_progress.h"

#include "platform/core/reflect.h"
#include "progress/GameManager.h"
#include "progress/levelManager.h"

namespace ht {

void registerProgressTypes() {
  static const bool once = [] {
    Registry& r = Registry::get();
    r.add<GameManager>("GameManager");
    r.add<levelManager>("levelManager");
    return true;
  }();
  (void)once;
}

}  // namespace ht
