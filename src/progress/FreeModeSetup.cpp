#include "progress/FreeModeSetup.h"

#include "platform/core/log.h"
#include "progress/Preferences.h"

namespace ht {

void FreeModeSetup::describe(TypeBuilder<FreeModeSetup>& t) { t.field("Players", &FreeModeSetup::Players); }

void FreeModeSetup::Start() {
  // Free mode can be opened before any character was chosen (a fresh store
  // holds 0), or with a number this scene has no character for: play the
  // first one then, rather than leaving the player without a hero.
  int selected = Preferences::Instance().Itemselected();
  if (selected < 1 || selected > Players.Length()) selected = 1;
  Players[selected - 1]->SetActive(true);
  Log::get().write("Selected player", selected);
}

}  // namespace ht
