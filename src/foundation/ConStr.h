#pragma once
// Names of templates, scenes and assets for the game code; nothing in this layer reads them.
// Templates carry the suffix ".prefab"; project assets live below "Assets/".

#include <string_view>

namespace hotstart {

struct ConStr {
  static constexpr std::string_view LOADINGPANEL = "LoadingPanel.prefab";
  static constexpr std::string_view MENUPANEL = "MenuPanel.prefab";
  static constexpr std::string_view HOTFIXPANEL = "HotFixPanel.prefab";
  static constexpr std::string_view DEMOPANEL = "DemoPanel.prefab";
  static constexpr std::string_view EMPTYSCENE = "Empty";
  static constexpr std::string_view MENUSCENE = "Menu";
  static constexpr std::string_view ATTACK = "Assets/GameData/Prefabs/Attack.prefab";
  static constexpr std::string_view MENUSOUND = "Assets/GameData/Sounds/menusound.mp3";
};

}  // namespace hotstart
