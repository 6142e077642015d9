#include "menus/register_characters.h"

#include "menus/ItemSelectionMain.h"
#include "platform/core/reflect.h"

namespace ht {

void registerCharacterTypes() { Registry::get().add<ItemSelectionMain>("ItemSelectionMain"); }

}  // namespace ht
