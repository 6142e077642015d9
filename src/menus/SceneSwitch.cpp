/*
 * Start schedules Switch by name after time seconds; the name given to Invoke matches the one
 * describe registers.
 */
#include "menus/SceneSwitch.h"

namespace ht {

void SceneSwitch::describe(TypeBuilder<SceneSwitch>& t) {
  t.field("time", &SceneSwitch::time).field("scene", &SceneSwitch::scene);
  t.op("Switch", &SceneSwitch::Switch);
}

void SceneSwitch::Start() { Invoke("Switch", static_cast<float>(time)); }

void SceneSwitch::Switch() { SceneManager::LoadScene(1); }

}  // namespace ht
