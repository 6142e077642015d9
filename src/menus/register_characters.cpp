/*
 * Registers ItemSelectionMain once: the static local's initialiser runs on the first call only.
 */
#include "menus/register_characters.h"

#include "menus/ItemSelectionMain.h"
#include "platform/core/reflect.h"

namespace ht {

void registerCharacterTypes() {
  static const bool once = [] {
    Registry::get().add<ItemSelectionMain>("ItemSelectionMain");
    return true;
  }();
  (void)once;
}

}  // namespace ht
