#include "menus/ReloadLvl.h"

#include "platform/input/input.h"

namespace ht {

void ReloadLvl::Update() {
  // Tested in this order, so "0" wins over any other key of the same frame.
  static constexpr struct {
    Key key;
    int scene;
  } kKeys[] = {{Key::Alpha0, 0}, {Key::Alpha9, 1}, {Key::Alpha8, 2},
               {Key::Alpha7, 3}, {Key::Alpha6, 4}, {Key::Alpha5, 5}};
  for (const auto& k : kKeys) {
    if (Input::GetKeyDown(k.key)) {
      SceneManager::LoadScene(k.scene);
      return;
    }
  }
}

}  // namespace ht
