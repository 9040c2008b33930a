// The sample game's code: a library built against libhotstart, shipped in a bundle as a text
// asset and loaded at run time by the start-up; never linked into a program. Its first scene
// object "SceneGame" carries the SceneGame component, which on its first frame exercises the
// services the system gives a game: it opens its main window through the window framework,
// loads the hero's sprite through the resource cache into that window, takes a coin from the
// object pools, and logs one line that names this build of the code.

#include <hotstart/core/Log.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/Widgets.h>
#include <hotstart/resources/ObjectManager.h>
#include <hotstart/resources/ResourceManager.h>
#include <hotstart/ui/UIManager.h>
#include <hotstart/ui/Window.h>

#ifndef SAMPLE_GAME_VERSION
#error "SAMPLE_GAME_VERSION names the build of the game code"
#endif

namespace sample {
namespace {

using namespace hotstart;

constexpr const char* kVersion = SAMPLE_GAME_VERSION;
constexpr const char* kMainWindow = "MainPanel.prefab";
constexpr const char* kHeroSprite = "Assets/GameData/UI/hero.png";
constexpr const char* kCoin = "Assets/GameData/Prefabs/Coin.prefab";

// The main window: a title naming the code's version and the hero's picture.
class MainWindow : public Window {
 public:
  void Awake(const std::any&, const std::any&, const std::any&) override {
    SceneObject* root = GetSceneObject();
    if (SceneObject* title = root ? root->FindChild("Title") : nullptr)
      if (auto* text = title->GetComponent<Text>()) text->text = std::string("sample game, code version ") + kVersion;
  }

  // The hero's sprite from the resource cache, at its own size; false when it did not load.
  bool ShowHero() {
    SceneObject* root = GetSceneObject();
    SceneObject* hero = root ? root->FindChild("Hero") : nullptr;
    auto* image = hero ? hero->GetComponent<Image>() : nullptr;
    if (!image) return false;
    image->sprite = ResourceManager::Instance().LoadResource<Sprite>(kHeroSprite);
    image->SetNativeSize();
    return static_cast<bool>(image->sprite);
  }
};

class SceneGame : public Component {
 protected:
  void Start() override {
    Engine& engine = *GetEngine();
    SceneObject* pool = engine.CreateObject("RecyclePool");
    pool->SetActive(false);
    ResourceManager::Instance().Init(this);
    ObjectManager::Instance().Init(pool, Owner());

    UIManager& ui = UIManager::Instance();
    ui.Register<MainWindow>(kMainWindow);
    auto window = std::dynamic_pointer_cast<MainWindow>(ui.PopUpWnd(kMainWindow));
    const bool hero = window && window->ShowHero();
    SceneObject* coin = ObjectManager::Instance().InstantiateObject(kCoin, true);

    Log::Info(std::string("sample game code version ") + kVersion + " runs: window " +
              (window ? "MainPanel open" : "missing") + ", hero sprite " + (hero ? "shown" : "missing") +
              ", pooled coin " + (coin ? coin->Name() : "missing"));
  }
};

}  // namespace
}  // namespace sample

using sample::SceneGame;
HOTSTART_REGISTER_COMPONENT(SceneGame);
