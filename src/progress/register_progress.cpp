#include "progress/register_progress.h"

#include "platform/core/reflect.h"
#include "progress/GameManager.h"
#include "progress/levelManager.h"

namespace ht {

void registerProgressTypes() {
  Registry& r = Registry::get();
  r.add<GameManager>("GameManager");
  r.add<levelManager>("levelManager");
}

}  // namespace ht
