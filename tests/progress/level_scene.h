#pragma once
// A level scene for tests: the level canvas with every panel the level play
// controller drives, two characters and the minimap.
#include <nlohmann/json.hpp>

namespace ht::test {

using nlohmann::json;

// The level canvas with every panel the controller drives, two characters and
// the minimap. `patch` is merged into the controller's fields (null drops one).
inline json levelScene(const json& patch = json::object()) {
  json gm = {{"type", "GameManager"},
             {"LevelComplete", "CanvasGamePLay/LevelComplete"},
             {"GameOver", "CanvasGamePLay/GameOver"},
             {"pausePanel", "CanvasGamePLay/PausePanel"},
             {"nextButton", "CanvasGamePLay/LevelComplete/BtnNext"},
             {"RateUsPanel", "CanvasGamePLay/RateUsPanel"},
             {"GamePlayPanel", "CanvasGamePLay/GamePlayPanel"},
             {"TouchControls", "TouchControls"},
             {"BloodFactor", "CanvasGamePLay/BloodFactor"},
             {"totalLevels", 10},
             {"TotalCoins", "CanvasGamePLay/GamePlayPanel/Coins"},
             {"Targets", "CanvasGamePLay/GamePlayPanel/Targets"},
             {"Bloodbar", "CanvasGamePLay/GamePlayPanel/Bloodbar"},
             {"Players", {"Hero1", "Hero2"}},
             {"Minimap", "Minimap"}};
  gm.merge_patch(patch);
  auto hidden = [](const char* name, json children = json::array()) {
    return json{{"name", name}, {"active", false}, {"children", children}};
  };
  return {{"objects",
           {{{"name", "Hero1"}, {"position", {1, 0, 0}}},
            {{"name", "Hero2"}, {"position", {2, 0, 0}}},
            {{"name", "Minimap"}, {"active", false}, {"components", {{{"type", "MinimapController"}}}}},
            {{"name", "TouchControls"}, {"active", false}},
            {{"name", "CanvasGamePLay"},
             {"components", {gm}},
             {"children",
              {{{"name", "GamePlayPanel"},
                {"children",
                 {{{"name", "Coins"}, {"components", {{{"type", "Text"}, {"text", "Coins"}}}}},
                  {{"name", "Targets"}, {"components", {{{"type", "Text"}, {"text", "Targets"}}}}},
                  {{"name", "Bloodbar"}, {"components", {{{"type", "Image"}}}}}}}},
               hidden("PausePanel"),
               hidden("LevelComplete", {{{"name", "BtnNext"}}}),
               hidden("GameOver"),
               hidden("RateUsPanel"),
               {{"name", "BloodFactor"}}}}}}}};
}

}  // namespace ht::test
